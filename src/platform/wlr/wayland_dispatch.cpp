/*
 * Follows libwayland's order of prepare, flush, poll, read and dispatch; a successful prepare must
 * end in a read or a cancel, so a failed flush and a timeout both cancel.
 */
#include "platform/wlr/wayland_dispatch.h"

#include <wayland-client.h>

#include <poll.h>

namespace quillmere::wlr {

bool dispatch_for(wl_display *display, std::chrono::milliseconds wait) {
    // Preparing fails while events are still queued, so those are dispatched first.
    while (wl_display_prepare_read(display) != 0)
        if (wl_display_dispatch_pending(display) < 0)
            return false;
    if (wl_display_flush(display) < 0) {
        wl_display_cancel_read(display);
        return false;
    }
    pollfd p{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(wait.count())) > 0) {
        if (wl_display_read_events(display) < 0)
            return false;
    } else {
        wl_display_cancel_read(display);
    }
    return wl_display_dispatch_pending(display) >= 0;
}

} // namespace quillmere::wlr
