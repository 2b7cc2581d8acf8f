#include "platform/x11/spare_record_file.h"

#include "core/settings/settings_file.h"
#include "platform/x11/spare_record.h"

#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::x11 {

std::optional<std::string> read_spare_record_file(const std::string &path) {
    // Looked at first without following a link (to /dev/zero, say); the read then waits for
    // nothing and takes a regular file only.
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > static_cast<off_t>(MAX_SPARE_RECORD_BYTES))
        return std::nullopt;
    try {
        std::string text = read_file_bytes(path);
        if (text.size() > MAX_SPARE_RECORD_BYTES) // it grew meanwhile
            return std::nullopt;
        return text;
    } catch (const SettingsFileError &) {
        return std::nullopt;
    }
}

bool write_spare_record_file(const std::string &path, const std::string &text) {
    // The write follows a link at the path into its target: one left there goes first.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
        ::unlink(path.c_str());
    try {
        write_file_atomically(path, text);
        return true;
    } catch (const SettingsFileError &) {
        return false;
    }
}

} // namespace quillmere::x11
