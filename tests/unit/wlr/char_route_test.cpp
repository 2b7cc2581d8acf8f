#include "platform/wlr/char_route.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere::wlr;

namespace {

using S = InputMethodState;

struct RouteCase {
    const char *name;
    char32_t ch;
    S state;
    Route route;
};

class CharRoute : public ::testing::TestWithParam<RouteCase> {};

TEST_P(CharRoute, GoesTheOnlyWayThatBringsItWhole) {
    EXPECT_EQ(route_for(GetParam().ch, GetParam().state), GetParam().route);
}

// Below U+10000 a key carries every character to every application, whatever the input method;
// above it, only the input method brings it to an application whose text input is on, a key to
// one that has none on, and nothing where no one can tell which kind has the focus.
INSTANTIATE_TEST_SUITE_P(
    Table, CharRoute,
    ::testing::Values(RouteCase{"ascii_without_input_method", U'a', S::absent, Route::keymap},
                      RouteCase{"ascii_beside_another_one", U'a', S::taken, Route::keymap},
                      RouteCase{"ascii_into_a_text_input", U'a', S::active, Route::keymap},
                      RouteCase{"accented_into_a_text_input", U'É', S::active, Route::keymap},
                      RouteCase{"cjk_into_a_text_input", U'中', S::active, Route::keymap},
                      RouteCase{"last_below_the_limit", U'\uFFFD', S::absent, Route::keymap},
                      RouteCase{"emoji_into_a_text_input", U'😀', S::active, Route::input_method},
                      RouteCase{"emoji_into_keys_only", U'😀', S::inactive, Route::keymap},
                      RouteCase{"emoji_without_input_method", U'😀', S::absent, Route::none},
                      RouteCase{"emoji_beside_another_one", U'😀', S::taken, Route::none},
                      RouteCase{"fraktur_into_a_text_input", U'𝔘', S::active, Route::input_method},
                      RouteCase{"first_above_the_limit", U'\U00010000', S::inactive, Route::keymap},
                      RouteCase{"last_code_point", U'\U0010FFFD', S::active, Route::input_method},
                      RouteCase{"no_keysym_into_a_text_input", U'\uFDD0', S::active,
                                Route::input_method},
                      RouteCase{"no_keysym_into_keys_only", U'\uFDD0', S::inactive, Route::none}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(CharRoute, TheKeymapTakesOnlyTheCharactersRoutedToIt) {
    const std::u32string text = U"a😀b\n𝔘c";
    EXPECT_EQ(by_keymap(text, S::active), U"ab\nc");
    EXPECT_EQ(by_keymap(text, S::inactive), text);
    EXPECT_EQ(by_keymap(text, S::absent), U"ab\nc");
}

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
