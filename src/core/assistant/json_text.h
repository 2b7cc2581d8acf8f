#pragma once

#include <string>
#include <string_view>

namespace quillmere::json_text {

// Valid JSON that the JSON reader refuses, made readable (expects valid UTF-8):
// - Services that cut their text by UTF-16 units (as those written in JavaScript do) send one
//   half of a surrogate pair at the end of one piece and the other at the start of the next,
//   each as a lone "\ud83d"-style escape. Such an escape becomes characters the reader takes,
//   losslessly: U+10FFFF followed by U+10F000 + (half - 0xD800); a real U+10FFFF is doubled.
//   unprotect() turns a string back.
// - A number that overflows a double (1e400) becomes a string holding TOO_LARGE followed by the
//   number as written, so the caller can refuse that value where it matters, by name.
std::string readable(std::string_view json);
inline constexpr std::string_view TOO_LARGE = "\u00a7too-large-number:";

// A string of a readable() text, with its lone halves found again.
struct Unprotected {
    std::string text;        // UTF-8; a lone half inside the string is U+FFFD here
    char16_t lead_low = 0;   // a low half that began the string, which text then lacks
    char16_t trail_high = 0; // a high half that ended it, which text then lacks
};
Unprotected unprotect(std::string_view protected_utf8);

} // namespace quillmere::json_text
