#pragma once

#include "platform/x11/keymap_lookup.h"

#include <optional>
#include <string_view>
#include <vector>

namespace quillmere::x11 {

// The keycodes the keyboard layout itself gives a symbol, compiled afresh from the names the
// server keeps in its _XKB_RULES_NAMES property (rules, model, layout, variant and options,
// each ended by a zero byte): the keys as they are before any program remaps one. Nothing when
// the names are missing or do not compile. Sorted.
std::optional<std::vector<Keycode>> layout_keycodes(std::string_view rules_names);

} // namespace quillmere::x11
