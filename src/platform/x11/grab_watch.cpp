#include "platform/x11/grab_watch.h"

#include <algorithm>

namespace quillmere::x11 {

namespace {

// A person holding F6 may type a few keys meanwhile; far more than that is not worth keeping.
constexpr std::size_t MAX_REACHED = 64;

} // namespace

void GrabWatch::grab_began() {
    std::lock_guard lock(mutex_);
    reached_.clear();
}

void GrabWatch::reached_grab(unsigned keycode) {
    std::lock_guard lock(mutex_);
    if (reached_.size() < MAX_REACHED)
        reached_.push_back(keycode);
}

std::uint64_t GrabWatch::asked() const {
    std::lock_guard lock(mutex_);
    return asked_;
}

void GrabWatch::answered(std::uint64_t question) {
    {
        std::lock_guard lock(mutex_);
        answered_ = std::max(answered_, question);
    }
    answered_cv_.notify_all();
}

void GrabWatch::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    answered_cv_.notify_all();
}

bool GrabWatch::took(unsigned keycode, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    if (closed_)
        return false;
    const std::uint64_t question = ++asked_;
    // Under the lock, so close() cannot slip in between and leave the wake-up to a closed pipe.
    wake_();
    if (!answered_cv_.wait_for(lock, limit, [&] { return closed_ || answered_ >= question; }))
        return false;
    const auto it = std::find(reached_.begin(), reached_.end(), keycode);
    if (it == reached_.end())
        return false;
    reached_.erase(it);
    return true;
}

std::shared_ptr<GrabWatch> GrabWatchLink::get() const {
    std::lock_guard lock(mutex_);
    return watch_.lock();
}

void GrabWatchLink::set(std::shared_ptr<GrabWatch> watch) {
    std::lock_guard lock(mutex_);
    watch_ = watch;
}

} // namespace quillmere::x11
