#pragma once

#include "core/ports/hotkeys.h"
#include "core/ports/input_backend.h"
#include "core/ports/key_injector.h"
#include "platform/x11/grab_watch.h"
#include "platform/x11/session_check.h"

#include <memory>
#include <string>

namespace quillmere::x11 {

// The X11 backend for the registry: XTest keystrokes, root-window hotkey grabs and the watch of
// the focused window.
BackendCandidate x11_candidate();

// Its parts, which share `grab`: the hotkeys note there which keystrokes reached their grab,
// the injector asks.
struct OpenedInjector {
    std::shared_ptr<KeyInjector> injector; // null when the display cannot take keystrokes
    std::string problem; // why not; or, with an injector, the session's limits (XWayland)
};
OpenedInjector open_xtest_injector(SessionKind kind, const std::string &display,
                                   std::shared_ptr<GrabWatchLink> grab);
std::unique_ptr<Hotkeys> make_x11_hotkeys(SessionKind kind, std::shared_ptr<GrabWatchLink> grab);
// Watches the focus on a display connection of its own; null under XWayland, whose server does
// not see Wayland windows take the focus, and when the display cannot be reached.
std::shared_ptr<FocusWatch> make_x11_focus_watch(SessionKind kind);

} // namespace quillmere::x11
