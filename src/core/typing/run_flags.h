#pragma once

#include <atomic>

namespace quillmere {

// Shared by the UI thread, the hotkey thread and the typing worker; no lock anywhere.
struct RunFlags {
    std::atomic<bool> typing{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> stop_flag{false};
};

} // namespace quillmere
