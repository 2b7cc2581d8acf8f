#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <array>

namespace quillmere::x11 {

// Wakes a thread that waits in poll() on its display connection and this pipe's read end.
class WakePipe {
public:
    WakePipe() = default;
    ~WakePipe() {
        for (int fd : fds_)
            if (fd >= 0)
                close(fd);
    }
    WakePipe(const WakePipe &) = delete;
    WakePipe &operator=(const WakePipe &) = delete;

    bool open() { return pipe2(fds_.data(), O_CLOEXEC | O_NONBLOCK) == 0; }
    int read_end() const { return fds_[0]; }
    int write_end() const { return fds_[1]; }
    // A full pipe means a wake-up is pending already.
    static void poke(int write_end) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = write(write_end, &byte, 1);
    }
    void poke() const { poke(fds_[1]); }
    void drain() const {
        char bytes[64];
        while (read(fds_[0], bytes, sizeof bytes) > 0) {
        }
    }

private:
    std::array<int, 2> fds_{-1, -1};
};

} // namespace quillmere::x11
