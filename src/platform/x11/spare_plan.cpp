#include "platform/x11/spare_plan.h"

#include "platform/x11/keymap_lookup.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace quillmere::x11 {

namespace {

constexpr std::size_t NEVER = std::u32string_view::npos;

// Where each character of the text ahead first comes.
using NextUse = std::unordered_map<char32_t, std::size_t>;

// One way of making room for a character: a level of a key, or a whole half of one.
struct Option {
    std::size_t key = 0;
    std::size_t half = 0;
    int level = -1; // -1: the whole half
    std::size_t next_use = NEVER;
    SpareTime free_at{};
    SpareTime used{};
    bool pinned = false;
};

// Preferred first: not pinned, needed farthest ahead, least recently used, fewest modifiers.
bool better(const Option &a, const Option &b) {
    if (a.pinned != b.pinned)
        return !a.pinned;
    if (a.next_use != b.next_use)
        return a.next_use > b.next_use;
    if (a.used != b.used)
        return a.used < b.used;
    if (a.half != b.half)
        return a.half < b.half;
    if (a.key != b.key)
        return a.key < b.key;
    return a.level < b.level;
}

class Planner {
public:
    Planner(const std::vector<SpareKey> &keys, std::size_t levels, unsigned reachable,
            const NextUse &next, std::u32string_view pinned,
            std::chrono::steady_clock::duration min_age)
        : keys_(keys), halves_(levels / 2), reachable_(reachable), next_(next), pinned_(pinned),
          min_age_(min_age), contents_(keys), taken_(keys.size()) {
        // What a level out of reach holds cannot be typed: it counts as missing.
        for (SpareKey &key : contents_)
            for (std::size_t l = 0; l < MAX_SPARE_LEVELS; ++l)
                if (!reach(l))
                    key.ch[l] = 0;
    }

    // What could make room for `cp`, best first; only what is free by `ready`.
    std::vector<Option> options(char32_t cp, bool due_now, SpareTime ready) const {
        const bool whole = case_forms(cp)[1] != 0;
        const std::size_t pos = next_use(cp);
        std::vector<Option> out;
        const auto consider = [&](const Option &o) {
            // A character ahead never takes a level needed before it.
            if ((!due_now && o.next_use <= pos) || o.free_at > ready)
                return;
            out.push_back(o);
        };
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            for (std::size_t h = 0; h < halves_; ++h) {
                const bool both = reach(2 * h) && reach(2 * h + 1);
                if (keys_[k].pair[h] || whole) {
                    // A pair goes as a whole, and a pair needs a whole half.
                    if (both && !taken_[k][2 * h] && !taken_[k][2 * h + 1])
                        consider(combined(k, h));
                    continue;
                }
                for (std::size_t l = 2 * h; l < 2 * h + 2; ++l)
                    if (reach(l) && !taken_[k][l])
                        consider(level(k, l));
            }
        }
        std::sort(out.begin(), out.end(), better);
        return out;
    }

    void take(const Option &o, char32_t cp) {
        SpareKey &key = contents_[o.key];
        const std::array<char32_t, 2> forms = case_forms(cp);
        const std::size_t low = 2 * o.half;
        if (forms[1] != 0 || o.level < 0) { // a pair, or a pair given up for one character
            key.ch[low] = forms[0];
            key.ch[low + 1] = forms[1];
            key.pair[o.half] = forms[1] != 0;
            taken_[o.key][low] = taken_[o.key][low + 1] = true;
        } else {
            key.ch[static_cast<std::size_t>(o.level)] = cp;
            taken_[o.key][static_cast<std::size_t>(o.level)] = true;
        }
        touched_.push_back(o.key);
    }

    bool holds(char32_t cp) const {
        return std::any_of(contents_.begin(), contents_.end(), [&](const SpareKey &k) {
            return std::find(k.ch.begin(), k.ch.end(), cp) != k.ch.end();
        });
    }

    std::vector<SpareChange> changes() const {
        std::vector<std::size_t> keys = touched_;
        std::sort(keys.begin(), keys.end());
        keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
        std::vector<SpareChange> out;
        for (std::size_t k : keys)
            out.push_back({k, contents_[k].ch, contents_[k].pair});
        return out;
    }

    std::size_t next_use(char32_t ch) const {
        const auto it = ch ? next_.find(ch) : next_.end();
        return it == next_.end() ? NEVER : it->second;
    }

private:
    bool reach(std::size_t l) const { return (reachable_ >> l) & 1u; }
    bool is_pinned(char32_t ch) const {
        return ch && pinned_.find(ch) != std::u32string_view::npos;
    }
    SpareTime free_at(std::size_t k, std::size_t l) const {
        const SpareTime used = keys_[k].last_used[l];
        return used == SpareTime{} ? SpareTime{} : used + min_age_;
    }
    Option level(std::size_t k, std::size_t l) const {
        const char32_t ch = keys_[k].ch[l];
        return {k,
                l / 2,
                static_cast<int>(l),
                next_use(ch),
                free_at(k, l),
                keys_[k].last_used[l],
                is_pinned(ch)};
    }
    Option combined(std::size_t k, std::size_t h) const {
        const Option a = level(k, 2 * h), b = level(k, 2 * h + 1);
        return {k,
                h,
                -1,
                std::min(a.next_use, b.next_use),
                std::max(a.free_at, b.free_at),
                std::max(a.used, b.used),
                a.pinned || b.pinned};
    }

    const std::vector<SpareKey> &keys_;
    std::size_t halves_;
    unsigned reachable_;
    const NextUse &next_;
    std::u32string_view pinned_;
    std::chrono::steady_clock::duration min_age_;
    std::vector<SpareKey> contents_;
    std::vector<std::array<bool, MAX_SPARE_LEVELS>> taken_;
    std::vector<std::size_t> touched_;
};

// A batch mapped with what is free by one moment, and how far into the text ahead it lets the
// run type before the next remap.
struct Attempt {
    bool placed_first = false;
    std::size_t reach = 0;
    std::vector<SpareChange> changes;
};

Attempt attempt(const std::vector<SpareKey> &keys, std::size_t levels, unsigned reachable,
                const NextUse &next, std::u32string_view wanted, std::size_t ahead_size,
                std::u32string_view pinned, std::chrono::steady_clock::duration min_age,
                SpareTime ready) {
    Attempt out;
    out.reach = ahead_size;
    Planner planner(keys, levels, reachable, next, pinned, min_age);
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        if (planner.holds(wanted[j]))
            continue;
        const std::vector<Option> found = planner.options(wanted[j], j == 0, ready);
        if (found.empty()) {
            if (j == 0)
                return out;
            out.reach = std::min(out.reach, planner.next_use(wanted[j]));
            continue;
        }
        // What the level held is missing from then on.
        out.reach = std::min(out.reach, found.front().next_use);
        planner.take(found.front(), wanted[j]);
    }
    out.placed_first = true;
    out.changes = planner.changes();
    return out;
}

} // namespace

std::array<char32_t, 2> case_forms(char32_t cp) {
    const std::array<Keysym, 2> syms = spare_keysyms(cp);
    if (syms[0] == syms[1])
        return {cp, 0};
    return {xkb_keysym_to_utf32(syms[0]), xkb_keysym_to_utf32(syms[1])};
}

SparePlan plan_spares(const std::vector<SpareKey> &keys, std::size_t levels,
                      std::u32string_view wanted, std::u32string_view ahead,
                      std::u32string_view pinned, SpareTime now,
                      std::chrono::steady_clock::duration min_age,
                      std::chrono::steady_clock::duration remap_cost, unsigned reachable) {
    SparePlan plan;
    if (wanted.empty())
        return plan;
    levels = std::clamp<std::size_t>(levels & ~std::size_t{1}, 2, MAX_SPARE_LEVELS);
    NextUse next;
    for (std::size_t i = 0; i < ahead.size(); ++i)
        next.emplace(ahead[i], i);
    // The moments at which levels come free: mapping at a later one lets the batch hold more.
    std::vector<SpareTime> moments{now};
    for (const SpareKey &k : keys)
        for (std::size_t l = 0; l < levels; ++l)
            if (k.last_used[l] != SpareTime{} && k.last_used[l] + min_age > now)
                moments.push_back(k.last_used[l] + min_age);
    std::sort(moments.begin(), moments.end());
    moments.erase(std::unique(moments.begin(), moments.end()), moments.end());
    // Waiting pays when the batch reaches so much farther that the wait, with the remap's own
    // cost, comes to less per character typed: at a fast pace every level is young, and waiting
    // for the keys to age saves many remaps; at a person's pace few are, and the run goes on.
    std::optional<std::size_t> chosen;
    double chosen_cost = 0;
    std::vector<Attempt> attempts;
    for (SpareTime at : moments) {
        attempts.push_back(
            attempt(keys, levels, reachable, next, wanted, ahead.size(), pinned, min_age, at));
        if (!attempts.back().placed_first)
            continue;
        const double cost = std::chrono::duration<double>(at - now + remap_cost).count() /
                            static_cast<double>(attempts.back().reach + 1);
        if (!chosen || cost < chosen_cost) {
            chosen = attempts.size() - 1;
            chosen_cost = cost;
        }
    }
    if (chosen) {
        plan.wait = moments[*chosen] - now;
        plan.changes = std::move(attempts[*chosen].changes);
    }
    return plan;
}

std::u32string pinned_characters(std::u32string_view text, std::u32string_view missing,
                                 std::size_t level_budget) {
    // Counted by key: a character's case forms share one.
    std::unordered_map<char32_t, std::size_t> count;
    for (char32_t cp : text)
        if (missing.find(cp) != std::u32string_view::npos)
            ++count[case_forms(cp)[0]];
    std::vector<std::pair<char32_t, std::size_t>> recurring;
    for (const auto &[cp, n] : count)
        if (n >= 2)
            recurring.emplace_back(cp, n);
    std::sort(recurring.begin(), recurring.end(), [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    });
    std::u32string out;
    std::size_t levels = 0;
    for (const auto &[cp, n] : recurring) {
        const std::array<char32_t, 2> forms = case_forms(cp);
        const std::size_t cost = forms[1] ? 2 : 1;
        if (levels + cost > level_budget)
            break;
        levels += cost;
        out.push_back(forms[0]);
        if (forms[1])
            out.push_back(forms[1]);
    }
    return out;
}

} // namespace quillmere::x11
