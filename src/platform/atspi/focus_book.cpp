#include "platform/atspi/focus_book.h"

#include <functional>

namespace quillmere::atspi {

bool FocusBook::note(const FocusEvent &event) {
    const FocusedWindow before = focused();
    Window &last = last_window_[event.application];
    switch (event.kind) {
    case FocusEvent::Kind::activated:
        last = {event.window, event.title};
        application_ = event.application;
        window_ = last;
        activated_ = true;
        break;
    case FocusEvent::Kind::deactivated:
        if (application_ == event.application && window_.path == event.window)
            application_.clear();
        break;
    case FocusEvent::Kind::focused:
        // A focus inside the window that has the focus changes nothing; one elsewhere says
        // its window is active, even where its application sent no activate.
        if (!event.window.empty() && event.window != last.path)
            last = {event.window, event.title};
        if (application_ != event.application || window_.path != last.path)
            activated_ = false;
        application_ = event.application;
        window_ = last;
        break;
    }
    const FocusedWindow after = focused();
    return after.id != before.id || after.title != before.title;
}

FocusedWindow FocusBook::focused() const {
    if (application_.empty())
        return {0, {}, false};
    // 0 is no window at all, so the id stays off it.
    const std::uint64_t id = std::hash<std::string>{}(application_ + window_.path) | 1U;
    return {id, window_.title, true};
}

} // namespace quillmere::atspi
