/*
 * Walks a keymap compiled by xkbcommon once, in the constructor, and copies its groups, levels,
 * key types and modifier roles into the snapshot. Searches by keysym read that copy, while replay
 * and modifier masks go back to the compiled keymap, so a wrong copy shows up as a disagreement
 * between the two. Modifier state is never shared: each question that needs it gets a fresh
 * xkb_state.
 */
#include "xkb_fixture.h"

#include <stdexcept>

namespace quillmere::x11::test {

namespace {

// Shift to Mod5 hold bits 0 to 7 of an xkbcommon mask; virtual modifiers sit above them and are
// cut off.
constexpr unsigned REAL_MODS = 0xff;

struct StateDeleter {
    void operator()(xkb_state *s) const { xkb_state_unref(s); }
};
using State = std::unique_ptr<xkb_state, StateDeleter>;

// Finds a key's modifiers by pressing it in a fresh state and reading what becomes effective,
// which covers locking keys too. Left Shift gives mask 0x01 and is listed under index 0; a key
// that sets two modifiers is listed under both.
void add_modifier_role(const xkb_keymap *keymap, xkb_keycode_t kc, KeymapSnapshot &snap) {
    State st(xkb_state_new(const_cast<xkb_keymap *>(keymap)));
    xkb_state_update_key(st.get(), kc, XKB_KEY_DOWN);
    const unsigned mods = xkb_state_serialize_mods(st.get(), XKB_STATE_MODS_EFFECTIVE) & REAL_MODS;
    for (int m = 0; m < MODIFIER_COUNT; ++m)
        if (mods & (1u << m))
            snap.modifier_map[static_cast<std::size_t>(m)].push_back(static_cast<Keycode>(kc));
}

// One synthetic key type per key and group, rebuilt from the levels' modifier masks and the
// modifiers xkbcommon reports as consumed.
KeyType type_of(xkb_keymap *keymap, xkb_keycode_t kc, xkb_layout_index_t layout) {
    KeyType type;
    const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap, kc, layout);
    for (xkb_level_index_t level = 0; level < levels; ++level) {
        xkb_mod_mask_t masks[16];
        const std::size_t n =
            xkb_keymap_key_get_mods_for_level(keymap, kc, layout, level, masks, 16);
        for (std::size_t i = 0; i < n; ++i) {
            const unsigned mask = masks[i] & REAL_MODS;
            // No entry for the bare key: an entry stands for a combination of real modifiers.
            if (mask == 0)
                continue;
            type.mods_mask |= mask;
            // What is consumed depends on the active modifiers and group, so each combination is
            // tried in a state of its own. The rest is preserved: mask 0x82 with 0x80 consumed
            // leaves 0x02.
            State st(xkb_state_new(keymap));
            xkb_state_update_mask(st.get(), mask, 0, 0, 0, 0, layout);
            const unsigned consumed =
                xkb_state_key_get_consumed_mods2(st.get(), kc, XKB_CONSUMED_MODE_XKB) & REAL_MODS;
            type.entries.push_back({mask, static_cast<int>(level), mask & ~consumed});
        }
    }
    return type;
}

} // namespace

XkbLayout::XkbLayout(const std::string &layout) {
    ctx_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    const xkb_rule_names names{"evdev", "pc105", layout.c_str(), "", ""};
    keymap_ = ctx_ ? xkb_keymap_new_from_names(ctx_, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    if (!keymap_)
        throw std::runtime_error("cannot compile layout " + layout);

    snapshot_.min_keycode = static_cast<int>(xkb_keymap_min_keycode(keymap_));
    // Core X keycodes end at 255, though an evdev keymap can go higher.
    const int max = std::min<int>(static_cast<int>(xkb_keymap_max_keycode(keymap_)), 255);
    for (int kc = snapshot_.min_keycode; kc <= max; ++kc) {
        const auto code = static_cast<xkb_keycode_t>(kc);
        Key key;
        const xkb_layout_index_t groups = xkb_keymap_num_layouts_for_key(keymap_, code);
        for (xkb_layout_index_t g = 0; g < groups; ++g) {
            KeyGroup group;
            snapshot_.types.push_back(type_of(keymap_, code, g));
            group.type = static_cast<int>(snapshot_.types.size()) - 1;
            const xkb_level_index_t levels = xkb_keymap_num_levels_for_key(keymap_, code, g);
            for (xkb_level_index_t l = 0; l < levels; ++l) {
                const xkb_keysym_t *syms = nullptr;
                const int n = xkb_keymap_key_get_syms_by_level(keymap_, code, g, l, &syms);
                // An empty level is stored as 0 rather than skipped, so that later levels keep the
                // numbers the type's entries refer to. Of several keysyms, the first is kept.
                group.levels.push_back(n > 0 ? syms[0] : 0);
            }
            key.groups.push_back(std::move(group));
        }
        // Keys without groups are added as well, since a key is found at its keycode minus
        // min_keycode.
        snapshot_.keys.push_back(std::move(key));
        add_modifier_role(keymap_, code, snapshot_);
    }
}

XkbLayout::~XkbLayout() {
    xkb_keymap_unref(keymap_);
    xkb_context_unref(ctx_);
}

char32_t XkbLayout::replay(Keycode keycode, unsigned pressed, unsigned locked, int group) const {
    State st(xkb_state_new(keymap_));
    xkb_state_update_mask(st.get(), pressed, 0, locked, 0, 0,
                          static_cast<xkb_layout_index_t>(group));
    return xkb_state_key_get_utf32(st.get(), keycode);
}

// The lowest keycode with the keysym in any group or level wins, so a and A usually give the same
// key; 0 means none has it.
Keycode XkbLayout::keycode_of(xkb_keysym_t keysym) const {
    for (int kc = snapshot_.min_keycode; kc <= snapshot_.max_keycode(); ++kc) {
        const Key *key = snapshot_.key(kc);
        for (const KeyGroup &g : key->groups)
            for (Keysym ks : g.levels)
                if (ks == keysym)
                    return static_cast<Keycode>(kc);
    }
    return 0;
}

// Shift, at index 0, gives 0x01 and Mod5, at index 7, gives 0x80; an unknown name gives 0, not a
// shift by an invalid index.
unsigned XkbLayout::mask_of(const char *modifier_name) const {
    const xkb_mod_index_t i = xkb_keymap_mod_get_index(keymap_, modifier_name);
    return i == XKB_MOD_INVALID ? 0u : 1u << i;
}

} // namespace quillmere::x11::test
