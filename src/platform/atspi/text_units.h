#pragma once

#include "core/ports/read_back.h"

#include <optional>
#include <string>
#include <string_view>

namespace quillmere::atspi {

// How a target counts, by what it calls itself: Qt and LibreOffice count UTF-16 units, GTK,
// Chromium and the terminals built on them count code points.
OffsetUnits units_by_name(std::string_view toolkit, std::string_view application);
// How a target counts, from a stretch of `span` of its units that it returned as `text`; none
// while the stretch holds no character above U+FFFF (then both counts agree) or the target
// returned less than asked.
std::optional<OffsetUnits> units_by_probe(long span, const std::u32string &text);

// The stretch [start, end) to ask for around the caret, within the field's `count` units.
struct Span {
    long start = 0;
    long end = 0;
};
// None when the target's caret and count cannot both be true.
std::optional<Span> span_around(long caret, long count, long before, long after);

} // namespace quillmere::atspi
