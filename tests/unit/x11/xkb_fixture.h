#pragma once

#include "platform/x11/keymap_lookup.h"

#include <memory>
#include <string>

#include <xkbcommon/xkbcommon.h>

// Layouts compiled by libxkbcommon from the installed xkeyboard-config, turned into the
// snapshot the lookup reads, and kept as an independent oracle: a chosen key is replayed
// through xkb_state and must yield the character.
namespace quillmere::x11::test {

class XkbLayout {
public:
    explicit XkbLayout(const std::string &layout);
    ~XkbLayout();
    XkbLayout(const XkbLayout &) = delete;
    XkbLayout &operator=(const XkbLayout &) = delete;

    const KeymapSnapshot &snapshot() const { return snapshot_; }
    // What xkbcommon yields for this key with these pressed and locked modifiers in a group.
    char32_t replay(Keycode keycode, unsigned pressed, unsigned locked, int group) const;
    Keycode keycode_of(xkb_keysym_t keysym) const;
    unsigned mask_of(const char *modifier_name) const;

private:
    xkb_context *ctx_ = nullptr;
    xkb_keymap *keymap_ = nullptr;
    KeymapSnapshot snapshot_;
};

} // namespace quillmere::x11::test
