/*
 * Copies the X server's XKB keymap, modifier map and lock state into plain structures, and
 * rewrites chosen keys of the core keyboard on the server. The writers share one path: key_map
 * fetches a client-side copy and checks the keycodes, the caller edits that copy, and commit_keys
 * sends the result. Edits stay in local memory until that commit, so a key rejected before it
 * leaves the server's map as it was. Binding level five needs a second request after the commit,
 * because its action attaches to a symbol the server must already hold.
 */
#include "platform/x11/x11_keymap_reader.h"

#include <algorithm>
#include <memory>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

namespace quillmere::x11 {

namespace {

struct XkbDescDeleter {
    // True frees the description record itself along with its components.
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

// Yields a snapshot without types or keys when the map can't be fetched; if only the modifier map
// fails, types and keys are still filled.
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
        type.levels = src.num_levels;
        for (int e = 0; e < src.map_count; ++e) {
            const XkbKTMapEntryRec &entry = src.map[e];
            if (!entry.active)
                continue;
            // The preserve array is optional in XKB and runs parallel to the map entries; when
            // absent, no modifiers are preserved.
            const unsigned preserve = src.preserve ? src.preserve[e].mask : 0u;
            type.entries.push_back({entry.mods.mask, entry.level, preserve});
        }
        // Types keep the server's order with none skipped, since group.type below is an index into
        // this list.
        snap.types.push_back(std::move(type));
    }

    snap.min_keycode = xkb->min_key_code;
    // Keys without groups are stored too, so keycode kc sits at index kc - min_keycode: with a
    // minimum of 8, keycode 38 is entry 30.
    for (int kc = xkb->min_key_code; kc <= xkb->max_key_code; ++kc) {
        Key key;
        const int groups = XkbKeyNumGroups(xkb.get(), kc);
        const unsigned char info = XkbKeyGroupInfo(xkb.get(), kc);
        key.overflow = overflow_of(info);
        key.redirect_group = XkbOutOfRangeGroupNumber(info);
        for (int g = 0; g < groups; ++g) {
            KeyGroup group;
            group.type = XkbKeyKeyTypeIndex(xkb.get(), kc, g);
            // The width comes from this group's own type, so groups of one key may differ in their
            // number of levels.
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
                // The table is one flat array with max_keypermod slots per modifier: with 4 slots,
                // modifier 2's second key is at 2 * 4 + 1 = 9. Unused slots hold 0, which is no
                // keycode.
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

// The server's map, or null when a key is out of the keyboard's range.
XkbMap key_map(Display *dpy, const std::vector<Keycode> &keycodes) {
    XkbMap xkb(XkbGetMap(dpy, XkbKeyTypesMask | XkbKeySymsMask | XkbExplicitComponentsMask,
                         XkbUseCoreKbd));
    // Refusing an empty list here also lets commit_keys dereference the lowest and highest
    // keycode.
    if (!xkb || !xkb->map || !xkb->server || keycodes.empty())
        return nullptr;
    for (Keycode kc : keycodes)
        if (kc < xkb->min_key_code || kc > xkb->max_key_code)
            return nullptr;
    return xkb;
}

// Sends the symbols and explicit components of every key from the lowest to the highest of
// `keycodes` in one request (the keys between go out as the server has them), so clients see
// a single mapping change.
bool commit_keys(Display *dpy, XkbDescRec *xkb, XkbMapChangesRec &changes,
                 const std::vector<Keycode> &keycodes) {
    const auto [lo, hi] = std::minmax_element(keycodes.begin(), keycodes.end());
    // The ranges are set afresh to span the whole batch, whatever the per-key edits recorded.
    // Keycodes 200 and 203 give a first key of 200 and a count of 4.
    changes.changed |= XkbKeySymsMask | XkbExplicitComponentsMask;
    changes.first_key_sym = *lo;
    changes.num_key_syms = static_cast<unsigned char>(*hi - *lo + 1);
    changes.first_key_explicit = *lo;
    changes.num_key_explicit = static_cast<unsigned char>(*hi - *lo + 1);
    return XkbChangeMap(dpy, xkb, &changes);
}

} // namespace

bool map_spare_keys(Display *dpy, const std::vector<SpareMapping> &keys, int wide_type) {
    std::vector<Keycode> keycodes;
    for (const SpareMapping &k : keys)
        keycodes.push_back(k.keycode);
    const XkbMap xkb = key_map(dpy, keycodes);
    if (!xkb)
        return false;
    XkbMapChangesRec changes{};
    for (const SpareMapping &k : keys) {
        // Two levels use the predefined alphabetic type. More need wide_type to be a valid index
        // whose level count matches exactly, so four symbols require a four-level type; fewer than
        // two are refused.
        const bool wide = k.levels.size() > 2;
        if ((!wide && k.levels.size() != 2) ||
            (wide && (wide_type < 0 || wide_type >= xkb->map->num_types ||
                      xkb->map->types[wide_type].num_levels != k.levels.size())))
            return false;
        int types[XkbNumKbdGroups] = {wide ? wide_type : XkbAlphabeticIndex, 0, 0, 0};
        if (XkbChangeTypesOfKey(xkb.get(), k.keycode, 1, XkbGroup1Mask, types, &changes) != Success)
            return false;
        // Fetched only after the type change, which may resize and move the key's symbol storage.
        KeySym *syms = XkbKeySymsPtr(xkb.get(), k.keycode);
        for (std::size_t l = 0; l < k.levels.size(); ++l)
            syms[l] = k.levels[l];
        // Marks the type as explicitly chosen, so the server does not derive another from the
        // symbols.
        xkb->server->c_explicit[k.keycode] |= XkbExplicitKeyType1Mask;
    }
    return commit_keys(dpy, xkb.get(), changes, keycodes);
}

bool bind_level_five(Display *dpy, Keycode keycode, unsigned modifier) {
    // Real modifiers form an eight-bit mask, so the narrowing cast further down loses nothing.
    if (!modifier || modifier > 0xff)
        return false;
    {
        const XkbMap xkb = key_map(dpy, {keycode});
        if (!xkb)
            return false;
        XkbMapChangesRec changes{};
        int types[XkbNumKbdGroups] = {XkbOneLevelIndex, 0, 0, 0};
        if (XkbChangeTypesOfKey(xkb.get(), keycode, 1, XkbGroup1Mask, types, &changes) != Success)
            return false;
        // No symbol a client would act on; the action alone makes it a modifier while held,
        // and being explicit, the server does not replace it from the symbol.
        XkbKeySymsPtr(xkb.get(), keycode)[0] = XK_VoidSymbol;
        xkb->server->c_explicit[keycode] |= XkbExplicitKeyType1Mask | XkbExplicitInterpretMask;
        if (!commit_keys(dpy, xkb.get(), changes, {keycode}))
            return false;
    }
    // The server takes actions only for a key's symbols as it has them: a second request.
    const XkbMap xkb(XkbGetMap(dpy, XkbKeySymsMask | XkbKeyActionsMask, XkbUseCoreKbd));
    // Goes on only if the key came back with the single symbol just sent, matching the single
    // action allotted below.
    if (!xkb || !xkb->map || !xkb->server || XkbKeyNumSyms(xkb.get(), keycode) != 1)
        return false;
    XkbAction *action = XkbResizeKeyActions(xkb.get(), keycode, 1);
    if (!action)
        return false;
    *action = {};
    action->mods.type = XkbSA_SetMods;
    action->mods.flags = 0; // held while down, nothing latched or locked
    // Both masks are equal because no virtual modifiers are involved.
    action->mods.mask = action->mods.real_mods = static_cast<unsigned char>(modifier);
    XkbMapChangesRec changes{};
    changes.changed = XkbKeyActionsMask;
    changes.first_key_act = keycode;
    changes.num_key_acts = 1;
    return XkbChangeMap(dpy, xkb.get(), &changes);
}

bool clear_spare_keys(Display *dpy, const std::vector<Keycode> &keycodes) {
    const XkbMap xkb = key_map(dpy, keycodes);
    if (!xkb)
        return false;
    XkbMapChangesRec changes{};
    for (Keycode kc : keycodes) {
        // Zero groups removes all the key's symbols, so no type list is needed.
        if (XkbChangeTypesOfKey(xkb.get(), kc, 0, XkbAllGroupsMask, nullptr, &changes) != Success)
            return false;
        // The level-five key's action goes with its symbols; the server may guess again.
        xkb->server->c_explicit[kc] &=
            static_cast<unsigned char>(~(XkbExplicitKeyType1Mask | XkbExplicitInterpretMask));
    }
    return commit_keys(dpy, xkb.get(), changes, keycodes);
}

std::string server_rules_names(Display *dpy) {
    // True means the atom is only looked up, never created; None then means nobody has ever named
    // such a property.
    const Atom property = XInternAtom(dpy, "_XKB_RULES_NAMES", True);
    if (property == None)
        return {};
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    // A few hundred bytes at most; 1 KiB (256 longs) holds any real set of names.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 256, False, XA_STRING, &type,
                           &format, &count, &after, &data) != Success)
        return {};
    // Takes ownership before the checks, so the buffer is freed on the mismatch return as well.
    const std::unique_ptr<unsigned char, decltype(&XFree)> owned(data, XFree);
    if (type != XA_STRING || format != 8 || !data)
        return {};
    // Built with an explicit length because the property holds several NUL-separated names;
    // stopping at the first NUL would keep only the first.
    return std::string(reinterpret_cast<const char *>(data), count);
}

KeyboardState read_keyboard_state(Display *dpy) {
    XkbStateRec st{};
    if (XkbGetState(dpy, XkbUseCoreKbd, &st) != Success)
        return {};
    // Takes the effective group, but only locked and latched modifiers: a Shift merely held down
    // is left out, while an active Caps Lock is included.
    return {st.group, static_cast<unsigned>(st.locked_mods | st.latched_mods)};
}

} // namespace quillmere::x11
