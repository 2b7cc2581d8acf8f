#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <string_view>
#include <vector>

// Which spare keys to remap, to which characters, and how long to wait first: a pure function
// of the keys' contents and ages and of the text ahead, so it is testable without a display.
//
// Every remap makes each X client (the window manager included) re-read the mapping, at tens
// of milliseconds of CPU each, and a busy target reads it late, after the key events typed
// before it. So:
// - a key level is reused only once it has been left alone for `min_age`, and the run waits
//   for one rather than reusing one early;
// - a key carries two characters, four where the keyboard has a level-three shift, or eight
//   with a level-five shift too, one a level; a character with case forms takes a pair of
//   levels, its lower form below its upper, so Shift and Caps Lock act on it as on any letter;
// - one remap maps as much of the text ahead as the keys can hold: the run waits for more
//   levels to come free when that lets the batch reach much farther (each remap is counted
//   as `remap_cost` of waiting, and the moment with the least cost per character reached
//   wins);
// - levels are given up farthest next use first (never needed ahead before anything else;
//   among equals the least recently used), pinned characters last of all, and a character
//   ahead takes a level only if what that level holds is needed later than it.
namespace quillmere::x11 {

using SpareTime = std::chrono::steady_clock::time_point;

constexpr std::size_t MAX_SPARE_LEVELS = 8;

struct SpareKey {
    std::array<char32_t, MAX_SPARE_LEVELS> ch{};         // per level, 0 when free
    std::array<SpareTime, MAX_SPARE_LEVELS> last_used{}; // per level, SpareTime{} when never
    std::array<bool, MAX_SPARE_LEVELS / 2> pair{}; // per pair of levels: one character's case forms
};

// A key's contents after the remap.
struct SpareChange {
    std::size_t key = 0;
    std::array<char32_t, MAX_SPARE_LEVELS> ch{};
    std::array<bool, MAX_SPARE_LEVELS / 2> pair{};
    bool operator==(const SpareChange &) const = default;
};

struct SparePlan {
    std::chrono::steady_clock::duration wait{};
    std::vector<SpareChange> changes; // empty only when no key can take the first character
};

// The forms a spare key holds for `cp`: {lower, upper} for a character with case forms (a
// half's two levels), otherwise {cp, 0} (one level).
std::array<char32_t, 2> case_forms(char32_t cp);

// `levels`: how many levels each key has (2, 4 or 8). `wanted`: distinct characters needing a
// key, the one to type now first, then the others that lie ahead in the order they come.
// `ahead`: the text that lies ahead. `pinned`: characters that recur through the whole text,
// kept on their keys for the run where possible. `reachable`: the levels a keystroke can reach
// now (bit l for level l + 1; Caps Lock leaves one of eight out of reach); no other is given a
// character.
SparePlan plan_spares(const std::vector<SpareKey> &keys, std::size_t levels,
                      std::u32string_view wanted, std::u32string_view ahead,
                      std::u32string_view pinned, SpareTime now,
                      std::chrono::steady_clock::duration min_age,
                      std::chrono::steady_clock::duration remap_cost, unsigned reachable = ~0u);

// The characters of `text` to pin: those needing a spare key (`missing`) that occur at least
// twice, most frequent first, as many as fill `level_budget` levels.
std::u32string pinned_characters(std::u32string_view text, std::u32string_view missing,
                                 std::size_t level_budget);

} // namespace quillmere::x11
