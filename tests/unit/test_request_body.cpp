/*
 * Pins the request body down to the exact character, so blanks, member order and escapes all
 * count, not just equivalent JSON. The parameterised suite feeds single texts to json_string, and
 * the RequestBody tests then check write_request_body as a whole, with its model name and turns
 * going through the same kind of escaping. Inputs spell non-ASCII text as UTF-8 bytes, while the
 * expected output is ASCII only.
 */
#include "core/assistant/request_body.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

struct EscapeCase {
    // Becomes the last part of the test's name, so it must be unique and hold only letters, digits
    // and underscores.
    const char *name;
    std::string text;
    std::string literal;
};

class JsonStringTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonStringTest, WritesThePureAsciiLiteral) {
    EXPECT_EQ(json_string(GetParam().text), GetParam().literal);
}

INSTANTIATE_TEST_SUITE_P(
    Escapes, JsonStringTest,
    ::testing::Values(EscapeCase{"plain", "Hello, world ~", "\"Hello, world ~\""},
                      EscapeCase{"quote", "say \"hi\"", R"("say \"hi\"")"},
                      EscapeCase{"backslash", "C:\\dir\\", R"("C:\\dir\\")"},
                      EscapeCase{"line_feed", "a\nb", R"("a\nb")"},
                      EscapeCase{"carriage_return", "a\r\nb", R"("a\r\nb")"},
                      EscapeCase{"tab", "a\tb", R"("a\tb")"},
                      EscapeCase{"backspace_form_feed", "\b\f", R"("\b\f")"},
                      EscapeCase{"other_controls",
                                 std::string("\x01\x1f\x7f", 3) + std::string(1, '\0'),
                                 R"("\u0001\u001f\u007f\u0000")"},
                      EscapeCase{"e_acute", "caf\xc3\xa9", R"("caf\u00e9")"},
                      EscapeCase{"cjk", "\xe4\xb8\xad", R"("\u4e2d")"},
                      EscapeCase{"lower_case_hex", "\xef\xbf\xbd\xc3\x9f", R"("\ufffd\u00df")"},
                      EscapeCase{"emoji_surrogate_pair", "\xf0\x9f\x98\x80", R"("\ud83d\ude00")"},
                      EscapeCase{"last_code_point", "\xf4\x8f\xbf\xbf", R"("\udbff\udfff")"},
                      EscapeCase{"solidus_unescaped", "a/b</p>", R"("a/b</p>")"},
                      EscapeCase{"stray_byte_replaced", "a\xff", R"("a\ufffd")"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(RequestBody, EmptyConversationStillHasEveryMemberInOrder) {
    EXPECT_EQ(write_request_body("qwen/qwen3-32b", {}),
              R"({"model": "qwen/qwen3-32b", "messages": [], "stream": true})");
}

TEST(RequestBody, MultiTurnConversationOnOneLineWithBlankSeparators) {
    const Conversation conversation{{"user", "Write \"hi\"\n"},
                                    {"assistant", "hi \xe2\x80\x94 there"},
                                    {"user", "shorter, caf\xc3\xa9 \xf0\x9f\x98\x80"}};
    // The line feed ending the first turn must come out as the two characters \n, or the body
    // would no longer be one line.
    EXPECT_EQ(write_request_body("google/gemini-3-flash-preview", conversation),
              R"({"model": "google/gemini-3-flash-preview", "messages": [)"
              R"({"role": "user", "content": "Write \"hi\"\n"}, )"
              R"({"role": "assistant", "content": "hi \u2014 there"}, )"
              R"({"role": "user", "content": "shorter, caf\u00e9 \ud83d\ude00"}], )"
              R"("stream": true})");
}

TEST(RequestBody, ModelIdentifierIsEscapedToo) {
    EXPECT_EQ(write_request_body("a\"b/c", {}),
              R"({"model": "a\"b/c", "messages": [], "stream": true})");
}

} // namespace
} // namespace quillmere
