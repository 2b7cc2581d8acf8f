#pragma once

#include <string>
#include <string_view>

namespace quillmere::wlr {

// Where the seat's input method stands for us: the compositor has none (or this backend has not
// looked), another program holds it, or ours is there and the focused application has a text
// input switched on (active) or not (inactive).
enum class InputMethodState { absent, taken, inactive, active };

// How a character reaches the focused application: as a key of our keymap, as text committed
// through the input method, or not at all.
enum class Route { keymap, input_method, none };

// Chromium reads a key's character in 16 bits, so one above U+FFFF arrives cut to its low half
// (U+1F600 as U+F600); it takes such a character whole from its text input, which it switches on
// in every text field. An application with no text input on reads keys only, and takes the
// whole key symbol. Where the input method is missing or another program's, no one can tell
// which kind of application has the focus, so such a character has no route.
Route route_for(char32_t ch, InputMethodState state);

// The characters of `text` whose route is the keymap, in their order.
std::u32string by_keymap(std::u32string_view text, InputMethodState state);

// Whether an application has taken every key sent before: the text before its cursor, as its
// text input last reported it, ends with what we typed last (`expected`, newest last, as far
// back as we know it). A toolkit may insert committed text at once while the keys before it
// still wait in its queue (GTK does), so a commit waits for this. A report of the current
// paragraph alone (GTK's) is matched from the expected text's last line feed; a short report is
// evidence only as far as it reaches the start of what we typed or eight characters.
bool caught_up(std::u32string_view before_cursor, std::u32string_view expected);

// The sentence for the user about the input method, or empty when ours is there.
std::string describe_input_method(InputMethodState state);

} // namespace quillmere::wlr
