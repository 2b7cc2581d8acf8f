/*
 * Works out the object path of a portal request ahead of the call, and keeps a one-line token on
 * disk. The functions share no state: restore_token_file() computes a path, which the read and
 * write functions then take. A write goes to a sibling file that is renamed over the real one, so
 * a reader needs no lock.
 */
#include "platform/portal/portal_logic.h"

#include <cerrno>
#include <cstdio>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::portal {

std::string request_path(std::string_view unique_name, std::string_view token) {
    std::string sender(unique_name.substr(unique_name.starts_with(':') ? 1 : 0));
    // D-Bus allows only letters, digits and underscores in a path element, so a dot left in would
    // make the path invalid.
    for (char &c : sender)
        if (c == '.')
            c = '_';
    return "/org/freedesktop/portal/desktop/request/" + sender + "/" + std::string(token);
}

std::filesystem::path restore_token_file(std::string_view xdg_config_home, std::string_view home) {
    std::filesystem::path config;
    if (!xdg_config_home.empty() && xdg_config_home.front() == '/')
        config = xdg_config_home;
    else if (!home.empty())
        config = std::filesystem::path(home) / ".config";
    else
        return {};
    return config / "quillmere" / "portal-restore-token";
}

// A file that cannot be opened leaves the string empty, the same answer as an empty first line.
// Anything after that line is ignored.
std::string read_restore_token(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::string token;
    std::getline(in, token);
    return token;
}

bool write_restore_token(const std::filesystem::path &file, std::string_view token) {
    std::error_code ignored;
    if (token.empty()) {
        std::filesystem::remove(file, ignored);
        return true;
    }
    // The token lets this user's programs skip the question, so nobody else may read it, not
    // even for the moment before a chmod.
    const std::filesystem::path dir = file.parent_path();
    // The result goes unchecked because open() fails below if the directory is missing.
    std::filesystem::create_directories(dir, ignored);
    const std::filesystem::path temporary = file.string() + ".new";
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string text = std::string(token) + "\n";
    // open() applies its mode only to a file it creates, so a leftover temporary with wider
    // permissions is narrowed here, before any of the token goes in.
    bool written = fchmod(fd, 0600) == 0;
    // write() may take less than asked: if 4 of 10 bytes went out, the next call starts at offset
    // 4. An interrupted call is repeated.
    for (std::size_t done = 0; written && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        written = n > 0 || (n < 0 && errno == EINTR);
        done += n > 0 ? static_cast<std::size_t>(n) : 0;
    }
    // close() comes first in the condition so that it runs even after a failed write.
    written = close(fd) == 0 && written;
    // Whole or not at all: a reader never sees half a token.
    if (!written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace quillmere::portal
