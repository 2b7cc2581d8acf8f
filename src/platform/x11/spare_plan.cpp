#include "platform/x11/spare_plan.h"

#include "platform/x11/keymap_lookup.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <optional>
#include <unordered_map>

namespace quillmere::x11 {

namespace {

constexpr std::size_t NEVER = std::u32string_view::npos;

// One way of making room for a character: a level of a key, or a whole key.
struct Option {
    std::size_t key = 0;
    int level = -1; // -1: the whole key
    std::size_t next_use = NEVER;
    SpareTime free_at{};
    SpareTime used{};
    bool pinned = false;
};

// Preferred first: not pinned, needed farthest ahead, least recently used.
bool better(const Option &a, const Option &b) {
    if (a.pinned != b.pinned)
        return !a.pinned;
    if (a.next_use != b.next_use)
        return a.next_use > b.next_use;
    if (a.used != b.used)
        return a.used < b.used;
    return a.key < b.key;
}

class Planner {
public:
    Planner(const std::vector<SpareKey> &keys, std::u32string_view ahead,
            std::u32string_view pinned, std::chrono::steady_clock::duration min_age)
        : keys_(keys), ahead_(ahead), pinned_(pinned), min_age_(min_age), contents_(keys),
          taken_(keys.size(), {false, false}) {}

    // What could make room for `cp`, best first; with `ready`, only what is free by then.
    std::vector<Option> options(char32_t cp, bool due_now, std::optional<SpareTime> ready) const {
        const bool whole = case_forms(cp)[1] != 0;
        const std::size_t pos = ahead_.find(cp);
        std::vector<Option> out;
        const auto consider = [&](const Option &o) {
            // A character ahead never takes a level needed before it.
            if (!due_now && o.next_use <= pos)
                return;
            if (ready && o.free_at > *ready)
                return;
            out.push_back(o);
        };
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            const bool untouched = !taken_[k][0] && !taken_[k][1];
            if (keys_[k].pair || whole) {
                // A pair goes as a whole, and a pair needs a whole key.
                if (untouched)
                    consider(combined(k));
                continue;
            }
            for (int l = 0; l < 2; ++l)
                if (!taken_[k][static_cast<std::size_t>(l)])
                    consider(level(k, l));
        }
        std::sort(out.begin(), out.end(), better);
        return out;
    }

    void take(const Option &o, char32_t cp) {
        SpareKey &key = contents_[o.key];
        const std::array<char32_t, 2> forms = case_forms(cp);
        if (forms[1] != 0) {
            key.ch = forms;
            key.pair = true;
            taken_[o.key] = {true, true};
        } else if (o.level < 0) { // a pair given up for one character
            key.ch = {cp, 0};
            key.pair = false;
            taken_[o.key] = {true, true};
        } else {
            key.ch[static_cast<std::size_t>(o.level)] = cp;
            taken_[o.key][static_cast<std::size_t>(o.level)] = true;
        }
        touched_.push_back(o.key);
    }

    bool holds(char32_t cp) const {
        return std::any_of(contents_.begin(), contents_.end(),
                           [&](const SpareKey &k) { return k.ch[0] == cp || k.ch[1] == cp; });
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

private:
    std::size_t next_use(char32_t ch) const { return ch ? ahead_.find(ch) : NEVER; }
    bool is_pinned(char32_t ch) const {
        return ch && pinned_.find(ch) != std::u32string_view::npos;
    }
    SpareTime free_at(std::size_t k, int l) const {
        const SpareTime used = keys_[k].last_used[static_cast<std::size_t>(l)];
        return used == SpareTime{} ? SpareTime{} : used + min_age_;
    }
    Option level(std::size_t k, int l) const {
        const char32_t ch = keys_[k].ch[static_cast<std::size_t>(l)];
        return {k,
                l,
                next_use(ch),
                free_at(k, l),
                keys_[k].last_used[static_cast<std::size_t>(l)],
                is_pinned(ch)};
    }
    Option combined(std::size_t k) const {
        const Option a = level(k, 0), b = level(k, 1);
        return {k,
                -1,
                std::min(a.next_use, b.next_use),
                std::max(a.free_at, b.free_at),
                std::max(a.used, b.used),
                a.pinned || b.pinned};
    }

    const std::vector<SpareKey> &keys_;
    std::u32string_view ahead_, pinned_;
    std::chrono::steady_clock::duration min_age_;
    std::vector<SpareKey> contents_;
    std::vector<std::array<bool, 2>> taken_;
    std::vector<std::size_t> touched_;
};

} // namespace

std::array<char32_t, 2> case_forms(char32_t cp) {
    const std::array<Keysym, 2> syms = spare_keysyms(cp);
    if (syms[0] == syms[1])
        return {cp, 0};
    return {xkb_keysym_to_utf32(syms[0]), xkb_keysym_to_utf32(syms[1])};
}

SparePlan plan_spares(const std::vector<SpareKey> &keys, std::u32string_view wanted,
                      std::u32string_view ahead, std::u32string_view pinned, SpareTime now,
                      std::chrono::steady_clock::duration min_age,
                      std::chrono::steady_clock::duration batch_slack) {
    SparePlan plan;
    if (wanted.empty())
        return plan;
    Planner planner(keys, ahead, pinned, min_age);
    // The character due now waits for whichever of its best few options frees first.
    const std::vector<Option> first = planner.options(wanted[0], true, std::nullopt);
    if (first.empty())
        return plan;
    SpareTime first_free = first.front().free_at;
    for (std::size_t i = 0; i < std::min(first.size(), wanted.size()); ++i)
        first_free = std::min(first_free, first[i].free_at);
    const SpareTime ready = first_free <= now ? now : first_free + batch_slack;
    plan.wait = ready - now;
    for (std::size_t j = 0; j < wanted.size(); ++j) {
        if (planner.holds(wanted[j]))
            continue;
        const std::vector<Option> found = planner.options(wanted[j], j == 0, ready);
        if (!found.empty())
            planner.take(found.front(), wanted[j]);
    }
    plan.changes = planner.changes();
    return plan;
}

std::u32string pinned_characters(std::u32string_view text, std::u32string_view missing,
                                 std::size_t key_count) {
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
        if (levels + cost > key_count)
            break;
        levels += cost;
        out.push_back(forms[0]);
        if (forms[1])
            out.push_back(forms[1]);
    }
    return out;
}

} // namespace quillmere::x11
