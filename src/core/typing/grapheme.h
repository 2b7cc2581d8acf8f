#pragma once

#include <string_view>
#include <vector>

namespace quillmere {

// Where the text's grapheme clusters begin: element i tells whether a cluster boundary lies
// just before code point i (element size() is the end, always a boundary). Applications
// erase a whole cluster (an emoji sequence, a flag, a letter with its marks) with one
// Backspace, so an erasure may only span code points that are clusters of their own.
std::vector<bool> cluster_boundaries(std::u32string_view text);

// Whether code points [begin, end) of a text, typed up to `end`, are each a cluster of their
// own there, so that end - begin Backspaces take back exactly them.
bool erasable(const std::vector<bool> &boundaries, std::size_t begin, std::size_t end);

// Whether the letter `typed`, sent after the code points `before`, stands as a cluster of its
// own, so one Backspace takes back only it.
bool stands_alone(std::u32string_view before, char32_t typed);

} // namespace quillmere
