#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace quillmere::x11 {

// While F6 or F7 is held down, their grab gets every key event, the keystrokes the injector
// sends included: one sent just as a hotkey goes down lands in the hotkey thread, not in the
// target. The hotkey thread notes the presses that reach it that way; the injector asks, after
// a keystroke sent while a hotkey was down, whether the keystroke went there, and sends it again
// once the hotkey is let go.
class GrabWatch {
public:
    // `wake` rouses the hotkey thread; it is never called after close().
    explicit GrabWatch(std::function<void()> wake) : wake_(std::move(wake)) {}

    // Hotkey thread: a hotkey went down, so earlier presses are no longer of interest.
    void grab_began();
    // Hotkey thread: a press of another key reached the grab.
    void reached_grab(unsigned keycode);
    // Hotkey thread: the highest question asked so far. Read it, then read every event the X
    // server has sent up to now, then answer it.
    std::uint64_t asked() const;
    void answered(std::uint64_t question);
    // Hotkey thread ending: nobody will answer any more.
    void close();

    // Injector: whether a press of `keycode` reached the grab (and forgets that press). Waits
    // until the hotkey thread has read what the X server sent it up to this call, at most
    // `limit`; without an answer it says no.
    bool took(unsigned keycode, std::chrono::milliseconds limit);

private:
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::condition_variable answered_cv_;
    std::vector<unsigned> reached_;
    std::uint64_t asked_ = 0;
    std::uint64_t answered_ = 0;
    bool closed_ = false;
};

// One backend's hotkeys and injector share this: the watch of the hotkeys registered now, if
// any. The hotkeys set it and clear it; the injector asks it.
class GrabWatchLink {
public:
    std::shared_ptr<GrabWatch> get() const;
    void set(std::shared_ptr<GrabWatch> watch);

private:
    mutable std::mutex mutex_;
    std::weak_ptr<GrabWatch> watch_;
};

} // namespace quillmere::x11
