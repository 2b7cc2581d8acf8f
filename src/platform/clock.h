#pragma once

#include <memory>

namespace quillmere {

// Time as the typing engine sees it: seconds on a monotonic scale. Tests swap in a
// virtual clock whose sleep advances time at once.
class Clock {
public:
    virtual ~Clock() = default;
    virtual double now() = 0;
    virtual void sleep(double seconds) = 0;
};

// Monotonic, so a wall-clock jump cannot disturb pacing or the time remaining.
std::shared_ptr<Clock> make_system_clock();

} // namespace quillmere
