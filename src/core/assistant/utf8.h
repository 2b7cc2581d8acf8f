#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::utf8 {

// Decodes strictly: no overlong forms, no surrogates, nothing above U+10FFFF, no truncated
// sequences. Empty when the bytes are not valid UTF-8.
std::optional<std::u32string> decode(std::string_view bytes);

// Decodes leniently, replacing every invalid sequence with U+FFFD.
std::u32string decode_lenient(std::string_view bytes);

void append(std::string &out, char32_t code_point);

// White space as a Python str.strip() sees it, which is what the service's reference
// client trims.
bool is_space(char32_t code_point);

// Valid UTF-8 with leading and trailing white space removed; empty optional when invalid.
std::optional<std::string> strict_trimmed(std::string_view bytes);

} // namespace quillmere::utf8
