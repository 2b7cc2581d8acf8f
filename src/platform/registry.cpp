#include "platform/backends.h"
#include "platform/portal/portal_backend.h"
#include "platform/wlr/wlr_backend.h"
#include "platform/x11/x11_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    // A native Wayland keyboard first, then the portal (GNOME and KDE have no virtual keyboard
    // for programs): through XWayland only X11 windows receive keystrokes.
    return {wlr::wlr_candidate(), portal::portal_candidate(), x11::x11_candidate()};
}

} // namespace quillmere
