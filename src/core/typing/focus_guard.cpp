#include "core/typing/focus_guard.h"

namespace quillmere {

void FocusGuard::arm(bool on) {
    if (!on || !watch_) {
        disarm();
        return;
    }
    FocusedWindow now = watch_->focused_now();
    {
        const std::lock_guard lock(mutex_);
        title_ = std::move(now.title);
    }
    target_ = now.id;
    armed_ = true;
    if (tell_)
        tell_(now.id);
}

void FocusGuard::disarm() {
    armed_ = false;
    if (tell_)
        tell_(0);
}

bool FocusGuard::away() const {
    return armed_ && watch_->focused().id != target_;
}

bool FocusGuard::away_now() const {
    return armed_ && watch_->focused_now().id != target_;
}

std::string FocusGuard::title() const {
    const std::lock_guard lock(mutex_);
    return title_;
}

} // namespace quillmere
