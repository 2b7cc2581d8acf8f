#pragma once

#include "core/ports/read_back.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere {

// How many of the target's offset units a stretch of text takes.
std::size_t units_of(std::u32string_view text, OffsetUnits units);

// A read turned into what the check compares, in code points whatever the target counts in.
struct Reading {
    bool trusted = false;
    std::string why;        // untrusted: what made it so
    std::u32string context; // what stands just before the anchor, as far as it was read
    std::u32string before;  // from the anchor to the caret
    std::u32string after;   // from the caret to the end of what was read
};

// Cuts a read at `anchor`, an offset in the target's own units, and at its caret. A read whose
// offsets fall outside its text, inside a character (between the halves of a surrogate pair),
// or put the caret before the anchor is not trusted. In UTF-16 a pair cut by either end of the
// read comes back as "?": it is left out of the context and of what follows the caret.
Reading cut_reading(const TargetText &target, long anchor);

} // namespace quillmere
