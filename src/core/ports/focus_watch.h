#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillmere {

// A top-level window as the backend names it; id 0 is no window at all.
struct FocusedWindow {
    std::uint64_t id = 0;
    std::string title;
    // False where the watch cannot see the window that has the focus (an application that
    // shows nothing on the accessibility bus): then id is 0 and the window may be any.
    bool known = true;
};

// Which window has the keyboard focus, as a backend that can know it sees it. Backends that
// cannot (most Wayland compositors keep it from clients) have none.
class FocusWatch {
public:
    virtual ~FocusWatch() = default;
    // The window focused now, as last seen; cheap, from any thread.
    virtual FocusedWindow focused() = 0;
    // The window focused at this moment, asked of the system where that is not what was last
    // seen (a change may still be on its way); for the moment before a keystroke.
    virtual FocusedWindow focused_now() { return focused(); }
    // Called on the watch's own thread after each change of focus; replaces the last one,
    // and an empty one stops the calls.
    virtual void on_change(std::function<void()> changed) = 0;
};

} // namespace quillmere
