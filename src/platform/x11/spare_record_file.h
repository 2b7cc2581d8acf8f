#pragma once

#include <optional>
#include <string>

// The spare-key record on disk. It lies in the user's runtime directory, but whatever stands
// at its path is read with care: it may be damaged, a link, a pipe, or huge.
namespace quillmere::x11 {

// The record's text: only a regular file of this user's, not a link, of at most
// MAX_SPARE_RECORD_BYTES, read without waiting; nothing for anything else.
std::optional<std::string> read_spare_record_file(const std::string &path);

// Replaces the record in one rename (a link at the path is replaced, not followed); false when
// any step failed (the old record then stays).
bool write_spare_record_file(const std::string &path, const std::string &text);

} // namespace quillmere::x11
