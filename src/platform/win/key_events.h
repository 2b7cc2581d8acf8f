#pragma once

#include "core/ports/key_injector.h"

#include <cstdint>
#include <vector>

// What SendInput is given for a character or a named key, as plain values so the choice is
// testable anywhere; the Windows side turns each into one INPUT record.
namespace quillmere::win {

// Windows' virtual-key codes for the keys the run taps (winuser.h).
constexpr std::uint16_t VK_BACK_CODE = 0x08;
constexpr std::uint16_t VK_TAB_CODE = 0x09;
constexpr std::uint16_t VK_RETURN_CODE = 0x0D;

struct KeyEvent {
    enum class Kind { unit, virtual_key };
    Kind kind = Kind::unit;
    std::uint16_t code = 0; // a UTF-16 unit (KEYEVENTF_UNICODE) or a virtual-key code
    bool up = false;

    bool operator==(const KeyEvent &) const = default;
};

// The events that type `ch` as itself: each of its UTF-16 units pressed and released in turn.
// Empty for a value no key can produce (NUL, a surrogate half, beyond U+10FFFF).
std::vector<KeyEvent> events_for_char(char32_t ch);

// A virtual key pressed and released.
std::vector<KeyEvent> events_for_key(NamedKey key);

std::uint16_t virtual_key_of(NamedKey key);

// The releases owed after only the first `sent` of `events` went out: every key pressed among
// them and not released there, in reverse order, so a partly sent keystroke leaves nothing down.
std::vector<KeyEvent> releases_owed(const std::vector<KeyEvent> &events, std::size_t sent);

} // namespace quillmere::win
