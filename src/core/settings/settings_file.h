#pragma once

#include "core/settings/settings_record.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <string_view>

namespace quillmere {

// A settings file could not be read, decoded, applied or written; what() says why.
class SettingsFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The shortest text that reads back as the same double: 0.0, 15.0, 0.0001, 1e-05, 1e+16.
std::string format_real(double value);

// The settings dictionary in the file layout: "{", one member a line, "}", no final line end.
std::string write_settings_json(const std::vector<SettingEntry> &dict);

// Any JSON text; a byte-order mark, invalid UTF-8 or invalid JSON is an error.
nlohmann::json parse_settings_json(std::string_view bytes);

// Writes the members of a JSON object that name settings into the record, in the table's
// order. Only numbers are accepted; the first refused value ends the apply (earlier writes
// stay) with an error naming its key. A value that is not an object is an error too.
void apply_settings_json(const nlohmann::json &value, SettingsRecord &record);

// Far above any real settings file; a larger one is refused.
constexpr long long MAX_SETTINGS_FILE_BYTES = 1 << 20;

// Whole-file reads and atomic writes: a read takes only a regular file of at most
// MAX_SETTINGS_FILE_BYTES and never waits (a named pipe, a device or a folder is refused); a
// write goes to a temporary file beside the target and replaces it in one rename only once every
// byte of it has reached the disk, so a failure (a full disk, a lost write) never leaves a
// truncated file behind.
std::string read_file_bytes(const std::string &path);
void write_file_atomically(const std::string &path, std::string_view bytes);
// Whether write_file_atomically could replace the file now (its folder takes a new file);
// throws SettingsFileError with the reason when not. The file itself is left as it is.
void check_writable(const std::string &path);

} // namespace quillmere
