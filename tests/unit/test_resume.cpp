// Resume after a stop at each point of a run: the target holds exactly a part of the text
// when the run stops, and exactly the text once the resumed run is done.
#include "core/typing/run_flags.h"
#include "core/typing/typing_run.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <functional>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

struct ResumeCase {
    const char *name;
    std::u32string text;
    std::function<void(RunFixture &)> arrange; // settings, and the stop
    ResumePoint point;                         // where the stop left the target (elapsed aside)
    std::u32string extra; // what the target holds past the text's part: a typo's letter
};

class ResumeAfterStop : public ::testing::TestWithParam<ResumeCase> {};

TEST_P(ResumeAfterStop, TheTargetEndsWithExactlyTheText) {
    const ResumeCase &c = GetParam();
    RunFixture f;
    c.arrange(f);
    f.start(c.text);
    EXPECT_EQ(f.view->statuses.back().text, "Stopped");
    ASSERT_TRUE(f.run.resume_point());
    const ResumePoint point = *f.run.resume_point();
    EXPECT_EQ(point.from, c.point.from);
    EXPECT_EQ(point.erase_first, c.point.erase_first);
    EXPECT_EQ(f.injector->replay(), c.text.substr(0, point.from) + c.extra);

    // The user brings the focus back to the target and resumes.
    f.focus->focus(1, "Target");
    const std::size_t reports_before = f.view->progresses.size();
    const std::size_t statuses_before = f.view->statuses.size();
    f.start(RunRequest{c.text, point});
    EXPECT_EQ(f.injector->replay(), c.text);
    EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
    EXPECT_EQ(f.view->statuses[statuses_before].text, "Starting in 5…") << "no fresh countdown";
    EXPECT_FALSE(f.run.resume_point());
    // Progress goes on from the characters the target already held.
    ASSERT_GT(f.view->progresses.size(), reports_before);
    EXPECT_NEAR(f.view->progresses[reports_before].pct,
                double(point.from + 1) * 100 / double(c.text.size()), 1e-9);
}

void stop_at(RunFixture &f, double at) {
    f.clock->at(at, [&f] { f.flags->stop_flag = true; });
}

INSTANTIATE_TEST_SUITE_P(
    Moments, ResumeAfterStop,
    ::testing::Values(
        ResumeCase{
            "countdown", U"hello world", [](RunFixture &f) { stop_at(f, 1002.5); }, {0, 0, 0}, U""},
        ResumeCase{
            "mid_word", U"hello world", [](RunFixture &f) { stop_at(f, 1005.25); }, {3, 0, 0}, U""},
        // A typo's letter is erased at once on a stop while the target has the focus.
        ResumeCase{"typo_erasure",
                   U"ab",
                   [](RunFixture &f) {
                       f.settings->set(SettingKey::typo_chance, 100);
                       stop_at(f, 1005.2);
                   },
                   {0, 0, 0},
                   U""},
        // ... but not while the focus is away: the resume erases it first.
        ResumeCase{"typo_erasure_focus_away",
                   U"ab",
                   [](RunFixture &f) {
                       f.settings->set(SettingKey::typo_chance, 100);
                       f.clock->at(1005.2, [&f] { f.focus->focus(2, "Chat"); });
                       stop_at(f, 1006.0);
                   },
                   {0, 1, 0},
                   U"s"},
        // The word and its blank are being erased for a retype: the erasure completes.
        ResumeCase{"retype_erasure",
                   U"abc de",
                   [](RunFixture &f) {
                       f.settings->set(SettingKey::word_retype, 100);
                       stop_at(f, 1005.85);
                   },
                   {0, 0, 0},
                   U""},
        // Stopped while the word comes back: the part typed again stays.
        ResumeCase{"retype_typing_again",
                   U"abc de",
                   [](RunFixture &f) {
                       f.settings->set(SettingKey::word_retype, 100);
                       stop_at(f, 1006.65);
                   },
                   {2, 0, 0},
                   U""},
        ResumeCase{"thinking_pause",
                   U"ab cd ef",
                   [](RunFixture &f) {
                       f.settings->set(SettingKey::pause_chance, 100);
                       f.settings->set(SettingKey::pause_min, 10);
                       f.settings->set(SettingKey::pause_max, 10);
                       stop_at(f, 1008.0);
                   },
                   {5, 0, 0},
                   U""},
        ResumeCase{"paused_by_f6",
                   U"abcd",
                   [](RunFixture &f) {
                       f.clock->at(1005.15, [&f] { toggle_pause(*f.flags); });
                       stop_at(f, 1007.0);
                   },
                   {2, 0, 0},
                   U""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ResumeAfterStop, TimeRemainingCountsTheTimeTypedBefore) {
    RunFixture f;
    stop_at(f, 1005.25); // 3 characters in 0.3 s
    f.start(U"abcdefghij");
    ASSERT_TRUE(f.run.resume_point());
    EXPECT_NEAR(f.run.resume_point()->elapsed, 0.25, 1e-9);
    const std::size_t before = f.view->progresses.size();
    f.start(RunRequest{U"abcdefghij", *f.run.resume_point()});
    // The 4th character: 0.35 s typed over 4, 6 left.
    ASSERT_GT(f.view->progresses.size(), before);
    EXPECT_NEAR(f.view->progresses[before].eta, 6 * (0.25 + 0.1) / 4, 1e-9);
}

} // namespace
