#pragma once

#include "core/ports/active_window.h"
#include "platform/atspi/focus_book.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace quillmere::atspi {

// Which of the compositor's windows each window on the accessibility bus is. The bus names the
// application and its window but tells of a change of focus 20 to 100 ms late; the compositor
// knows the active window at once but not which application on the bus it belongs to. A bus
// window is paired with the compositor's active one when the titles match and no other window
// has that title; from then on the compositor alone says whether it is still the active one.
class WindowPairing {
public:
    enum class Verdict {
        same,     // the compositor has the bus's window active
        moved,    // the compositor has another window, or none, active
        unpaired, // not known which of the compositor's windows the bus's one is
    };
    // `window` names the bus's focused window (its application and object path), `title` the
    // title it had on the bus.
    Verdict check(const std::string &window, const std::string &title, const ActiveWindow &active);

private:
    std::map<std::string, std::uint64_t> paired_; // bus window → compositor window
};

// What the window itself said when asked whether it is still the active one.
enum class Probe { active, inactive, unanswered };

// The window focused at this moment, right before a keystroke: the bus's view as long as
// nothing says the focus has moved since. The compositor's active window decides where it is
// paired; elsewhere the bus's window is asked (`probe`), where its application said it was
// activated (Qt says only which object has the focus). Any doubt holds the keystroke back: a
// keystroke sent into another application cannot be taken back, one held back only waits.
FocusedWindow focused_at_once(const FocusedWindow &seen, const FocusBook::Place &place,
                              const std::optional<ActiveWindow> &active, WindowPairing &pairing,
                              const std::function<Probe()> &probe);

} // namespace quillmere::atspi
