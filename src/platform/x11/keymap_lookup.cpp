/*
 * Answers questions about a keymap snapshot: which key and modifiers give a character, which
 * keycodes are unused and which key types suit spare keys. A lookup goes from find_key or
 * find_key_on into search, which tries modifier sets key by key and keeps the first pair for which
 * produced_char gives the wanted character. No state is kept between calls, so an answer is only
 * as current as the snapshot and keyboard state passed in. Zero means "none" for keysyms,
 * characters and masks alike.
 */
#include "platform/x11/keymap_lookup.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <xkbcommon/xkbcommon.h>

namespace quillmere::x11 {

namespace {

constexpr Keysym KS_SHIFT_L = 0xffe1;
constexpr Keysym KS_SHIFT_R = 0xffe2;
constexpr Keysym KS_ISO_LEVEL3_SHIFT = 0xfe03;
constexpr Keysym KS_ISO_LEVEL5_SHIFT = 0xfe11;
constexpr Keysym KS_NUM_LOCK = 0xff7f;

// Caps Lock as X clients apply it (XConvertCase needs no display); its tables differ from newer
// Unicode ones for a few letters such as ß.
std::array<Keysym, 2> x_case_pair(Keysym ks) {
    // XConvertCase returns a keysym without case in both places, so callers can take either slot
    // without first testing for a letter.
    KeySym lower = 0, upper = 0;
    XConvertCase(ks, &lower, &upper);
    return {static_cast<Keysym>(lower), static_cast<Keysym>(upper)};
}

bool is_dead_key(Keysym ks) {
    return ks >= 0xfe50 && ks <= 0xfe9f;
}
// Keypad keys change meaning in terminals' application keypad mode, so they are never chosen.
bool is_keypad(Keysym ks) {
    return ks >= 0xff80 && ks <= 0xffbd;
}

// The key must have at least one group: with none, Clamp would give -1 and Wrap would divide by
// zero. Callers check for empty groups first.
int effective_group(const Key &key, int group) {
    const int n = static_cast<int>(key.groups.size());
    if (group >= 0 && group < n)
        return group;
    switch (key.overflow) {
    case GroupOverflow::Clamp:
        return group < 0 ? 0 : n - 1;
    case GroupOverflow::Redirect:
        return key.redirect_group < n ? key.redirect_group : 0;
    case GroupOverflow::Wrap:
        break;
    }
    // The second modulo brings negative groups into range: with three groups, -1 gives (-1 + 3) %
    // 3 = 2, and 4 gives 1.
    return ((group % n) + n) % n;
}

// Candidate modifier sets, fewest first; only those we have a key for.
std::vector<unsigned> candidate_mods(const ModifierKeys &mk) {
    // The order is a preference, since search stops at the first set that works. With Shift,
    // level3 and level5 keys present it runs: none, Shift, level3, Shift+level3, then the same
    // four with level5 added.
    std::vector<unsigned> out{0};
    if (mk.shift)
        out.push_back(SHIFT_MASK);
    if (mk.level3) {
        out.push_back(mk.level3_mask);
        if (mk.shift)
            out.push_back(SHIFT_MASK | mk.level3_mask);
    }
    if (mk.level5) {
        // The size is taken before the loop because each push_back grows the vector; testing
        // out.size() instead would never end.
        const std::size_t below = out.size();
        for (std::size_t i = 0; i < below; ++i)
            out.push_back(out[i] | mk.level5_mask);
    }
    return out;
}

int type_level(const KeyType &type, unsigned mods) {
    for (const KeyTypeEntry &e : type.entries)
        if (e.mods == (mods & type.mods_mask))
            return e.level;
    // Modifiers without an entry in the type select the first level, as XKB defines it.
    return 0;
}

// Whether, with Caps Lock off and on, Shift and Caps Lock pick the upper of each pair of levels
// and each of `selectors` (fewest levels first) moves up by twice the one before, as on letters.
bool alphabetic_pattern(const KeyType &type, const std::vector<unsigned> &selectors) {
    const unsigned combos = 1u << selectors.size();
    for (unsigned c = 0; c < combos; ++c) {
        unsigned mods = 0;
        int base = 0;
        for (std::size_t i = 0; i < selectors.size(); ++i)
            if (c & (1u << i)) {
                mods |= selectors[i];
                // The first selector adds 2 and the second adds 4, so both together start at level
                // 6.
                base += 2 << i;
            }
        for (unsigned shift : {0u, SHIFT_MASK})
            for (unsigned lock : {0u, LOCK_MASK}) {
                // Caps Lock with Shift may leave a level out of reach; reachable_levels says.
                if (lock && selectors.size() > 1)
                    continue;
                // Shift and Caps Lock cancel out. With one selector held, base is 2: Shift or Caps
                // Lock alone wants level 3, both or neither want level 2.
                const int want = base + ((shift != 0) != (lock != 0) ? 1 : 0);
                if (type_level(type, mods | shift | lock) != want)
                    return false;
            }
    }
    return true;
}

// Looks at the first group whatever group is active, so modifier keys are recognised the same way
// under every layout.
Keysym keysym_at(const KeymapSnapshot &map, int keycode, int level0) {
    const Key *key = map.key(keycode);
    if (!key || key->groups.empty())
        return 0;
    const KeyGroup &g = key->groups[static_cast<std::size_t>(effective_group(*key, 0))];
    return level0 < static_cast<int>(g.levels.size()) ? g.levels[static_cast<std::size_t>(level0)]
                                                      : 0;
}

std::optional<KeyStroke> search(const KeymapSnapshot &map, const KeyboardState &state, char32_t cp,
                                int first, int last) {
    // produced_char returns 0 for a key that gives no character, so looking for 0 would match the
    // first such key.
    if (cp == 0)
        return std::nullopt;
    const ModifierKeys mk = modifier_keys(map);
    // Modifiers are the outer loop, so a key further along that needs no modifier wins over an
    // earlier one that needs Shift. Within one set the lowest keycode wins.
    for (unsigned mods : candidate_mods(mk)) {
        for (int kc = first; kc <= last; ++kc) {
            if (kc == mk.shift || kc == mk.level3 || kc == mk.level5)
                continue;
            // Locked modifiers count towards what the key produces but are left out of the
            // returned stroke, which holds just the modifiers to press.
            if (produced_char(map, kc, mods | state.locked_mods, state.group) == cp)
                return KeyStroke{static_cast<Keycode>(kc), mods};
        }
    }
    return std::nullopt;
}

} // namespace

const Key *KeymapSnapshot::key(int keycode) const {
    const int i = keycode - min_keycode;
    if (i < 0 || i >= static_cast<int>(keys.size()))
        return nullptr;
    return &keys[static_cast<std::size_t>(i)];
}

// The first matching key wins for each role. A role without a key keeps the default of its fields,
// which the callers test as "not available".
ModifierKeys modifier_keys(const KeymapSnapshot &map) {
    ModifierKeys mk;
    for (Keycode kc : map.modifier_map[0]) {
        const Keysym ks = keysym_at(map, kc, 0);
        if (ks == KS_SHIFT_L || ks == KS_SHIFT_R) {
            mk.shift = kc;
            break;
        }
    }
    // Rows 1 and 2 are Lock and Control, which do not choose levels here. A row number becomes its
    // mask bit: row 7 gives 0x80.
    for (int m = 3; m < MODIFIER_COUNT; ++m) {
        for (Keycode kc : map.modifier_map[static_cast<std::size_t>(m)]) {
            const Keysym ks = keysym_at(map, kc, 0);
            if (ks == KS_ISO_LEVEL3_SHIFT && !mk.level3) {
                mk.level3 = kc;
                mk.level3_mask = 1u << m;
            } else if (ks == KS_ISO_LEVEL5_SHIFT && !mk.level5) {
                mk.level5 = kc;
                mk.level5_mask = 1u << m;
            }
        }
    }
    // A level5 key recorded in the snapshot overrides the one found in the modifier map, but only
    // when both key and mask are set, so the two stay a matching pair.
    if (map.level5_key && map.level5_mask) {
        mk.level5 = map.level5_key;
        mk.level5_mask = map.level5_mask;
    }
    return mk;
}

// Printable Latin-1 characters are their own keysyms, so é stays 0xe9; others get the Unicode
// form, so € (U+20AC) becomes 0x10020ac.
Keysym keysym_for(char32_t cp) {
    if ((cp >= 0x20 && cp <= 0x7e) || (cp >= 0xa0 && cp <= 0xff))
        return cp;
    return 0x01000000u + cp;
}

// Returns 0 when the key is absent, has no symbol at the chosen level, or would not type a
// character by itself.
char32_t produced_char(const KeymapSnapshot &map, int keycode, unsigned mods, int group) {
    const Key *key = map.key(keycode);
    if (!key || key->groups.empty())
        return 0;
    const KeyGroup &g = key->groups[static_cast<std::size_t>(effective_group(*key, group))];
    if (g.type < 0 || g.type >= static_cast<int>(map.types.size()))
        return 0;
    const KeyType &type = map.types[static_cast<std::size_t>(g.type)];
    const unsigned relevant = mods & type.mods_mask;
    // These defaults stand when no entry matches: first level, nothing preserved.
    int level = 0;
    unsigned preserve = 0;
    for (const KeyTypeEntry &e : type.entries) {
        if (e.mods == relevant) {
            level = e.level;
            preserve = e.preserve;
            break;
        }
    }
    if (level < 0 || level >= static_cast<int>(g.levels.size()))
        return 0;
    Keysym ks = g.levels[static_cast<std::size_t>(level)];
    if (ks == 0 || is_dead_key(ks) || is_keypad(ks))
        return 0;
    // A modifier the type uses to choose the level is consumed, unless the entry preserves it.
    // Caps Lock capitalises only when not consumed; otherwise a level already chosen by Caps Lock
    // would be changed a second time.
    const unsigned consumed = type.mods_mask & ~preserve;
    if ((mods & LOCK_MASK) && !(consumed & LOCK_MASK))
        ks = x_case_pair(ks)[1];
    return xkb_keysym_to_utf32(ks);
}

std::optional<KeyStroke> find_key(const KeymapSnapshot &map, const KeyboardState &state,
                                  char32_t cp) {
    return search(map, state, cp, map.min_keycode, map.max_keycode());
}

// Narrows the search to one keycode, for instance to learn which modifiers a given key needs. A
// keycode outside the map gives no result.
std::optional<KeyStroke> find_key_on(const KeymapSnapshot &map, const KeyboardState &state,
                                     char32_t cp, Keycode keycode) {
    return search(map, state, cp, keycode, keycode);
}

std::vector<Keycode> unused_keycodes(const KeymapSnapshot &map) {
    std::vector<Keycode> out;
    // Both bounds are also held within the map, so key() has an entry for each keycode visited and
    // its result is used without a null check.
    for (int kc = std::max(map.min_keycode, 9); kc <= std::min(map.max_keycode(), 255); ++kc) {
        const Key *key = map.key(kc);
        const bool has_sym = std::any_of(key->groups.begin(), key->groups.end(), [](auto &g) {
            return std::any_of(g.levels.begin(), g.levels.end(), [](Keysym ks) { return ks; });
        });
        // A key can act as a modifier without having a symbol. Binding a character to it would
        // change the modifier state whenever it was typed.
        const bool is_modifier =
            std::any_of(map.modifier_map.begin(), map.modifier_map.end(),
                        [kc](const std::vector<Keycode> &row) {
                            return std::find(row.begin(), row.end(), kc) != row.end();
                        });
        if (!has_sym && !is_modifier)
            out.push_back(static_cast<Keycode>(kc));
    }
    return out;
}

// Gives the lower and upper forms to bind to one key: é gives 0xe9 and 0xc9. A character without a
// usable partner, such as 1, fills both places, so Shift or Caps Lock does not alter it.
std::array<Keysym, 2> spare_keysyms(char32_t cp) {
    const Keysym ks = keysym_for(cp);
    // XConvertCase can name keysyms that do not exist (ß gives 0x1e9e); keep such forms out.
    // It also gives the Unicode form of a Latin-1 partner (ẞ gives 0x10000df), which
    // applications do not all take for the Latin-1 keysym: use the form keysym_for gives.
    const auto canonical = [](Keysym k) -> Keysym {
        const char32_t c = xkb_keysym_to_utf32(k);
        return c ? keysym_for(c) : 0;
    };
    const auto [lower, upper] = x_case_pair(ks);
    if (lower == ks && upper != ks && canonical(upper))
        return {ks, canonical(upper)};
    if (upper == ks && lower != ks && canonical(lower))
        return {canonical(lower), ks};
    return {ks, ks};
}

std::optional<int> four_level_spare_type(const KeymapSnapshot &map) {
    const ModifierKeys mk = modifier_keys(map);
    if (!mk.level3 || !mk.level3_mask)
        return std::nullopt;
    // The type must use exactly these modifiers. One that also depended on Num Lock, say, could
    // change level with a lock this check knows nothing about.
    const unsigned mask = SHIFT_MASK | LOCK_MASK | mk.level3_mask;
    for (std::size_t t = 0; t < map.types.size(); ++t) {
        const KeyType &type = map.types[t];
        // Eight-level types can look the same while their fifth level is unbound; Caps Lock
        // must act on each half as on a letter.
        if (type.mods_mask == mask && type.levels == 4 &&
            alphabetic_pattern(type, {mk.level3_mask}))
            return static_cast<int>(t);
    }
    return std::nullopt;
}

// A nonzero level5_mask replaces the map's own level5 modifier, which lets a caller test another
// modifier in that role. The result is an index into map.types.
std::optional<int> eight_level_spare_type(const KeymapSnapshot &map, unsigned level5_mask) {
    const ModifierKeys mk = modifier_keys(map);
    const unsigned l5 = level5_mask ? level5_mask : mk.level5_mask;
    if (!mk.level3_mask || !l5)
        return std::nullopt;
    const unsigned mask = SHIFT_MASK | LOCK_MASK | mk.level3_mask | l5;
    for (std::size_t t = 0; t < map.types.size(); ++t) {
        const KeyType &type = map.types[t];
        if (type.mods_mask == mask && type.levels == 8 &&
            alphabetic_pattern(type, {mk.level3_mask, l5}))
            return static_cast<int>(t);
    }
    return std::nullopt;
}

// Bit n of the result is set when some modifier set reaches level n with `locked` in force. On a
// two-level letter type with Caps Lock on, no modifier gives level 1 and Shift gives level 0, so
// the result is 3.
unsigned reachable_levels(const KeymapSnapshot &map, int type, unsigned locked) {
    if (type < 0 || type >= static_cast<int>(map.types.size()))
        return 0;
    const KeyType &kt = map.types[static_cast<std::size_t>(type)];
    unsigned out = 0;
    for (unsigned mods : candidate_mods(modifier_keys(map))) {
        const int level = type_level(kt, mods | locked);
        // Shifting by 32 or more would be undefined for a 32-bit unsigned.
        if (level >= 0 && level < 32)
            out |= 1u << level;
    }
    return out;
}

// Gives the Num Lock mask when Num Lock can serve as the level5 selector, else 0. A map with its
// own level5 key does not need this and gets 0.
unsigned numlock_level_five(const KeymapSnapshot &map) {
    const ModifierKeys mk = modifier_keys(map);
    const unsigned numlock = modifier_mask_of(map, KS_NUM_LOCK);
    if (!mk.level3_mask || mk.level5 || !numlock || numlock == mk.level3_mask)
        return 0;
    // The test is for a found type, not for its index, so type 0 counts as well.
    return eight_level_spare_type(map, numlock) ? numlock : 0;
}

// Compares the first level of the first group, and the lowest modifier row containing such a key
// wins.
unsigned modifier_mask_of(const KeymapSnapshot &map, Keysym keysym) {
    for (int m = 0; m < MODIFIER_COUNT; ++m)
        for (Keycode kc : map.modifier_map[static_cast<std::size_t>(m)])
            if (keysym_at(map, kc, 0) == keysym)
                return 1u << m;
    return 0;
}

// Caps Lock and Num Lock rows are left out because they stay in force without being held. A key
// listed in several rows appears several times.
std::vector<Keycode> held_modifier_candidates(const KeymapSnapshot &map) {
    const unsigned numlock = modifier_mask_of(map, KS_NUM_LOCK);
    std::vector<Keycode> out;
    for (int m = 0; m < MODIFIER_COUNT; ++m) {
        const unsigned bit = 1u << m;
        if (bit == LOCK_MASK || bit == numlock)
            continue;
        // Rows of an X modifier map are padded with zeros, which are not keys.
        for (Keycode kc : map.modifier_map[static_cast<std::size_t>(m)])
            if (kc)
                out.push_back(kc);
    }
    return out;
}

} // namespace quillmere::x11
