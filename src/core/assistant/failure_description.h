#pragma once

#include <string>
#include <string_view>

namespace quillmere {

// "402 Payment Required: Insufficient credits" from an error status and its body: the
// code, the reason phrase (a standard one when the server sent none) and the service's
// own message when the body carries one, plus a hint where the fix is in our settings.
// The secret is masked in what the server sent before anything of it is cut.
std::string describe_status(int status, std::string_view reason, std::string_view body,
                            std::string_view secret);

// The service's message in an error body, or empty: {"error": {"message": ...}},
// {"error": "..."}, {"message": ...}, {"detail": ...}, or a short plain-text body; at most
// 400 characters, with the secret masked.
std::string service_message(std::string_view body, std::string_view secret);

// A failure's description as a dialog may show it: the secret masked wherever it stands
// (see mask_secret), control characters as blanks, then cut to a length a dialog can hold.
std::string shown_failure(std::string_view description, std::string_view secret);

} // namespace quillmere
