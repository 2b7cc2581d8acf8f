#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quillmere {

// System-wide F6 and F7. Callbacks run on the backend's own thread.
class Hotkeys {
public:
    virtual ~Hotkeys() = default;
    // Returns an empty string on success, otherwise a plain description of what failed
    // (for example another program holding F7). Whatever was grabbed stays active.
    virtual std::string start(std::function<void()> on_f6, std::function<void()> on_f7) = 0;
};

} // namespace quillmere
