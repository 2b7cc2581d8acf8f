#include "platform/atspi/focus_check.h"

#include <iterator>

namespace quillmere::atspi {

WindowPairing::Verdict WindowPairing::check(const std::string &window, const std::string &title,
                                            const ActiveWindow &active) {
    // Nothing active takes keystrokes for the target either.
    if (active.id == 0)
        return Verdict::moved;
    if (const auto found = paired_.find(window); found != paired_.end())
        return found->second == active.id ? Verdict::same : Verdict::moved;
    // A shared title could pair the bus's window with another one for good.
    if (title.empty() || !active.title_unique || active.title != title)
        return Verdict::unpaired;
    // One compositor window is one bus window: an older pairing with it was a window now gone.
    for (auto it = paired_.begin(); it != paired_.end();)
        it = it->second == active.id ? paired_.erase(it) : std::next(it);
    paired_[window] = active.id;
    return Verdict::same;
}

FocusedWindow focused_at_once(const FocusedWindow &seen, const FocusBook::Place &place,
                              const std::optional<ActiveWindow> &active, WindowPairing &pairing,
                              const std::function<Probe()> &probe) {
    // Somewhere the bus does not see: the guard is off for such a window anyway.
    if (!seen.known)
        return seen;
    const FocusedWindow away{0, {}, true};
    if (active) {
        switch (pairing.check(place.application + place.window, seen.title, *active)) {
        case WindowPairing::Verdict::same:
            return seen;
        case WindowPairing::Verdict::moved:
            return away;
        case WindowPairing::Verdict::unpaired:
            break;
        }
    }
    if (!place.activated || place.window.empty())
        return seen;
    // A window too slow to answer may have lost the focus just as well.
    return probe() == Probe::active ? seen : away;
}

} // namespace quillmere::atspi
