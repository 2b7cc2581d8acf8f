#pragma once

#include <X11/Xlib.h>

// Xlib's default handlers end the process on any protocol error or a lost connection. Displays
// registered here get handlers that record the failure instead; other displays keep whatever
// handler was installed before.
namespace quillmere::x11 {

// Opens a display with recording handlers, or returns nullptr.
Display *open_display();
// Closes it unless the connection was lost (a dead connection is only forgotten).
void close_display(Display *dpy);

bool connection_lost(Display *dpy);

// Collects protocol errors of one display while alive; call XSync before reading.
class ErrorTrap {
public:
    explicit ErrorTrap(Display *dpy);
    ~ErrorTrap();
    ErrorTrap(const ErrorTrap &) = delete;
    ErrorTrap &operator=(const ErrorTrap &) = delete;

    // The first error's code since construction, 0 for none.
    int error_code() const;

private:
    Display *dpy_;
};

} // namespace quillmere::x11
