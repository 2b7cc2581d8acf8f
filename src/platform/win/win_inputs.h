#pragma once

#include "platform/win/key_events.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <windows.h>

namespace quillmere::win {

// The INPUT records SendInput is given for `events`, one each, in order.
std::vector<INPUT> inputs_of(const std::vector<KeyEvent> &events);

// The mandatory integrity level of this process, and of the process that owns `window`
// (empty when it cannot be read, as for another user's process).
std::optional<std::uint32_t> own_integrity();
std::optional<std::uint32_t> integrity_of_window(HWND window);

} // namespace quillmere::win
