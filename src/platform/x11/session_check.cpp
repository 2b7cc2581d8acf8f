/*
 * Sorts a session into one of three kinds from environment values passed in by the caller, then
 * maps that kind to a message for the user.
 */
#include "platform/x11/session_check.h"

namespace quillmere::x11 {

SessionKind classify_session(const SessionEnv &env) {
    if (env.display.empty())
        return SessionKind::NoX11;
    // Tested only once a display is known: DISPLAY ":0" with WAYLAND_DISPLAY "wayland-0" gives
    // XWayland, but the same Wayland value with an empty DISPLAY gives NoX11.
    if (!env.wayland_display.empty() || env.session_type == "wayland")
        return SessionKind::XWayland;
    return SessionKind::X11;
}

std::string injector_problem(SessionKind kind) {
    switch (kind) {
    case SessionKind::X11:
        return {};
    case SessionKind::XWayland:
        return "This is a Wayland session: keystrokes will reach only X11 (XWayland) "
               "applications. Native Wayland windows will not receive them.";
    case SessionKind::NoX11:
        return "No X11 display is available (DISPLAY is not set), so no application can "
               "receive keystrokes from Quillmere.";
    }
    // Reached only by a value outside the enumerators.
    return {};
}

std::string hotkeys_problem(SessionKind kind) {
    switch (kind) {
    case SessionKind::X11:
        return {};
    case SessionKind::XWayland:
        return "This is a Wayland session: F6 and F7 work only while an X11 (XWayland) "
               "application has the focus; use the Stop button otherwise.";
    case SessionKind::NoX11:
        return "No X11 display is available, so F6 and F7 cannot be registered; use the Start "
               "and Stop buttons.";
    }
    return {};
}

} // namespace quillmere::x11
