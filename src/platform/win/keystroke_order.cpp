/*
 * Tracks in two flags what the target may still be taking in, and sizes the waits from its recent
 * answer times. Ask must_settle() before sending, then report the same events to sent(), which
 * updates the flags.
 */
#include "platform/win/keystroke_order.h"

#include <algorithm>

namespace quillmere::win {

namespace {

bool beyond_bmp(const std::vector<KeyEvent> &events) {
    return std::any_of(events.begin(), events.end(), [](const KeyEvent &e) {
        return e.kind == KeyEvent::Kind::unit && e.code >= 0xD800 && e.code <= 0xDFFF;
    });
}

} // namespace

bool KeystrokeOrder::must_settle(const std::vector<KeyEvent> &events) const {
    if (events.empty())
        return false;
    return beyond_bmp(events) ? queued_ : after_pair_;
}

void KeystrokeOrder::sent(const std::vector<KeyEvent> &events, bool settled) {
    if (events.empty())
        return;
    if (beyond_bmp(events)) {
        queued_ = queued_ && !settled;
        after_pair_ = true;
    } else {
        queued_ = true;
        after_pair_ = after_pair_ && !settled;
    }
}

double SettleBound::Scale::of(double typical) const {
    // A typical answer of 0.05 s gives a round-trip bound of 2 s; with no answer yet, the floor
    // applies.
    return std::clamp(factor * typical, floor, ceiling);
}

void SettleBound::took(double seconds) {
    // Zero stands for no answer yet. After 0.1, an answer of 0.5 moves the average to 0.2.
    typical_ = typical_ == 0 ? seconds : 0.75 * typical_ + 0.25 * seconds;
}

} // namespace quillmere::win
