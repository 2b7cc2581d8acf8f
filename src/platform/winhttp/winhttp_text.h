#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace quillmere {

// UTF-8 to and from the UTF-16 Windows speaks; invalid input becomes U+FFFD, never an error.
std::wstring widened(std::string_view text);
std::string narrowed(std::wstring_view text);

// Windows' own text for an error code (WinHTTP's codes included), without the line break.
std::string system_message(DWORD error);

// A failed request in words a user can act on. secure_flags are the WINHTTP_CALLBACK_STATUS_
// FLAG_* bits of a failed TLS handshake; any_body says whether part of the reply had come.
std::string describe_failure(DWORD error, DWORD secure_flags, const std::string &where,
                             bool any_body);

} // namespace quillmere
