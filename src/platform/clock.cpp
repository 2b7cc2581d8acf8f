/*
 * Backs Clock with real time, blocking the calling thread to sleep.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace quillmere {
namespace {

class SystemClock final : public Clock {
public:
    double now() override {
        using namespace std::chrono;
        // The epoch is unspecified, so only differences between readings mean anything.
        return duration<double>(steady_clock::now().time_since_epoch()).count();
    }
    void sleep(double seconds) override {
        // Zero, negative and NaN waits return at once.
        if (seconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    }
};

} // namespace

std::shared_ptr<Clock> make_system_clock() {
    return std::make_shared<SystemClock>();
}

} // namespace quillmere
