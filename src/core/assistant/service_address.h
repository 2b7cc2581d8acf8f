#pragma once

#include <string>
#include <string_view>

namespace quillmere {

inline constexpr std::string_view CHAT_PATH = "/proxy/v1/chat/completions";

// The endpoint URL for the chat server setting: a host with an optional port gets
// https:// and the chat path; a full https:// URL is used as it stands; http:// only for
// a loopback host, so the api token never crosses a network in the clear. Throws
// ChatFailure, saying what is wrong, when the setting is not a usable address.
std::string chat_endpoint_url(std::string_view chat_server);

// Whether a request to url may go through a proxy from the environment: only an https://
// one, whose TLS then runs through the proxy's tunnel to the server. A plain http:// request
// (loopback only, see above) always goes straight to the server, or a proxy would read the
// api token in the clear.
bool may_use_proxy(std::string_view url);

} // namespace quillmere
