// "Finish in": the pace planned for a duration against runs of the same settings on the
// virtual clock, and the durations no speed in range can meet.
#include "core/ports/random.h"
#include "core/typing/pace_plan.h"
#include "core/typing/typing_run.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <random>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Prose-like text of exactly `length` code points: words of 1 to 11 letters, some capitals,
// commas, sentence ends and line feeds.
std::u32string prose(std::size_t length, unsigned seed) {
    std::mt19937 gen(seed);
    std::u32string text;
    bool sentence_start = true;
    while (text.size() < length) {
        const int letters = std::uniform_int_distribution<int>(1, 11)(gen);
        for (int i = 0; i < letters; ++i) {
            const auto ch =
                static_cast<char32_t>(U'a' + std::uniform_int_distribution<int>(0, 25)(gen));
            text.push_back(sentence_start && i == 0 ? ch - 32 : ch);
        }
        sentence_start = false;
        const int end = std::uniform_int_distribution<int>(0, 99)(gen);
        if (end < 8) {
            text += end < 2 ? U".\n" : U". ";
            sentence_start = true;
        } else {
            text += end < 14 ? U", " : U" ";
        }
    }
    text.resize(length);
    return text;
}

struct Settings {
    const char *name;
    double typo, word, sentence, pause;
    int pause_min, pause_max, randomness;
    double seconds_per_char; // the duration asked for, per character of the text
};

void apply(SettingsRecord &s, const Settings &c) {
    s.set(SettingKey::typo_chance, c.typo);
    s.set(SettingKey::word_retype, c.word);
    s.set(SettingKey::sentence_retype, c.sentence);
    s.set(SettingKey::pause_chance, c.pause);
    s.set(SettingKey::pause_min, c.pause_min);
    s.set(SettingKey::pause_max, c.pause_max);
    s.set(SettingKey::randomness, c.randomness);
}

// Seconds one run of the text takes at `speed`, from Start to its last report.
double simulated_run(const std::u32string &text, const Settings &c, double speed, unsigned seed) {
    RunFixture f;
    apply(*f.settings, c);
    TypingRun run({f.flags, f.settings, f.clock, make_seeded_random(seed), f.injector, f.view});
    const double start = f.clock->now();
    f.flags->typing = true;
    run._type_worker(RunRequest{text, {}, true, speed});
    EXPECT_EQ(f.injector->replay(), text);
    return f.view->statuses.back().at - start;
}

using Case = std::tuple<Settings, std::size_t>;

class PacePlanned : public ::testing::TestWithParam<Case> {};

TEST_P(PacePlanned, RunsOfThatPaceTakeTheDurationAsked) {
    const auto &[c, length] = GetParam();
    const std::u32string text = prose(length, static_cast<unsigned>(length));
    SettingsRecord settings;
    apply(settings, c);
    const double seconds = COUNTDOWN_STEPS + c.seconds_per_char * double(length);
    const PacePlan plan = plan_pace(text, settings, seconds);
    ASSERT_TRUE(plan.fits) << plan.shortest << " to " << plan.longest;
    ASSERT_GE(plan.speed, SLOWEST_SPEED);
    ASSERT_LE(plan.speed, FASTEST_SPEED);
    // Chance averages out over about as many characters whatever the text's length.
    const std::size_t runs = std::max<std::size_t>(1, 150000 / length);
    double total = 0;
    for (std::size_t i = 0; i < runs; ++i)
        total += simulated_run(text, c, plan.speed, static_cast<unsigned>(i + 1));
    const double mean = total / double(runs);
    EXPECT_NEAR(mean / seconds, 1.0, 0.02)
        << "asked " << seconds << " s, runs took " << mean << " s at " << plan.speed;
}

const Settings SETTINGS[] = {
    {"defaults_short_pauses", 3, 2, 1, 2, 5, 15, 20, 0.25},
    {"many_mistakes", 30, 25, 15, 0, 10, 300, 100, 0.5},
    {"none", 0, 0, 0, 0, 10, 300, 0, 0.1},
    // At 150 characters per second a jitter of 100 % reaches under the 2 ms floor.
    {"fast_under_the_floor", 0, 0, 0, 0, 10, 300, 100, 1.0 / 150},
};

INSTANTIATE_TEST_SUITE_P(Texts, PacePlanned,
                         ::testing::Combine(::testing::ValuesIn(SETTINGS),
                                            ::testing::Values(std::size_t{1000}, std::size_t{10000},
                                                              std::size_t{100000})),
                         [](const auto &info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param));
                         });

// Chance moves a single run off the mean; the pace of what is left makes up for it, so each run
// ends near the time asked for, not only their average.
struct FinishCase {
    Settings settings;
    std::size_t length;
    double seconds;
    double within; // of the time asked, for every run
};

class FinishesOnTime : public ::testing::TestWithParam<FinishCase> {};

TEST_P(FinishesOnTime, EveryRunEndsNearTheTimeAsked) {
    const FinishCase &c = GetParam();
    const std::u32string text = prose(c.length, 7);
    SettingsRecord settings;
    apply(settings, c.settings);
    const PacePlan plan = plan_pace(text, settings, c.seconds);
    ASSERT_TRUE(plan.fits);
    double lo = 1e9, hi = 0;
    for (unsigned seed = 1; seed <= 40; ++seed) {
        const double took = simulated_run(text, c.settings, plan.speed, seed);
        lo = std::min(lo, took);
        hi = std::max(hi, took);
    }
    EXPECT_GE(lo / c.seconds, 1 - c.within) << "runs took " << lo << " to " << hi << " s";
    EXPECT_LE(hi / c.seconds, 1 + c.within) << "runs took " << lo << " to " << hi << " s";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, FinishesOnTime,
    ::testing::Values(
        // Half a thousand characters in a minute, with the default typos and retypes: at the
        // planned pace alone these runs take 53 to 68 s.
        FinishCase{{"default_mistakes", 3, 2, 1, 0, 5, 15, 20, 0}, 500, 60, 0.04},
        FinishCase{{"many_mistakes", 30, 25, 15, 0, 10, 300, 100, 0}, 2000, 1200, 0.04},
        // Thinking pauses of 5 to 15 s, a few in a ten-minute run; one in its last seconds
        // cannot be made up.
        FinishCase{{"pauses", 3, 2, 1, 2, 5, 15, 20, 0}, 3000, 600, 0.05}),
    [](const auto &info) { return std::string(info.param.settings.name); });

// With no imperfections a run of 1,000 characters takes the countdown and one delay each:
// 10 s at 200 chars/sec, 1,005 s at 1 char/sec.
struct DurationCase {
    const char *name;
    double seconds;
    bool fits;
    double speed; // when it fits
};

class Durations : public ::testing::TestWithParam<DurationCase> {};

TEST_P(Durations, OnlyThoseInTheSpeedsRangeFit) {
    const DurationCase &c = GetParam();
    SettingsRecord settings;
    apply(settings, SETTINGS[2]);
    const PacePlan plan = plan_pace(std::u32string(1000, U'x'), settings, c.seconds);
    EXPECT_EQ(plan.fits, c.fits);
    EXPECT_NEAR(plan.shortest, 10.0, 1e-9);
    EXPECT_NEAR(plan.longest, 1005.0, 1e-9);
    if (c.fits) {
        EXPECT_NEAR(plan.speed, c.speed, 1e-6);
    }
}

INSTANTIATE_TEST_SUITE_P(Limits, Durations,
                         ::testing::Values(DurationCase{"nothing", 0, false, 0},
                                           DurationCase{"under_the_fastest", 9.99, false, 0},
                                           DurationCase{"the_fastest", 10, true, 200},
                                           DurationCase{"a_minute", 60, true, 1000.0 / 55},
                                           DurationCase{"the_slowest", 1005, true, 1},
                                           DurationCase{"over_the_slowest", 1005.01, false, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PacePlan, ImperfectionsMakeTheShortestRunLonger) {
    SettingsRecord plain, mistakes;
    apply(plain, SETTINGS[2]);
    apply(mistakes, SETTINGS[1]);
    const std::u32string text = prose(1000, 7);
    const PacePlan a = plan_pace(text, plain, 60), b = plan_pace(text, mistakes, 60);
    EXPECT_GT(b.shortest, a.shortest + 60);
    EXPECT_GT(b.longest, a.longest);
}

TEST(PacePlan, WordsPerMinuteCountFiveCharactersAWord) {
    EXPECT_DOUBLE_EQ(words_per_minute(15), 180);
    EXPECT_DOUBLE_EQ(words_per_minute(200), 2400);
}

} // namespace
