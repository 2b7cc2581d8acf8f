/*
 * Reads window titles as UTF-8 and turns window handles into 64-bit ids and back, so that an id
 * can be kept and compared without the HWND type.
 */
#include "platform/win/win_text.h"

#include <vector>

namespace quillmere::win {

std::string window_title(HWND window) {
    if (!window)
        return {};
    std::vector<wchar_t> wide(512);
    const int n = InternalGetWindowText(window, wide.data(), static_cast<int>(wide.size()));
    if (n <= 0)
        return {};
    // The first call only measures. As n leaves out the terminator, bytes does too.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), n, out.data(), bytes, nullptr, nullptr);
    return out;
}

std::uint64_t window_id(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

HWND window_of(std::uint64_t id) {
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(id));
}

} // namespace quillmere::win
