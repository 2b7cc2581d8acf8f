/*
 * Runs the WinHTTP stream against the live peer and judges it from both ends: by the bytes or
 * errors the caller gets, and by the files the peer leaves about what it saw. Each request carries
 * a fresh tag, which ties it to its own files in the shared folder. The cases cover what is sent,
 * how a reply is handed on and stopped, error statuses, and connections that fail or are refused.
 * Failures are compared by parts of their text, as a user would read them.
 */
#include "peer.h"
#include "platform/winhttp/https_stream_winhttp.h"

#include <gtest/gtest.h>

#include <winsock2.h>

#include <algorithm>
#include <sstream>

namespace quillmere {
namespace {

using test::fresh_tag;
using test::http_url;
using test::https_url;
using test::peer_file_exists;
using test::peer_ports;
using test::read_peer_file;
using test::wait_until;
using test::write_peer_file;

struct Recorded {
    std::string request_line;
    std::vector<std::string> headers;
    std::string body;
};

// The request as the peer kept it: request line, header lines, a blank line, the body.
Recorded recorded(const std::string &tag) {
    const std::string text = read_peer_file("record-" + tag);
    Recorded out;
    // Without a complete header block the result stays empty, so a request that was not recorded
    // shows up as a failed comparison in the test.
    const auto end = text.find("\r\n\r\n");
    if (end == std::string::npos)
        return out;
    std::istringstream head(text.substr(0, end));
    std::getline(head, out.request_line);
    // getline drops only the line feed, so the carriage return is cut here. On a line of nothing
    // else, find_last_not_of gives npos, and npos + 1 wraps to 0, which leaves an empty string.
    out.request_line.erase(out.request_line.find_last_not_of('\r') + 1);
    for (std::string line; std::getline(head, line);)
        out.headers.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
    out.body = text.substr(end + 4);
    return out;
}

const std::vector<std::string> HEADERS = {"Content-Type: application/json",
                                          "Authorization: Bearer sk-test-0123456789",
                                          "X-Quillmere-Probe: one two"};

// Gathers the whole reply: returning true from the callback asks for more, and errors from post()
// pass through to the caller.
std::string collect(const HttpsRequest &request) {
    std::string got;
    make_winhttp_stream()->post(request, [&](std::string_view bytes) {
        got += bytes;
        return true;
    });
    return got;
}

TEST(WinHttpStream, SendsOnlyTheGivenHeadersAndTheBody) {
    for (const bool secure : {false, true}) {
        SCOPED_TRACE(secure ? "https" : "http");
        const std::string tag = fresh_tag("headers");
        const std::string path = "/record?tag=" + tag;
        // The literal is split after \x9f because a hex escape takes as many hex digits as follow,
        // and the e of the next letter would be read as one.
        const std::string body = "{\"text\":\"Gr\xc3\xbc\xc3\x9f"
                                 "e \xf0\x9f\x98\x80\"}";
        const int port = secure ? peer_ports().https : peer_ports().http;
        EXPECT_EQ(collect({secure ? https_url(path) : http_url(path), HEADERS, body, {}, {}}),
                  "recorded " + tag);

        const Recorded got = recorded(tag);
        EXPECT_EQ(got.request_line, "POST " + path + " HTTP/1.1");
        std::vector<std::string> expected = HEADERS;
        expected.push_back("Host: 127.0.0.1:" + std::to_string(port));
        expected.push_back("Content-Length: " + std::to_string(body.size()));
        // WinHTTP always says whether the connection stays open; a hop-by-hop header that
        // says nothing of the request.
        expected.push_back("Connection: Keep-Alive");
        // Header order is not under test, so both lists are sorted. Comparing them whole still
        // catches an extra, missing or repeated header.
        std::vector<std::string> sent = got.headers;
        std::sort(expected.begin(), expected.end());
        std::sort(sent.begin(), sent.end());
        EXPECT_EQ(sent, expected);
        EXPECT_EQ(got.body, body);
    }
}

// The peer sends piece i + 1 (all but its first byte, which Wine's WinHTTP needs to see
// before it hands on piece i) only once this side has said it holds piece i, so each piece
// must have been handed on before the next was sent.
TEST(WinHttpStream, HandsOnEachPieceBeforeTheNextIsSent) {
    constexpr int PIECES = 4;
    const std::string tag = fresh_tag("pieces");
    std::vector<std::string> wholes; // the first i + 1 pieces
    for (int i = 0; i < PIECES; ++i)
        wholes.push_back((i ? wholes.back() : std::string()) + "piece " + std::to_string(i) +
                         " of " + tag + ": \xc3\xa9\xd0\x96\xe4\xb8\xad\xf0\x9f\x98\x80\n");
    std::string got;
    int acknowledged = 0;
    make_winhttp_stream()->post(
        {http_url("/pieces?tag=" + tag + "&n=" + std::to_string(PIECES)), HEADERS, "{}", {}, {}},
        [&](std::string_view bytes) {
            // Bytes may arrive split or joined differently from the pieces, so the text so far is
            // compared with the running totals. Holding piece 0 and the first byte of piece 1
            // acknowledges only piece 0; two pieces at once acknowledge both. The count is tested
            // first, which keeps the index inside wholes.
            got += bytes;
            while (acknowledged < PIECES &&
                   got.starts_with(wholes[static_cast<std::size_t>(acknowledged)]))
                write_peer_file("ack-" + tag + "-" + std::to_string(acknowledged++));
            return true;
        });
    EXPECT_EQ(got, wholes.back());
    EXPECT_EQ(acknowledged, PIECES);
    for (int i = 0; i < PIECES; ++i)
        EXPECT_FALSE(peer_file_exists("late-" + tag + "-" + std::to_string(i)))
            << "piece " << i << " was held back until the peer gave up waiting";
}

TEST(WinHttpStream, StoppingClosesTheConnection) {
    const std::string tag = fresh_tag("endless");
    std::string got;
    make_winhttp_stream()->post({http_url("/endless?tag=" + tag), HEADERS, "{}", {}, {}},
                                [&](std::string_view bytes) {
                                    got += bytes;
                                    // Asks to stop after the first bytes; had the callback run
                                    // again, got would hold more than the one event expected
                                    // below.
                                    return false;
                                });
    EXPECT_EQ(got, "data: first\n\n") << "handed on after it said stop";
    // The peer notices the close in its own time, so its marker file is waited for, not looked up
    // once.
    EXPECT_TRUE(wait_until([&] { return peer_file_exists("closed-" + tag); }))
        << "the peer still had an open connection";
    EXPECT_FALSE(peer_file_exists("open-" + tag));
}

struct StatusCase {
    int code;
    std::string reason;
    std::size_t size;      // of the body the peer sends
    // Smaller than size when the stream cuts a long body short, as in the 503 case: 200 KiB sent,
    // 64 KiB kept.
    std::size_t kept_size; // of the body the error keeps
};

class ErrorStatus : public testing::TestWithParam<StatusCase> {};

TEST_P(ErrorStatus, CarriesTheStatusAndTheBody) {
    const StatusCase &c = GetParam();
    const std::string tag = fresh_tag("status");
    const std::string url = http_url("/status?tag=" + tag + "&code=" + std::to_string(c.code) +
                                     "&size=" + std::to_string(c.size));
    std::string expected_body = "{\"error\":\"" + tag + "\"}";
    // Builds the peer's body, then what is kept of it. For size 60 the JSON text is padded with x
    // to 60. For size 0 the max keeps the text whole here, and the next resize empties it. For 200
    // KiB the last resize leaves the first 64 KiB.
    expected_body.resize(std::max(c.size, expected_body.size()), 'x');
    expected_body.resize(c.size);
    expected_body.resize(c.kept_size);
    bool handed_on = false;
    try {
        make_winhttp_stream()->post({url, HEADERS, "{}", {}, {}}, [&](std::string_view) {
            handed_on = true;
            return true;
        });
        // Reached only if post() returns normally, which would mean the error status passed for a
        // reply.
        ADD_FAILURE() << "no error for " << c.code;
    } catch (const HttpStatusError &error) {
        EXPECT_EQ(error.status, c.code);
        EXPECT_EQ(error.reason, c.reason);
        EXPECT_EQ(error.body, expected_body);
        EXPECT_EQ(std::string(error.what()),
                  "the server answered " + std::to_string(c.code) + " " + c.reason);
    }
    EXPECT_FALSE(handed_on) << "an error body is not a reply";
}

INSTANTIATE_TEST_SUITE_P(Statuses, ErrorStatus,
                         testing::Values(StatusCase{401, "Unauthorized", 60, 60},
                                         StatusCase{429, "Too Many Requests", 0, 0},
                                         StatusCase{503, "Service Unavailable", 200 * 1024,
                                                    64 * 1024}));

// A port nothing listens on: one this side held a moment ago.
int closed_port() {
    // Winsock refuses to create sockets in a process until it has been started.
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    const SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port was left at zero by the initialiser, so the system picks a free one; getsockname
    // then tells which, in network byte order, hence the ntohs below.
    bind(s, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    int size = sizeof(address);
    getsockname(s, reinterpret_cast<sockaddr *>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

// Turns the outcome into text the tests can search. A status error is marked with a prefix,
// because it means a server did answer, and a request that succeeds gives a text none of the
// expected phrases match.
std::string failure_of(const HttpsRequest &request) {
    try {
        collect(request);
    } catch (const HttpStatusError &error) {
        return std::string("status: ") + error.what();
    } catch (const StreamError &error) {
        return error.what();
    }
    return "no failure";
}

TEST(WinHttpStream, AClosedPortIsAReadableFailure) {
    const int port = closed_port();
    const std::string text =
        failure_of({"http://127.0.0.1:" + std::to_string(port) + "/x", HEADERS, "{}", {}, {}});
    EXPECT_NE(text.find("could not connect to 127.0.0.1:" + std::to_string(port)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("check the address and port"), std::string::npos) << text;
}

TEST(WinHttpStream, RefusesAServerThisComputerDoesNotTrust) {
    const std::string tag = fresh_tag("stranger");
    const std::string text = failure_of(
        {"https://127.0.0.1:" + std::to_string(peer_ports().https_untrusted) + "/record?tag=" + tag,
         HEADERS,
         "{}",
         {},
         {}});
    // Windows names the reason; Wine only that the secure connection failed.
    EXPECT_NE(text.find("127.0.0.1:" + std::to_string(peer_ports().https_untrusted)),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("not trusted"), std::string::npos) << text;
    EXPECT_NE(text.find("the connection was not used"), std::string::npos) << text;
    // The peer records the requests it receives under their tag, so no file means the headers,
    // token included, stayed here.
    EXPECT_FALSE(peer_file_exists("record-" + tag)) << "the request went to the server";
}

// The request's fourth field names a certificate file. This stream must fail with an explanation
// when it is set, even though the file given is the peer's own authority.
TEST(WinHttpStream, RefusesACertificateFileOfItsOwn) {
    const std::string tag = fresh_tag("cafile");
    const std::string text = failure_of({https_url("/record?tag=" + tag),
                                         HEADERS,
                                         "{}",
                                         (test::peer_dir() / "trusted-ca.pem").string(),
                                         {}});
    EXPECT_NE(text.find("not supported"), std::string::npos) << text;
    EXPECT_NE(text.find("system's certificate store"), std::string::npos) << text;
    // The refusal has to come before anything is sent, not after the reply.
    EXPECT_FALSE(peer_file_exists("record-" + tag));
}

} // namespace
} // namespace quillmere
