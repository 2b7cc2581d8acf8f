#pragma once

#include <chrono>

struct wl_display;

namespace quillmere::wlr {

// Reads and handles what the compositor has sent, waiting up to `wait` for something; false
// once the connection is gone.
bool dispatch_for(wl_display *display, std::chrono::milliseconds wait);

} // namespace quillmere::wlr
