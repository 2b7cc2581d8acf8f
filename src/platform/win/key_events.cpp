/*
 * Builds the press and release events for characters and named keys, and works out which releases
 * are missing when such a list was only partly sent. Each result depends on the arguments alone.
 */
#include "platform/win/key_events.h"

#include <algorithm>

namespace quillmere::win {

std::vector<KeyEvent> events_for_char(char32_t ch) {
    if (ch == 0 || (ch >= 0xD800 && ch <= 0xDFFF) || ch > 0x10FFFF)
        return {};
    std::vector<std::uint16_t> units;
    if (ch < 0x10000) {
        units.push_back(static_cast<std::uint16_t>(ch));
    } else {
        // U+1F600 leaves 0xF600 here: its upper bits, 0x3D, give 0xD83D and its low ten bits,
        // 0x200, give 0xDE00.
        const char32_t v = ch - 0x10000;
        units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
        units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
    }
    std::vector<KeyEvent> out;
    for (std::uint16_t u : units) {
        out.push_back({KeyEvent::Kind::unit, u, false});
        out.push_back({KeyEvent::Kind::unit, u, true});
    }
    return out;
}

std::uint16_t virtual_key_of(NamedKey key) {
    switch (key) {
    case NamedKey::Enter:
        return VK_RETURN_CODE;
    case NamedKey::Tab:
        return VK_TAB_CODE;
    case NamedKey::Backspace:
        return VK_BACK_CODE;
    }
    return 0;
}

std::vector<KeyEvent> events_for_key(NamedKey key) {
    const std::uint16_t vk = virtual_key_of(key);
    return {{KeyEvent::Kind::virtual_key, vk, false}, {KeyEvent::Kind::virtual_key, vk, true}};
}

std::vector<KeyEvent> releases_owed(const std::vector<KeyEvent> &events, std::size_t sent) {
    std::vector<KeyEvent> down;
    // If 3 of the 4 events of a surrogate pair went out, the first unit is already up again and
    // one release is owed, for the second. A count beyond the list is cut to its size.
    for (std::size_t i = 0; i < std::min(sent, events.size()); ++i) {
        KeyEvent e = events[i];
        const bool up = e.up;
        // Equality covers every field, so the flag is cleared to let a release match the press it
        // ends.
        e.up = false;
        const auto it = std::find(down.begin(), down.end(), e);
        if (!up && it == down.end())
            down.push_back(e);
        else if (up && it != down.end())
            down.erase(it);
    }
    std::vector<KeyEvent> out;
    for (auto it = down.rbegin(); it != down.rend(); ++it)
        out.push_back({it->kind, it->code, true});
    return out;
}

} // namespace quillmere::win
