#pragma once

#include <atomic>
#include <optional>

namespace quillmere {

// Shared by the UI thread, the hotkey thread and the typing worker; no lock anywhere.
struct RunFlags {
    std::atomic<bool> typing{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> stop_flag{false};
    // Set by the worker while it holds because the focus left the target window; F6 then sets
    // adopt_focus, asking it to take the window focused now as the target and go on.
    std::atomic<bool> focus_held{false};
    std::atomic<bool> adopt_focus{false};
};

// F6 on a run that is going: flips `paused`, or, while the run holds for the focus, asks it to
// go on into the window focused now. Returns whether the run is now paused; nothing when no run
// is going. Whoever calls it wakes the run's clock afterwards.
inline std::optional<bool> toggle_pause(RunFlags &flags) {
    if (!flags.typing)
        return std::nullopt;
    if (flags.focus_held) {
        flags.adopt_focus = true;
        return false;
    }
    // One atomic flip: start() may write the flag on the UI thread meanwhile.
    bool was_paused = flags.paused.load();
    while (!flags.paused.compare_exchange_weak(was_paused, !was_paused)) {
    }
    return !was_paused;
}

} // namespace quillmere
