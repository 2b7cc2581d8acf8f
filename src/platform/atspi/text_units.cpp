/*
 * Decides whether a target's text offsets count UTF-16 units or code points, from its names or
 * from text it returned, and clips the stretch around the caret to the field's bounds. The
 * functions keep no state between calls.
 */
#include "platform/atspi/text_units.h"

#include <algorithm>
#include <cctype>

namespace quillmere::atspi {

namespace {

// `word` must be lower case, since only the haystack is folded.
bool contains_word(std::string_view haystack, std::string_view word) {
    std::string lower(haystack);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

} // namespace

OffsetUnits units_by_name(std::string_view toolkit, std::string_view application) {
    // LibreOffice reports its own toolkit (VCL) or, through its GTK backend, GTK's name; its
    // program is called soffice or libreoffice either way.
    if (contains_word(toolkit, "qt") || contains_word(toolkit, "vcl") ||
        contains_word(application, "soffice") || contains_word(application, "libreoffice"))
        return OffsetUnits::utf16;
    return OffsetUnits::code_points;
}

std::optional<OffsetUnits> units_by_probe(long span, const std::u32string &text) {
    const auto astral =
        std::count_if(text.begin(), text.end(), [](char32_t c) { return c > 0xFFFF; });
    if (astral == 0)
        return std::nullopt;
    const long code_points = static_cast<long>(text.size());
    if (code_points == span)
        return OffsetUnits::code_points;
    // Each character above U+FFFF takes two UTF-16 units: three characters, one of them astral,
    // span 3 in code points but 4 in UTF-16.
    if (code_points + astral == span)
        return OffsetUnits::utf16;
    return std::nullopt;
}

std::optional<Span> span_around(long caret, long count, long before, long after) {
    if (count < 0 || caret < 0 || caret > count || before < 0 || after < 0)
        return std::nullopt;
    // Caret 3 in a count of 10, with 5 wanted on either side, gives [0, 8).
    return Span{std::max(0L, caret - before), std::min(count, caret + after)};
}

} // namespace quillmere::atspi
