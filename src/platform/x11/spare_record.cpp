/*
 * Writes and reads the record as text: a header line, a pid line, then one line per key with its
 * decimal keycode and hexadecimal keysyms. Parsing is all or nothing, so one malformed key line
 * rejects the whole record. Parsed entries are then compared with a keymap snapshot to choose the
 * keycodes that may be cleared; the clearing itself is left to the caller.
 */
#include "platform/x11/spare_record.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace quillmere::x11 {

namespace {
constexpr std::string_view HEADER = "quillmere spare keys 1";
}

std::string format_spare_record(const SpareRecord &record) {
    std::string out(HEADER);
    out += "\npid " + std::to_string(record.pid) + "\n";
    char part[16];
    for (const SpareEntry &e : record.entries) {
        out += std::to_string(unsigned(e.keycode));
        // Keycode 200 with levels 0x61 and 0x41 becomes "200 0x61 0x41".
        for (Keysym ks : e.levels) {
            std::snprintf(part, sizeof part, " 0x%x", ks);
            out += part;
        }
        out += '\n';
    }
    return out;
}

std::optional<SpareRecord> parse_spare_record(std::string_view text) {
    std::istringstream in{std::string(text)};
    std::string line;
    if (!std::getline(in, line) || line != HEADER || !std::getline(in, line))
        return std::nullopt;
    SpareRecord record;
    if (std::sscanf(line.c_str(), "pid %ld", &record.pid) != 1)
        return std::nullopt;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        // Checking for one to three digits first means stoul can neither throw nor overflow. A
        // blank line has no word and is refused too.
        if (!(fields >> word) || word.find_first_not_of("0123456789") != std::string::npos ||
            word.size() > 3)
            return std::nullopt;
        const unsigned keycode = static_cast<unsigned>(std::stoul(word));
        std::vector<Keysym> levels;
        while (fields >> word) {
            unsigned long ks = 0;
            int used = -1;
            // Ten characters hold "0x" and eight digits, a full 32-bit keysym. The %n count must
            // equal the word's length: "0x61zz" stops at 4 of 6 and is refused.
            if (word.size() > 10 || std::sscanf(word.c_str(), "0x%lx%n", &ks, &used) != 1 ||
                used != static_cast<int>(word.size()) || ks > 0xffffffffu)
                return std::nullopt;
            levels.push_back(static_cast<Keysym>(ks));
        }
        // A level-five shift key, or a spare key of two, four or eight levels.
        const std::size_t n = levels.size();
        if ((n != 1 && n != 2 && n != 4 && n != 8) || keycode < 8 || keycode > 255)
            return std::nullopt;
        record.entries.push_back({static_cast<Keycode>(keycode), std::move(levels)});
    }
    return record;
}

std::vector<Keycode> keys_still_ours(const SpareRecord &record, const KeymapSnapshot &map) {
    std::vector<Keycode> out;
    for (const SpareEntry &e : record.entries) {
        const Key *key = map.key(e.keycode);
        // Only group 1 was mapped; a key given groups or levels of its own since is not ours.
        if (!key || key->groups.size() != 1 || key->groups[0].levels != e.levels)
            continue;
        // A keycode listed twice is returned once, in the order of the record.
        if (std::find(out.begin(), out.end(), e.keycode) == out.end())
            out.push_back(e.keycode);
    }
    return out;
}

std::vector<Keycode> keys_left_behind(const SpareRecord &record, const KeymapSnapshot &map,
                                      const std::vector<Keycode> &layout_keys) {
    std::vector<Keycode> out = keys_still_ours(record, map);
    std::erase_if(out, [&](Keycode kc) {
        // Parsing accepts keycode 8, but it is dropped here, since spare keys never use it.
        return kc < 9 || std::binary_search(layout_keys.begin(), layout_keys.end(), kc);
    });
    return out;
}

std::string spare_record_path(std::string_view runtime_dir, std::string_view display) {
    // Display ":0" gives the suffix "_0"; a slash is replaced as well, so the display cannot add a
    // directory to the path.
    std::string name(display);
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.'); }, '_');
    return std::string(runtime_dir) + "/quillmere-spare-keys-" + name;
}

} // namespace quillmere::x11
