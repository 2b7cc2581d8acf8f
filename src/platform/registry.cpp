#include "platform/backends.h"
#include "platform/wlr/wlr_backend.h"
#include "platform/x11/x11_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    // A native Wayland keyboard first: through XWayland only X11 windows receive keystrokes.
    return {wlr::wlr_candidate(), x11::x11_candidate()};
}

} // namespace quillmere
