#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// "402 Payment Required: Insufficient credits" from an error status and its body: the
// code, the reason phrase (a standard one when the server sent none) and the service's
// own message when the body carries one, plus a hint where the fix is in our settings.
std::string describe_status(int status, std::string_view reason, std::string_view body);

// The service's message in an error body, or empty: {"error": {"message": ...}},
// {"error": "..."}, {"message": ...}, {"detail": ...}, or a short plain-text body.
std::string service_message(std::string_view body);

// Replaces every occurrence of secret in text, so a token can never reach a dialog even
// when a server or a library echoes it back.
std::string redact(std::string text, std::string_view secret);

} // namespace quillmere
