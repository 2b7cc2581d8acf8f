#include "core/ports/clock.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillmere {
namespace {

// Longer waits are cut to this, so the conversion to the clock's ticks cannot overflow.
constexpr double LONGEST_WAIT = 1e7;

std::chrono::duration<double> bounded(double seconds) {
    return std::chrono::duration<double>(std::clamp(seconds, 0.0, LONGEST_WAIT));
}

class SystemClock final : public Clock {
public:
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        if (seconds > 0)
            std::this_thread::sleep_for(bounded(seconds));
    }
    bool sleep_unless(double seconds, const std::function<bool()> &woken) override {
        std::unique_lock<std::mutex> lock(mutex_);
        return woken_.wait_for(lock, bounded(seconds), woken);
    }
    void wake() override {
        // Taking the lock orders the change before a waiter's next look at it.
        { const std::lock_guard<std::mutex> lock(mutex_); }
        woken_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable woken_;
};

} // namespace

std::shared_ptr<Clock> make_system_clock() {
    return std::make_shared<SystemClock>();
}

} // namespace quillmere
