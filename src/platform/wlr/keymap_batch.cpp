#include "platform/wlr/keymap_batch.h"

#include <xkbcommon/xkbcommon.h>

#include <unordered_set>

namespace quillmere::wlr {

namespace {

// evdev codes of the named keys, where a real keyboard has them.
constexpr std::uint32_t EV_BACKSPACE = 14, EV_TAB = 15, EV_ENTER = 28;
constexpr std::uint32_t EVDEV_OFFSET = 8, MAX_KEYCODE = 255;

std::string keysym_name(xkb_keysym_t sym) {
    char name[64];
    if (xkb_keysym_get_name(sym, name, sizeof name) <= 0)
        return {};
    return name;
}

} // namespace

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
    const auto add = [&](std::uint32_t keycode, const std::string &sym) {
        const std::string key = "<K" + std::to_string(keycode) + ">";
        codes += "  " + key + " = " + std::to_string(keycode) + ";\n";
        symbols +=
            "  key " + key + " { type = \"ONE_LEVEL\", symbols[Group1] = [ " + sym + " ] };\n";
    };
    add(EV_ENTER + EVDEV_OFFSET, "Return");
    add(EV_TAB + EVDEV_OFFSET, "Tab");
    add(EV_BACKSPACE + EVDEV_OFFSET, "BackSpace");

    std::uint32_t next = EVDEV_OFFSET + 1;
    for (char32_t ch : chars) {
        if (batch.keys.size() == BATCH_CAPACITY)
            break;
        if (batch.holds(ch))
            continue;
        const xkb_keysym_t sym = xkb_utf32_to_keysym(ch);
        const std::string name = sym == XKB_KEY_NoSymbol ? std::string() : keysym_name(sym);
        if (name.empty())
            continue; // not a character a key can carry; the caller finds it missing
        while (next == EV_ENTER + EVDEV_OFFSET || next == EV_TAB + EVDEV_OFFSET ||
               next == EV_BACKSPACE + EVDEV_OFFSET)
            ++next;
        if (next > MAX_KEYCODE)
            break;
        add(next, name);
        batch.keys.emplace(ch, next - EVDEV_OFFSET);
        ++next;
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
        if (out.size() < capacity && ch != U'\n' && ch != U'\t' && seen.insert(ch).second)
            out.push_back(ch);
    };
    take(due);
    for (char32_t ch : ahead)
        take(ch);
    return out;
}

} // namespace quillmere::wlr
