/*
 * Estimates how long typing a text takes on average, and turns a wanted duration into a typing
 * speed. One walk over the text collects a RunCost, fixed seconds plus a number of per-character
 * delays, with each random event weighted by its probability instead of drawn. Because speed
 * affects the delays alone, plan_pace walks once, prices both ends of the speed range, then solves
 * for the delay and inverts it by bisection. costs_ahead takes running totals from the same walk
 * to tell what remains at regular points.
 */
#include "core/typing/pace_plan.h"

#include "core/typing/grapheme.h"
#include "core/typing/keystroke_output.h"
#include "core/typing/typing_run.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace quillmere {

namespace {

// Means of the run's uniform draws (see typing_run.cpp and keystroke_output.cpp).
constexpr double BACKSPACE = (0.02 + 0.06) / 2;
// Comes to 0.35 + 0.04 + 0.15 = 0.54 s per typo, charged as fixed time whatever the speed.
constexpr double TYPO = (0.15 + 0.55) / 2 + BACKSPACE + (0.05 + 0.25) / 2;
constexpr double WORD_WAITS = (0.2 + 0.6) / 2 + (0.3 + 0.8) / 2;
constexpr double SENTENCE_WAITS = (0.3 + 0.8) / 2 + (0.5 + 1.5) / 2;
// A thinking pause's last sleep runs this far past its end.
constexpr double PAUSE_OVERSHOOT = 0.01;

double probability(const SettingsRecord &settings, SettingKey key) {
    // Settings hold per cent; clamping keeps a stored 250 from weighing a cost more than once.
    return std::clamp(settings.get(key) / 100.0, 0.0, 1.0);
}

} // namespace

double mean_char_delay(double speed, double randomness) {
    constexpr double FLOOR = 0.002;
    const double base = 1.0 / speed;
    const double jitter = std::abs(base * randomness / 100.0);
    const double lo = base - jitter, hi = base + jitter;
    // While the whole range stays above the floor, the jitter is symmetric and averages out to the
    // base. Otherwise the floor lifts the mean: at speed 200 and randomness 80 the draw spans 1 to
    // 9 ms and averages 5.0625 ms, not 5.
    if (jitter == 0 || lo >= FLOOR)
        return std::max(FLOOR, base);
    if (hi <= FLOOR)
        return FLOOR;
    // The part of the draw under the floor counts as the floor.
    return ((FLOOR - lo) * FLOOR + (hi * hi - FLOOR * FLOOR) / 2) / (hi - lo);
}

namespace {

// The run's rules walked over the text from `from`; `at(i, cost)` is called before character i
// with what the characters before it cost.
template <class At>
RunCost walk(std::u32string_view text, const SettingsRecord &settings, std::size_t from, At at) {
    const double typo = probability(settings, SettingKey::typo_chance);
    const double word = probability(settings, SettingKey::word_retype);
    const double sentence = probability(settings, SettingKey::sentence_retype);
    const double pause = probability(settings, SettingKey::pause_chance);
    double pause_mean = 0;
    if (pause > 0) {
        // A minimum below 1 counts as 1 and a maximum below the minimum counts as the minimum, so
        // 10 and 5 give a mean of 10.01 s.
        const double lo = std::max<double>(1, settings.get_int(SettingKey::pause_min));
        const double hi = std::max<double>(lo, settings.get_int(SettingKey::pause_max));
        pause_mean = (lo + hi) / 2 + PAUSE_OVERSHOOT;
    }
    const std::vector<bool> boundaries = cluster_boundaries(text);
    RunCost cost;
    // The run's buffers, as TypingRun keeps them.
    std::size_t typed_to = from, word_len = 0, sentence_len = 0;
    // Starting past the beginning counts as having a word behind it, so the first boundary can
    // already carry a pause.
    long long words_done = from > 0 ? 1 : 0;
    const auto erasable_tail = [&](std::size_t n) {
        // Indices are absolute in the text, as in boundaries, and typed_to already includes the
        // current character when this is called.
        return n <= typed_to && erasable(boundaries, typed_to - n, typed_to);
    };
    for (std::size_t i = from; i < text.size(); ++i) {
        at(i, cost);
        const char32_t ch = text[i];
        const bool boundary = is_word_boundary(ch);
        // Tested before words_done grows below, so the boundary that completes the first word
        // carries no pause.
        if (boundary && words_done > 0)
            cost.fixed += pause * pause_mean;
        if (is_letter(ch))
            cost.fixed += typo * TYPO;
        cost.delays += 1;
        ++typed_to;
        ++word_len;
        ++sentence_len;
        if (boundary && word_len > 2) {
            if (erasable_tail(word_len)) {
                cost.fixed += word * (WORD_WAITS + BACKSPACE * double(word_len));
                cost.delays += word * double(word_len);
            }
            ++words_done;
            word_len = 0;
        }
        // A sentence of 15 characters or fewer likewise runs on into the next one.
        if (is_sentence_end(ch) && sentence_len > 15) {
            // The tail's length is drawn from 15 to 45, never more than the sentence.
            constexpr int LO = 15, HI = 45;
            // Each of the 31 lengths has an equal share. For a sentence of 20, the draws 20 to 45
            // all erase 20 characters, so that length gets 26 shares. Lengths that cannot be
            // erased add nothing.
            for (int k = LO; k <= HI; ++k) {
                const std::size_t n = std::min<std::size_t>(sentence_len, std::size_t(k));
                if (!erasable_tail(n))
                    continue;
                const double share = sentence / (HI - LO + 1);
                cost.fixed += share * (SENTENCE_WAITS + BACKSPACE * double(n));
                cost.delays += share * double(n);
            }
            sentence_len = 0;
        }
    }
    return cost;
}

} // namespace

RunCost expected_cost(std::u32string_view text, const SettingsRecord &settings, std::size_t from) {
    return walk(text, settings, from, [](std::size_t, const RunCost &) {});
}

std::vector<RunCost> costs_ahead(std::u32string_view text, const SettingsRecord &settings,
                                 std::size_t from, std::size_t step) {
    std::vector<RunCost> before;
    // step must not be zero. From 10 with step 4, a text of 20 characters gives elements for 10,
    // 14 and 18.
    const RunCost total = walk(text, settings, from, [&](std::size_t i, const RunCost &cost) {
        if ((i - from) % step == 0)
            before.push_back(cost);
    });
    for (RunCost &c : before)
        c = {total.fixed - c.fixed, total.delays - c.delays};
    return before;
}

double speed_for_delay(double delay, double randomness) {
    // The delay falls as the speed rises; halve the interval until it is exact enough.
    double slow = SLOWEST_SPEED, fast = FASTEST_SPEED;
    // The interval of 199 shrinks below 1e-9 after 38 halvings. A delay out of reach converges on
    // the nearer end of the range, and a negative one on the fastest speed.
    for (int i = 0; i < 100 && fast - slow > 1e-9; ++i) {
        const double mid = (slow + fast) / 2;
        (mean_char_delay(mid, randomness) > delay ? slow : fast) = mid;
    }
    return (slow + fast) / 2;
}

PacePlan plan_pace(std::u32string_view text, const SettingsRecord &settings, double seconds) {
    const RunCost cost = expected_cost(text, settings);
    const double randomness = static_cast<double>(settings.get_int(SettingKey::randomness));
    const auto total = [&](double speed) {
        return COUNTDOWN_STEPS + cost.seconds_at(speed, randomness);
    };
    PacePlan plan;
    plan.shortest = total(FASTEST_SPEED);
    plan.longest = total(SLOWEST_SPEED);
    plan.fits = seconds >= plan.shortest && seconds <= plan.longest;
    if (!plan.fits)
        return plan;
    // With 10 s fixed, 500 delays and no randomness, 65 s leaves (65 - 5 - 10) / 500 = 0.1 s per
    // delay, so speed 10. An empty text has no delays to divide by and fits only exactly 5 s.
    plan.speed =
        cost.delays > 0
            ? speed_for_delay((seconds - COUNTDOWN_STEPS - cost.fixed) / cost.delays, randomness)
            : FASTEST_SPEED;
    return plan;
}

} // namespace quillmere
