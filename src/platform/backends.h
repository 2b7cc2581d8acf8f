#pragma once

#include "core/ports/https_stream.h"
#include "core/ports/input_backend.h"
#include "core/ports/overlay_surface.h"
#include "core/ports/read_back.h"
#include "core/ports/token_vault.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmere {

// The backends this binary carries, for the composition root.

// The ways of typing into other applications, in the order they are tried.
std::vector<BackendCandidate> input_backends();
// The status overlay as a surface above every window, on a Wayland session whose compositor
// has a layer shell; none off Wayland. One that is not available says why (on the UI thread,
// once its event loop runs).
std::shared_ptr<OverlaySurface> make_overlay_surface(const SessionFacts &facts);
// How the status overlay would be shown in this session and why not otherwise, as indented
// lines for `--version --verbose`.
std::string describe_overlay(const SessionFacts &facts);
// HTTPS through libcurl, certificates checked.
std::unique_ptr<HttpsStream> make_https_stream();
// The operating system's keychain through QtKeychain; never a file in the clear.
std::shared_ptr<TokenVault> make_keychain_vault();
// What the focused field holds, read through the desktop's accessibility bus (AT-SPI); answers
// "nothing" with why where there is no bus. `focused_title`, when given, names the window in
// front for a "nothing" when its application is not on the bus (the X11 focus watch knows it).
std::shared_ptr<ReadBack> make_read_back(std::function<std::string()> focused_title = {});
// Which window has the focus, from the accessibility bus's focus events, for a session whose
// input backend cannot know it (the Wayland virtual keyboard, the portal). A window whose
// application is not on the bus is reported as not known; where the session's compositor lends
// its active window, that tells at once whether the focus has moved. None without a bus.
std::shared_ptr<FocusWatch> make_bus_focus_watch(const SessionFacts &facts);

} // namespace quillmere
