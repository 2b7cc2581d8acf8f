#include "platform/x11/spare_record_file.h"

#include "platform/x11/spare_record.h"

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::x11 {

namespace {

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::optional<std::string> read_spare_record_file(const std::string &path) {
    // No link followed (to /dev/zero, say), no wait for a pipe's writer.
    const Fd file{::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY)};
    if (file.fd < 0)
        return std::nullopt;
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() ||
        st.st_size > static_cast<off_t>(MAX_SPARE_RECORD_BYTES))
        return std::nullopt;
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(file.fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return text;
        text.append(chunk, static_cast<std::size_t>(n));
        if (text.size() > MAX_SPARE_RECORD_BYTES) // it grew while being read
            return std::nullopt;
    }
}

bool write_spare_record_file(const std::string &path, const std::string &text) {
    const std::string temp = path + ".new";
    // Whatever stands at the temporary name goes first; the new file is made afresh, so a link
    // left there cannot send the record into another file.
    ::unlink(temp.c_str());
    bool written = false;
    {
        const Fd file{
            ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
        if (file.fd < 0)
            return false;
        std::size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = ::write(file.fd, text.data() + done, text.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            done += static_cast<std::size_t>(n);
        }
        written = done == text.size();
    }
    if (written && std::rename(temp.c_str(), path.c_str()) == 0)
        return true;
    ::unlink(temp.c_str());
    return false;
}

} // namespace quillmere::x11
