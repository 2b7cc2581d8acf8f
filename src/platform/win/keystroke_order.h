#pragma once

#include "platform/win/key_events.h"

#include <vector>

namespace quillmere::win {

// Keeps keystrokes in order in a target that takes a character beyond U+FFFF by another road
// than the others. Qt, for one, turns the two surrogate halves into an input-method event that
// it delivers the moment it reads them, while the key events of other keystrokes wait inside it
// for a later turn of its loop: "ab😀cd😀e" arrived as "😀😀abcde". Measured under Wine, waiting
// before such a character for the keystrokes before it fixed the first pair but not the second:
// keystrokes sent while the target was still taking a pair were held back until the next pair
// had overtaken them. So such a character is fenced on both sides: it goes out once the target
// has taken every keystroke before it, and the next other keystroke once the target has taken
// it. A run of such characters (a flag, a skin tone) needs no wait inside.
class KeystrokeOrder {
public:
    // Whether the target must have taken every earlier keystroke before `events` go out.
    bool must_settle(const std::vector<KeyEvent> &events) const;
    // `events` went out; `settled` tells whether the target had taken everything before.
    void sent(const std::vector<KeyEvent> &events, bool settled);

private:
    bool queued_ = false;     // other keystrokes the target may still hold as key events
    bool after_pair_ = false; // a pair the target may still be taking
};

// How long the waits for the target last: a round trip to its thread, given up after bound(),
// shows that it is running its loop and how fast; then quiet() passes for it to finish the turn
// (Qt hands its queued key events over on a timer of at least 10 ms). Both grow with how long the
// target has answered lately, within a floor and a ceiling, so a loaded desktop gets more time and
// a hung target not much.
class SettleBound {
public:
    // A wait is `factor` times the typical answer, held between `floor` and `ceiling` seconds.
    struct Scale {
        double floor, ceiling, factor;
        double of(double typical) const;
    };
    static constexpr Scale ROUND_TRIP{0.5, 4.0, 40.0};
    static constexpr Scale QUIET{0.03, 0.5, 8.0};

    double bound() const { return ROUND_TRIP.of(typical_); }
    double quiet() const { return QUIET.of(typical_); }
    // The target answered a round trip after `seconds`; one that ran out counts as its bound.
    void took(double seconds);

private:
    double typical_ = 0; // a moving average of the last answers
};

} // namespace quillmere::win
