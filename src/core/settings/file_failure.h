#pragma once

#include "core/settings/settings_file.h"

#include <QFileDevice>
#include <QSaveFile>

#include <optional>
#include <string>
#include <string_view>

namespace quillmere {

// A failed open, write or commit of `file` as an error that names `path` once.
SettingsFileError file_failure(const QFileDevice &file, const std::string &path);

// The system's part of write_file_atomically: every byte into the temporary file, opened
// unbuffered, checked, and on the disk before the rename; nothing when done, else why not.
std::optional<std::string> write_to_disk(QSaveFile &file, std::string_view bytes);

} // namespace quillmere
