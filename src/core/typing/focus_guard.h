#pragma once

#include "core/ports/focus_watch.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillmere {

// The window a run types into, and whether the keyboard focus has left it. Used by the typing
// worker; a guard without a watch (the backend cannot know the focus) is never away.
class FocusGuard {
public:
    explicit FocusGuard(std::shared_ptr<FocusWatch> watch) : watch_(std::move(watch)) {}

    bool can_watch() const { return watch_ != nullptr; }
    // Takes the window focused now as the target; with `on` false the guard stays off. A
    // window the watch cannot see leaves the guard off too, and blind.
    void arm(bool on);
    // Whether the last arm found the target in a window the watch cannot see (its application
    // shows nothing on the accessibility bus), so that nothing is held back for the focus.
    bool blind() const { return blind_; }
    void disarm();
    // The target is the window focused now (F6 while held).
    void adopt() { arm(true); }
    // Whether the run holds keystrokes back: armed, and another window has the focus, as last
    // seen (cheap, for the run's waits) or at this moment (before a keystroke; as last seen too
    // where the backend looks at the focus with each keystroke itself).
    bool away() const;
    bool away_now() const;
    std::string title() const;
    // Told the target at each arm (0 when the guard is off) and 0 when disarmed; answers whether
    // it looks at the focus with each keystroke.
    void tell(std::function<bool(std::uint64_t)> target) { tell_ = std::move(target); }

private:
    std::shared_ptr<FocusWatch> watch_;
    std::atomic<bool> armed_{false};
    std::atomic<std::uint64_t> target_{0};
    mutable std::mutex mutex_;
    std::string title_;
    std::function<bool(std::uint64_t)> tell_;
    std::atomic<bool> told_checks_{false}; // what tell_ answered for the target
    std::atomic<bool> blind_{false};
};

} // namespace quillmere
