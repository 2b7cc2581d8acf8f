#pragma once

#include <string>

#include <windows.h>

namespace quillmere::win {

// A window's title in UTF-8, empty when it has none or is gone. Reads the title Windows keeps,
// without sending the window a message, so a hung window cannot hold the caller.
std::string window_title(HWND window);

std::uint64_t window_id(HWND window);
HWND window_of(std::uint64_t id);

} // namespace quillmere::win
