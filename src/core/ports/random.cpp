/*
 * Draws uniform random numbers from a 64-bit Mersenne Twister, seeded from the system's random
 * device or by the caller. A draw changes the engine's state, so a mutex is held around it;
 * uniform() and pick() reach the engine only through real() and integer(), which take that lock.
 */
#include "core/ports/random.h"

#include <algorithm>
#include <mutex>
#include <random>

namespace quillmere {
namespace {

class MtRandom final : public Random {
public:
    explicit MtRandom(std::uint64_t seed) : engine_(seed) {}

    double real() override {
        std::lock_guard lock(mutex_);
        return std::uniform_real_distribution<double>(0.0, 1.0)(engine_);
    }
    double uniform(double a, double b) override {
        if (a > b)
            std::swap(a, b);
        if (a == b)
            return a;
        // real() takes the lock, so it must not be held here: std::mutex cannot be locked twice by
        // one thread.
        return a + (b - a) * real();
    }
    std::int64_t integer(std::int64_t a, std::int64_t b) override {
        std::lock_guard lock(mutex_);
        return std::uniform_int_distribution<std::int64_t>(std::min(a, b), std::max(a, b))(engine_);
    }
    char32_t pick(std::u32string_view letters) override {
        // integer() includes both ends, so the last index is size - 1.
        return letters[static_cast<std::size_t>(
            integer(0, static_cast<std::int64_t>(letters.size()) - 1))];
    }

private:
    std::mutex mutex_; // the process shares one generator between threads
    std::mt19937_64 engine_;
};

} // namespace

std::shared_ptr<Random> make_random() {
    std::random_device device;
    // Two draws of 32 bits fill the 64 bits of the seed.
    const std::uint64_t seed = (std::uint64_t{device()} << 32) ^ device();
    return std::make_shared<MtRandom>(seed);
}

std::shared_ptr<Random> make_seeded_random(std::uint64_t seed) {
    return std::make_shared<MtRandom>(seed);
}

} // namespace quillmere
