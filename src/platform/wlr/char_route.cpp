/*
 * Decides for each character whether it is typed as a key or committed as text, and judges from
 * the text an application reports whether it has taken the keys sent before. The functions keep no
 * state: the input method's standing is passed in. by_keymap applies route_for to a whole text.
 */
#include "platform/wlr/char_route.h"

#include "platform/wlr/keymap_batch.h"

#include <algorithm>

namespace quillmere::wlr {

Route route_for(char32_t ch, InputMethodState state) {
    const bool keyed = has_keysym(ch);
    // This comes first, so such a character stays a key even while a text input is active.
    if (ch <= 0xFFFF && keyed)
        return Route::keymap;
    if (state == InputMethodState::active)
        return Route::input_method;
    if (state == InputMethodState::inactive && keyed)
        return Route::keymap;
    return Route::none;
}

std::u32string by_keymap(std::u32string_view text, InputMethodState state) {
    std::u32string out;
    for (char32_t ch : text)
        if (route_for(ch, state) == Route::keymap)
            out.push_back(ch);
    return out;
}

bool caught_up(std::u32string_view before_cursor, std::u32string_view expected) {
    constexpr std::size_t ENOUGH = 8;
    const std::size_t line = expected.rfind(U'\n');
    if (line != std::u32string_view::npos && before_cursor.find(U'\n') == std::u32string_view::npos)
        return before_cursor == expected.substr(line + 1);
    const std::size_t n = std::min(before_cursor.size(), expected.size());
    // With 20 characters expected, a report of 5 proves nothing and one of 8 is enough; with 3
    // expected, 3 are. Nothing expected matches at once.
    if (n < std::min(expected.size(), ENOUGH))
        return false;
    return before_cursor.substr(before_cursor.size() - n) == expected.substr(expected.size() - n);
}

std::string describe_input_method(InputMethodState state) {
    const char *limit =
        " so characters above U+FFFF (most emoji, old scripts, mathematical letters) "
        "cannot be typed: Chromium-based applications read them wrongly from a "
        "keyboard.";
    switch (state) {
    case InputMethodState::absent:
        return std::string("The compositor offers no input method protocol "
                           "(zwp_input_method_manager_v2),") +
               limit;
    case InputMethodState::taken:
        return std::string("Another input method (an IME such as fcitx5 or IBus) is already on "
                           "the seat, and a seat has only one,") +
               limit;
    case InputMethodState::inactive:
    case InputMethodState::active:
        break;
    }
    return {};
}

} // namespace quillmere::wlr
