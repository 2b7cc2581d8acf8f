/*
 * Picks the characters for the next keymap and writes that keymap as XKB text. next_batch gathers
 * distinct characters, and build_keymap gives each one a key from a fixed table and notes its
 * evdev code in keys for the lookup when typing. has_keysym makes the same test as build_keymap,
 * so a character it accepts is not skipped there for want of a name.
 */
#include "platform/wlr/keymap_batch.h"

#include <xkbcommon/xkbcommon.h>

#include <array>
#include <unordered_set>

namespace quillmere::wlr {

namespace {

// evdev codes of the named keys, where a real keyboard has them.
constexpr std::uint32_t EV_BACKSPACE = 14, EV_TAB = 15, EV_ENTER = 28;
// Enter, evdev 28, is <K36> in the keymap.
constexpr std::uint32_t EVDEV_OFFSET = 8;

// 1 to =, Q to ], A to `, \ to /, the 102nd key, RO, Yen; then the keypad's 7 8 9 - 4 5 6 + 1 2 3
// 0 . and * /. Not Space either: pages take its place for a click or a scroll.
constexpr std::array<std::uint32_t, BATCH_CAPACITY> CHARACTER_KEYS{
    2,  3,  4,  5,  6,  7,   8,  9,  10, 11, 12, 13, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
    26, 27, 30, 31, 32, 33,  34, 35, 36, 37, 38, 39, 40, 41, 43, 44, 45, 46, 47, 48, 49, 50,
    51, 52, 53, 86, 89, 124, 71, 72, 73, 74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 55, 98};

std::string keysym_name(xkb_keysym_t sym) {
    char name[64];
    if (xkb_keysym_get_name(sym, name, sizeof name) <= 0)
        return {};
    return name;
}

} // namespace

std::span<const std::uint32_t> character_keys() {
    return CHARACTER_KEYS;
}

bool has_keysym(char32_t ch) {
    const xkb_keysym_t sym = xkb_utf32_to_keysym(ch);
    return sym != XKB_KEY_NoSymbol && !keysym_name(sym).empty();
}

KeymapBatch build_keymap(std::u32string_view chars) {
    KeymapBatch batch;
    batch.enter = EV_ENTER;
    batch.tab = EV_TAB;
    batch.backspace = EV_BACKSPACE;
    std::string codes = "  minimum = 8;\n  maximum = 255;\n";
    std::string symbols;
    // Writes the key's code and its symbol together, so neither section names a key the other
    // lacks.
    const auto add = [&](std::uint32_t keycode, const std::string &sym) {
        const std::string key = "<K" + std::to_string(keycode) + ">";
        codes += "  " + key + " = " + std::to_string(keycode) + ";\n";
        symbols +=
            "  key " + key + " { type = \"ONE_LEVEL\", symbols[Group1] = [ " + sym + " ] };\n";
    };
    add(EV_ENTER + EVDEV_OFFSET, "Return");
    add(EV_TAB + EVDEV_OFFSET, "Tab");
    add(EV_BACKSPACE + EVDEV_OFFSET, "BackSpace");

    for (char32_t ch : chars) {
        // The table is used up: later characters are left out, and holds() is false for them.
        if (batch.keys.size() == CHARACTER_KEYS.size())
            break;
        if (batch.holds(ch))
            continue;
        const xkb_keysym_t sym = xkb_utf32_to_keysym(ch);
        const std::string name = sym == XKB_KEY_NoSymbol ? std::string() : keysym_name(sym);
        if (name.empty())
            continue; // not a character a key can carry; the caller finds it missing
        // The number of characters placed so far is the index of the next free key, so duplicates
        // and skipped characters leave no gap. The first gets evdev 2, <K10>, and the second 3,
        // <K11>.
        const std::uint32_t evdev = CHARACTER_KEYS[batch.keys.size()];
        add(evdev + EVDEV_OFFSET, name);
        batch.keys.emplace(ch, evdev);
    }
    batch.text = "xkb_keymap {\n"
                 "xkb_keycodes \"quillmere\" {\n" +
                 codes +
                 "};\n"
                 "xkb_types \"quillmere\" {\n"
                 "  type \"ONE_LEVEL\" { modifiers = none; level_name[Level1] = \"Any\"; };\n"
                 "};\n"
                 "xkb_compatibility \"quillmere\" {\n"
                 "};\n"
                 "xkb_symbols \"quillmere\" {\n" +
                 symbols + "};\n};\n";
    return batch;
}

std::u32string next_batch(char32_t due, std::u32string_view ahead, std::size_t capacity) {
    std::u32string out;
    std::unordered_set<char32_t> seen;
    const auto take = [&](char32_t ch) {
        // The insert is tested last, so only a character that is really taken is marked as seen.
        // With 'a' due and "ab\nb c" ahead the result is "ab c".
        if (out.size() < capacity && ch != U'\n' && ch != U'\t' && seen.insert(ch).second)
            out.push_back(ch);
    };
    take(due);
    for (char32_t ch : ahead)
        take(ch);
    return out;
}

} // namespace quillmere::wlr
