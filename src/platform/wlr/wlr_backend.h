#pragma once

#include "core/ports/input_backend.h"

namespace quillmere::wlr {

// Keystrokes into native Wayland applications through a wlroots compositor's virtual-keyboard
// protocol, with keymaps of our own; no hotkeys of its own (the control command serves).
BackendCandidate wlr_candidate();

} // namespace quillmere::wlr
