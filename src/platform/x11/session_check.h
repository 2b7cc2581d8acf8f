#pragma once

#include <string>

namespace quillmere::x11 {

// What the environment says about reaching other applications through X11.
struct SessionEnv {
    std::string display;         // DISPLAY
    std::string wayland_display; // WAYLAND_DISPLAY
    std::string session_type;    // XDG_SESSION_TYPE
};

enum class SessionKind {
    X11,      // a plain X11 session: every application receives keystrokes
    XWayland, // a Wayland session with an X11 server beside it: only X11 applications do
    NoX11,    // no X display at all
};

SessionKind classify_session(const SessionEnv &env);

// Plain words for the user about what will and will not receive keystrokes; empty for X11.
std::string injector_problem(SessionKind kind);
std::string hotkeys_problem(SessionKind kind);

} // namespace quillmere::x11
