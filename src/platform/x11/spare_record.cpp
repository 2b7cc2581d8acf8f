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
        unsigned keycode = 0, a = 0, b = 0, c = 0, d = 0;
        int two = -1, four = -1;
        const int n = std::sscanf(line.c_str(), "%u 0x%x 0x%x%n 0x%x 0x%x%n", &keycode, &a, &b,
                                  &two, &c, &d, &four);
        // Two levels a key, or four where the keyboard has a level-three shift; nothing after.
        const int end = n == 5 ? four : n == 3 ? two : -1;
        if (end < 0 ||
            line.find_first_not_of(" \t", static_cast<std::size_t>(end)) != std::string::npos ||
            keycode < 8 || keycode > 255)
            return std::nullopt;
        std::vector<Keysym> levels{a, b};
        if (n == 5)
            levels.insert(levels.end(), {c, d});
        record.entries.push_back({static_cast<Keycode>(keycode), levels});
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
        if (std::find(out.begin(), out.end(), e.keycode) == out.end())
            out.push_back(e.keycode);
    }
    return out;
}

std::string spare_record_path(std::string_view runtime_dir, std::string_view display) {
    std::string name(display);
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return !(std::isalnum(static_cast<unsigned char>(c)) || c == '.'); }, '_');
    return std::string(runtime_dir) + "/quillmere-spare-keys-" + name;
}

} // namespace quillmere::x11
