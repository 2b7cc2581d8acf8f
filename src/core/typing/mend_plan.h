#pragma once

#include <cstddef>
#include <string_view>

namespace quillmere {

// What one look at the target found to mend, as bits.
enum MendWhat : unsigned {
    mend_retyped = 1,       // a character lost, doubled, wrong or out of order
    mend_added = 2,         // the target added text after the caret (a bracket or quote closed)
    mend_indentation = 4,   // the target indented a new line further than the text does
    mend_autocorrected = 8, // the target replaced what was typed
};

struct MendInput {
    std::u32string_view expected;       // what should stand between the anchor and the caret
    std::u32string_view before;         // what stands there
    std::u32string_view after;          // what stands after the caret
    std::u32string_view after_at_start; // what stood after the caret when the run began
    std::u32string_view ahead;          // the text still to type
    // The look comes right after the keystroke that set a replacement off, so an undo takes
    // back the replacement alone.
    bool may_undo = false;
    // The stretch begins a line, as where a word processor holds each paragraph on its own.
    bool line_start = false;
};

// Keystrokes that bring the target back to the text, in this order: an undo (then the target
// is read again, and the rest is planned afresh), Delete presses after the caret, Backspaces,
// then `expected` from `keep` on typed again.
struct MendPlan {
    bool undo = false;
    int delete_after = 0;
    int erase = 0;
    std::size_t keep = 0;
    // Characters of `ahead` the target already put in place (a new line's indentation): they
    // count as typed.
    std::size_t skip_ahead = 0;
    unsigned what = 0;
    std::size_t retype = 0; // how much of `expected` is typed again

    // Whether any keystroke is needed.
    bool needed() const { return undo || delete_after > 0 || erase > 0 || retype > 0; }
    bool operator==(const MendPlan &) const = default;
};

// Whether `read` looks like `typed` replaced by a target's autocorrection: the letters in
// another case, or typographic characters (dashes, curly quotes, ©) the text does not have.
bool looks_autocorrected(std::u32string_view typed, std::u32string_view read);

// The keystrokes that make the stretch before the caret hold `expected` again, never touching
// what stands before the anchor.
MendPlan plan_mend(const MendInput &in);

} // namespace quillmere
