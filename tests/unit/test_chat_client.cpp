/*
 * Runs chat requests against fake streams and records what the user would see, so neither a
 * network nor a window is needed. A stream hands over its chunks, the client turns their lines
 * into inserted pieces, and the conversation gains one assistant turn if the reply succeeds. A
 * failure shows one error dialog and adds no turn, and pieces already shown stay. In both cases
 * the same two closing effects come last. The tables vary the body, the size, the HTTP status and
 * the settings; the last test covers the threaded start.
 */
#include "core/assistant/chat_client.h"
#include "core/assistant/request_body.h"
#include "unit/chat_fakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <thread>

namespace quillmere {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::RecordingEffects;
using testing::ScriptedStream;

// The redaction rows further down spell this value out by hand, one of them with an invisible
// character inside it, so changing it here means changing them as well.
const std::string TOKEN = "sk-test-0123456789";
const ChatService SERVICE{"chat.example.net:8443", TOKEN, ""};
// The effects that close a request after success and failure alike, in this order. Expected lists
// are built from them, and the dialog of a failed request sits directly before them.
const std::string END_OF_REQUEST[] = {"enable Generate / Refine", "clear"};

std::string delta(const std::string &content) {
    return R"(data: {"choices": [{"index": 0, "delta": {"content": ")" + content + R"("}}]})";
}

// What is left after a request, copied out so that the tests can look at it once the stream and
// the effects are gone.
struct Outcome {
    std::vector<std::string> effects;
    Conversation conversation;
    HttpsRequest sent;
    std::size_t chunks_read = 0;
};

// The default conversation has one user turn, so a size of 2 afterwards means that a reply was
// added and a size of 1 that it was not. The conversation is taken by value because the request
// appends to it.
Outcome run(ScriptedStream stream, Conversation conversation = {{"user", "Write a poem"}},
            const ChatService &service = SERVICE) {
    RecordingEffects effects;
    run_chat_request(service, "qwen/qwen3-32b", conversation, stream, effects);
    return {effects.log(), std::move(conversation), stream.sent, stream.chunks_read};
}

// Each string is one delivery from the network. Its borders need not fall on line ends, and the
// split tests rely on that.
ScriptedStream body(std::vector<std::string> chunks) {
    ScriptedStream stream;
    stream.chunks = std::move(chunks);
    return stream;
}

TEST(ChatClient, RequestCarriesExactHeadersBodyAndEndpoint) {
    const Conversation conversation{{"user", "a"}, {"assistant", "b"}, {"user", "c"}};
    const Outcome outcome = run(body({}), conversation);
    EXPECT_EQ(outcome.sent.url, "https://chat.example.net:8443/proxy/v1/chat/completions");
    // ElementsAre demands these headers in this order and no others. Accept-Encoding: identity
    // asks the service for an uncompressed body, which can be cut into lines as it arrives.
    EXPECT_THAT(outcome.sent.headers,
                ElementsAre("Authorization: Bearer " + TOKEN, "Content-Type: application/json",
                            "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) "
                            "AppleWebKit/537.36 (KHTML, like Gecko) Chrome/58.0.3029.110 "
                            "Safari/537.36",
                            "Accept-Encoding: identity", "Connection: close"));
    // Compares with the output of write_request_body, so this checks that the whole conversation
    // is passed on, not how the JSON is laid out.
    EXPECT_EQ(outcome.sent.body, write_request_body("qwen/qwen3-32b", conversation));
}

// An empty reply and no reply are different results. With "" the request succeeded without any
// text and an assistant turn with empty content is still added; with nullopt it failed, and error
// has to be part of the message.
struct StreamCase {
    const char *name;
    std::string body;
    // An empty string still counts as a piece with its own insert and scroll. A line that holds
    // only the high half of a surrogate pair shows "", and the joined character comes with the
    // line that brings the low half.
    std::vector<std::string> shown;   // pieces in order
    std::optional<std::string> reply; // the assistant turn; none on failure
    std::string error = {};           // part of the dialog's message on failure
};

class ChatStreamTest : public ::testing::TestWithParam<StreamCase> {};

// Lists the effects in the order the client must produce them: an insert and a scroll for each
// piece, the dialog if the request failed, then the closing pair.
std::vector<std::string> expected_effects(const StreamCase &c) {
    std::vector<std::string> out;
    for (const std::string &piece : c.shown) {
        out.push_back("insert " + piece);
        out.push_back("scroll");
    }
    if (!c.reply)
        out.push_back("error AI Error | Failed:\n" + c.error);
    out.insert(out.end(), std::begin(END_OF_REQUEST), std::end(END_OF_REQUEST));
    return out;
}

// A success is compared exactly. After a failure only part of the dialog's wording is fixed, so
// the dialog is checked by itself and the remaining effects are compared exactly without it.
void expect_outcome(const StreamCase &c, const Outcome &outcome) {
    if (c.reply) {
        EXPECT_EQ(outcome.effects, expected_effects(c));
        ASSERT_EQ(outcome.conversation.size(), 2u);
        EXPECT_EQ(outcome.conversation.back(), (ChatMessage{"assistant", *c.reply}));
    } else {
        // Guards the index below, which would wrap around on a shorter list.
        ASSERT_GE(outcome.effects.size(), 3u);
        // The two closing effects follow the dialog, so it is third from the end however many
        // pieces came before.
        const std::string &dialog = outcome.effects[outcome.effects.size() - 3];
        EXPECT_THAT(dialog, HasSubstr("error AI Error | Failed:\n"));
        EXPECT_THAT(dialog, HasSubstr(c.error));
        std::vector<std::string> without_dialog = outcome.effects;
        without_dialog.erase(without_dialog.end() - 3);
        std::vector<std::string> expected = expected_effects(c);
        // The expected dialog is in the same position and goes too, or the lists would differ in
        // its wording.
        expected.erase(expected.end() - 3);
        EXPECT_EQ(without_dialog, expected);
        EXPECT_EQ(outcome.conversation.size(), 1u) << "no assistant turn after a failure";
    }
}

TEST_P(ChatStreamTest, WholeBody) {
    expect_outcome(GetParam(), run(body({GetParam().body})));
}

// Every way the network could cut the body in two gives the same result.
TEST_P(ChatStreamTest, SplitAtEveryByte) {
    const std::string &whole = GetParam().body;
    for (std::size_t cut = 1; cut < whole.size(); ++cut) {
        SCOPED_TRACE(cut);
        expect_outcome(GetParam(), run(body({whole.substr(0, cut), whole.substr(cut)})));
    }
}

// A line counts only if it starts with "data: ", blank included, once indentation is dropped;
// substr(6) removes exactly those six bytes. Only "data: [DONE]" ends the reply. With two blanks
// it is one more line that holds no usable JSON, and like other malformed lines it is skipped and
// reading goes on. Invalid UTF-8 fails the request even in a comment line, but not after [DONE],
// since nothing there is looked at. An error object fails it even when choices are present.
INSTANTIATE_TEST_SUITE_P(
    Streams, ChatStreamTest,
    ::testing::Values(
        StreamCase{"pieces_in_order_then_done",
                   ": OPENROUTER PROCESSING\n\n" +
                       std::string(R"(data: {"choices": [{"delta": {"role": "assistant"}}]})") +
                       "\n\n" + delta("Roses ") + "\n\n" + delta("are red") + "\n\ndata: [DONE]\n",
                   {"Roses ", "are red"},
                   "Roses are red"},
        StreamCase{"first_line_done", "data: [DONE]\n" + delta("never") + "\n", {}, ""},
        StreamCase{
            "no_data_line_at_all", R"({"choices": [{"message": {"content": "x"}}]})", {}, ""},
        StreamCase{"no_done_at_the_end", delta("a") + "\n" + delta("b"), {"a", "b"}, "ab"},
        StreamCase{"nothing_after_done_is_read",
                   delta("a") + "\ndata: [DONE]\n" + delta("b") + "\n: caf\xe9\n",
                   {"a"},
                   "a"},
        StreamCase{"data_without_blank_ignored", "data:" + delta("x").substr(6) + "\n", {}, ""},
        StreamCase{"empty_data_line_skipped", "data: \n" + delta("a") + "\n", {"a"}, "a"},
        StreamCase{"indented_data_line_used", "   " + delta("a") + "\n", {"a"}, "a"},
        StreamCase{"two_blanks_before_done_read_on",
                   delta("a") + "\ndata:  [DONE]\n" + delta("b") + "\n",
                   {"a", "b"},
                   "ab"},
        StreamCase{"line_without_choices_skipped",
                   R"(data: {"id": "x", "object": "chat.completion.chunk"})"
                   "\n" +
                       delta("a"),
                   {"a"},
                   "a"},
        StreamCase{
            "only_first_choice",
            R"(data: {"choices": [{"delta": {"content": "A"}}, {"delta": {"content": "B"}}]})",
            {"A"},
            "A"},
        StreamCase{"malformed_json_mid_stream",
                   delta("a") + "\ndata: {\"choices\": [\n" + delta("b") + "\n",
                   {"a", "b"},
                   "ab"},
        StreamCase{"crlf_line_ends",
                   delta("a") + "\r\n\r\n" + delta("b") + "\r\ndata: [DONE]\r\n",
                   {"a", "b"},
                   "ab"},
        StreamCase{"multibyte_characters",
                   delta("caf\xc3\xa9 ") + "\n" + delta("\xe4\xb8\xad\xf0\x9f\x98\x80") + "\n",
                   {"caf\xc3\xa9 ", "\xe4\xb8\xad\xf0\x9f\x98\x80"},
                   "caf\xc3\xa9 \xe4\xb8\xad\xf0\x9f\x98\x80"},
        StreamCase{"invalid_utf8_in_comment_fails",
                   delta("kept") + "\n: caf\xe9\n" + delta("never") + "\n",
                   {"kept"},
                   std::nullopt,
                   "not valid UTF-8"},
        StreamCase{"error_object_mid_stream_fails",
                   delta("kept") + "\n" +
                       R"(data: {"id": "g", "choices": [{"index": 0, "delta": {"content": ""}, )"
                       R"("finish_reason": "error"}], "error": {"code": 502, )"
                       R"("message": "Provider disconnected"}})"
                       "\n" +
                       delta("never") + "\n",
                   {"kept"},
                   std::nullopt,
                   "Provider disconnected"},
        // Services that cut their text by UTF-16 units send the halves of a pair apart.
        StreamCase{"pair_split_across_two_lines",
                   delta(R"(a\ud83d)") + "\n" + delta(R"(\ude00b)") + "\n",
                   {"a", "\xf0\x9f\x98\x80"
                         "b"},
                   "a\xf0\x9f\x98\x80"
                   "b"},
        StreamCase{"pair_split_across_three_lines",
                   delta(R"(\uD83D)") + "\n: keep-alive\n" + delta(R"(\uDE00 ok)") + "\n",
                   {"", "\xf0\x9f\x98\x80 ok"},
                   "\xf0\x9f\x98\x80 ok"},
        StreamCase{"pair_split_across_four_lines",
                   delta(R"(x\ud83d)") + "\n" +
                       R"(data: {"choices": [{"delta": {"role": "assistant"}}]})"
                       "\n" +
                       delta("") + "\n" + delta(R"(\ude00y)") + "\n",
                   {"x", "", "\xf0\x9f\x98\x80y"},
                   "x\xf0\x9f\x98\x80y"},
        StreamCase{"escape_in_the_middle_of_text",
                   delta(R"(Gr\u00fc\u00dfe \ud83d\ude00 \ud83dx)") + "\n",
                   {"Gr\xc3\xbc\xc3\x9f"
                    "e \xf0\x9f\x98\x80 \xef\xbf\xbdx"},
                   "Gr\xc3\xbc\xc3\x9f"
                   "e \xf0\x9f\x98\x80 \xef\xbf\xbdx"},
        StreamCase{"high_half_left_alone",
                   delta(R"(a\ud83d)") + "\n" + delta("b") + "\n",
                   {"a", "\xef\xbf\xbd"
                         "b"},
                   "a\xef\xbf\xbd"
                   "b"},
        StreamCase{"high_half_at_the_end",
                   delta(R"(a\ud83d)") + "\ndata: [DONE]\n",
                   {"a", "\xef\xbf\xbd"},
                   "a\xef\xbf\xbd"},
        StreamCase{"low_half_alone",
                   delta(R"(\ude00a)") + "\n",
                   {"\xef\xbf\xbd"
                    "a"},
                   "\xef\xbf\xbd"
                   "a"},
        StreamCase{"two_high_halves",
                   delta(R"(\ud83d)") + "\n" + delta(R"(\ud83d)") + "\n" + delta(R"(\ude00)"),
                   {"", "\xef\xbf\xbd", "\xf0\x9f\x98\x80"},
                   "\xef\xbf\xbd\xf0\x9f\x98\x80"},
        // The stand-in for a half is U+10FFFF with a partner; a real one stays itself.
        StreamCase{
            "real_u10ffff",
            delta(std::string(R"(\udbff\udfff|)") + "\xf4\x8f\xbf\xbf") + "\n" +
                delta(std::string(R"(\udbff\udfff|)") + "\xf4\x8f\xbf\xbf" + R"(|\ud83d)") + "\n" +
                delta(R"(\ude00)") + "\n",
            {"\xf4\x8f\xbf\xbf|\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf|\xf4\x8f\xbf\xbf|",
             "\xf0\x9f\x98\x80"},
            "\xf4\x8f\xbf\xbf|\xf4\x8f\xbf\xbf\xf4\x8f\xbf\xbf|\xf4\x8f\xbf\xbf|\xf0\x9f\x98\x80"},
        StreamCase{
            "number_no_double_holds",
            R"(data: {"usage": {"cost": 1e400}, "choices": [{"delta": {"content": "kept"}}]})"
            "\n",
            {"kept"},
            "kept"},
        StreamCase{"bare_error_object_fails",
                   R"(data: {"error": {"message": "Model is overloaded", "code": "overloaded"}})",
                   {},
                   std::nullopt,
                   "Model is overloaded"}),
    [](const auto &info) { return std::string(info.param.name); });

// SplitAtEveryByte makes one cut at a time. Here every byte arrives alone, so a three-byte
// character, a four-byte character and the \r\n pairs have to be put together over several reads.
TEST(ChatClient, ByteByByteDeliveryMatchesWholeDelivery) {
    const std::string whole = delta("\xe4\xb8\xad") + "\r\n" + delta("\xf0\x9f\x98\x80") + "\r\n";
    std::vector<std::string> bytes;
    for (const char c : whole)
        bytes.emplace_back(1, c);
    EXPECT_EQ(run(body(bytes)).effects, run(body({whole})).effects);
}

TEST(ChatClient, StopsReadingTheNetworkAtDone) {
    const Outcome outcome = run(body({delta("a") + "\n", "data: [DONE]\n", delta("b") + "\n"}));
    // The third chunk is never asked for. Reading on would keep the request open after the reply
    // is complete.
    EXPECT_EQ(outcome.chunks_read, 2u);
}

// The second chunk is a single line of more than 9 MiB with no line end, so the client has to give
// up on the length alone and cannot wait for the line to finish.
TEST(ChatClient, OverlongLineEndsTheRequest) {
    const Outcome outcome =
        run(body({delta("a") + "\n", "data: " + std::string(9 * 1024 * 1024, 'x')}));
    // Effects 0 and 1 are the insert and scroll for "a", so the dialog is at 2.
    EXPECT_THAT(outcome.effects[2], HasSubstr("longer than 8 MiB"));
    EXPECT_EQ(outcome.conversation.size(), 1u);
}

// One way in which a reply might never end. The chunk is repeated as it is, so it has to consist
// of whole lines.
struct BoundCase {
    const char *name;
    std::string chunk; // sent without end
    std::string error;
    std::size_t most_read; // bytes the client may take before it gives up
};

class ReplyBoundTest : public ::testing::TestWithParam<BoundCase> {};

TEST_P(ReplyBoundTest, EndlessStreamEndsAsAFailure) {
    const BoundCase &c = GetParam();
    testing::EndlessStream stream(c.chunk);
    RecordingEffects effects;
    Conversation conversation{{"user", "u"}};
    run_chat_request(SERVICE, "m", conversation, stream, effects);
    EXPECT_THAT(effects.error(), HasSubstr("AI Error | Failed:\n" + c.error));
    // The message alone would not show when the client stopped; this limits how far it may read
    // past the bound.
    EXPECT_LE(stream.bytes_read, c.most_read);
    // The piece that would cross the bound must not be shown, so the visible text stays within it.
    EXPECT_LE(effects.shown().size(), MAX_REPLY_TEXT);
    EXPECT_EQ(conversation.size(), 1u);
    EXPECT_EQ(effects.log().back(), "clear");
}

// The allowances cover the JSON around the text. delta() and the two line ends add 61 bytes to
// each piece, so 4 MiB in pieces of 1 KiB means 4096 * 61 = 249856 extra bytes, and with one more
// chunk that stays under 256 KiB. Pieces of 64 KiB need only 64 such wrappers and one more chunk,
// which fits in 128 KiB. A comment chunk is 64 KiB + 3 bytes long, so that row allows one chunk
// past the bound.
INSTANTIATE_TEST_SUITE_P(
    Bounds, ReplyBoundTest,
    ::testing::Values(BoundCase{"pieces_of_64_kib", delta(std::string(64 * 1024, 'x')) + "\n\n",
                                "the reply grew past 4 MiB of text", MAX_REPLY_TEXT + 128 * 1024},
                      BoundCase{"pieces_of_1_kib", delta(std::string(1024, 'w')) + "\n\n",
                                "the reply grew past 4 MiB of text", MAX_REPLY_TEXT + 256 * 1024},
                      BoundCase{"keep_alive_comments", ": " + std::string(64 * 1024, '.') + "\n",
                                "the reply went on past 64 MiB without ending",
                                MAX_REPLY_BYTES + 64 * 1024 + 3}),
    [](const auto &info) { return std::string(info.param.name); });

// The bound itself is allowed and one byte more is not. In the second run the piece with the extra
// z is refused as a whole, so only the first half is shown before the dialog.
TEST(ChatClient, ReplyOfExactlyTheBoundIsWhole) {
    const std::string half(MAX_REPLY_TEXT / 2, 'y');
    const Outcome outcome = run(body({delta(half) + "\n", delta(half) + "\n"}));
    EXPECT_EQ(outcome.conversation.back(), (ChatMessage{"assistant", half + half}));
    const Outcome over = run(body({delta(half) + "\n", delta(half + "z") + "\n"}));
    EXPECT_THAT(over.effects, ElementsAre("insert " + half, "scroll",
                                          ::testing::StartsWith("error AI Error | Failed:\n"),
                                          END_OF_REQUEST[0], END_OF_REQUEST[1]));
}

// The window closed while the reply streamed: reading stops, nothing more is shown, and the
// conversation, which nobody will see, gets no turn.
class ClosingEffects : public RecordingEffects {
public:
    // The piece is recorded first and the window counts as closed afterwards, which places the
    // close between two chunks.
    void insert_piece(const std::string &piece) override {
        RecordingEffects::insert_piece(piece);
        gone = true;
    }
};

TEST(ChatClient, ClosedWindowStopsTheReading) {
    ScriptedStream stream = body({delta("a") + "\n", delta("b") + "\n", delta("c") + "\n"});
    ClosingEffects effects;
    Conversation conversation{{"user", "u"}};
    run_chat_request(SERVICE, "m", conversation, stream, effects);
    EXPECT_EQ(effects.shown(), "a");
    EXPECT_EQ(stream.chunks_read, 2u) << "the chunk after the close was refused, none later read";
    EXPECT_EQ(conversation.size(), 1u);
    // Calling an empty std::function throws, so the test first makes sure that the request carried
    // one.
    ASSERT_TRUE(stream.sent.abandoned);
    EXPECT_TRUE(stream.sent.abandoned());
}

// An HTTP failure as the service reports it, with the fragments that must turn up in the user's
// message.
struct StatusCase {
    const char *name;
    int status;
    std::string reason;
    std::string body;
    std::vector<std::string> parts; // the description holds each
};

class ChatStatusTest : public ::testing::TestWithParam<StatusCase> {};

TEST_P(ChatStatusTest, DescriptionNamesStatusReasonAndServiceMessage) {
    const StatusCase &c = GetParam();
    ScriptedStream stream;
    // The stream fails before it delivers any text, so the dialog is the first effect.
    stream.before = std::make_exception_ptr(HttpStatusError(c.status, c.reason, c.body));
    const Outcome outcome = run(stream);
    // The dialog and the two closing effects, and no piece.
    ASSERT_EQ(outcome.effects.size(), 3u);
    for (const std::string &part : c.parts)
        EXPECT_THAT(outcome.effects[0], HasSubstr(part));
    // Holds for each row, including those whose body repeats the token.
    EXPECT_THAT(outcome.effects[0], Not(HasSubstr(TOKEN)));
    EXPECT_EQ(outcome.effects[1], END_OF_REQUEST[0]);
    EXPECT_EQ(outcome.conversation.size(), 1u);
}

// An empty reason phrase is filled in from the status, so a bare 429 still reads Too Many
// Requests. In the long row 390 dots come before the 18 characters of the token. The token has to
// be replaced before the message is shortened, so what may be cut is the mark, and the row asks
// only for "[api t". The zero-width space is a JSON escape that becomes an invisible character,
// and the token is still found around it.
INSTANTIATE_TEST_SUITE_P(
    Statuses, ChatStatusTest,
    ::testing::Values(
        StatusCase{"unauthorized_401",
                   401,
                   "Unauthorized",
                   R"({"error": {"code": 401, "message": "No auth credentials found"}})",
                   {"401 Unauthorized: No auth credentials found", "api token"}},
        StatusCase{"payment_402",
                   402,
                   "Payment Required",
                   R"({"error": {"code": 402, "message": "Insufficient credits. Add more."}})",
                   {"402 Payment Required: Insufficient credits. Add more."}},
        StatusCase{"rate_limit_429_text_code",
                   429,
                   "Too Many Requests",
                   R"({"error": {"code": "rate_limit_exceeded", "message": "Slow down"}})",
                   {"429 Too Many Requests: Slow down"}},
        StatusCase{"missing_reason_phrase", 429, "", "", {"429 Too Many Requests"}},
        StatusCase{"plain_text_body",
                   503,
                   "Service Unavailable",
                   "upstream busy\nmore",
                   {"503 Service Unavailable: upstream busy"}},
        StatusCase{"html_body_not_shown",
                   502,
                   "Bad Gateway",
                   "<html><h1>502</h1></html>",
                   {"502 Bad Gateway"}},
        StatusCase{"token_at_the_end_of_a_long_message_redacted",
                   401,
                   "Unauthorized",
                   R"({"error": {"message": ")" + std::string(390, '.') + TOKEN + R"("}})",
                   {"401 Unauthorized: ...", "[api t"}},
        StatusCase{"token_with_zero_width_space_redacted",
                   401,
                   "Unauthorized",
                   R"({"error": {"message": "bad token sk-test-01234\u200b56789"}})",
                   {"bad token [api token]"}},
        StatusCase{"token_echoed_by_server_redacted",
                   401,
                   "Unauthorized",
                   R"({"error": {"message": "bad token sk-test-0123456789"}})",
                   {"bad token [api token]"}}),
    [](const auto &info) { return std::string(info.param.name); });

// The table row for HTML would also pass if the markup followed the reason; EndsWith rules that
// out.
TEST(ChatClient, HtmlBodyAddsNothingAfterTheReason) {
    ScriptedStream stream;
    stream.before = std::make_exception_ptr(HttpStatusError(502, "Bad Gateway", "<html/>"));
    EXPECT_THAT(run(stream).effects[0], ::testing::EndsWith("502 Bad Gateway"));
}

TEST(ChatClient, ConnectionLostMidStreamKeepsShownPiecesAndAddsNoTurn) {
    ScriptedStream stream = body({delta("kept") + "\n"});
    // Thrown once the scripted chunks have been handed out, so the loss comes after a piece is
    // already on screen.
    stream.after = std::make_exception_ptr(StreamError("the connection was lost"));
    const Outcome outcome = run(stream);
    EXPECT_THAT(outcome.effects, ElementsAre("insert kept", "scroll",
                                             "error AI Error | Failed:\nthe connection was lost",
                                             END_OF_REQUEST[0], END_OF_REQUEST[1]));
    EXPECT_EQ(outcome.conversation.size(), 1u);
}

// The text of a transport error can quote the request's own headers, so it has to be redacted just
// like a message from the service.
TEST(ChatClient, TokenNeverAppearsInATransportDescription) {
    ScriptedStream stream;
    stream.before = std::make_exception_ptr(StreamError("header Bearer " + TOKEN + " refused"));
    EXPECT_THAT(run(stream).effects[0], Not(HasSubstr(TOKEN)));
}

struct SettingCase {
    const char *name;
    ChatService service;
    std::string error;
};

class ChatSettingTest : public ::testing::TestWithParam<SettingCase> {};

// The stream has a reply ready, so the zero chunks and the empty URL show that the settings were
// refused before the request reached it.
TEST_P(ChatSettingTest, FailsBeforeSending) {
    const Outcome outcome = run(body({delta("x")}), {{"user", "u"}}, GetParam().service);
    ASSERT_EQ(outcome.effects.size(), 3u);
    EXPECT_THAT(outcome.effects[0], HasSubstr(GetParam().error));
    EXPECT_EQ(outcome.chunks_read, 0u);
    EXPECT_TRUE(outcome.sent.url.empty());
}

// Plain http to a remote host is refused because the token would travel unencrypted. A line break
// inside the token would end the Authorization header and begin another one.
INSTANTIATE_TEST_SUITE_P(
    Settings, ChatSettingTest,
    ::testing::Values(SettingCase{"empty_server", {"", TOKEN, ""}, "not a usable address"},
                      SettingCase{"plain_http_remote",
                                  {"http://chat.example.net", TOKEN, ""},
                                  "not a usable address"},
                      SettingCase{"no_token", {"chat.example.net", "", ""}, "no api token"},
                      SettingCase{"token_with_line_break",
                                  {"chat.example.net", "abc\r\nX-Evil: 1", ""},
                                  "control characters"}),
    [](const auto &info) { return std::string(info.param.name); });

// The conversation and the effects are shared pointers, so both the caller and the request's
// thread can hold them.
TEST(ChatClient, StartRunsOnAnotherThreadAndSharesTheConversation) {
    auto conversation = std::make_shared<Conversation>(Conversation{{"user", "u"}});
    auto effects = std::make_shared<RecordingEffects>();
    std::promise<std::thread::id> ran_on;
    // The stream is made by this callback, and the thread that runs it is the one recorded. The
    // callback refers to a local variable, so the test must not return before it has run.
    start_chat_request(SERVICE, "m", conversation, effects, [&] {
        ran_on.set_value(std::this_thread::get_id());
        return std::make_unique<ScriptedStream>(body({delta("z") + "\n"}));
    });
    EXPECT_NE(ran_on.get_future().get(), std::this_thread::get_id());
    // The other thread writes the log and the conversation, so both may be read only after this
    // wait.
    effects->wait_finished();
    EXPECT_EQ(effects->log(), (std::vector<std::string>{"insert z", "scroll", END_OF_REQUEST[0],
                                                        END_OF_REQUEST[1]}));
    EXPECT_EQ(conversation->back(), (ChatMessage{"assistant", "z"}));
}

} // namespace
} // namespace quillmere
