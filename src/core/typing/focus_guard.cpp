#include "core/typing/focus_guard.h"

namespace quillmere {

void FocusGuard::arm(bool on) {
    blind_ = false;
    if (!on || !watch_) {
        disarm();
        return;
    }
    FocusedWindow now = watch_->focused_now();
    // The look right before a keystroke may find no window active at all (the focus on its
    // way, a window too slow to answer): the target is then the one last seen focused, since
    // a guard armed on no window would hold for ever.
    if (now.known && now.id == 0)
        now = watch_->focused();
    if (!now.known) {
        // Holding until an unseen window came back would hold for ever.
        disarm();
        blind_ = true;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        title_ = std::move(now.title);
    }
    target_ = now.id;
    armed_ = true;
    told_checks_ = tell_ && tell_(now.id) && now.id != 0;
}

void FocusGuard::disarm() {
    armed_ = false;
    told_checks_ = false;
    if (tell_)
        tell_(0);
}

bool FocusGuard::away() const {
    return armed_ && watch_->focused().id != target_;
}

bool FocusGuard::away_now() const {
    // The backend's own look at each keystroke makes another round trip here one too many.
    if (told_checks_)
        return away();
    return armed_ && watch_->focused_now().id != target_;
}

std::string FocusGuard::title() const {
    const std::lock_guard lock(mutex_);
    return title_;
}

} // namespace quillmere
