#include "peer.h"
#include "platform/winhttp/https_stream_winhttp.h"
#include "platform/winhttp/proxy_route.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <winhttp.h> // after windows.h, whose types it uses

#include <memory>
#include <vector>

namespace quillmere {
namespace {

// Each group: the hosts that, with this scheme and tunnel, take this route.
struct RouteGroup {
    const char *scheme;
    bool tunnel_is_clean;
    ProxyRoute route;
    std::vector<const char *> hosts;
};

TEST(ProxyRoute, IsChosenByTheSchemeTheHostAndTheTunnel) {
    const std::vector<RouteGroup> groups = {
        {"https",
         true,
         ProxyRoute::system,
         // other machines, and names that only look like this one
         {"api.example.net", "10.0.0.7", "[2001:db8::1]", "127.0.0.1.example.net",
          "localhost.example.net", "127.0.0", "127.0.0.256", "128.0.0.1", "[::2]",
          "[::ffff:10.0.0.1]"}},
        {"HTTPS", true, ProxyRoute::system, {"API.Example.NET"}},
        // a tunnel that shows the proxy the request's headers is never used
        {"https", false, ProxyRoute::direct, {"api.example.net", "10.0.0.7"}},
        // a plain request never meets a proxy, wherever it goes
        {"http", true, ProxyRoute::direct, {"127.0.0.1", "[::1]", "api.example.net"}},
        {"HTTP", true, ProxyRoute::direct, {"localhost"}},
        {"ftp", true, ProxyRoute::direct, {"api.example.net"}},
        // this machine is never reached through a proxy elsewhere
        {"https",
         true,
         ProxyRoute::direct,
         {"127.0.0.1", "127.45.6.7", "LocalHost.", "api.localhost", "::1", "[0:0:0:0:0:0:0:1]",
          "[::ffff:127.0.0.1]"}},
    };
    for (const RouteGroup &group : groups)
        for (const char *host : group.hosts) {
            SCOPED_TRACE(std::string(group.scheme) + "://" + host +
                         (group.tunnel_is_clean ? "" : " (tunnel not clean)"));
            EXPECT_EQ(proxy_route(group.scheme, host, group.tunnel_is_clean), group.route);
        }
}

struct Closer {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, Closer>;

// A request by a WinHTTP session that takes the system's proxy settings as they are, the way
// a program without our rule would send it. Its reply does not matter, only what the proxy saw.
void send_as_wine_would(const wchar_t *host, INTERNET_PORT port, const wchar_t *path, bool secure) {
    const Handle session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY,
                                     WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    const Handle connection(WinHttpConnect(session.get(), host, port, 0));
    const Handle request(WinHttpOpenRequest(connection.get(), L"POST", path, nullptr,
                                            WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                            secure ? WINHTTP_FLAG_SECURE : 0));
    ASSERT_TRUE(request);
    const wchar_t *header = L"Authorization: Bearer sk-secret-control";
    if (WinHttpSendRequest(request.get(), header, static_cast<DWORD>(-1), nullptr, 0, 0, 0))
        WinHttpReceiveResponse(request.get(), nullptr);
}

// The system proxy (set here, as `netsh winhttp set proxy` would) and the environment's
// (set by the runner) both name the peer's recording proxy, whose log shows what reached it.
class ThroughProxy : public testing::Test {
protected:
    static void SetUpTestSuite() {
        std::wstring name = L"127.0.0.1:" + std::to_wstring(test::peer_ports().proxy);
        WINHTTP_PROXY_INFO info{};
        info.dwAccessType = WINHTTP_ACCESS_TYPE_NAMED_PROXY;
        info.lpszProxy = name.data();
        ASSERT_TRUE(WinHttpSetDefaultProxyConfiguration(&info)) << GetLastError();
    }

    static std::string proxy_log() { return test::read_peer_file("proxy.log"); }

    // The proxy logs a connection before it answers, so what a request showed it is in the
    // log by the time the request has failed or ended.
    static std::string logged_since(std::size_t size) { return proxy_log().substr(size); }
};

// Why the rule holds: the settings are live in this prefix, and Wine's tunnel carries the
// request's headers. Should Wine's tunnel come clean, this fails and the rule can relax.
TEST_F(ThroughProxy, WinesOwnUseOfTheSettingsShowsTheProxyTheToken) {
    const std::size_t before = proxy_log().size();
    send_as_wine_would(L"127.0.0.1", static_cast<INTERNET_PORT>(test::peer_ports().http),
                       L"/record?tag=control-plain", false);
    send_as_wine_would(L"chat.quillmere.test", 443, L"/v1/chat?tag=control-tunnel", true);
    const std::string seen = logged_since(before);
    EXPECT_NE(seen.find("POST /record?tag=control-plain HTTP/1.1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("CONNECT chat.quillmere.test:443 HTTP/1.1"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Authorization: Bearer sk-secret-control"), std::string::npos) << seen;
}

TEST_F(ThroughProxy, AnHttpsRequestElsewhereNeverReachesTheProxy) {
    const std::size_t before = proxy_log().size();
    std::string failure;
    try {
        make_winhttp_stream()->post({"https://chat.quillmere.test/v1/chat?tag=tunnel",
                                     {"Authorization: Bearer sk-secret-tunnel"},
                                     "{}",
                                     {},
                                     {}},
                                    [](std::string_view) { return true; });
    } catch (const StreamError &error) {
        failure = error.what();
    }
    // Straight to the server, whose name no one here knows.
    EXPECT_NE(failure.find("chat.quillmere.test:443 could not be resolved"), std::string::npos)
        << failure;
    EXPECT_EQ(logged_since(before), "");
}

TEST_F(ThroughProxy, ALoopbackRequestGoesStraightToTheServer) {
    const std::size_t before = proxy_log().size();
    const std::string http = std::to_string(test::peer_ports().http);
    const std::string https = std::to_string(test::peer_ports().https);
    for (const std::string &base : {"http://127.0.0.1:" + http, "http://localhost:" + http,
                                    "https://127.0.0.1:" + https, "https://localhost:" + https}) {
        SCOPED_TRACE(base);
        const std::string tag = test::fresh_tag("direct");
        std::string got;
        make_winhttp_stream()->post(
            {base + "/record?tag=" + tag, {"Authorization: Bearer sk-secret-direct"}, "{}", {}, {}},
            [&](std::string_view bytes) {
                got += bytes;
                return true;
            });
        EXPECT_EQ(got, "recorded " + tag);
        EXPECT_NE(test::read_peer_file("record-" + tag).find("sk-secret-direct"),
                  std::string::npos);
    }
    EXPECT_EQ(logged_since(before), "");
}

} // namespace
} // namespace quillmere
