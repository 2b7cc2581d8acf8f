#pragma once

#include <string>
#include <string_view>

namespace quillmere {

inline constexpr std::u32string_view SECRET_MASK = U"[api token]";

// Characters that change nothing a reader sees between two others: format characters
// (zero-width space and joiners, word joiner, BOM, soft hyphen, bidi marks), other default
// ignorables such as variation selectors, controls and white space. A server that puts them
// inside a secret must not get it past the mask.
bool is_invisible(char32_t code_point);

// Masks the secret in text wherever it stands, with invisible characters between its
// characters or not; also a run of its first characters long enough to give much of it away,
// and, at the very end of the text, where a cut may have left it, a shorter one.
std::u32string mask_secret(std::u32string_view text, std::u32string_view secret);

// The same for UTF-8 text and secret; invalid sequences become U+FFFD.
std::string redact(std::string_view text, std::string_view secret);

// At most max_chars characters of the masked text (then "…"); the cut can show no part of
// the secret the mask would have covered in the whole text.
std::u32string mask_and_cut(std::u32string_view text, std::u32string_view secret,
                            std::size_t max_chars);

} // namespace quillmere
