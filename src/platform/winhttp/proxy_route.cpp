#include "platform/winhttp/proxy_route.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string>

namespace quillmere {

namespace {

std::string lowered(std::string_view text) {
    std::string out(text);
    // std::tolower is undefined for negative values, hence the unsigned char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// A dotted IPv4 address whose first part is 127, all four parts present and in range.
bool is_loopback_ipv4(std::string_view text) {
    int parts = 0;
    int first = -1;
    while (true) {
        const auto dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        int value = 0;
        // The number must use up the whole part, so "1x" fails, as does "0127" by its length.
        const auto [end, error] = std::from_chars(part.data(), part.data() + part.size(), value);
        if (part.empty() || part.size() > 3 || error != std::errc() ||
            end != part.data() + part.size() || value > 255)
            return false;
        if (first < 0)
            first = value;
        ++parts;
        if (dot == std::string_view::npos)
            break;
        text.remove_prefix(dot + 1);
    }
    return parts == 4 && first == 127;
}

} // namespace

bool is_loopback_host(std::string_view host) {
    std::string name = lowered(host);
    // Brackets around an IPv6 literal are dropped: "[::1]" becomes "::1".
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']')
        name = name.substr(1, name.size() - 2);
    // A fully qualified name may end in a dot.
    if (!name.empty() && name.back() == '.' && name.find(':') == std::string::npos)
        name.pop_back();
    if (name == "localhost" || name.ends_with(".localhost"))
        return true;
    if (name == "::1" || name == "0:0:0:0:0:0:0:1")
        return true;
    for (const std::string_view mapped : {"::ffff:", "0:0:0:0:0:ffff:"})
        if (name.starts_with(mapped))
            return is_loopback_ipv4(std::string_view(name).substr(mapped.size()));
    return is_loopback_ipv4(name);
}

ProxyRoute proxy_route(std::string_view scheme, std::string_view host, bool tunnel_is_clean) {
    if (!tunnel_is_clean || lowered(scheme) != "https" || is_loopback_host(host))
        return ProxyRoute::direct;
    return ProxyRoute::system;
}

} // namespace quillmere
