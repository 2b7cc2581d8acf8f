/*
 * Covers the way from the address a user types to the URL a request is sent to, and from that URL
 * to whether a proxy may carry it. chat_endpoint_url either returns a complete URL or throws
 * ChatFailure with a text for the user. may_use_proxy takes the resolved URL, so the proxy tests
 * chain the two calls where they start from a setting.
 */
#include "core/assistant/chat_failure.h"
#include "core/assistant/service_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quillmere {
namespace {

struct AddressCase {
    const char *name;
    std::string setting;
    std::string url; // empty: not usable
};

class ChatEndpointTest : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ChatEndpointTest, Resolves) {
    const AddressCase &c = GetParam();
    // An empty expected URL stands for a refusal, so a case cannot expect an empty string as a
    // result.
    if (c.url.empty()) {
        EXPECT_THROW(chat_endpoint_url(c.setting), ChatFailure);
    } else {
        EXPECT_EQ(chat_endpoint_url(c.setting), c.url);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, ChatEndpointTest,
    ::testing::Values(
        AddressCase{"host", "chat.example.net",
                    "https://chat.example.net/proxy/v1/chat/completions"},
        AddressCase{"host_and_port", "chat.example.net:8443",
                    "https://chat.example.net:8443/proxy/v1/chat/completions"},
        AddressCase{"blanks_around", "  chat.example.net \n",
                    "https://chat.example.net/proxy/v1/chat/completions"},
        AddressCase{"ipv6_with_port", "[::1]:9000", "https://[::1]:9000/proxy/v1/chat/completions"},
        AddressCase{"full_https_url_as_is", "https://api.example.org/v1/chat/completions",
                    "https://api.example.org/v1/chat/completions"},
        AddressCase{"https_upper_case_scheme", "HTTPS://api.example.org/x",
                    "HTTPS://api.example.org/x"},
        AddressCase{"http_loopback_ip", "http://127.0.0.1:11434/v1/chat/completions",
                    "http://127.0.0.1:11434/v1/chat/completions"},
        AddressCase{"http_localhost", "http://localhost:8080/v1", "http://localhost:8080/v1"},
        AddressCase{"http_ipv6_loopback", "http://[::1]:8080/v1", "http://[::1]:8080/v1"},
        AddressCase{"http_remote_refused", "http://api.example.org/v1", ""},
        AddressCase{"http_lookalike_host_refused", "http://127.0.0.1.evil.example/v1", ""},
        AddressCase{"empty", "", ""}, AddressCase{"blank", "   ", ""},
        AddressCase{"host_with_path_no_scheme", "chat.example.net/v1", ""},
        AddressCase{"port_zero", "chat.example.net:0", ""},
        AddressCase{"port_too_large", "chat.example.net:65536", ""},
        AddressCase{"port_not_a_number", "chat.example.net:https", ""},
        AddressCase{"missing_port", "chat.example.net:", ""},
        AddressCase{"blank_inside", "chat example.net", ""},
        AddressCase{"user_info", "https://user:pw@chat.example.net/", ""},
        AddressCase{"other_scheme", "ftp://chat.example.net", ""},
        AddressCase{"https_without_host", "https:///v1", ""},
        AddressCase{"non_ascii_host", "ch\xc3\xa4t.example.net", ""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(ChatEndpoint, RefusalSaysWhyInPlainWords) {
    try {
        chat_endpoint_url("http://api.example.org");
        // Reached only when nothing was thrown; without it the test would pass with no message
        // checked.
        FAIL();
    } catch (const ChatFailure &failure) {
        EXPECT_THAT(failure.what(), ::testing::HasSubstr("https://"));
        EXPECT_THAT(failure.what(), ::testing::HasSubstr("not a usable address"));
    }
}

// From the user's setting to the decision, as a request makes it.
TEST(ProxyChoice, OnlyHttpsMayGoThroughAProxy) {
    // The settings must all be usable, since a refusal would throw before the proxy question is
    // asked. "chat.example.net" names no scheme and yet expects true, because it resolves to an
    // https URL first. The scheme's case and blanks around the setting make no difference.
    const struct {
        const char *setting;
        bool proxy;
    } cases[] = {
        {"chat.example.net", true},
        {"https://api.example.org/v1", true},
        {"HTTPS://api.example.org/v1", true},
        {"[::1]:9000", true},
        {"http://127.0.0.1:11434/v1", false},
        {"HTTP://127.0.0.1:8080/v1", false},
        {"hTtP://localhost:8080/v1", false},
        {"http://localhost:8080", false},
        {"http://app.localhost:80/v1", false},
        {"http://[::1]:8080/v1", false},
        {"  http://127.0.0.1:1/v1 ", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(may_use_proxy(chat_endpoint_url(c.setting)), c.proxy) << c.setting;
}

TEST(ProxyChoice, AnythingButHttpsGoesStraight) {
    // These strings skip chat_endpoint_url, so the function has to cope with unusable input by
    // itself: a scheme with no host behind it, or one that merely starts with "https", gives
    // false.
    for (const char *url : {"", "https://", "http://127.0.0.1/", "ftp://example.org/",
                            "httpsx://example.org/", "//example.org/"})
        EXPECT_FALSE(may_use_proxy(url)) << url;
    EXPECT_TRUE(may_use_proxy("https://example.org/"));
}

} // namespace
} // namespace quillmere
