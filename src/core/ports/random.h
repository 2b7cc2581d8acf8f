#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace quillmere {

// The process's one random source; tests replace it with a scripted or seeded one.
class Random {
public:
    virtual ~Random() = default;
    // A real number in [0, 1).
    virtual double real() = 0;
    // A real number uniformly between a and b, given in either order.
    virtual double uniform(double a, double b) = 0;
    // A whole number between a and b, both included (a <= b).
    virtual std::int64_t integer(std::int64_t a, std::int64_t b) = 0;
    // One element of a non-empty string, chosen uniformly.
    virtual char32_t pick(std::u32string_view letters) = 0;
};

// A generator seeded unpredictably; seeded explicitly when a seed is given.
std::shared_ptr<Random> make_random();
std::shared_ptr<Random> make_seeded_random(std::uint64_t seed);

} // namespace quillmere
