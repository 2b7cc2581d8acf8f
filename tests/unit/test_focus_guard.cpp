// The focus guard on the virtual clock: the focus moves at each point of a run, and every
// keystroke lands in the window that had the focus when it was sent.
#include "core/typing/focus_guard.h"
#include "core/typing/run_flags.h"
#include "core/typing/typing_run.h"
#include "gui/palette.h"
#include "support/run_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

constexpr std::uint64_t TARGET = 1, CHAT = 2;

// A run whose keystrokes are sorted by the window focused when each went out.
struct FocusRig : RunFixture {
    std::map<std::uint64_t, std::vector<Keystroke>> landed;

    FocusRig() {
        injector->on_key = [this](const Keystroke &k) { landed[focus->focused().id].push_back(k); };
    }
    std::u32string in(std::uint64_t window) { return RecordingInjector::replay(landed[window]); }
    void away(double at) {
        clock->at(at, [this] { focus->focus(CHAT, "Chat"); });
    }
    void back(double at) {
        clock->at(at, [this] { focus->focus(TARGET, "Target"); });
    }
    void f6(double at) {
        clock->at(at, [this] { toggle_pause(*flags); });
    }
    // When the status first read `text` at or after `from`, or -1.
    double shown(const std::string &text, double from = 0) const {
        for (const StatusReport &s : view->statuses)
            if (s.text == text && s.at >= from - 1e-9)
                return s.at;
        return -1;
    }
    // When the i-th keystroke went out.
    double key_at(std::size_t i) const { return injector->keys.at(i).at; }
};

const std::string LEFT_TARGET = "Paused — focus left Target";

struct FocusCase {
    const char *name;
    std::u32string text;
    std::function<void(FocusRig &)> arrange; // settings and the moments of the moves
    std::u32string in_target, in_chat;       // what each window ends with
    // The status the hold showed and when, or no hold at all (at < 0).
    std::string held_status;
    double held_at;
    // The first keystroke after the hold: its index and when it went out.
    std::size_t next_key;
    double next_at;
};

class FocusMoves : public ::testing::TestWithParam<FocusCase> {};

TEST_P(FocusMoves, NothingLandsElsewhereAndTheRunGoesOnWhenTheFocusIsBack) {
    const FocusCase &c = GetParam();
    FocusRig f;
    c.arrange(f);
    f.start(c.text);
    EXPECT_EQ(f.in(TARGET), c.in_target);
    EXPECT_EQ(f.in(CHAT), c.in_chat);
    EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
    if (c.held_at < 0) {
        EXPECT_LT(f.shown(LEFT_TARGET), 0) << "held without reason";
    } else {
        EXPECT_NEAR(f.shown(c.held_status), c.held_at, 1e-9);
    }
    EXPECT_NEAR(f.key_at(c.next_key), c.next_at, 0.011);
    EXPECT_FALSE(f.flags->focus_held);
}

// Typing starts at 1005.0, one key each 0.1 s; a hold ends half a second after the focus is back.
INSTANTIATE_TEST_SUITE_P(
    Moments, FocusMoves,
    ::testing::Values(
        // The window focused when the countdown ends is the target, wherever the focus was.
        FocusCase{"countdown_away_and_back", U"abc",
                  [](FocusRig &f) {
                      f.away(1001.5);
                      f.back(1003.0);
                  },
                  U"abc", U"", "", -1, 0, 1005.0},
        FocusCase{"countdown_ends_elsewhere", U"abc", [](FocusRig &f) { f.away(1003.0); }, U"",
                  U"abc", "", -1, 0, 1005.0},
        // Mid-word: the delay after the 3rd letter is cut, the 4th waits for the settle.
        FocusCase{"mid_word", U"hello world",
                  [](FocusRig &f) {
                      f.away(1005.25);
                      f.back(1008.0);
                  },
                  U"hello world", U"", LEFT_TARGET, 1005.25, 3, 1008.5},
        // Back for less than the settle: the hold goes on.
        FocusCase{"back_too_briefly", U"hello",
                  [](FocusRig &f) {
                      f.away(1005.25);
                      f.back(1006.0);
                      f.away(1006.3);
                      f.back(1007.0);
                  },
                  U"hello", U"", LEFT_TARGET, 1005.25, 3, 1007.5},
        // The wrong letter is out; its Backspace waits until the focus is back.
        FocusCase{"typo_erasure", U"ab",
                  [](FocusRig &f) {
                      f.settings->set(SettingKey::typo_chance, 100);
                      f.away(1005.2);
                      f.back(1007.0);
                  },
                  U"ab", U"", LEFT_TARGET, 1005.2, 1, 1007.5},
        // A thinking pause stands still while held: 3 s of its 10 had gone, 7 s remain.
        FocusCase{"thinking_pause", U"ab cd ef",
                  [](FocusRig &f) {
                      f.settings->set(SettingKey::pause_chance, 100);
                      f.settings->set(SettingKey::pause_min, 10);
                      f.settings->set(SettingKey::pause_max, 10);
                      f.away(1008.5);
                      f.back(1018.5);
                  },
                  U"ab cd ef", U"", LEFT_TARGET, 1008.5, 5, 1019.0 + 7.0 + 0.01},
        // Paused by F6, the focus goes and comes back: F6 resumes at once.
        FocusCase{"f6_paused_focus_back_before_resume", U"abcd",
                  [](FocusRig &f) {
                      f.f6(1005.15);
                      f.away(1006.0);
                      f.back(1007.0);
                      f.f6(1008.0);
                  },
                  U"abcd", U"", "", -1, 2, 1008.0},
        // F6 resumes while the focus is still away: the run holds for it.
        FocusCase{"f6_resumed_while_away", U"abcd",
                  [](FocusRig &f) {
                      f.f6(1005.15);
                      f.away(1006.0);
                      f.f6(1008.0);
                      f.back(1010.0);
                  },
                  U"abcd", U"", LEFT_TARGET, 1008.0, 2, 1010.5},
        // F6 during the hold: the window focused now becomes the target, so a move back to
        // the first window holds until the focus returns to the new one.
        FocusCase{"f6_during_hold_adopts", U"abcdefgh",
                  [](FocusRig &f) {
                      f.away(1005.15);
                      f.f6(1006.15);
                      f.back(1006.5);
                      f.away(1007.0);
                  },
                  U"ab", U"cdefgh", LEFT_TARGET, 1005.15, 2, 1006.15}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(FocusGuard, HoldShowsTheTargetsTitleInTheOverlaysColourAndRestoresTheStatus) {
    FocusRig f;
    f.away(1005.25);
    f.back(1008.0);
    f.start(U"abcdef");
    const auto &s = f.view->statuses;
    const auto held = std::find_if(s.begin(), s.end(),
                                   [](const StatusReport &r) { return r.text == LEFT_TARGET; });
    ASSERT_NE(held, s.end());
    EXPECT_EQ(held->colour, palette::YELLOW);
    ASSERT_NE(held + 1, s.end());
    EXPECT_EQ((held + 1)->text, "Typing…");
    EXPECT_NEAR((held + 1)->at, 1008.5, 1e-9);
}

TEST(FocusGuard, OffOrWithoutAWatchTheRunNeverHolds) {
    for (const bool watch : {true, false}) {
        RunFixture f;
        TypingRun run({f.flags, f.settings, f.clock, f.random, f.injector, f.view,
                       watch ? f.focus : nullptr});
        f.clock->at(1005.15, [&] { f.focus->focus(CHAT, "Chat"); });
        f.flags->typing = true;
        run._type_worker(RunRequest{U"abcd", {}, /*focus_guard=*/!watch});
        EXPECT_EQ(f.injector->replay(), U"abcd");
        EXPECT_NEAR(f.injector->keys.back().at, 1005.3, 1e-9) << "held";
        EXPECT_EQ(run.can_watch_focus(), watch);
    }
}

// A backend that looks at the focus in the same step as each keystroke, as the display has it,
// which the watch learns of only later.
class KeptInjector : public RecordingInjector {
public:
    using RecordingInjector::RecordingInjector;
    std::uint64_t display_focus = TARGET;
    std::vector<std::uint64_t> told; // each window keystrokes were kept to

    bool keep_to_window(std::uint64_t window) override {
        told.push_back(window);
        kept_ = window;
        return true;
    }
    InjectResult type_char(char32_t ch) override {
        return away() ? InjectResult::elsewhere() : RecordingInjector::type_char(ch);
    }
    InjectResult tap(NamedKey key) override {
        return away() ? InjectResult::elsewhere() : RecordingInjector::tap(key);
    }

private:
    bool away() const { return kept_ != 0 && display_focus != kept_; }
    std::uint64_t kept_ = 0;
};

TEST(FocusGuard, AMoveTheWatchSeesLateHoldsTheKeystrokeInsteadOfSendingItElsewhere) {
    for (const bool guard : {true, false}) {
        RunFixture f;
        auto injector = std::make_shared<KeptInjector>(f.clock.get());
        std::map<std::uint64_t, std::u32string> landed;
        injector->on_key = [&](const Keystroke &k) { landed[injector->display_focus] += k.ch; };
        TypingRun run({f.flags, f.settings, f.clock, f.random, injector, f.view, f.focus});
        // The display moves the focus at 1005.25; the watch hears of it 0.3 s later, far more
        // keystrokes late than the limit on sending one again.
        f.clock->at(1005.25, [&] { injector->display_focus = CHAT; });
        f.clock->at(1005.55, [&] { f.focus->focus(CHAT, "Chat"); });
        f.clock->at(1007.0, [&] {
            injector->display_focus = TARGET;
            f.focus->focus(TARGET, "Target");
        });
        f.flags->typing = true;
        run._type_worker(RunRequest{U"abcdef", {}, guard});
        EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
        if (guard) {
            EXPECT_EQ(landed[TARGET], U"abcdef");
            EXPECT_EQ(landed[CHAT], U"");
            EXPECT_EQ(injector->told, (std::vector<std::uint64_t>{0, TARGET, 0}));
            // Held from when the watch saw the move; typing goes on half a second after it is back.
            const auto held =
                std::find_if(f.view->statuses.begin(), f.view->statuses.end(),
                             [](const StatusReport &r) { return r.text == LEFT_TARGET; });
            ASSERT_NE(held, f.view->statuses.end());
            EXPECT_NEAR(held->at, 1005.55, 0.011);
            EXPECT_NEAR(injector->keys.at(3).at, 1007.5, 0.011);
        } else {
            // Off, nothing is kept to any window and every key goes where the focus is.
            EXPECT_EQ(injector->told, (std::vector<std::uint64_t>{0, 0, 0}));
            EXPECT_EQ(landed[TARGET] + landed[CHAT], U"abcdef");
            EXPECT_NE(landed[CHAT], U"");
        }
    }
}

// A stop while held sends nothing more; where it left the target is kept for a resume.
struct StopHeldCase {
    const char *name;
    double typo;
    double away_at;
    ResumePoint point;
    std::u32string in_target;
};

class StopWhileHeld : public ::testing::TestWithParam<StopHeldCase> {};

TEST_P(StopWhileHeld, LeavesThePointToResumeFrom) {
    const StopHeldCase &c = GetParam();
    FocusRig f;
    f.settings->set(SettingKey::typo_chance, c.typo);
    f.away(c.away_at);
    f.clock->at(1009.0, [&] { f.flags->stop_flag = true; });
    f.start(U"abcd");
    EXPECT_EQ(f.view->statuses.back().text, "Stopped");
    EXPECT_NEAR(f.view->statuses.back().at, 1009.0, 1e-9);
    EXPECT_EQ(f.in(TARGET), c.in_target);
    EXPECT_EQ(f.in(CHAT), U"");
    ASSERT_TRUE(f.run.resume_point());
    EXPECT_EQ(f.run.resume_point()->from, c.point.from);
    EXPECT_EQ(f.run.resume_point()->erase_first, c.point.erase_first);
}

INSTANTIATE_TEST_SUITE_P(
    Moments, StopWhileHeld,
    ::testing::Values(StopHeldCase{"mid_word", 0, 1005.15, {2, 0, 0}, U"ab"},
                      // The typo's letter went out before the focus left; it is still there.
                      StopHeldCase{"typo_erasure", 100, 1005.2, {0, 1, 0}, U"s"}),
    [](const auto &info) { return std::string(info.param.name); });

// A window the watch cannot see (an application off the accessibility bus): a target there
// leaves the guard blind rather than holding for ever; a seen target's focus going there is away.
struct UnseenCase {
    const char *name;
    std::vector<std::function<void(FakeFocusWatch &, FocusGuard &)>> steps;
    std::vector<bool> away; // after each step
    bool blind;             // at the end
};

class UnseenWindow : public ::testing::TestWithParam<UnseenCase> {};

TEST_P(UnseenWindow, BlindOnlyWhereTheTargetIsUnseen) {
    const UnseenCase &c = GetParam();
    auto watch = std::make_shared<FakeFocusWatch>();
    FocusGuard guard(watch);
    std::vector<bool> away;
    for (const auto &step : c.steps) {
        step(*watch, guard);
        away.push_back(guard.away_now());
    }
    EXPECT_EQ(away, c.away);
    EXPECT_EQ(guard.blind(), c.blind);
}

const auto ARM = [](FakeFocusWatch &, FocusGuard &g) { g.arm(true); };
const auto UNSEEN = [](FakeFocusWatch &w, FocusGuard &) { w.unseen(); };
const auto TO_CHAT = [](FakeFocusWatch &w, FocusGuard &) { w.focus(CHAT, "Chat"); };
const auto TO_TARGET = [](FakeFocusWatch &w, FocusGuard &) { w.focus(TARGET, "Target"); };

INSTANTIATE_TEST_SUITE_P(
    Moves, UnseenWindow,
    ::testing::Values(
        UnseenCase{
            "seen_target_focus_to_unseen", {ARM, UNSEEN, TO_TARGET}, {false, true, false}, false},
        UnseenCase{
            "unseen_target", {UNSEEN, ARM, TO_CHAT, UNSEEN}, {false, false, false, false}, true},
        UnseenCase{"armed_again_once_seen",
                   {UNSEEN, ARM, TO_TARGET, ARM, TO_CHAT},
                   {false, false, false, false, true},
                   false},
        UnseenCase{"off_is_never_blind",
                   {UNSEEN, [](FakeFocusWatch &, FocusGuard &g) { g.arm(false); }},
                   {false, false},
                   false}),
    [](const auto &info) { return std::string(info.param.name); });

// At the countdown's end the look right before a keystroke finds no window active (a window
// too slow to answer): the guard takes the window last seen focused, rather than no window,
// which it would wait for for ever.
TEST(FocusGuard, ArmedWhenTheLookFindsNoWindowItTakesTheWindowLastSeen) {
    auto watch = std::make_shared<FakeFocusWatch>();
    FocusGuard guard(watch);
    watch->set_at_once(FocusedWindow{0, {}, true});
    guard.arm(true);
    watch->set_at_once(std::nullopt);
    EXPECT_FALSE(guard.away_now());
    EXPECT_EQ(guard.title(), "Target");
    watch->focus(CHAT, "Chat");
    EXPECT_TRUE(guard.away_now());
}

TEST(FocusGuard, ARunIntoAnUnseenWindowTypesOnWhereverTheFocusGoes) {
    FocusRig f;
    f.focus->unseen();
    f.away(1005.15);
    f.start(U"abcd");
    EXPECT_EQ(f.view->statuses.back().text, "✓ Done!");
    EXPECT_EQ(f.in(0) + f.in(CHAT), U"abcd");
    EXPECT_NE(f.in(CHAT), U"");
    EXPECT_LT(f.shown(LEFT_TARGET), 0) << "held for a window it cannot see";
}

} // namespace
