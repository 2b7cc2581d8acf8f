/*
 * Converts a read of the target from its own offset units into code-point strings around the
 * anchor and the caret. cut_reading makes both offsets relative to the start of the text read,
 * maps them to indices through index_at, and slices only when both land between characters and in
 * order. Otherwise the Reading carries just a reason.
 */
#include "core/typing/target_reading.h"

#include <optional>

namespace quillmere {

namespace {

std::size_t width(char32_t ch, OffsetUnits units) {
    return units == OffsetUnits::utf16 && ch > 0xFFFF ? 2 : 1;
}

enum class Miss { none, outside, inside };

// The index in `text` of the raw offset `rel` counted from its start.
std::optional<std::size_t> index_at(std::u32string_view text, long rel, OffsetUnits units,
                                    Miss &miss) {
    // miss has meaning only when nothing is returned; a successful lookup leaves it at outside.
    miss = Miss::outside;
    if (rel < 0)
        return std::nullopt;
    std::size_t acc = 0;
    const auto want = static_cast<std::size_t>(rel);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (acc == want)
            return i;
        acc += width(text[i], units);
        // The offset was stepped over by a two-unit character. In UTF-16, "a😀b" maps offset 3 to
        // index 2, while offset 2 falls inside the pair.
        if (acc > want) {
            miss = Miss::inside;
            return std::nullopt;
        }
    }
    // The end of the text is a valid position, as for a caret after the last character.
    if (acc == want)
        return text.size();
    return std::nullopt;
}

Reading untrusted(std::string why) {
    Reading r;
    r.why = std::move(why);
    return r;
}

} // namespace

std::size_t units_of(std::u32string_view text, OffsetUnits units) {
    std::size_t n = 0;
    for (char32_t ch : text)
        n += width(ch, units);
    return n;
}

Reading cut_reading(const TargetText &target, long anchor) {
    const std::u32string_view text = target.text;
    Miss miss = Miss::none;
    const auto caret = index_at(text, target.caret - target.text_start, target.units, miss);
    if (!caret)
        return untrusted(miss == Miss::inside ? "the caret stands inside a character"
                                              : "the caret lies outside the text read");
    const auto from = index_at(text, anchor - target.text_start, target.units, miss);
    if (!from)
        return untrusted(miss == Miss::inside ? "the text has shifted inside a character"
                                              : "the text read does not reach back to the run");
    if (*from > *caret)
        return untrusted("the caret stands before where the run began");
    Reading r;
    r.trusted = true;
    const bool halves = target.units == OffsetUnits::utf16;
    const std::size_t context_from = halves && !text.empty() && text.front() == U'?' ? 1 : 0;
    // Also guards the unsigned subtraction: with the anchor at 0 and a leading "?" skipped, it
    // would wrap around.
    if (*from > context_from)
        r.context = text.substr(context_from, *from - context_from);
    // With text_start 100, anchor 102 and caret 105, this takes indices 2 to 4.
    r.before = text.substr(*from, *caret - *from);
    r.after = text.substr(*caret);
    if (halves && !r.after.empty() && r.after.back() == U'?')
        r.after.pop_back();
    return r;
}

} // namespace quillmere
