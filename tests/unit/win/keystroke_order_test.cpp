#include "platform/win/keystroke_order.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere;
using namespace quillmere::win;

namespace {

// Before which keystrokes of `text` the injector waits for the target; '\b' stands for
// Backspace, '\n' for Enter. A wait that fails is marked in `fails` by position.
std::string waits_in(std::u32string_view text, std::u32string_view fails = U"") {
    KeystrokeOrder order;
    std::string marks;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t ch = text[i];
        const std::vector<KeyEvent> events = ch == U'\b'   ? events_for_key(NamedKey::Backspace)
                                             : ch == U'\n' ? events_for_key(NamedKey::Enter)
                                                           : events_for_char(ch);
        const bool wait = order.must_settle(events);
        const bool failed = wait && i < fails.size() && fails[i] == U'x';
        marks += failed ? 'x' : wait ? 'w' : '.';
        order.sent(events, wait && !failed);
    }
    return marks;
}

TEST(WinKeystrokeOrder, ACharacterBeyondTheBmpIsFencedOnBothSides) {
    const struct {
        const char *name;
        std::u32string text;
        std::string waits;
    } cases[] = {
        {"as_measured", U"ab😀cd😀e", "..ww.ww"},
        {"bmp_only", U"Hi, é Ж 中 end", "............."},
        {"first_keystroke", U"😀a", ".w"},
        {"a_run_is_fenced_once", U"a😀😀😀b", ".w..w"},
        {"flag_is_two_characters", U"x🇩🇪.", ".w.w"},
        {"zwj_sequence", U"a👩‍💻b", ".wwww"},
        {"skin_tone", U"👍🏽", ".."},
        {"after_backspace", U"a\b😀", "..w"},
        {"after_enter", U"\n😀", ".w"},
        {"keys_after_wait_once", U"😀\b\n", ".w."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(waits_in(c.text), c.waits) << c.name;
}

TEST(WinKeystrokeOrder, AWaitThatRanOutLeavesTheFenceStanding) {
    // The first pair went out unsettled (after the retries gave up), so the keystrokes before it
    // may still be held and the next pair waits too; likewise after a pair.
    EXPECT_EQ(waits_in(U"a😀😀", U".x"), ".xw");
    EXPECT_EQ(waits_in(U"😀ab", U".x"), ".xw");
}

TEST(WinSettleBound, GrowsWithHowLongTheTargetTakesWithinFloorAndCeiling) {
    const struct {
        const char *name;
        std::vector<double> answers;
        double bound, quiet;
    } cases[] = {
        {"nothing_seen", {}, SettleBound::ROUND_TRIP.floor, SettleBound::QUIET.floor},
        {"quick_target",
         {0.0002, 0.0005, 0.0003},
         SettleBound::ROUND_TRIP.floor,
         SettleBound::QUIET.floor},
        {"loaded_desktop", {0.01, 0.01, 0.01}, SettleBound::ROUND_TRIP.floor, 0.08},
        {"busy_desktop", {0.05, 0.05, 0.05}, 2.0, 0.4},
        {"hung_target",
         {SettleBound::ROUND_TRIP.ceiling, SettleBound::ROUND_TRIP.ceiling},
         SettleBound::ROUND_TRIP.ceiling,
         SettleBound::QUIET.ceiling},
        {"one_slow_answer_among_quick",
         {0.001, 0.001, 0.08},
         40 * (0.75 * 0.001 + 0.25 * 0.08),
         8 * (0.75 * 0.001 + 0.25 * 0.08)},
    };
    for (const auto &c : cases) {
        SettleBound b;
        for (double s : c.answers)
            b.took(s);
        EXPECT_NEAR(b.bound(), c.bound, 1e-9) << c.name;
        EXPECT_NEAR(b.quiet(), c.quiet, 1e-9) << c.name;
    }
}

} // namespace
