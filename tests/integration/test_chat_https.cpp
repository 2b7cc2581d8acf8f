/*
 * Runs the chat client over its real network stream against a local Python server and checks both
 * ends: what the server wrote down as received, and which updates the client made through a
 * recording effects object. One server serves a whole suite, so the files it leaves in its
 * directory carry over from test to test. Most tests send on their own thread through run(); those
 * that use start_chat_request share the conversation and effects with it and wait for its end. The
 * proxy tests change the environment of the whole process while they run.
 */
#include "core/assistant/chat_client.h"
#include "core/assistant/request_body.h"
#include "integration/chat_test_server.h"
#include "platform/backends.h"
#include "unit/chat_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>

namespace quillmere {
namespace {

using testing::ChatTestServer;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingEffects;

// Expected in the Authorization header, and searched for in an error text and in the proxy's
// record, where it must not appear.
const std::string TOKEN = "sk-integration-5f1e2d3c";

// Opens the /hold route's gate once the first piece is shown, so the server sends the second
// only then: a client that held pieces back until more came would never show it. A watchdog
// opens the gate after 60 s all the same, so such a client fails instead of hanging.
class GateEffects : public RecordingEffects {
public:
    explicit GateEffects(std::string gate) : gate_(std::move(gate)) {
        // Started in the body, when the members the thread uses, declared before it, are already
        // initialised.
        watchdog_ = std::thread([this] {
            std::unique_lock lock(mutex_);
            // False only if opened_ is still unset after 60 s; an opened gate or the destructor
            // ends the wait sooner.
            if (!shown_.wait_for(lock, std::chrono::seconds(60), [this] { return opened_; })) {
                late_ = true;
                open_locked();
            }
        });
    }
    ~GateEffects() override {
        {
            // The gate is opened before the join: the watchdog waits for opened_, so a test that
            // showed no piece would otherwise hold the destructor for the rest of the 60 s.
            const std::lock_guard lock(mutex_);
            open_locked();
        }
        shown_.notify_all();
        watchdog_.join();
    }
    void insert_piece(const std::string &piece) override {
        // Recorded first, so the piece counts as shown before the server can learn that it may go
        // on. Later pieces find the gate open and change nothing.
        RecordingEffects::insert_piece(piece);
        {
            const std::lock_guard lock(mutex_);
            open_locked();
        }
        shown_.notify_all();
    }
    // Whether the watchdog had to open the gate.
    bool late() const {
        const std::lock_guard lock(mutex_);
        return late_;
    }

private:
    // The caller holds mutex_. Only the first call writes the byte; the temporary stream closes
    // the file at the end of the statement, so the byte is flushed at once.
    void open_locked() {
        if (!opened_)
            std::ofstream(gate_).put('\n');
        opened_ = true;
    }
    std::string gate_;
    mutable std::mutex mutex_;
    std::condition_variable shown_;
    // Both are guarded by mutex_; only the watchdog sets late_.
    bool opened_ = false, late_ = false;
    std::thread watchdog_;
};

class ChatHttps : public ::testing::Test {
protected:
    // Runs once for each suite, so PlainHttpProxy, which inherits it, gets a server of its own
    // with a proxy that has received nothing yet.
    static void SetUpTestSuite() { server = new ChatTestServer(QUILLMERE_CHAT_SERVER_SCRIPT); }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    // Takes a bare host:port as well as a full URL and passes it on unchanged; the tests use both
    // forms. The service trusts the server's own authority through ca_file.
    ChatService service(const std::string &chat_server) const {
        return {chat_server, TOKEN, server->ca_file};
    }

    // Runs one request on this thread against the real backend.
    Conversation run(const ChatService &chat_service, RecordingEffects &effects) {
        // Quotes, a slash and a newline try the JSON escaping; the two-byte é and the four-byte
        // emoji try the UTF-8.
        Conversation conversation{{"user", "Write \"one\" line /\n caf\xc3\xa9 \xf0\x9f\x98\x80"}};
        const auto stream = make_https_stream();
        run_chat_request(chat_service, "x-ai/grok-4.1-fast", conversation, *stream, effects);
        return conversation;
    }

    static ChatTestServer *server;
};

ChatTestServer *ChatHttps::server = nullptr;

TEST_F(ChatHttps, ServerReceivesExactlyTheRequestWeMean) {
    RecordingEffects effects;
    // No scheme and no path: the client has to fill in https and /proxy/v1/chat/completions, as
    // the request line below shows.
    const std::string host = "127.0.0.1:" + std::to_string(server->port);
    const Conversation conversation = run(service(host), effects);

    const auto received = nlohmann::json::parse(server->last_request());
    EXPECT_EQ(received["request_line"], "POST /proxy/v1/chat/completions HTTP/1.1");
    // Built from the first message alone, since a successful request appends the reply to the
    // conversation.
    const std::string body = write_request_body("x-ai/grok-4.1-fast", {conversation.front()});
    EXPECT_EQ(received["body"], body);
    std::vector<std::pair<std::string, std::string>> headers;
    for (const auto &header : received["headers"])
        headers.emplace_back(header[0], header[1]);
    // Exactly these seven headers in any order, so an extra one the HTTP library adds on its own
    // fails the test. Content-Length counts bytes, not characters.
    EXPECT_THAT(headers,
                ::testing::UnorderedElementsAre(
                    std::pair{"Host", host}, std::pair{"Authorization", "Bearer " + TOKEN},
                    std::pair{"Content-Type", "application/json"},
                    std::pair{"User-Agent", std::string(USER_AGENT)},
                    std::pair{"Accept-Encoding", "identity"}, std::pair{"Connection", "close"},
                    std::pair{"Content-Length", std::to_string(body.size())}));
    EXPECT_EQ(headers.front().first, "Host");
}

TEST_F(ChatHttps, LargeBodyIsSentWholeWithoutExpect) {
    // 200 * 1024 = 204800 bytes of text. Some HTTP libraries send "Expect: 100-continue" before a
    // large body and wait for the server's leave.
    Conversation conversation{{"user", std::string(200 * 1024, 'x')}};
    RecordingEffects effects;
    // The temporary stream lives until the end of this statement, so it outlasts the call.
    run_chat_request(service(server->url("/stream")), "m", conversation, *make_https_stream(),
                     effects);
    const auto received = nlohmann::json::parse(server->last_request());
    for (const auto &header : received["headers"])
        EXPECT_NE(header[0], "Expect");
    EXPECT_EQ(received["body"], write_request_body("m", {conversation.front()}));
    EXPECT_EQ(effects.error(), "");
}

TEST_F(ChatHttps, SuccessStreamShowsPiecesAndAppendsTheReply) {
    RecordingEffects effects;
    const Conversation conversation = run(service(server->url("/stream")), effects);
    // The order is part of the check: each piece is followed by a scroll, the button comes back
    // after the last piece, and "clear" ends the log. The three pieces joined are the reply
    // expected below.
    EXPECT_THAT(effects.log(), ElementsAre("insert Hello", "scroll", "insert , ", "scroll",
                                           "insert w\xc3\xb6rld \xe4\xb8\xad \xf0\x9f\x98\x80",
                                           "scroll", "enable Generate / Refine", "clear"));
    // Asserted, because back() must be the reply and not the user's message.
    ASSERT_EQ(conversation.size(), 2u);
    EXPECT_EQ(conversation.back(),
              (ChatMessage{"assistant", "Hello, w\xc3\xb6rld \xe4\xb8\xad \xf0\x9f\x98\x80"}));
}

TEST_F(ChatHttps, ErrorStatusNamesCodeReasonAndServiceMessage) {
    RecordingEffects effects;
    const Conversation conversation = run(service(server->url("/status/402")), effects);
    EXPECT_THAT(effects.error(),
                HasSubstr("402 Payment Required: Insufficient credits for this request"));
    EXPECT_THAT(effects.log().back(), "clear");
    // Still only the user's message: a failed request adds no reply.
    EXPECT_EQ(conversation.size(), 1u);
}

TEST_F(ChatHttps, RefusedConnectionSaysSo) {
    // Finds a port that refuses connections: bind with port 0, from the zeroed address, lets the
    // kernel choose a free one, getsockname tells which, and closing the socket gives it up. It
    // never listened.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr *>(&address), length), 0);
    ASSERT_EQ(getsockname(probe, reinterpret_cast<sockaddr *>(&address), &length), 0);
    close(probe); // nothing listens there now
    RecordingEffects effects;
    run(service("127.0.0.1:" + std::to_string(ntohs(address.sin_port))), effects);
    EXPECT_THAT(effects.error(), HasSubstr("refused"));
    // The request carried the token, but an error text is shown to the user and must not repeat
    // it.
    EXPECT_THAT(effects.error(), Not(HasSubstr(TOKEN)));
}

TEST_F(ChatHttps, UntrustedCertificateFails) {
    RecordingEffects effects;
    const Conversation conversation =
        run(service("127.0.0.1:" + std::to_string(server->stranger_port)), effects);
    // ca_file is set as usual here, so having an authority of one's own does not make any
    // certificate acceptable. Neither text nor a reply may come of it.
    EXPECT_THAT(effects.error(), HasSubstr("not trusted"));
    EXPECT_EQ(effects.shown(), "");
    EXPECT_EQ(conversation.size(), 1u);
}

TEST_F(ChatHttps, SystemStoreDoesNotTrustTheTestAuthority) {
    RecordingEffects effects;
    ChatService untrusted = service(server->url("/stream"));
    // Other tests get a reply from this same address with ca_file set, so the missing authority is
    // what makes this request fail.
    untrusted.ca_file.clear();
    run(untrusted, effects);
    EXPECT_THAT(effects.error(), HasSubstr("not trusted"));
}

TEST_F(ChatHttps, ConnectionCutMidStreamKeepsWhatArrived) {
    RecordingEffects effects;
    const Conversation conversation = run(service(server->url("/cut")), effects);
    // The text that arrived stays on show, but the conversation gets no half reply that a later
    // request would send along.
    EXPECT_EQ(effects.shown(), "before the cut");
    EXPECT_THAT(effects.error(), HasSubstr("lost in the middle of the reply"));
    EXPECT_EQ(conversation.size(), 1u);
}

TEST_F(ChatHttps, EachPieceIsShownBeforeTheNextIsSent) {
    // The query below names the same file without its directory, so both names must be changed
    // together.
    GateEffects effects(server->dir + "/piece_gate");
    run(service(server->url("/hold?gate=piece_gate")), effects);
    EXPECT_FALSE(effects.late()) << "the first piece was shown only once more had come";
    EXPECT_EQ(effects.shown(), "first second");
}

TEST_F(ChatHttps, DetachedRequestEndsWithClosingUpdates) {
    auto conversation = std::make_shared<Conversation>(Conversation{{"user", "hi"}});
    auto effects = std::make_shared<RecordingEffects>();
    // Takes the factory, not a stream. Conversation and effects are shared pointers, so they can
    // outlive this test's scope if the request still needs them.
    start_chat_request(service(server->url("/stream")), "m", conversation, effects,
                       make_https_stream);
    // Nothing may be read before this: the request runs on its own while the test goes on.
    effects->wait_finished();
    EXPECT_EQ(conversation->size(), 2u);
    EXPECT_EQ(effects->error(), "");
}

// Every variable a proxy may come from points at the recording proxy while it lives.
class ProxyEverywhere {
public:
    explicit ProxyEverywhere(int port) {
        const std::string proxy = "http://127.0.0.1:" + std::to_string(port);
        for (const char *name : NAMES) {
            const char *old = std::getenv(name);
            // The optional keeps a variable that was unset apart from one set to nothing, so the
            // destructor restores just what was there.
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (std::string_view(name).ends_with("_proxy") ||
                std::string_view(name).ends_with("_PROXY"))
                setenv(name, proxy.c_str(), 1);
        }
        // Has to follow the loop: "no_proxy" and "NO_PROXY" match the suffix test too and have
        // just been set. Left in place, they could exempt hosts from the proxy and make the tests
        // prove nothing.
        unsetenv("no_proxy");
        unsetenv("NO_PROXY");
    }
    ~ProxyEverywhere() {
        // Puts back all eight, also the two that were only unset.
        for (const auto &[name, value] : saved_)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
    }

private:
    static constexpr const char *NAMES[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                                            "HTTPS_PROXY", "all_proxy",  "ALL_PROXY",
                                            "no_proxy",    "NO_PROXY"};
    std::vector<std::pair<const char *, std::optional<std::string>>> saved_;
};

class PlainHttpProxy : public ChatHttps, public ::testing::WithParamInterface<const char *> {};

// The token travels in the clear to a plain-http server on this machine: no proxy may see it.
TEST_P(PlainHttpProxy, PlainHttpToLoopbackNeverGoesThroughAProxy) {
    // Set before the request and restored when the test ends, also when an assertion fails.
    const ProxyEverywhere proxy(server->proxy_port);
    RecordingEffects effects;
    const std::string url =
        std::string("http://") + GetParam() + ":" + std::to_string(server->plain_port) + "/stream";
    run(service(url), effects);
    EXPECT_EQ(effects.error(), "");
    EXPECT_EQ(effects.shown(), "Hello, w\xc3\xb6rld \xe4\xb8\xad \xf0\x9f\x98\x80");
    // Holds because this suite has its own server and neither of its hosts may reach the proxy.
    EXPECT_EQ(server->proxy_received(), "");
    // Shows that the request did arrive with the token, so the empty proxy record is not due to a
    // request that was never made.
    EXPECT_THAT(server->last_request(), HasSubstr("Bearer " + TOKEN));
}

// Loopback once as an address and once as a name: a client that recognises only one of them fails
// the other.
INSTANTIATE_TEST_SUITE_P(Hosts, PlainHttpProxy, ::testing::Values("127.0.0.1", "localhost"));

// Through a proxy, the request travels inside the TLS connection that the CONNECT tunnel
// carries: the proxy sees where to, never what.
TEST_F(ChatHttps, HttpsGoesThroughAProxyOnlyAsATunnel) {
    const ProxyEverywhere proxy(server->proxy_port);
    RecordingEffects effects;
    run(service(server->url("/stream")), effects);
    EXPECT_EQ(effects.error(), "");
    EXPECT_THAT(effects.shown(), HasSubstr("Hello"));
    const std::string seen = server->proxy_received();
    // The proxy's record runs from the server's start, and this expects CONNECT at its very
    // beginning, so another proxy test in this suite would disturb it.
    EXPECT_THAT(seen, ::testing::StartsWith("CONNECT 127.0.0.1:" + std::to_string(server->port) +
                                            " HTTP/1.1\r\n"));
    // "Bearer" and "Authorization" are looked for by themselves, so the header is noticed even
    // without the token's exact text.
    for (const std::string &secret : {TOKEN, std::string("Bearer"), std::string("Authorization"),
                                      std::string("chat/completions"), std::string("Mozilla")})
        EXPECT_THAT(seen, Not(HasSubstr(secret)));
}

// Polls for a file the server writes, for up to `bound`; the seconds it took, or none.
std::optional<double> seconds_until(const std::string &path, std::chrono::seconds bound) {
    // The steady clock is not moved by changes to the system time, so the bound and the measured
    // time hold.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < bound) {
        if (std::filesystem::exists(path))
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::nullopt;
}

// The server goes quiet after a piece; the window closes: the connection closes soon, though
// no byte arrives that could tell the client.
TEST_F(ChatHttps, ClosedWindowClosesASilentConnection) {
    const std::string closed = server->dir + "/endless_closed";
    // A file left by an earlier request would end the wait below at once.
    std::filesystem::remove(closed);
    auto effects = std::make_shared<RecordingEffects>();
    start_chat_request(service(server->url("/endless?size=8&gap=60")), "m",
                       std::make_shared<Conversation>(Conversation{{"user", "hi"}}), effects,
                       make_https_stream);
    ASSERT_TRUE(seconds_until(server->dir + "/last_request.json", std::chrono::seconds(60)));
    // 6000 rounds of 10 ms allow about 60 s for the first piece; size=8 makes it eight x's.
    for (int i = 0; i < 6000 && effects->shown().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(effects->shown(), "xxxxxxxx");
    // Tells the client that the window has closed, while the server sends nothing that would wake
    // it.
    effects->gone = true;
    // Waits up to 30 s though only 3 s are allowed, so a slow close is reported with its time
    // instead of merely as missing.
    const auto took = seconds_until(closed, std::chrono::seconds(30));
    ASSERT_TRUE(took) << "the connection stayed open";
    std::printf("connection closed %.2f s after the window\n", *took);
    EXPECT_LT(*took, 3.0);
    // Lets the request finish before the next test uses the same server.
    effects->wait_finished();
}

// 64 KiB pieces without end: the request fails at the bound and reads no further.
TEST_F(ChatHttps, EndlessStreamEndsAtTheBound) {
    const std::string closed = server->dir + "/endless_closed";
    std::filesystem::remove(closed);
    RecordingEffects effects;
    // 64 pieces of 65536 bytes make exactly 4 MiB, so the text passes the bound with the 65th.
    const Conversation conversation = run(service(server->url("/endless?size=65536")), effects);
    EXPECT_THAT(effects.error(), HasSubstr("grew past 4 MiB of text"));
    EXPECT_EQ(conversation.size(), 1u);
    ASSERT_TRUE(seconds_until(closed, std::chrono::seconds(30)));
    std::ifstream in(closed);
    // The file starts with the number of bytes the server sent. It may exceed what the client
    // read, hence the 16 MiB of room; a client that read on without end would go far beyond it.
    std::size_t sent = 0;
    in >> sent;
    // What the kernel's buffers held on top of what was read.
    EXPECT_LT(sent, MAX_REPLY_TEXT + 16 * 1024 * 1024);
}

} // namespace
} // namespace quillmere
