#pragma once

#include <string>
#include <string_view>

namespace quillmere::json_text {

// Services that cut their text by UTF-16 units (as those written in JavaScript do) send one
// half of a surrogate pair at the end of one piece and the other half at the start of the
// next, each as a lone "\ud83d"-style escape, which the JSON reader refuses. protect() rewrites
// such escapes into characters the reader takes, and unprotect() turns those back into the
// halves, losslessly: a lone half becomes U+10FFFF followed by U+10F000 + (half - 0xD800), and a
// real U+10FFFF is doubled. protect() expects valid UTF-8.
std::string protect(std::string_view json);

// A JSON text whose numbers are all finite doubles: a number that overflows one (1e400)
// becomes a string holding TOO_LARGE followed by the number as written, so the reader takes
// the text and the caller can refuse that value where it matters, by name.
inline constexpr std::string_view TOO_LARGE = "\u00a7too-large-number:";
std::string with_large_numbers_as_strings(std::string_view json);

// A string that protect() has been through, with its lone halves found again.
struct Unprotected {
    std::string text;        // UTF-8; a lone half inside the string is U+FFFD here
    char16_t lead_low = 0;   // a low half that began the string, which text then lacks
    char16_t trail_high = 0; // a high half that ended it, which text then lacks
};
Unprotected unprotect(std::string_view protected_utf8);

} // namespace quillmere::json_text
