#pragma once

#include "core/ports/key_injector.h"

#include <cstdint>
#include <optional>
#include <string>

// What Windows' answers mean for a run, as plain values so the rules are testable anywhere.
namespace quillmere::win {

// GetLastError's codes and the mandatory integrity levels as Windows numbers them (winerror.h,
// winnt.h).
constexpr std::uint32_t ACCESS_DENIED_ERROR = 5;
constexpr std::uint32_t HOTKEY_TAKEN_ERROR = 1409; // ERROR_HOTKEY_ALREADY_REGISTERED
constexpr std::uint32_t INTEGRITY_MEDIUM = 0x2000;
constexpr std::uint32_t INTEGRITY_HIGH = 0x3000;

// One SendInput call put `sent` of its `asked` events into the input stream; `last_error` is
// GetLastError just after it.
InjectResult send_outcome(unsigned sent, unsigned asked, std::uint32_t last_error);

// Whether keystrokes of a program at integrity level `own` can reach a window whose process is
// at `target` (empty: its level could not be read). Windows drops input into a window of a
// higher level without a word (SendInput still counts it as sent), so this is asked first.
enum class Reach { reaches, shielded, unknown };
Reach reach_of(std::uint32_t own, std::optional<std::uint32_t> target);

// The refusal for a window that Windows shields from us; `title` names it for the user.
InjectResult shielded_target(const std::string &title);

} // namespace quillmere::win
