#pragma once

#include "platform/x11/keymap_lookup.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which keycodes a run has remapped, and to what, kept in a small file in the user's runtime
// directory from before each remap until the keys are given back. A process killed mid-run
// cannot give them back itself: the next start reads the file and clears every listed key
// that still holds what was put there, so the keyboard is whole again and the keys are free.
namespace quillmere::x11 {

struct SpareEntry {
    Keycode keycode = 0;
    std::vector<Keysym> levels; // 2, 4 or 8; one for the level-five key
    bool operator==(const SpareEntry &) const = default;
};

struct SpareRecord {
    long pid = 0; // the process that mapped them
    std::vector<SpareEntry> entries;
    bool operator==(const SpareRecord &) const = default;
};

std::string format_spare_record(const SpareRecord &record);
// Nothing for a text that is not such a record.
std::optional<SpareRecord> parse_spare_record(std::string_view text);

// The keys of `record` that still hold what was put there, as `map` shows them now.
std::vector<Keycode> keys_still_ours(const SpareRecord &record, const KeymapSnapshot &map);

// What a record left by a process that has gone may give back: the keys that still hold what
// it says and that the layout itself leaves empty (`layout_keys`, sorted), as the spare keys
// were before they were mapped. A damaged or forged record can list any key; the layout's own
// are never cleared, whatever it says.
std::vector<Keycode> keys_left_behind(const SpareRecord &record, const KeymapSnapshot &map,
                                      const std::vector<Keycode> &layout_keys);

// The longest record read: far more than all spare keys of eight levels take.
inline constexpr std::size_t MAX_SPARE_RECORD_BYTES = 64 * 1024;

// The record's file for a display: one per display, since each has its own keyboard mapping.
std::string spare_record_path(std::string_view runtime_dir, std::string_view display);

} // namespace quillmere::x11
