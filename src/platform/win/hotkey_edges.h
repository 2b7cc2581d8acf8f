#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace quillmere::win {

// The virtual-key code of a function key named "F1" .. "F24", or 0 for any other name.
std::uint16_t function_key_code(std::string_view name);

// Turns WM_HOTKEY's presses and a poll of the keys' state into one press and one release per
// hold: Windows repeats WM_HOTKEY while a key is held where MOD_NOREPEAT is not honoured, and
// says nothing when the key goes up.
class HotkeyEdges {
public:
    // A key state that never shows the release still ends a hold after `max_hold` seconds.
    explicit HotkeyEdges(double max_hold) : max_hold_(max_hold) {}

    // A press of hotkey `index` at `now`: true when it begins a hold.
    bool pressed(int index, double now);
    // The holds that have ended by `now`, given which keys are down.
    std::vector<int> released(const std::function<bool(int index)> &down, double now);
    bool holding() const { return !holds_.empty(); }

private:
    struct Hold {
        int index;
        double since;
    };
    double max_hold_;
    std::vector<Hold> holds_;
};

} // namespace quillmere::win
