#pragma once

#include <string>

namespace quillmere {

// What the HTTPS backends say of the failures they share, so a user reads the same words on
// every system. more: the backend's own detail, " (…)", or empty.

inline const std::string NOT_HTTPS_ADDRESS = "the address is not an https:// address";
inline const std::string MALFORMED_ADDRESS = "the chat server address is malformed";

inline std::string lost_connection_text(const std::string &host, bool any_body,
                                        const std::string &more) {
    return "the connection to " + host +
           (any_body ? " was lost in the middle of the reply" : " closed before a reply arrived") +
           more;
}

inline std::string not_a_web_server_text(const std::string &host, const std::string &more) {
    return host + " did not answer like a web server" + more;
}

} // namespace quillmere
