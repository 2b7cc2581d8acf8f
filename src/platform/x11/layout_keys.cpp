/*
 * Splits the zero-separated names, compiles them with xkbcommon into a separate keymap and scans
 * its keycodes for symbols, without asking the X server for its current mapping. Unusable names
 * give nullopt, while a keymap without symbols gives an empty list.
 */
#include "platform/x11/layout_keys.h"

#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>

namespace quillmere::x11 {

std::optional<std::vector<Keycode>> layout_keycodes(std::string_view rules_names) {
    std::array<std::string, 5> names; // rules, model, layout, variant, options
    std::size_t field = 0;
    for (char c : rules_names) {
        if (c == '\0') {
            // The fifth zero byte ends the scan, so later bytes are ignored; a last name lacking
            // its zero byte is still kept.
            if (++field == names.size())
                break;
        } else {
            names[field] += c;
        }
    }
    // A property that names no rules or no layout says nothing about the keys.
    if (names[0].empty() || names[2].empty())
        return std::nullopt;
    const std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> ctx(
        xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES), xkb_context_unref);
    if (!ctx)
        return std::nullopt;
    xkb_context_set_log_level(ctx.get(), XKB_LOG_LEVEL_CRITICAL);
    const xkb_rule_names rmlvo{names[0].c_str(), names[1].c_str(), names[2].c_str(),
                               names[3].c_str(), names[4].c_str()};
    const std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
        xkb_keymap_new_from_names(ctx.get(), &rmlvo, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap)
        return std::nullopt;
    std::vector<Keycode> used;
    // Keycode has eight bits: without this cap, 256 would be stored as 0.
    const xkb_keycode_t last = std::min<xkb_keycode_t>(xkb_keymap_max_keycode(keymap.get()), 255);
    for (xkb_keycode_t kc = xkb_keymap_min_keycode(keymap.get()); kc <= last; ++kc) {
        bool has_symbol = false;
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap.get(), kc);
        for (xkb_layout_index_t g = 0; g < groups && !has_symbol; ++g) {
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap.get(), kc, g);
            for (xkb_level_index_t l = 0; l < levels && !has_symbol; ++l) {
                const xkb_keysym_t *syms = nullptr;
                has_symbol = xkb_keymap_key_get_syms_by_level(keymap.get(), kc, g, l, &syms) > 0;
            }
        }
        // One symbol in any group or level is enough. Going through the keycodes upwards leaves
        // the list sorted, as the binary search in keys_left_behind requires.
        if (has_symbol)
            used.push_back(static_cast<Keycode>(kc));
    }
    return used;
}

} // namespace quillmere::x11
