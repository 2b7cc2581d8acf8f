#include "core/typing/mend_plan.h"

#include "core/typing/grapheme.h"

#include <QChar>

#include <algorithm>

namespace quillmere {

namespace {

std::size_t common_prefix(std::u32string_view a, std::u32string_view b) {
    const auto n = std::min(a.size(), b.size());
    std::size_t i = 0;
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

bool blank(char32_t ch) {
    return ch == U' ' || ch == U'\t';
}

bool all_blank(std::u32string_view s) {
    return std::all_of(s.begin(), s.end(), blank);
}

char32_t folded(char32_t ch) {
    return QChar::toLower(ch);
}

bool typographic(char32_t ch) {
    static constexpr std::u32string_view MARKS = U"–—‘’‚“”„‹›«»…©®™×½¼¾";
    return MARKS.find(ch) != std::u32string_view::npos;
}

// The smallest number of characters after the caret that the target put there: what follows
// them agrees with what followed the caret when the run began. Both reads are bounded, so one
// agrees with the other as far as both go: the field's own text after the caret is never taken
// for an addition, at the cost of missing one that repeats its start.
std::size_t added_after(std::u32string_view now, std::u32string_view at_start) {
    if (at_start.empty())
        return now.size();
    for (std::size_t k = 0; k < now.size(); ++k) {
        const std::u32string_view rest = now.substr(k);
        const auto n = std::min(rest.size(), at_start.size());
        if (rest.substr(0, n) == at_start.substr(0, n))
            return k;
    }
    return now.size();
}

// Backspaces that take back before[from, end): applications erase a cluster at a time, so
// `from` moves back to the start of its cluster.
int backspaces(std::u32string_view before, std::size_t &from) {
    const std::vector<bool> starts = cluster_boundaries(before);
    while (from > 0 && !starts[from])
        --from;
    int n = 0;
    for (std::size_t i = from; i < before.size(); ++i)
        n += starts[i] ? 1 : 0;
    return n;
}

bool same_but_case(std::u32string_view a, std::u32string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char32_t x, char32_t y) { return folded(x) == folded(y); });
}

// Whether expected and before differ by one replacement, the first difference at `p` in the
// word that begins at `word`, and agree after it: what an undo right after it takes back. The
// replacement changes letters' case or puts typographic characters in; a stretch with more
// wrong than that is erased and typed again instead, since an undo would take back only the
// latest change, or typing.
bool one_replacement(std::u32string_view expected, std::u32string_view before, std::size_t word,
                     std::size_t p) {
    std::size_t same = 0;
    while (same < expected.size() - p && same < before.size() - p &&
           expected[expected.size() - 1 - same] == before[before.size() - 1 - same])
        ++same;
    const auto one_word = [](std::u32string_view s) {
        return s.find_first_of(U" \n") == std::u32string_view::npos;
    };
    const std::u32string_view was = expected.substr(word, expected.size() - same - word);
    const std::u32string_view now = before.substr(word, before.size() - same - word);
    const std::u32string_view made = before.substr(p, before.size() - same - p);
    return one_word(was) && one_word(now) &&
           (same_but_case(was, now) ||
            (!made.empty() && std::all_of(made.begin(), made.end(), typographic)));
}

} // namespace

bool looks_autocorrected(std::u32string_view typed, std::u32string_view read) {
    if (typed == read)
        return false;
    if (same_but_case(typed, read))
        return true;
    return std::any_of(read.begin(), read.end(), [typed](char32_t ch) {
        return typographic(ch) && typed.find(ch) == std::u32string_view::npos;
    });
}

MendPlan plan_mend(const MendInput &in) {
    MendPlan plan;
    std::size_t p = common_prefix(in.expected, in.before);
    if (p == in.expected.size() && p < in.before.size()) {
        const std::u32string_view extra = in.before.substr(p);
        if ((p > 0 ? in.expected[p - 1] == U'\n' : in.line_start) && all_blank(extra)) {
            // The target indented the new line: as much of it as the text's own indentation
            // counts as typed, the rest goes.
            std::size_t own = 0;
            while (own < in.ahead.size() && blank(in.ahead[own]))
                ++own;
            plan.skip_ahead = common_prefix(extra, in.ahead.substr(0, own));
            p += plan.skip_ahead;
            if (p < in.before.size())
                plan.what |= mend_indentation;
        } else {
            plan.what |= mend_retyped;
        }
    } else if (p < in.expected.size()) {
        // From the start of the word the first difference is in, where a replacement begins.
        std::size_t word = p;
        while (word > 0 && in.expected[word - 1] != U' ' && in.expected[word - 1] != U'\n')
            --word;
        if (looks_autocorrected(in.expected.substr(word), in.before.substr(word))) {
            if (in.may_undo && one_replacement(in.expected, in.before, word, p)) {
                plan.undo = true;
                plan.what = mend_autocorrected;
                return plan;
            }
            plan.what |= mend_autocorrected;
        } else {
            plan.what |= mend_retyped;
        }
    }
    if (p < in.before.size())
        plan.erase = backspaces(in.before, p);
    plan.keep = std::min(p, in.expected.size());
    plan.retype = in.expected.size() - plan.keep;
    const std::size_t added = added_after(in.after, in.after_at_start);
    if (added > 0) {
        plan.delete_after = static_cast<int>(added);
        plan.what |= mend_added;
    }
    return plan;
}

} // namespace quillmere
