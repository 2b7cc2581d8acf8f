#pragma once

#include "core/settings/settings_record.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace quillmere {

// The countdown before the first keystroke: this many steps of one second.
inline constexpr int COUNTDOWN_STEPS = 5;
// The speed setting's range, which a pace chosen for a finishing time keeps to.
inline constexpr double SLOWEST_SPEED = 1;
inline constexpr double FASTEST_SPEED = 200;

// Typing tests count a word as five characters.
inline double words_per_minute(double chars_per_second) {
    return chars_per_second * 60.0 / 5.0;
}

// Mean of the per-character delay at a speed: 1 / speed, jittered by randomness per cent both
// ways, never under the 2 ms floor.
double mean_char_delay(double speed, double randomness);

// What typing a text from `from` on costs on average at the current settings: the seconds that
// do not depend on the speed (typos and their erasure, the waits around a retype, thinking
// pauses) and how many per-character delays it takes (the text's characters and the retyped
// ones). It follows the run's own rules for words and sentences, so only chance is averaged.
struct RunCost {
    double fixed = 0;
    double delays = 0;
    double seconds_at(double speed, double randomness) const {
        return fixed + delays * mean_char_delay(speed, randomness);
    }
};
RunCost expected_cost(std::u32string_view text, const SettingsRecord &settings,
                      std::size_t from = 0);
// The same from every step-th character on: element k is the cost of the characters from
// from + k × step to the end, the whole cost less that of the characters before.
std::vector<RunCost> costs_ahead(std::u32string_view text, const SettingsRecord &settings,
                                 std::size_t from, std::size_t step);
// The speed in range whose mean per-character delay comes nearest to `delay`.
double speed_for_delay(double delay, double randomness);

// The pace that makes a whole run of a text, countdown included, take `seconds` on average.
struct PacePlan {
    bool fits = false;                // seconds lies between shortest and longest
    double speed = 0;                 // characters per second, when it fits
    double shortest = 0, longest = 0; // seconds at FASTEST_SPEED and at SLOWEST_SPEED
};
PacePlan plan_pace(std::u32string_view text, const SettingsRecord &settings, double seconds);

} // namespace quillmere
