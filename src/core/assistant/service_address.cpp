/*
 * Turns the chat server setting into the URL to call, or throws ChatFailure with the reason.
 * chat_endpoint_url() trims the text, splits off a scheme if there is one, and has
 * check_authority() examine host and port. The parsed host only serves the loopback test; the URL
 * returned is made from the setting's own text. may_use_proxy() judges a URL by its scheme alone.
 */
#include "core/assistant/service_address.h"

#include "core/assistant/chat_failure.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quillmere {

namespace {

// Never returns, so the checks below can call it without a return of their own, and
// chat_endpoint_url() can end with it.
[[noreturn]] void unusable(const std::string &why) {
    throw ChatFailure("the chat server setting is not a usable address: " + why);
}

bool is_host_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

struct Authority {
    std::string host; // without brackets for IPv6
    bool ipv6 = false;
};

// Checks "host", "host:port", "[v6]" or "[v6]:port".
Authority check_authority(std::string_view authority) {
    if (authority.empty())
        unusable("no host name is given");
    if (authority.find('@') != std::string_view::npos)
        unusable("a user name or password in the address is not supported");
    Authority out;
    std::string_view port;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos)
            unusable("the IPv6 address lacks its closing ']'");
        const std::string_view inner = authority.substr(1, close - 1);
        if (inner.empty() || !std::all_of(inner.begin(), inner.end(), [](char c) {
                return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
            }))
            unusable("the IPv6 address is malformed");
        out.host = std::string(inner);
        out.ipv6 = true;
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                unusable("unexpected text after the IPv6 address");
            port = after.substr(1);
            if (port.empty())
                unusable("the port after ':' is missing");
        }
    } else {
        // The first colon splits, so a bare ::1 has an empty host and is refused, and a:1:2 leaves
        // the port 1:2, which fails the number check below.
        const auto colon = authority.find(':');
        const std::string_view host = authority.substr(0, colon);
        if (host.empty())
            unusable("no host name is given");
        if (!std::all_of(host.begin(), host.end(), is_host_char))
            unusable("the host name may hold only letters, digits, '-' and '.'");
        out.host = std::string(host);
        if (colon != std::string_view::npos) {
            port = authority.substr(colon + 1);
            if (port.empty())
                unusable("the port after ':' is missing");
        }
    }
    // port is empty here only if none was given, since a colon with nothing after it was refused
    // above. from_chars must consume all of it: 80a, 0, 65536 and a value too large for unsigned
    // all fail.
    if (!port.empty()) {
        unsigned value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
            unusable("the port must be a number from 1 to 65535");
    }
    return out;
}

// Judges the host as written and looks nothing up. For IPv6 only ::1 counts, not a longer spelling
// of the same address.
bool is_loopback(const Authority &authority) {
    std::string host = authority.host;
    std::transform(host.begin(), host.end(), host.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (authority.ipv6)
        return host == "::1";
    // Without this test a host name that merely begins with "127." would pass for a loopback
    // address.
    const bool dotted_ipv4 = std::all_of(host.begin(), host.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) || c == '.';
    });
    return host == "localhost" || host.ends_with(".localhost") ||
           (dotted_ipv4 && host.starts_with("127."));
}

// The result is a view into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && space(text.back()))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::string chat_endpoint_url(std::string_view chat_server) {
    const std::string_view text = trimmed(chat_server);
    if (text.empty())
        unusable("it is empty");
    if (std::any_of(text.begin(), text.end(),
                    [](unsigned char c) { return c <= 0x20 || c >= 0x7F; }))
        unusable("it contains blanks or characters outside plain ASCII");

    const auto scheme_end = text.find("://");
    // Without a scheme only a host and port may stand here, because CHAT_PATH is appended directly
    // after them.
    if (scheme_end == std::string_view::npos) {
        if (text.find('/') != std::string_view::npos)
            unusable("give the host (and port), or a full https:// URL");
        check_authority(text);
        return "https://" + std::string(text) + std::string(CHAT_PATH);
    }

    std::string scheme(text.substr(0, scheme_end));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::string_view rest = text.substr(scheme_end + 3);
    // The authority ends at the first /, ? or #; with none of them find_first_of gives npos and
    // the whole rest is taken.
    const Authority authority = check_authority(rest.substr(0, rest.find_first_of("/?#")));
    if (scheme == "https")
        return std::string(text);
    if (scheme == "http") {
        if (!is_loopback(authority))
            unusable("plain http:// is allowed only for this computer (localhost, 127.0.0.1, "
                     "[::1]); use https:// so the api token is not sent in the clear");
        return std::string(text);
    }
    unusable("only https:// addresses are supported");
}

bool may_use_proxy(std::string_view url) {
    constexpr std::string_view HTTPS = "https://";
    const std::string_view text = trimmed(url);
    // std::equal reads as many characters from text as HTTPS has, so the length test must come
    // first; it also refuses a scheme with nothing after it. Case is ignored because
    // chat_endpoint_url() returns the scheme as typed.
    return text.size() > HTTPS.size() &&
           std::equal(HTTPS.begin(), HTTPS.end(), text.begin(), [](char a, char b) {
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace quillmere
