#include "platform/x11/x11_keymap_reader.h"

#include <memory>

#include <X11/XKBlib.h>

namespace quillmere::x11 {

namespace {

struct XkbDescDeleter {
    void operator()(XkbDescPtr p) const { XkbFreeKeyboard(p, XkbAllComponentsMask, True); }
};
struct ModmapDeleter {
    void operator()(XModifierKeymap *p) const { XFreeModifiermap(p); }
};

GroupOverflow overflow_of(unsigned char group_info) {
    switch (XkbOutOfRangeGroupAction(group_info)) {
    case XkbClampIntoRange:
        return GroupOverflow::Clamp;
    case XkbRedirectIntoRange:
        return GroupOverflow::Redirect;
    default:
        return GroupOverflow::Wrap;
    }
}

} // namespace

KeymapSnapshot read_keymap(Display *dpy) {
    KeymapSnapshot snap;
    std::unique_ptr<XkbDescRec, XkbDescDeleter> xkb(
        XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask, XkbUseCoreKbd));
    if (!xkb || !xkb->map)
        return snap;

    const XkbClientMapPtr map = xkb->map;
    for (int t = 0; t < map->num_types; ++t) {
        const XkbKeyTypeRec &src = map->types[t];
        KeyType type;
        type.mods_mask = src.mods.mask;
        for (int e = 0; e < src.map_count; ++e) {
            const XkbKTMapEntryRec &entry = src.map[e];
            if (!entry.active)
                continue;
            const unsigned preserve = src.preserve ? src.preserve[e].mask : 0u;
            type.entries.push_back({entry.mods.mask, entry.level, preserve});
        }
        snap.types.push_back(std::move(type));
    }

    snap.min_keycode = xkb->min_key_code;
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        Key key;
        const int groups = XkbKeyNumGroups(xkb.get(), kc);
        const unsigned char info = XkbKeyGroupInfo(xkb.get(), kc);
        key.overflow = overflow_of(info);
        key.redirect_group = XkbOutOfRangeGroupNumber(info);
        for (int g = 0; g < groups; ++g) {
            KeyGroup group;
            group.type = XkbKeyKeyTypeIndex(xkb.get(), kc, g);
            const int width = XkbKeyGroupWidth(xkb.get(), kc, g);
            for (int l = 0; l < width; ++l)
                group.levels.push_back(static_cast<Keysym>(XkbKeySymEntry(xkb.get(), kc, l, g)));
            key.groups.push_back(std::move(group));
        }
        snap.keys.push_back(std::move(key));
    }

    std::unique_ptr<XModifierKeymap, ModmapDeleter> modmap(XGetModifierMapping(dpy));
    if (modmap) {
        for (int m = 0; m < MODIFIER_COUNT; ++m) {
            for (int i = 0; i < modmap->max_keypermod; ++i) {
                const KeyCode kc = modmap->modifiermap[m * modmap->max_keypermod + i];
                if (kc)
                    snap.modifier_map[static_cast<std::size_t>(m)].push_back(kc);
            }
        }
    }
    return snap;
}

namespace {

using XkbMap = std::unique_ptr<XkbDescRec, XkbDescDeleter>;

// The server's map of one key, or null when the key is out of the keyboard's range.
XkbMap key_map(Display *dpy, Keycode keycode) {
    XkbMap xkb(XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbExplicitComponentsMask,
                         XkbUseCoreKbd));
    if (!xkb || !xkb->map || !xkb->server || keycode < xkb->min_key_code ||
        keycode > xkb->max_key_code)
        return nullptr;
    return xkb;
}

// Sends a change of one key's symbols and explicit components.
bool commit_key(Display *dpy, XkbDescRec *xkb, XkbMapChangesRec &changes, Keycode keycode) {
    changes.changed |= XkbKeySymsMask | XkbExplicitComponentsMask;
    changes.first_key_sym = keycode;
    changes.num_key_syms = 1;
    changes.first_key_explicit = keycode;
    changes.num_key_explicit = 1;
    return XkbChangeMap(dpy, xkb, &changes);
}

} // namespace

bool map_spare_key(Display *dpy, Keycode keycode, const std::array<Keysym, 2> &levels) {
    const XkbMap xkb = key_map(dpy, keycode);
    if (!xkb)
        return false;
    XkbMapChangesRec changes{};
    int types[XkbNumKbdGroups] = {XkbAlphabeticIndex, 0, 0, 0};
    if (XkbChangeTypesOfKey(xkb.get(), keycode, 1, XkbGroup1Mask, types, &changes) != Success)
        return false;
    KeySym *syms = XkbKeySymsPtr(xkb.get(), keycode);
    syms[0] = levels[0];
    syms[1] = levels[1];
    xkb->server->c_explicit[keycode] |= XkbExplicitKeyType1Mask;
    return commit_key(dpy, xkb.get(), changes, keycode);
}

bool clear_spare_key(Display *dpy, Keycode keycode) {
    const XkbMap xkb = key_map(dpy, keycode);
    if (!xkb)
        return false;
    XkbMapChangesRec changes{};
    if (XkbChangeTypesOfKey(xkb.get(), keycode, 0, XkbAllGroupsMask, nullptr, &changes) != Success)
        return false;
    xkb->server->c_explicit[keycode] &= static_cast<unsigned char>(~XkbExplicitKeyType1Mask);
    return commit_key(dpy, xkb.get(), changes, keycode);
}

KeyboardState read_keyboard_state(Display *dpy) {
    XkbStateRec st{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &st) != Success)
        return {};
    return {st.group, static_cast<unsigned>(st.locked_mods | st.latched_mods)};
}

} // namespace quillmere::x11
