#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// "Which keys make this code point", as pure functions of a keyboard-mapping snapshot, so the
// choice is testable without an X server. The snapshot mirrors XKB's model: each key has groups,
// each group a key type (which modifier combination selects which level) and one keysym a level.
namespace quillmere::x11 {

using Keysym = std::uint32_t;
using Keycode = std::uint8_t;

constexpr unsigned SHIFT_MASK = 1u << 0;
constexpr unsigned LOCK_MASK = 1u << 1;
constexpr int MODIFIER_COUNT = 8; // Shift, Lock, Control, Mod1 .. Mod5

struct KeyTypeEntry {
    unsigned mods = 0;     // the exact modifier combination (within the type's mask)
    int level = 0;         // zero-based level it selects
    unsigned preserve = 0; // modifiers of `mods` the type leaves for the client (not consumed)
};

struct KeyType {
    unsigned mods_mask = 0; // modifiers the type looks at
    std::vector<KeyTypeEntry> entries;
    int levels = 0; // how many levels a key of this type has; 0 when not known
};

enum class GroupOverflow { Wrap, Clamp, Redirect };

struct KeyGroup {
    int type = 0;               // index into KeymapSnapshot::types
    std::vector<Keysym> levels; // keysym per level, 0 for none
};

struct Key {
    std::vector<KeyGroup> groups;
    GroupOverflow overflow = GroupOverflow::Wrap;
    int redirect_group = 0;
};

struct KeymapSnapshot {
    int min_keycode = 8;
    std::vector<KeyType> types;
    std::vector<Key> keys; // keys[keycode - min_keycode]
    std::array<std::vector<Keycode>, MODIFIER_COUNT> modifier_map;
    // A key that selects level five while held without being in the modifier map: the spare key
    // the injector gave an action holding `level5_mask` (see numlock_level_five); 0 for none.
    Keycode level5_key = 0;
    unsigned level5_mask = 0;

    const Key *key(int keycode) const;
    int max_keycode() const { return min_keycode + static_cast<int>(keys.size()) - 1; }
};

// What stays in force while we type: the active group and the locked or latched modifiers
// (Caps Lock, NumLock).
struct KeyboardState {
    int group = 0;
    unsigned locked_mods = 0;
};

// One key and the real modifiers to hold around it (Shift and/or the level-three modifier).
struct KeyStroke {
    Keycode keycode = 0;
    unsigned mods = 0;
    bool operator==(const KeyStroke &) const = default;
};

// The keys we press to obtain Shift, level three and level five, found through the modifier map
// (level five also through KeymapSnapshot::level5_key).
struct ModifierKeys {
    Keycode shift = 0;
    Keycode level3 = 0;
    unsigned level3_mask = 0;
    Keycode level5 = 0;
    unsigned level5_mask = 0;
};
ModifierKeys modifier_keys(const KeymapSnapshot &map);

// The keysym naming a code point: Latin-1 directly, otherwise the 0x01000000 + code point form.
Keysym keysym_for(char32_t cp);

// The character a key yields with these effective modifiers in this group, as a client would
// compute it (including Caps Lock's case change when the key type does not consume Lock); 0 for
// none, for dead keys and for keypad keys.
char32_t produced_char(const KeymapSnapshot &map, int keycode, unsigned mods, int group);

// The key with the fewest pressed modifiers that yields `cp` in the current state, or nothing
// when the layout lacks it. Dead keys are never used.
std::optional<KeyStroke> find_key(const KeymapSnapshot &map, const KeyboardState &state,
                                  char32_t cp);
// The same, considering one keycode only (a spare key just mapped for `cp`).
std::optional<KeyStroke> find_key_on(const KeymapSnapshot &map, const KeyboardState &state,
                                     char32_t cp, Keycode keycode);

// Keycodes with no keysym and no modifier role, usable as spares; never keycode 8.
std::vector<Keycode> unused_keycodes(const KeymapSnapshot &map);

// The two keysyms a spare key gets for `cp` (it is given a type that consumes Shift and Caps
// Lock): a lower/upper pair when the character has case forms, since toolkits apply Caps Lock
// themselves to a key whose levels are equal; otherwise the same keysym twice.
std::array<Keysym, 2> spare_keysyms(char32_t cp);

// The key type a four-level spare key gets: Shift and Caps Lock act on levels 1-2 and on 3-4
// as on letters, the level-three modifier selects 3-4; nothing when the keyboard has no such
// type or no level-three shift key to press, and spare keys then have two levels.
std::optional<int> four_level_spare_type(const KeymapSnapshot &map);
// The same for eight levels: the level-five modifier (`level5_mask`, by default that of the
// keyboard's level-five shift key) selects levels 5-8 as the level-three one selects 3-4 within
// each four, with Caps Lock off (GTK and Qt read these types otherwise while it is on, so spare
// keys have eight levels only without it); nothing without a level-three shift key and a
// level-five modifier.
std::optional<int> eight_level_spare_type(const KeymapSnapshot &map, unsigned level5_mask = 0);

// Levels 1-8 of key type `type` that some stroke reaches (bit l for level l + 1) while `locked`
// modifiers are in force.
unsigned reachable_levels(const KeymapSnapshot &map, int type, unsigned locked);

// Keyboards without a level-five shift still have the eight-level types whose levels 5-8 Num
// Lock selects. A spare key that holds Num Lock's modifier while down (set by its action, not
// locked) then reaches them, and spare keys have eight levels while Num Lock is off. Binding a
// new level-five modifier instead would change the key types, which Xlib clients (xterm) only
// read when they start. The Num Lock modifier, when the keyboard has such a type and a
// level-three shift and no level-five shift; 0 otherwise.
unsigned numlock_level_five(const KeymapSnapshot &map);

// The modifier bit a keysym sits on in the modifier map (Num_Lock, Scroll_Lock), 0 for none.
unsigned modifier_mask_of(const KeymapSnapshot &map, Keysym keysym);

// Modifier keys a user may be holding that would change what a keystroke means (Shift, Control,
// Alt, Super, AltGr); Lock and NumLock rows are left out since they are latched states.
std::vector<Keycode> held_modifier_candidates(const KeymapSnapshot &map);

} // namespace quillmere::x11
