#pragma once

#include <functional>
#include <memory>

namespace quillmere {

// Time as the typing engine sees it: seconds on a monotonic scale. Tests swap in a
// virtual clock whose sleep advances time at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
    // Sleeps up to `seconds`, but ends as soon as `woken()` holds; returns whether it does.
    // Whoever changes what `woken` looks at calls wake() afterwards, so a stop ends even a
    // thousand-second wait at once.
    virtual bool sleep_unless(double seconds, const std::function<bool()> &woken) = 0;
    virtual void wake() = 0;
};

// Monotonic, so a wall-clock jump cannot disturb pacing or the time remaining.
std::shared_ptr<Clock> make_system_clock();

} // namespace quillmere
