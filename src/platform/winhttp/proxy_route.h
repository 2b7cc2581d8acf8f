#pragma once

#include <string_view>

namespace quillmere {

enum class ProxyRoute {
    direct, // straight to the server, whatever the system or the environment says
    system, // the system's proxy settings; https through a proxy is a CONNECT tunnel
};

// Which way a request to scheme://host goes. A plain-http request never goes through a proxy,
// which would read its headers (the api token among them) in the clear; nor does a request to
// this machine, which a proxy elsewhere would take for its own loopback; nor does any request
// where the tunnel is not clean: Wine's WinHTTP copies the request's headers into the CONNECT
// it sends the proxy. host as in a URL: an IPv6 address with or without brackets, any case.
ProxyRoute proxy_route(std::string_view scheme, std::string_view host, bool tunnel_is_clean);

// Whether host names this machine: localhost (and names under it), 127.0.0.0/8, ::1, and
// IPv4 loopback written as an IPv6-mapped address.
bool is_loopback_host(std::string_view host);

} // namespace quillmere
