/*
 * Turns function key names into codes, and repeated press reports into single holds. A hold enters
 * the list in pressed() and leaves it in released(), so released() must be polled while holding()
 * is true, or later presses of that index are ignored.
 */
#include "platform/win/hotkey_edges.h"

#include <algorithm>
#include <charconv>

namespace quillmere::win {

std::uint16_t function_key_code(std::string_view name) {
    if (name.size() < 2 || name.size() > 3 || name[0] != 'F')
        return 0;
    int n = 0;
    const auto [end, ec] = std::from_chars(name.data() + 1, name.data() + name.size(), n);
    // The number must fill the rest of the name without a leading zero: "F12" gives 0x7B, while
    // "F1x" and "F05" give 0.
    if (ec != std::errc() || end != name.data() + name.size() || n < 1 || n > 24 || name[1] == '0')
        return 0;
    return static_cast<std::uint16_t>(0x70 + n - 1); // VK_F1 onwards
}

bool HotkeyEdges::pressed(int index, double now) {
    if (std::any_of(holds_.begin(), holds_.end(), [&](const Hold &h) { return h.index == index; }))
        return false;
    holds_.push_back({index, now});
    return true;
}

std::vector<int> HotkeyEdges::released(const std::function<bool(int)> &down, double now) {
    std::vector<int> out;
    std::erase_if(holds_, [&](const Hold &h) {
        const bool ended = !down(h.index) || now - h.since >= max_hold_;
        if (ended)
            out.push_back(h.index);
        return ended;
    });
    return out;
}

} // namespace quillmere::win
