#include "core/settings/file_failure.h"
#include "core/settings/settings_file.h"

#include <QSaveFile>
#include <QString>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere {

namespace {

// What a path names when it is no regular file, for the refusal.
const char *kind_of(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISSOCK(mode))
        return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    return "not a regular file";
}

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::string read_file_bytes(const std::string &path) {
    // Without O_NONBLOCK, opening a named pipe waits for a writer; then only a regular file of
    // a settings file's size is read, so a device cannot stream without end.
    const Fd file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
        throw SettingsFileError(std::strerror(errno) + std::string(": ") + path);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0)
        throw SettingsFileError(std::strerror(errno) + std::string(": ") + path);
    if (!S_ISREG(st.st_mode))
        throw SettingsFileError(path + " is " + kind_of(st.st_mode) +
                                ", not a settings file, so it was not read");
    const auto too_large = [&] {
        return SettingsFileError(path + " is larger than 1 MiB, so it is no settings file");
    };
    if (st.st_size > MAX_SETTINGS_FILE_BYTES)
        throw too_large();
    std::string data;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw SettingsFileError(std::strerror(errno) + std::string(": ") + path);
        if (n == 0)
            return data;
        data.append(buf, static_cast<std::size_t>(n));
        if (data.size() > static_cast<std::size_t>(MAX_SETTINGS_FILE_BYTES)) // it grew
            throw too_large();
    }
}

std::optional<std::string> write_to_disk(QSaveFile &file, std::string_view bytes) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file.handle(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? std::strerror(errno) : "nothing more could be written";
        done += static_cast<std::size_t>(n);
    }
    // commit() syncs too but ignores what the sync says: a file system that reports a lost
    // write only here (NFS, delayed allocation) must not get the rename.
    while (::fsync(file.handle()) != 0)
        if (errno != EINTR)
            return std::strerror(errno);
    return std::nullopt;
}

} // namespace quillmere
