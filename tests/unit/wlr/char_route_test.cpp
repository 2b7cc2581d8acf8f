#include "platform/wlr/char_route.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace quillmere::wlr;

namespace {

using S = InputMethodState;

// The route of each character of a row, by the input method's state: absent, taken, inactive,
// active.
struct RouteCase {
    const char *name;
    std::u32string chars;
    std::array<Route, 4> by_state;
};

class CharRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(CharRoute, GoesTheOnlyWayThatBringsItWhole) {
    constexpr std::array<S, 4> STATES{S::absent, S::taken, S::inactive, S::active};
    for (std::size_t i = 0; i < STATES.size(); ++i)
        for (char32_t ch : GetParam().chars)
            EXPECT_EQ(route_for(ch, STATES[i]), GetParam().by_state[i])
                << std::hex << static_cast<unsigned>(ch) << " in state " << i;
}

constexpr Route K = Route::keymap, IM = Route::input_method, NO = Route::none;

// Below U+10000 a key carries every character to every application, whatever the input method;
// above it, only the input method brings it to an application whose text input is on, a key to
// one that has none on, and nothing where no one can tell which kind has the focus. A code
// point with no key symbol has only the input method.
INSTANTIATE_TEST_SUITE_P(
    Table, CharRoute,
    ::testing::Values(RouteCase{"up_to_ffff", U"aÉ中ё\uFFFD", {K, K, K, K}},
                      RouteCase{"above_ffff", U"😀𝔘\U00010000\U0010FFFD", {NO, NO, K, IM}},
                      RouteCase{"no_keysym", U"\uFDD0\uFFFE", {NO, NO, NO, IM}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CharRoute, TheKeymapTakesOnlyTheCharactersRoutedToIt) {
    const std::u32string text = U"a😀b\n𝔘c";
    EXPECT_EQ(by_keymap(text, S::active), U"ab\nc");
    EXPECT_EQ(by_keymap(text, S::inactive), text);
    EXPECT_EQ(by_keymap(text, S::absent), U"ab\nc");
}

struct CaughtUpCase {
    const char *name;
    std::u32string before_cursor, expected;
    bool caught_up;
};

class CaughtUp : public ::testing::TestWithParam<CaughtUpCase> {};

TEST_P(CaughtUp, OnlyWhenTheTargetShowsEveryKeySentBefore) {
    EXPECT_EQ(caught_up(GetParam().before_cursor, GetParam().expected), GetParam().caught_up);
}

// Reports of a whole field (Chromium) and of the cursor's paragraph alone (GTK), with keys still
// on their way or all taken, a field that held text before the run, a field the run began empty.
INSTANTIATE_TEST_SUITE_P(
    Table, CaughtUp,
    ::testing::Values(CaughtUpCase{"all_taken", U"Hello, wor", U"Hello, wor", true},
                      CaughtUpCase{"text_before_the_run", U"Dear Ann, hello", U"hello", true},
                      CaughtUpCase{"last_key_on_its_way", U"Hello, wo", U"Hello, wor", false},
                      CaughtUpCase{"repeated_key_on_its_way", U"xaaa", U"xaaaa", false},
                      CaughtUpCase{"nothing_taken_yet", U"", U"ab", false},
                      CaughtUpCase{"empty_field_then_two_keys", U"ab", U"ab", true},
                      CaughtUpCase{"short_report_of_a_long_run", U"wor", U"Hello, wor", false},
                      CaughtUpCase{"paragraph_after_enter", U"ne", U"line\nne", true},
                      CaughtUpCase{"enter_on_its_way", U"line", U"line\n", false},
                      CaughtUpCase{"enter_taken", U"", U"line\n", true},
                      CaughtUpCase{"field_with_lines", U"one\ntwo", U"e\ntwo", true},
                      CaughtUpCase{"backspace_on_its_way", U"abx", U"ab", false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CharRoute, SaysWhyCharactersAboveTheLimitCannotBeTypedOnlyWhenTheyCannot) {
    const std::string absent = describe_input_method(S::absent);
    const std::string taken = describe_input_method(S::taken);
    EXPECT_NE(absent.find("zwp_input_method_manager_v2"), std::string::npos) << absent;
    EXPECT_NE(taken.find("Another input method"), std::string::npos) << taken;
    for (const std::string &said : {absent, taken}) {
        EXPECT_NE(said.find("U+FFFF"), std::string::npos) << said;
        EXPECT_NE(said.find("Chromium"), std::string::npos) << said;
    }
    EXPECT_EQ(describe_input_method(S::inactive), "");
    EXPECT_EQ(describe_input_method(S::active), "");
}

} // namespace
