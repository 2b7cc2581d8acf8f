#include "core/typing/grapheme.h"
#include "core/typing/keystroke_output.h"
#include "core/typing/typing_run.h"
#include "gui/palette.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// 0.125 s a character: virtual times stay exact in binary.
struct Fixture : RunFixture {
    // Chances in per cent: typo, word retype, sentence retype, pause.
    Fixture(double typo, double word, double sentence, double pause)
        : RunFixture(8, typo, word, sentence, pause) {}
    // The keystrokes as text: Backspace shows as ⌫.
    std::u32string keys() const {
        std::u32string out;
        for (const auto &k : injector->keys)
            out.push_back(k.kind == Keystroke::backspace ? U'⌫'
                          : k.kind == Keystroke::enter   ? U'\n'
                          : k.kind == Keystroke::tab     ? U'\t'
                                                         : k.ch);
        return out;
    }
    std::vector<std::string> thinking() const {
        std::vector<std::string> out;
        for (const auto &s : view->statuses)
            if (s.text.rfind("Thinking", 0) == 0)
                out.push_back(s.text);
        return out;
    }
};

std::u32string bs(int n) {
    return std::u32string(static_cast<std::size_t>(n), U'⌫');
}

struct SequenceCase {
    const char *name;
    double typo, word, sentence;
    std::u32string text;
    std::vector<std::int64_t> integers; // sentence retype lengths drawn
    std::u32string expected;
};

class KeySequence : public ::testing::TestWithParam<SequenceCase> {};

TEST_P(KeySequence, IsExactly) {
    const SequenceCase &c = GetParam();
    Fixture r(c.typo, c.word, c.sentence, 0);
    r.random->integers = {c.integers.begin(), c.integers.end()};
    r.start(c.text);
    EXPECT_EQ(r.keys(), c.expected);
    EXPECT_EQ(r.injector->replay(), c.text);
    EXPECT_EQ(r.view->statuses.back().text, "✓ Done!");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KeySequence,
    ::testing::Values(
        SequenceCase{"all_chances_zero",
                     0,
                     0,
                     0,
                     U"Hé, a cat.\nNext\tline! ",
                     {},
                     U"Hé, a cat.\nNext\tline! "},
        // The first blank finds two characters, which join the next word.
        SequenceCase{
            "short_word_joins_next", 0, 100, 0, U"a cat ", {}, U"a cat " + bs(6) + U"a cat "},
        SequenceCase{"three_blanks_form_a_word",
                     0,
                     100,
                     0,
                     U"ab    ",
                     {},
                     U"ab " + bs(3) + U"ab " + U"   " + bs(3) + U"   "},
        SequenceCase{"no_boundary_no_word", 0, 100, 0, U"abcdef", {}, U"abcdef"},
        // A 9-character first sentence carries over; the retype erases back across it.
        SequenceCase{"short_sentence_carries_over",
                     0,
                     0,
                     100,
                     U"Hi there. Then more text.",
                     {45},
                     U"Hi there. Then more text." + bs(25) + U"Hi there. Then more text."},
        SequenceCase{"sentence_retype_takes_drawn_tail",
                     0,
                     0,
                     100,
                     U"This is a sentence!",
                     {15},
                     U"This is a sentence!" + bs(15) + U" is a sentence!"},
        SequenceCase{"line_feed_word_then_sentence",
                     0,
                     100,
                     100,
                     U"Hello big world\n",
                     {15},
                     U"Hello " + bs(6) + U"Hello " + U"big " + bs(4) + U"big " + U"world\n" +
                         bs(6) + U"world\n" + bs(15) + U"ello big world\n"},
        // Typos: a neighbouring key, erased, then the right letter; never on a non-letter.
        SequenceCase{"typos_on_letters_only", 100, 0, 0, U"a1 ÉA.", {}, U"s⌫a1 a⌫ÉS⌫A."}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ThinkingPause, FirstWordNeverPausesAndEveryLaterBoundaryDoes) {
    Fixture r(0, 0, 0, 100);
    r.settings->set(SettingKey::pause_min, 10);
    r.settings->set(SettingKey::pause_max, 10);
    r.start(U"one two three four");
    // Boundaries after "one" and before "three"/"four": the first closes the first word.
    int pauses = 0;
    for (std::size_t i = 0; i + 1 < r.view->statuses.size(); ++i)
        if (r.view->statuses[i].text == "Thinking… (10 s)") {
            ++pauses;
            EXPECT_EQ(r.view->statuses[i].colour, palette::YELLOW);
        }
    EXPECT_EQ(pauses, 2);
    EXPECT_EQ(r.injector->replay(), U"one two three four");
}

struct DurationCase {
    double pause_min, pause_max;
    const char *first_status;
    double seconds; // how long the pause lasts
};

class PauseDuration : public ::testing::TestWithParam<DurationCase> {};

TEST_P(PauseDuration, IsDrawnBetweenClampedBounds) {
    const DurationCase &c = GetParam();
    Fixture r(0, 0, 0, 100);
    r.settings->set(SettingKey::pause_min, c.pause_min);
    r.settings->set(SettingKey::pause_max, c.pause_max);
    r.random->default_fraction = 0.9; // would land near the top of a real interval
    r.start(U"ab cd ef");
    const auto thinking = r.thinking();
    ASSERT_FALSE(thinking.empty());
    EXPECT_EQ(thinking.front(), c.first_status);
    // The second blank's pause: from its first report to the "Typing…" after it.
    double begin = 0, end = 0;
    for (std::size_t i = 0; i < r.view->statuses.size(); ++i)
        if (r.view->statuses[i].text == c.first_status && begin == 0)
            begin = r.view->statuses[i].at;
        else if (begin != 0 && end == 0 && r.view->statuses[i].text == "Typing…")
            end = r.view->statuses[i].at;
    EXPECT_NEAR(end - begin, c.seconds, 0.011);
}

INSTANTIATE_TEST_SUITE_P(Bounds, PauseDuration,
                         ::testing::Values(DurationCase{300, 10, "Thinking… (5 m 0 s)", 300},
                                           DurationCase{0, 0, "Thinking… (1 s)", 1},
                                           DurationCase{-20, 0, "Thinking… (1 s)", 1}));

struct CountdownCase {
    double duration;
    std::vector<std::string> expected;
};

std::vector<std::string> seconds_down(int from, int to) {
    std::vector<std::string> out;
    for (int s = from; s >= to; --s)
        out.push_back("Thinking… (" + std::to_string(s) + " s)");
    return out;
}

std::vector<std::string> long_countdown() {
    std::vector<std::string> out;
    for (int s = 15; s >= 0; --s)
        out.push_back("Thinking… (1 m " + std::to_string(s) + " s)");
    auto tail = seconds_down(60, 1);
    out.insert(out.end(), tail.begin(), tail.end());
    return out;
}

class PauseCountdown : public ::testing::TestWithParam<CountdownCase> {};

TEST_P(PauseCountdown, ReportsOnceASecond) {
    Fixture r(0, 0, 0, 0);
    EXPECT_FALSE(r.run._thinking_pause(GetParam().duration));
    EXPECT_EQ(r.thinking(), GetParam().expected);
    EXPECT_GE(r.clock->t - 1000.0, GetParam().duration);
    EXPECT_LE(r.clock->t - 1000.0, GetParam().duration + 0.01 + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Durations, PauseCountdown,
                         ::testing::Values(CountdownCase{12.3, seconds_down(12, 0)},
                                           CountdownCase{12.7, seconds_down(13, 1)},
                                           CountdownCase{75.7, long_countdown()}));

// A stop or pause request at a moment of a 10-second pause taken before the second blank of
// "ab cd ef" (the blank is the 6th keystroke).
struct PauseRequestCase {
    const char *name;
    double at; // seconds into the pause
    bool stop; // else F6
    std::u32string typed;
    std::string last_status;
};

class DuringPause : public ::testing::TestWithParam<PauseRequestCase> {};

TEST_P(DuringPause, TakesEffectWhereExpected) {
    const PauseRequestCase &c = GetParam();
    Fixture r(0, 0, 0, 100);
    r.settings->set(SettingKey::pause_min, 10);
    r.settings->set(SettingKey::pause_max, 10);
    r.injector->on_key = [&](const Keystroke &) {
        if (r.injector->keys.size() == 5) { // "ab cd" typed; the pause comes next
            const double pause_start = r.clock->t + 0.125;
            r.clock->at(pause_start + c.at, [&r, stop = c.stop] {
                (stop ? r.flags->stop_flag : r.flags->paused) = true;
            });
            if (!c.stop)
                r.clock->at(pause_start + 30, [&r] { r.flags->paused = false; });
        }
    };
    r.start(U"ab cd ef");
    EXPECT_EQ(r.injector->replay(), c.typed);
    EXPECT_EQ(r.view->statuses.back().text, c.last_status);
    if (!c.stop) {
        // Held after the blank: the 'e' comes only once F6 resumes.
        ASSERT_GE(r.injector->keys.size(), 7u);
        EXPECT_GT(r.injector->keys[6].at - r.injector->keys[5].at, 15.0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Requests, DuringPause,
    ::testing::Values(PauseRequestCase{"stop_mid_pause", 3.5, true, U"ab cd", "Stopped"},
                      // Even the last step's wait ends at once: the blank is not typed.
                      PauseRequestCase{"stop_in_last_step", 9.5, true, U"ab cd", "Stopped"},
                      PauseRequestCase{"f6_mid_pause", 2.0, false, U"ab cd ef", "✓ Done!"}),
    [](const auto &info) { return std::string(info.param.name); });

struct NearbyCase {
    char32_t letter;
    std::u32string allowed;
};

class NearbyKey : public ::testing::TestWithParam<NearbyCase> {};

TEST_P(NearbyKey, PicksOnlyNeighboursInTheRightCase) {
    auto random = make_seeded_random(7);
    KeystrokeOutput out(nullptr, nullptr, random);
    std::u32string seen;
    for (int i = 0; i < 400; ++i) {
        const char32_t wrong = out._nearby_key(GetParam().letter);
        ASSERT_NE(GetParam().allowed.find(wrong), std::u32string::npos) << int(wrong);
        if (seen.find(wrong) == std::u32string::npos)
            seen.push_back(wrong);
    }
    EXPECT_EQ(seen.size(), GetParam().allowed.size()); // every neighbour comes up
}

const std::u32string ALPHABET = U"abcdefghijklmnopqrstuvwxyz";

INSTANTIATE_TEST_SUITE_P(Letters, NearbyKey,
                         ::testing::Values(NearbyCase{U'a', U"sqwz"}, NearbyCase{U'A', U"SQWZ"},
                                           NearbyCase{U'p', U"ol"}, NearbyCase{U'é', ALPHABET},
                                           NearbyCase{U'É', ALPHABET}, NearbyCase{U'ß', ALPHABET},
                                           NearbyCase{U'Ω', ALPHABET}, NearbyCase{U'ж', ALPHABET},
                                           NearbyCase{U'Ж', ALPHABET}));

TEST(Backspace, SendsNPressesWithASleepAfterEach) {
    auto clock = std::make_shared<VirtualClock>();
    auto injector = std::make_shared<RecordingInjector>(clock.get());
    KeystrokeOutput out(injector, clock, make_seeded_random(3));
    out._backspace(3);
    EXPECT_EQ(injector->count(Keystroke::backspace), 3);
    ASSERT_EQ(clock->sleeps.size(), 3u);
    EXPECT_GE(clock->total_slept(), 0.06);
    EXPECT_LE(clock->total_slept(), 0.18);
    out._backspace(0);
    EXPECT_EQ(injector->keys.size(), 3u);
}

// Applications erase a whole grapheme cluster with one Backspace, so a retype never starts
// over a cluster of more than one code point; a plain astral emoji (one code point) is still
// retyped. The word here is "ab" and the cluster, then a blank.
struct ClusterCase {
    const char *name;
    std::u32string cluster;
    bool retyped;
};

class ClusterRule : public ::testing::TestWithParam<ClusterCase> {};

TEST_P(ClusterRule, WordRetypeOnlyOverLoneCodePoints) {
    const ClusterCase &c = GetParam();
    const std::u32string word = U"ab" + c.cluster + U" ";
    Fixture r(0, 100, 0, 0);
    r.start(word + U"xyz ");
    const std::u32string first = c.retyped ? word + bs(int(word.size())) + word : word;
    EXPECT_EQ(r.keys(), first + U"xyz " + bs(4) + U"xyz ") << c.name;
    EXPECT_EQ(r.injector->replay(), word + U"xyz ");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ClusterRule,
    ::testing::Values(ClusterCase{"zwj_sequence", U"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                  false},
                      ClusterCase{"flag", U"\U0001F1EB\U0001F1F7", false},
                      ClusterCase{"keycap", U"1\uFE0F\u20E3", false},
                      ClusterCase{"skin_tone", U"\U0001F44D\U0001F3FD", false},
                      ClusterCase{"variation_selector", U"\u2764\uFE0F", false},
                      ClusterCase{"combining_marks", U"e\u0301\u0323", false},
                      ClusterCase{"hangul_jamo", U"\u1112\u1161\u11AB", false},
                      ClusterCase{"plain_astral_emoji", U"\U0001F600", true},
                      ClusterCase{"precomposed_letter", U"\u00E9", true}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ClusterRule, SentenceRetypeChecksOnlyTheTailItErases) {
    // 16 characters after the flag: a tail of 15 leaves it alone, one of 20 would split it.
    const std::u32string text = U"\U0001F1EB\U0001F1F7 sixteen chars.";
    for (const auto &[drawn, retyped] : {std::pair{15, true}, std::pair{20, false}}) {
        Fixture r(0, 0, 100, 0);
        r.random->integers = {drawn};
        r.start(text);
        const std::u32string tail = text.substr(text.size() - 15);
        EXPECT_EQ(r.keys(), retyped ? text + bs(15) + tail : text) << drawn;
    }
}

TEST(ClusterRule, NoTypoJoinsTheClusterBeforeIt) {
    // U+0600 prefixes the next character: a wrong letter after it would form one cluster with
    // it, and one Backspace would take both.
    Fixture r(100, 0, 0, 0);
    r.start(U"\u0600ab");
    EXPECT_EQ(r.keys(), U"\u0600av\u232bb"); // a: no typo; b: v, erased
}

// Many seeded texts and settings, the chances up to their maximum: what stands in an editor
// at the end is the text, every erase takes back only what the run typed, typos fall on
// letters, sentence retypes erase 15 to 45 characters, and no erasure splits a cluster.
TEST(ImperfectionsProperty, TheTextAlwaysStandsExactly) {
    const std::u32string pieces[] = {U"word",
                                     U"Ünïcödé",
                                     U"中文",
                                     U"😀",
                                     U"a",
                                     U"Ωμέγα",
                                     U"x1",
                                     U"...",
                                     U"?",
                                     U"!",
                                     U"ß",
                                     U"\U0001F468\u200D\U0001F469\u200D\U0001F467",
                                     U"\U0001F1EB\U0001F1F7",
                                     U"ca\u0301fe\u0301",
                                     U"\u1112\u1161\u11AB"};
    constexpr std::int64_t LAST_PIECE = std::size(pieces) - 1;
    const std::u32string gaps[] = {U" ", U"  ", U"\n", U"\t", U". ", U"! ", U"?\n", U""};
    for (std::uint64_t seed = 1; seed <= 150; ++seed) {
        auto gen = make_seeded_random(seed);
        std::u32string text;
        const auto words = gen->integer(1, 60);
        for (std::int64_t w = 0; w < words; ++w)
            text += pieces[gen->integer(0, LAST_PIECE)] + gaps[gen->integer(0, 7)];
        const bool max_out = seed % 3 == 0;
        Fixture r(max_out ? 100 : gen->uniform(0, 30), max_out ? 100 : gen->uniform(0, 25),
                  max_out ? 100 : gen->uniform(0, 15), max_out ? 100 : gen->uniform(0, 30));
        r.settings->set(SettingKey::pause_min, 1);
        r.settings->set(SettingKey::pause_max, 2);
        TypingRun run(
            {r.flags, r.settings, r.clock, make_seeded_random(seed * 31), r.injector, r.view});
        r.flags->typing = true;
        run._type_worker(text);
        ASSERT_EQ(r.injector->replay(), text) << "seed " << seed;

        // Walk the keystrokes as an editor would.
        std::u32string shown;
        const auto &keys = r.injector->keys;
        for (std::size_t i = 0; i < keys.size();) {
            if (keys[i].kind != Keystroke::backspace) {
                shown.push_back(keys[i].kind == Keystroke::enter ? U'\n'
                                : keys[i].kind == Keystroke::tab ? U'\t'
                                                                 : keys[i].ch);
                ++i;
                continue;
            }
            std::size_t n = 0;
            while (i + n < keys.size() && keys[i + n].kind == Keystroke::backspace)
                ++n;
            ASSERT_LE(n, shown.size()) << "erased more than was typed, seed " << seed;
            // Each erased code point is a cluster of its own where it stands.
            EXPECT_TRUE(erasable(cluster_boundaries(shown), shown.size() - n, shown.size()))
                << "an erasure splits a cluster, seed " << seed;
            ASSERT_LE(n, 45u) << "seed " << seed;
            if (n == 1) { // a typo: the wrong letter stands where a letter of the text goes
                ASSERT_LT(shown.size() - 1, text.size());
                EXPECT_TRUE(is_letter(text[shown.size() - 1])) << "seed " << seed;
            } else {
                // A retype: the erased characters come back as they were.
                const std::u32string erased = shown.substr(shown.size() - n);
                ASSERT_LE(i + n + n, keys.size());
                std::u32string retyped;
                for (std::size_t k = i + n; k < i + n + n; ++k)
                    retyped.push_back(keys[k].kind == Keystroke::enter ? U'\n'
                                      : keys[k].kind == Keystroke::tab ? U'\t'
                                                                       : keys[k].ch);
                EXPECT_EQ(retyped, erased) << "seed " << seed;
            }
            shown.resize(shown.size() - n);
            i += n;
        }
    }
}

} // namespace
