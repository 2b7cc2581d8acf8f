#include "core/typing/time_format.h"
#include "core/typing/typing_run.h"
#include "gui/palette.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Virtual time at which the countdown ends and typing begins (0.1 s a character).
constexpr double TYPING_STARTS = 1005.0;

TEST(TypingRun, TypesTheTextExactlyAndEndsDone) {
    RunFixture f;
    const std::u32string text = U"  Héllo\tWörld\n中文 😀\r.  ";
    f.start(text);
    EXPECT_EQ(f.injector->replay(), text);
    EXPECT_EQ(f.injector->count(Keystroke::enter), 1);
    EXPECT_EQ(f.injector->count(Keystroke::tab), 1);
    EXPECT_EQ(f.injector->count(Keystroke::backspace), 0);
    EXPECT_EQ(f.injector->prepared, text);
    EXPECT_EQ(f.injector->end_runs, 1);
    EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
    EXPECT_EQ(f.view->statuses.back().colour, palette::GREEN);
    EXPECT_EQ(f.view->finishes, 1);
    EXPECT_EQ(f.view->order.back(), "finished");
    EXPECT_FALSE(f.flags->typing);
}

TEST(TypingRun, CountdownReportsFiveStepsThenTyping) {
    RunFixture f;
    f.start(U"x");
    const std::vector<std::string> expected{"Starting in 5…", "Starting in 4…", "Starting in 3…",
                                            "Starting in 2…", "Starting in 1…", "Typing…",
                                            "✓ Done!"};
    EXPECT_EQ(f.view->texts(), expected);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(f.view->statuses[i].colour, palette::YELLOW);
        EXPECT_DOUBLE_EQ(f.view->statuses[i].at, 1000.0 + i);
        EXPECT_DOUBLE_EQ(f.clock->sleeps[i], 1.0);
    }
    ASSERT_EQ(f.injector->keys.size(), 1u);
    EXPECT_DOUBLE_EQ(f.injector->keys[0].at, TYPING_STARTS);
}

// A stop request at a moment of the run: what was typed and how it ended.
struct StopCase {
    const char *name;
    double stop_at; // virtual time of the F7 press
    std::size_t keys_typed;
    std::vector<std::string> last_statuses;
};

class StopAt : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopAt, EndsWhereTheFlagIsSeen) {
    const StopCase &c = GetParam();
    RunFixture f;
    f.clock->at(c.stop_at, [&] { f.flags->stop_flag = true; });
    f.start(U"abcd");
    EXPECT_EQ(f.injector->keys.size(), c.keys_typed);
    const auto texts = f.view->texts();
    ASSERT_GE(texts.size(), c.last_statuses.size());
    EXPECT_EQ(std::vector<std::string>(texts.end() - static_cast<long>(c.last_statuses.size()),
                                       texts.end()),
              c.last_statuses);
    EXPECT_EQ(f.view->finishes, 1);
    EXPECT_FALSE(f.flags->typing);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopAt,
    ::testing::Values(StopCase{"during_first_second", 1000.5, 0, {"Starting in 5…", "Stopped"}},
                      StopCase{"during_fourth_second", 1003.2, 0, {"Starting in 2…", "Stopped"}},
                      // Every second of the countdown ends at once on a stop, the last one too.
                      StopCase{"during_last_second", 1004.5, 0, {"Starting in 1…", "Stopped"}},
                      StopCase{"during_second_char_delay", 1005.15, 2, {"Typing…", "Stopped"}},
                      // The last character's check has passed: the run completes.
                      StopCase{"during_last_char_delay", 1005.35, 4, {"Typing…", "✓ Done!"}}),
    [](const auto &info) { return std::string(info.param.name); });

// Stop and F6 during every kind of wait, however long the waits are: a stop ends the run at
// once and leaves a part of the text in the target; a pause types nothing until F6 resumes,
// and typing goes on at once then.
enum class WaitKind { countdown, char_delay, typo, before_retype, after_erase, thinking };
struct WaitCase {
    WaitKind kind;
    double speed;
};

class DuringWait : public ::testing::TestWithParam<WaitCase> {
protected:
    // The settings, the text, and a virtual moment inside the wait (uniform draws fall mid-way).
    struct Setup {
        std::u32string text;
        double moment;
        double resumes_within; // from the pause to the next character, F6 pressed 2 s after it
    };
    static Setup arrange(RunFixture &f, const WaitCase &c) {
        const double d = 1 / c.speed, start = TYPING_STARTS;
        f.settings->set(SettingKey::speed, c.speed);
        switch (c.kind) {
        case WaitKind::countdown:
            return {U"ab", 1002.5, 2.5 + 0.05}; // the countdown runs on; F6 holds at 'a'
        case WaitKind::char_delay:
            return {U"ab", start + d / 2, 2.05};
        case WaitKind::typo:
            f.settings->set(SettingKey::typo_chance, 100);
            return {U"ab", start + 0.1, 2.05};
        case WaitKind::before_retype:
            f.settings->set(SettingKey::word_retype, 100);
            return {U"abc de", start + 4 * d + 0.2, 2.05};
        case WaitKind::after_erase:
            f.settings->set(SettingKey::word_retype, 100);
            return {U"abc de", start + 4 * d + 0.4 + 4 * 0.04 + 0.2, 2.05};
        case WaitKind::thinking:
            f.settings->set(SettingKey::pause_chance, 100);
            f.settings->set(SettingKey::pause_min, 10);
            f.settings->set(SettingKey::pause_max, 10);
            // The pause runs to its end, then the blank; F6 holds before the next letter.
            return {U"ab cd ef", start + 5 * d + 3, 7 + 2 * d + 0.05};
        }
        return {};
    }
    static bool is_char(const Keystroke &k) { return k.kind != Keystroke::backspace; }
};

TEST_P(DuringWait, StopEndsAtOnceAndPauseHoldsUntilResumed) {
    const WaitCase &c = GetParam();
    {
        RunFixture f;
        const Setup s = arrange(f, c);
        f.clock->at(s.moment, [&] { f.flags->stop_flag = true; });
        f.start(s.text);
        EXPECT_EQ(f.view->statuses.back().text, "Stopped");
        EXPECT_LE(f.view->statuses.back().at - s.moment, 0.05 + 1e-9);
        for (const Keystroke &k : f.injector->keys)
            EXPECT_FALSE(is_char(k) && k.at > s.moment + 1e-9) << "typed after the stop";
        const std::u32string held = f.injector->replay();
        EXPECT_EQ(s.text.substr(0, held.size()), held) << "not a part of the text";
    }
    {
        RunFixture f;
        const Setup s = arrange(f, c);
        f.clock->at(s.moment, [&] { f.flags->paused = true; });
        f.clock->at(s.moment + 2, [&] { f.flags->paused = false; });
        f.start(s.text);
        EXPECT_EQ(f.injector->replay(), s.text);
        EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
        double next = -1;
        for (const Keystroke &k : f.injector->keys) {
            EXPECT_FALSE(is_char(k) && k.at > s.moment + 1e-9 && k.at < s.moment + 2 - 1e-9)
                << "typed while paused";
            if (next < 0 && is_char(k) && k.at > s.moment + 1e-9)
                next = k.at;
        }
        ASSERT_GT(next, 0);
        EXPECT_LE(next - s.moment, s.resumes_within + 1e-9);
    }
}

std::vector<WaitCase> every_wait() {
    std::vector<WaitCase> cases;
    for (WaitKind kind : {WaitKind::countdown, WaitKind::char_delay, WaitKind::typo,
                          WaitKind::before_retype, WaitKind::after_erase, WaitKind::thinking})
        for (double speed : {0.001, 1.0, 200.0})
            cases.push_back({kind, speed});
    return cases;
}

std::string wait_name(const ::testing::TestParamInfo<WaitCase> &info) {
    static const char *const names[] = {"countdown",     "char_delay",  "typo",
                                        "before_retype", "after_erase", "thinking"};
    const double speed = info.param.speed;
    return std::string(names[static_cast<int>(info.param.kind)]) + "_speed_" +
           (speed < 1 ? std::string("0_001") : std::to_string(static_cast<int>(speed)));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DuringWait, ::testing::ValuesIn(every_wait()), wait_name);

TEST(TypingRun, PauseDuringCountdownHoldsAtFirstCharacterUntilResumed) {
    RunFixture f;
    f.clock->at(1002.5, [&] { f.flags->paused = true; });
    f.clock->at(1020.0, [&] { f.flags->paused = false; });
    f.start(U"ab");
    ASSERT_EQ(f.injector->keys.size(), 2u);
    // Held in 0.05 s steps from the end of the countdown until the resume.
    EXPECT_NEAR(f.injector->keys[0].at, 1020.0, 0.05 + 1e-9);
    EXPECT_EQ(f.view->texts()[5], "Typing…");
}

TEST(TypingRun, StopWhilePausedEndsWithinAPollStep) {
    RunFixture f;
    f.clock->at(1005.05, [&] { f.flags->paused = true; }); // during the first delay
    f.clock->at(1008.01, [&] { f.flags->stop_flag = true; });
    f.start(U"abc");
    EXPECT_EQ(f.injector->keys.size(), 1u);
    EXPECT_EQ(f.view->statuses.back().text, "Stopped");
    EXPECT_LE(f.view->statuses.back().at - 1008.01, 0.05 + 1e-9);
    EXPECT_FALSE(f.flags->paused);
}

TEST(TypingRun, TimeRemainingCountsPausedTime) {
    RunFixture f;
    // Pause 10 s after the 2nd of 4 characters: elapsed then includes the pause.
    f.clock->at(1005.15, [&] { f.flags->paused = true; });
    f.clock->at(1015.15, [&] { f.flags->paused = false; });
    f.start(U"abcd");
    ASSERT_GE(f.view->progresses.size(), 4u);
    // The pause cuts the 2nd delay short: 2 left, 0.075 s each so far.
    EXPECT_NEAR(f.view->progresses[1].eta, 2 * 0.075, 1e-9);
    // After the 3rd: elapsed ~10.3 s over 3 characters, 1 left.
    EXPECT_NEAR(f.view->progresses[2].eta, (f.view->progresses[2].at - 1005.0) / 3, 1e-9);
    EXPECT_GT(f.view->progresses[2].eta, 3.0);
}

struct ScheduleCase {
    int length;
    std::size_t reports; // loop reports, the final 100 % one excluded
    int first_at, step;
};

class ReportSchedule : public ::testing::TestWithParam<ScheduleCase> {};

TEST_P(ReportSchedule, ReportsAtTheRightCharacters) {
    const ScheduleCase &c = GetParam();
    RunFixture f;
    f.settings->set(SettingKey::speed, 1000);
    f.start(std::u32string(static_cast<std::size_t>(c.length), U'x'));
    ASSERT_EQ(f.view->progresses.size(), c.reports + 1);
    for (std::size_t i = 0; i + 1 < c.reports; ++i)
        EXPECT_NEAR(f.view->progresses[i].pct, (c.first_at + c.step * double(i)) * 100 / c.length,
                    1e-9);
    EXPECT_DOUBLE_EQ(f.view->progresses[c.reports - 1].pct, 100.0); // the last character
    EXPECT_DOUBLE_EQ(f.view->progresses.back().pct, 100.0);         // the final report
    EXPECT_DOUBLE_EQ(f.view->progresses.back().eta, 0.0);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ReportSchedule,
                         ::testing::Values(ScheduleCase{1, 1, 1, 1}, ScheduleCase{399, 399, 1, 1},
                                           ScheduleCase{400, 200, 2, 2},
                                           ScheduleCase{401, 201, 2, 2},
                                           // A megabyte: at most 200 reports keep the window free.
                                           ScheduleCase{1000000, 200, 5000, 5000}));

TEST(TypingRun, PacingSleepsOneDelayPerCharacterAtTheSetSpeed) {
    RunFixture f;
    f.settings->set(SettingKey::speed, 200);
    f.start(U"abcdef");
    for (std::size_t i = 1; i < f.injector->keys.size(); ++i)
        EXPECT_NEAR(f.injector->keys[i].at - f.injector->keys[i - 1].at, 0.005, 1e-12);
}

// A keystroke that takes long to send (a busy X server) does not shift the keys after it;
// a deliberate wait (a typo) does, since the schedule restarts after it.
TEST(TypingRun, PacingKeepsToScheduleAcrossSlowSends) {
    RunFixture f;
    f.injector->on_key = [&](const Keystroke &) {
        if (f.injector->keys.size() == 3)
            f.clock->t += 0.03; // sending the third key took 30 ms
    };
    f.start(U"abcde");
    ASSERT_EQ(f.injector->keys.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(f.injector->keys[i].at, TYPING_STARTS + 0.1 * double(i), 1e-9) << i;
}

// A stall (a slow send, a held modifier, a wait for a spare key) is made up by keys at half
// their delay, never closer; beyond half a second behind, the rest is dropped.
struct StallCase {
    double stall;        // how long sending the third key took
    double last_key_at;  // when the 150th key went out, after the first
    double shortest_gap; // between any two keys after the stalled one
};

class PacingAfterStall : public ::testing::TestWithParam<StallCase> {};

TEST_P(PacingAfterStall, CatchesUpAtHalfTheDelayAtMost) {
    const StallCase &c = GetParam();
    RunFixture f(100);
    f.injector->on_key = [&](const Keystroke &) {
        if (f.injector->keys.size() == 3)
            f.clock->t += c.stall;
    };
    f.start(std::u32string(150, U'a'));
    const auto &keys = f.injector->keys;
    ASSERT_EQ(keys.size(), 150u);
    double shortest = 1e9;
    for (std::size_t i = 4; i < keys.size(); ++i)
        shortest = std::min(shortest, keys[i].at - keys[i - 1].at);
    EXPECT_NEAR(shortest, c.shortest_gap, 1e-9);
    // The key after the slow one waits half a delay from when that send returned, since the
    // X server got it only then.
    EXPECT_GE(keys[3].at - (keys[2].at + c.stall), 0.005 - 1e-9);
    EXPECT_NEAR(keys.back().at - keys.front().at, c.last_key_at, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Stalls, PacingAfterStall,
                         ::testing::Values(StallCase{0.003, 1.49, 0.01}, // absorbed by the wait
                                           StallCase{0.02, 1.49, 0.005},
                                           StallCase{0.1, 1.49, 0.005}, StallCase{0.5, 1.49, 0.005},
                                           StallCase{2.0, 2.985, 0.005})); // 1.49 s dropped

TEST(TypingRun, RandomDelaysNeverComeCloserThanHalfTheirDraw) {
    RunFixture f(200);
    f.settings->set(SettingKey::randomness, 100);
    // Jitter draws alternate between their bounds: delays of 2 ms (the floor) and 10 ms.
    for (int i = 0; i < 100; ++i)
        f.random->fractions.push_back(i % 2);
    f.injector->on_key = [&](const Keystroke &) {
        if (f.injector->keys.size() % 20 == 0)
            f.clock->t += 0.25;
    };
    f.start(std::u32string(100, U'a'));
    const auto &keys = f.injector->keys;
    ASSERT_EQ(keys.size(), 100u);
    for (std::size_t i = 1; i < keys.size(); ++i) {
        const double drawn = i % 2 == 1 ? 0.002 : 0.010; // the delay drawn after key i - 1
        EXPECT_GE(keys[i].at - keys[i - 1].at, drawn / 2 - 1e-12) << i;
    }
}

// The run is over once its last keystroke is out: the flags are clear before the last status
// is reported, and the borrowed keys go back only after the finish updates.
TEST(TypingRun, FlagsClearBeforeTheLastStatusAndKeysGoBackAfterTheFinish) {
    struct OrderView : RecordingView {
        std::shared_ptr<RunFlags> flags;
        std::shared_ptr<RecordingInjector> injector;
        std::vector<std::pair<std::string, bool>> typing_at; // status, typing when reported
        int end_runs_at_finish = -1;
        void status(const RunStatus &status) override {
            typing_at.emplace_back(status_text(status), flags->typing.load());
            RecordingView::status(status);
        }
        void finished() override {
            end_runs_at_finish = injector->end_runs;
            RecordingView::finished();
        }
    };
    for (const bool stop : {false, true}) {
        RunFixture f;
        auto view = std::make_shared<OrderView>();
        view->flags = f.flags;
        view->injector = f.injector;
        TypingRun run({f.flags, f.settings, f.clock, f.random, f.injector, view});
        if (stop)
            f.injector->on_key = [&](const Keystroke &) { f.flags->stop_flag = true; };
        f.flags->typing = true;
        run._type_worker(U"abc");
        ASSERT_FALSE(view->typing_at.empty());
        EXPECT_EQ(view->typing_at.back().first, stop ? "Stopped" : "✓ Done!");
        EXPECT_FALSE(view->typing_at.back().second);
        EXPECT_TRUE(view->typing_at[view->typing_at.size() - 2].second);
        EXPECT_EQ(view->end_runs_at_finish, 0);
        EXPECT_EQ(f.injector->end_runs, 1);
    }
}

TEST(TypingRun, PacingRestartsAfterATypo) {
    RunFixture f(10, 100); // every letter gets a typo
    f.start(U"ab");
    // a: typo, erase, a; b: typo, erase, b. The 'b' typo comes a full delay after the 'a'.
    ASSERT_EQ(f.injector->keys.size(), 6u);
    EXPECT_NEAR(f.injector->keys[3].at - f.injector->keys[2].at, 0.1, 1e-9);
}

// Failures inside the worker end the run through the finish path with a readable status.
struct FailureCase {
    const char *name;
    std::function<void(RunFixture &)> arrange;
    const char *status_contains;
};

class WorkerFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WorkerFailure, EndsThroughFinish) {
    RunFixture f;
    GetParam().arrange(f);
    f.start(U"abc");
    EXPECT_EQ(f.view->finishes, 1);
    EXPECT_FALSE(f.flags->typing);
    EXPECT_EQ(f.view->statuses.back().colour, palette::RED);
    EXPECT_NE(f.view->statuses.back().text.find(GetParam().status_contains), std::string::npos)
        << f.view->statuses.back().text;
    EXPECT_EQ(f.injector->end_runs, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Causes, WorkerFailure,
    ::testing::Values(FailureCase{"injector_error", [](RunFixture &f) { f.injector->fail_at = 1; },
                                  "connection was lost"},
                      FailureCase{"speed_zero_mid_run",
                                  [](RunFixture &f) {
                                      f.clock->at(1005.05,
                                                  [&f] { f.settings->set(SettingKey::speed, 0); });
                                  },
                                  "Speed is 0"},
                      FailureCase{
                          "setting_without_value",
                          [](RunFixture &f) { f.settings->set_invalid(SettingKey::randomness); },
                          "Randomness is not a number"}),
    [](const auto &info) { return std::string(info.param.name); });

struct DelayCase {
    double speed;
    int randomness;
    double fraction; // where the jitter draw falls between its bounds
    double expected;
};

class CharDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P(CharDelay, FollowsSpeedJitterAndFloor) {
    const DelayCase &c = GetParam();
    RunFixture f;
    f.settings->set(SettingKey::speed, c.speed);
    f.settings->set(SettingKey::randomness, c.randomness);
    f.random->fractions = {c.fraction};
    EXPECT_NEAR(f.run._char_delay(), c.expected, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CharDelay,
    ::testing::Values(DelayCase{15, 0, 0.9, 1.0 / 15}, DelayCase{500, 0, 0.0, 0.002},
                      DelayCase{10, 20, 0.0, 0.08}, DelayCase{10, 20, 1.0, 0.12},
                      DelayCase{10, -20, 0.0, 0.12}, DelayCase{10, -20, 1.0, 0.08},
                      DelayCase{1000, 100, 1.0, 0.002}, DelayCase{1000, -100, 0.0, 0.002},
                      DelayCase{-5, 20, 0.5, 0.002}, DelayCase{200, 100, 0.0, 0.002}));

struct FmtCase {
    double secs;
    const char *text;
};

class FmtTime : public ::testing::TestWithParam<FmtCase> {};

TEST_P(FmtTime, Formats) {
    EXPECT_EQ(_fmt_time(GetParam().secs), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Examples, FmtTime,
                         ::testing::Values(FmtCase{0, "0 s"}, FmtCase{-3, "0 s"},
                                           FmtCase{NAN, "0 s"}, FmtCase{0.4, "0 s"},
                                           FmtCase{0.5, "0 s"}, FmtCase{1.5, "2 s"},
                                           FmtCase{2.5, "2 s"}, FmtCase{59.7, "60 s"},
                                           FmtCase{60, "1 m 0 s"}, FmtCase{60.4, "1 m 0 s"},
                                           FmtCase{75.9, "1 m 15 s"}, FmtCase{3600, "1 h 0 m 0 s"},
                                           FmtCase{2 * 3600 + 3 * 60 + 4, "2 h 3 m 4 s"},
                                           FmtCase{2 * 86400, "48 h 0 m 0 s"}));

} // namespace
