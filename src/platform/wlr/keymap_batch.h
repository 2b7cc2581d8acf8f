#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace quillmere::wlr {

// A keymap the backend uploads for a batch of characters: Enter, Tab and Backspace always, and
// one key of one level a character, so neither the user's layout nor Shift or Caps Lock has a
// say in what a key types. Key codes here are evdev codes, as the protocol sends them (the
// keymap's own codes are 8 higher).
struct KeymapBatch {
    std::string text; // XKB text format v1, with no includes, so any compositor compiles it
    std::unordered_map<char32_t, std::uint32_t> keys;
    std::uint32_t enter = 0, tab = 0, backspace = 0;

    bool holds(char32_t ch) const { return keys.count(ch) != 0; }
};

// The evdev codes a batch puts its characters on: the character keys of a PC keyboard (the
// main block, the 102nd key, the Japanese and Brazilian extra keys, the keypad's digits and
// operators). Applications such as Chromium read a key by its place as well as by its key
// symbol: on a modifier's place a character becomes a shortcut or nothing, on Escape or an
// arrow's place the browser or the page acts on it, and a keypad Enter's place types a line
// feed. So no character goes anywhere else.
std::span<const std::uint32_t> character_keys();

// As many characters as there are character keys.
constexpr std::size_t BATCH_CAPACITY = 65;

// Whether a key can carry `ch` at all: it has a key symbol.
bool has_keysym(char32_t ch);

// The keymap for the distinct characters of `chars`, the first BATCH_CAPACITY of them.
KeymapBatch build_keymap(std::u32string_view chars);

// The characters of the next keymap: `due` first, then the distinct ones of `ahead` in the
// order they come, up to `capacity`. Line feeds and tabs need no key of their own.
std::u32string next_batch(char32_t due, std::u32string_view ahead,
                          std::size_t capacity = BATCH_CAPACITY);

} // namespace quillmere::wlr
