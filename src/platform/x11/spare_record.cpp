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
    char line[64];
    for (const SpareEntry &e : record.entries) {
        std::snprintf(line, sizeof line, "%u 0x%x 0x%x\n", unsigned(e.keycode), e.levels[0],
                      e.levels[1]);
        out += line;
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
        unsigned keycode = 0, a = 0, b = 0;
        char extra = 0;
        if (std::sscanf(line.c_str(), "%u 0x%x 0x%x %c", &keycode, &a, &b, &extra) != 3 ||
            keycode < 8 || keycode > 255)
            return std::nullopt;
        record.entries.push_back({static_cast<Keycode>(keycode), {a, b}});
    }
    return record;
}

std::vector<Keycode> keys_still_ours(const SpareRecord &record, const KeymapSnapshot &map) {
    std::vector<Keycode> out;
    for (const SpareEntry &e : record.entries) {
        const Key *key = map.key(e.keycode);
        // Only group 1 was mapped; a key given groups or levels of its own since is not ours.
        if (!key || key->groups.size() != 1 || key->groups[0].levels.size() != 2 ||
            key->groups[0].levels[0] != e.levels[0] || key->groups[0].levels[1] != e.levels[1])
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
