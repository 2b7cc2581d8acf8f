#pragma once

#include "core/ports/input_backend.h"
#include "platform/portal/layout_coverage.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quillmere::portal {

// What the portal backend is given by whoever builds it.
struct PortalConfig {
    std::string bus_address; // the session bus
    std::string desktop;     // XDG_CURRENT_DESKTOP: on GNOME only the layout's characters arrive
    // Where the portal's restore token is kept, so the user is asked once; empty: asked at each
    // start.
    std::filesystem::path restore_token_file;
    // The layout GNOME types with, asked before each run (on the backend's thread); nothing
    // when it cannot be told.
    std::function<std::optional<LayoutName>()> layout;
    // For the whole open, the user's answer included.
    std::chrono::milliseconds consent_limit{std::chrono::minutes(2)};
    // For one keystroke call, and for binding the shortcuts (where the desktop may ask too).
    std::chrono::milliseconds call_limit{std::chrono::seconds(5)};
    std::chrono::milliseconds shortcuts_limit{std::chrono::minutes(1)};
};

// Keystrokes through the desktop portal's RemoteDesktop interface (GNOME, KDE), after the user
// allowed it once; hotkeys through its GlobalShortcuts where the desktop has them. It needs a
// Qt application object: the portal's signals arrive on a thread of its own, and the open
// answers on the thread that called it, through that thread's event loop.
std::shared_ptr<InputBackend> make_portal_backend(PortalConfig config);

// The desktop's current layout: GNOME's settings (gsettings), else KDE's kxkbrc, else
// XKB_DEFAULT_LAYOUT and XKB_DEFAULT_VARIANT; nothing when none tells.
std::optional<LayoutName> current_desktop_layout();

// The registry's entry: fits a Wayland session with a session bus.
BackendCandidate portal_candidate();

} // namespace quillmere::portal
