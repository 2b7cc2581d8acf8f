/*
 * Checks the two steps that turn a streamed chat response into text. LineSplitter cuts chunks of
 * bytes into lines and hands them to a callback, which can stop it; read_stream_line then sorts a
 * single line into a piece of text, the end of the stream or something to skip, and throws
 * ChatFailure when the request cannot go on. The steps are tested apart but share a convention:
 * the splitter leaves a carriage return on the line, and the reader accepts it there.
 */
#include "core/assistant/chat_failure.h"
#include "core/assistant/stream_lines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

namespace quillmere {
namespace {

using Kind = StreamLine::Kind;

// The piece defaults to empty, so rows for skipped and done lines also state that no text comes
// back.
struct LineCase {
    const char *name;
    std::string raw;
    Kind kind;
    std::string piece = {};
};

class StreamLineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(StreamLineTest, Reads) {
    const LineCase &c = GetParam();
    EXPECT_EQ(read_stream_line(c.raw), (StreamLine{c.kind, c.piece}));
}

const std::string DELTA_HI = R"({"choices": [{"delta": {"content": "hi"}}]})";

// The prefix must be "data:" in lower case with a blank after it, though white space may precede
// it. A second blank belongs to the payload, so "data:  [DONE]" does not end the stream. Malformed
// or unexpected JSON is skipped rather than raised as a failure. Empty content is still a piece,
// while null content is skipped. A surrogate pair decodes to one character, but a lone half
// becomes U+FFFD, the bytes EF BF BD.
INSTANTIATE_TEST_SUITE_P(
    Rules, StreamLineTest,
    ::testing::Values(
        LineCase{"content", "data: " + DELTA_HI, Kind::piece, "hi"},
        LineCase{"done", "data: [DONE]", Kind::done},
        LineCase{"done_with_crlf", "data: [DONE]\r", Kind::done},
        LineCase{"crlf_line_end", "data: " + DELTA_HI + "\r", Kind::piece, "hi"},
        LineCase{"indented_data_line", "   \tdata: " + DELTA_HI, Kind::piece, "hi"},
        LineCase{"trailing_unicode_space", "data: " + DELTA_HI + "\xc2\xa0", Kind::piece, "hi"},
        LineCase{"no_blank_after_colon", "data:" + DELTA_HI, Kind::skip},
        LineCase{"upper_case_prefix", "DATA: " + DELTA_HI, Kind::skip},
        LineCase{"empty_data_line", "data: ", Kind::skip}, LineCase{"blank_line", "", Kind::skip},
        LineCase{"comment_line", ": keep-alive", Kind::skip},
        LineCase{"event_name_line", "event: message", Kind::skip},
        LineCase{"id_line", "id: 7", Kind::skip},
        LineCase{"two_blanks_before_done", "data:  [DONE]", Kind::skip},
        LineCase{"done_with_suffix", "data: [DONE]x", Kind::skip},
        LineCase{"malformed_json", R"(data: {"choices": [{"delta": {"content": "x"})", Kind::skip},
        LineCase{"json_not_an_object", R"(data: ["x"])", Kind::skip},
        LineCase{"no_choices", R"(data: {"id": "gen-1", "usage": {"total_tokens": 3}})",
                 Kind::skip},
        LineCase{"choices_not_array", R"(data: {"choices": {"delta": {"content": "x"}}})",
                 Kind::skip},
        LineCase{"choices_empty", R"(data: {"choices": []})", Kind::skip},
        LineCase{"first_choice_not_object", R"(data: {"choices": ["x"]})", Kind::skip},
        LineCase{"no_delta", R"(data: {"choices": [{"index": 0}]})", Kind::skip},
        LineCase{"delta_not_object", R"(data: {"choices": [{"delta": "x"}]})", Kind::skip},
        LineCase{"role_only_delta", R"(data: {"choices": [{"delta": {"role": "assistant"}}]})",
                 Kind::skip},
        LineCase{"null_content", R"(data: {"choices": [{"delta": {"content": null}}]})",
                 Kind::skip},
        // A line read again with its lone halves stood in for: an escaped backslash before
        // "u" is text, not an escape.
        LineCase{"escaped_backslash_before_u",
                 R"(data: {"choices": [{"delta": {"content": "\\ud83d \ud83d x\"\\"}}]})",
                 Kind::piece, "\\ud83d \xef\xbf\xbd x\"\\"},
        LineCase{"lone_half_in_a_member_nobody_reads",
                 R"(data: {"id": "\udc00", "choices": [{"delta": {"content": "ok"}}]})",
                 Kind::piece, "ok"},
        LineCase{"number_content", R"(data: {"choices": [{"delta": {"content": 5}}]})", Kind::skip},
        LineCase{"empty_content", R"(data: {"choices": [{"delta": {"content": ""}}]})", Kind::piece,
                 ""},
        LineCase{"only_first_choice_counts",
                 R"(data: {"choices": [{"delta": {"content": "A"}}, {"delta": {"content": "B"}}]})",
                 Kind::piece, "A"},
        LineCase{"null_error_member_is_no_error",
                 R"(data: {"error": null, "choices": [{"delta": {"content": "ok"}}]})", Kind::piece,
                 "ok"},
        LineCase{"escaped_text_decoded",
                 R"(data: {"choices": [{"delta": {"content": "caf\u00e9 \ud83d\ude00\n"}}]})",
                 Kind::piece, "caf\xc3\xa9 \xf0\x9f\x98\x80\n"},
        LineCase{"raw_multibyte_text",
                 "data: {\"choices\": [{\"delta\": {\"content\": \"\xe4\xb8\xad\"}}]}", Kind::piece,
                 "\xe4\xb8\xad"}),
    [](const auto &info) { return std::string(info.param.name); });

struct FailureCase {
    const char *name;
    std::string raw;
    std::string description; // a part the description must hold
};

class StreamLineFailureTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(StreamLineFailureTest, EndsTheRequest) {
    try {
        // The result is dropped because only a throw passes; a normal return reaches FAIL.
        read_stream_line(GetParam().raw);
        FAIL() << "no failure";
    } catch (const ChatFailure &failure) {
        EXPECT_THAT(failure.what(), ::testing::HasSubstr(GetParam().description));
    }
}

// UTF-8 is checked even on lines that would be skipped, so a bad byte in a comment line fails too.
// An error member wins over choices beside it, and may be an object or plain text. Without a
// message, the description holds the error's JSON in compact form: "code": 500 is found as
// "code":500. A finish reason of "error" is enough by itself.
INSTANTIATE_TEST_SUITE_P(
    Rules, StreamLineFailureTest,
    ::testing::Values(
        FailureCase{"invalid_utf8_in_comment", ": caf\xe9", "not valid UTF-8"},
        FailureCase{"invalid_utf8_in_data", "data: {\"x\": \"\xc3\"}", "not valid UTF-8"},
        FailureCase{"surrogate_encoded_in_utf8", "data: \xed\xa0\x80", "not valid UTF-8"},
        FailureCase{"overlong_encoding", ": \xc0\xaf", "not valid UTF-8"},
        FailureCase{"error_object_without_choices",
                    R"(data: {"error": {"code": 502, "message": "Upstream overloaded"}})",
                    "Upstream overloaded"},
        FailureCase{"error_object_with_choices",
                    R"(data: {"choices": [{"delta": {"content": ""}, "finish_reason": "error"}], )"
                    R"("error": {"code": "server_error", "message": "Provider returned error"}})",
                    "Provider returned error"},
        FailureCase{"error_as_text", R"(data: {"error": "rate limited"})", "rate limited"},
        FailureCase{"error_without_message", R"(data: {"error": {"code": 500}})", R"("code":500)"},
        FailureCase{"finish_reason_error_alone",
                    R"(data: {"choices": [{"delta": {}, "finish_reason": "error"}]})",
                    "finish reason"}),
    [](const auto &info) { return std::string(info.param.name); });

std::vector<std::string> split(const std::vector<std::string> &chunks, LineSplitter &splitter,
                               std::optional<std::size_t> stop_after = {}) {
    std::vector<std::string> lines;
    const LineSplitter::OnLine on_line = [&](std::string_view line) {
        // The view does not own its bytes, so the line is copied to outlive the callback.
        lines.emplace_back(line);
        // False asks the splitter to stop. With stop_after at 2, the first line gives 1 < 2 and
        // goes on, the second gives 2 < 2 and stops.
        return !stop_after || lines.size() < *stop_after;
    };
    for (const std::string &chunk : chunks)
        if (!splitter.feed(chunk, on_line))
            return lines;
    // Delivers a last line that has no newline, such as "last" below. A stopped run returns
    // earlier and never gets here.
    splitter.finish(on_line);
    return lines;
}

TEST(LineSplitter, SameLinesWhateverTheSplitPoint) {
    // The body is 20 bytes long, so the cuts run from 0 to 20 and include an empty chunk at either
    // end. Cut 7 falls inside the three-byte character, and cut 10 parts the carriage return from
    // its newline.
    const std::string body = "data: \xe4\xb8\xad\r\n\n: c\nlast";
    const std::vector<std::string> whole{"data: \xe4\xb8\xad\r", "", ": c", "last"};
    for (std::size_t cut = 0; cut <= body.size(); ++cut) {
        // A splitter carries an unfinished line from one feed to the next, so each cut starts with
        // a new one.
        LineSplitter splitter;
        EXPECT_EQ(split({body.substr(0, cut), body.substr(cut)}, splitter), whole) << cut;
    }
    std::vector<std::string> bytes;
    for (const char c : body)
        bytes.emplace_back(1, c);
    LineSplitter splitter;
    EXPECT_EQ(split(bytes, splitter), whole);
}

TEST(LineSplitter, StopsInsideAChunkAndReadsNoFurther) {
    LineSplitter splitter;
    // "c" is in the same chunk as the line that stops the run, yet is not delivered; the chunk
    // with "d" is never fed.
    EXPECT_EQ(split({"a\nb\nc\n", "d\n"}, splitter, 2), (std::vector<std::string>{"a", "b"}));
}

TEST(LineSplitter, OverlongLineFailsWhetherItArrivesWholeOrInPieces) {
    LineSplitter whole(16);
    EXPECT_THROW(split({std::string(17, 'x') + "\n"}, whole), ChatFailure);
    // Neither chunk is over the limit, but together they make 20 bytes of one line, so the part
    // already held has to count.
    LineSplitter pieces(16);
    EXPECT_THROW(split({std::string(10, 'x'), std::string(10, 'x')}, pieces), ChatFailure);
    // Exactly 16 bytes pass: the limit is inclusive and the newline is not counted.
    LineSplitter at_limit(16);
    EXPECT_EQ(split({std::string(8, 'x'), std::string(8, 'x') + "\n"}, at_limit),
              (std::vector<std::string>{std::string(16, 'x')}));
}

TEST(LineSplitter, DefaultLimitIsGenerousButBounded) {
    // The default may be tuned between 4 and 64 MiB without touching this test.
    EXPECT_GE(LineSplitter::DEFAULT_MAX_LINE, 4u * 1024 * 1024);
    EXPECT_LE(LineSplitter::DEFAULT_MAX_LINE, 64u * 1024 * 1024);
}

} // namespace
} // namespace quillmere
