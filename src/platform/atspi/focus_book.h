#pragma once

#include "core/ports/focus_watch.h"

#include <map>
#include <string>

namespace quillmere::atspi {

// What one focus event on the accessibility bus said.
struct FocusEvent {
    enum class Kind {
        activated,   // window:activate
        deactivated, // window:deactivate
        focused,     // object:state-changed:focused, gained, inside `window` when it is known
    };
    Kind kind = Kind::activated;
    std::string application; // the application's bus name
    std::string window;      // the window's object path; empty when it is not known
    std::string title;       // the window's title, where the event's source told it
};

// The window focused as the bus's events tell it. Events come late and each application's in
// its own order, so one application's deactivate may come after another's activate: a
// deactivate ends the focus only of the window that has it. Qt sends no activate, only its
// objects' focus, which makes its window the focused one too.
class FocusBook {
public:
    // Whether the focused window changed.
    bool note(const FocusEvent &event);
    // The window focused now; not known when the focus is on no window the bus sees.
    FocusedWindow focused() const;
    // Where the focused window is on the bus, and whether its application said it was
    // activated (Qt says only which object has the focus).
    struct Place {
        std::string application, window;
        bool activated = false;
    };
    Place place() const { return {application_, window_.path, activated_}; }

private:
    struct Window {
        std::string path;
        std::string title;
    };
    std::string application_; // empty: the focus is where the bus does not see
    Window window_;
    bool activated_ = false;
    std::map<std::string, Window> last_window_; // each application's last active window
};

} // namespace quillmere::atspi
