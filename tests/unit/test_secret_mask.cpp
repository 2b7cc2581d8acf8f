/*
 * Checks that the API token cannot be read from texts shown to the user, whether it arrives whole,
 * cut short or broken up by unseen characters. The tests call redact directly, then go through
 * describe_status and shown_failure, which decode, mask and cut a service's reply. Where the exact
 * output matters they compare it with the "[api token]" placeholder; elsewhere shown_of_secret
 * measures how much of the secret part is still readable. TOKEN is the shared sample that the
 * texts are built from.
 */
#include "core/assistant/failure_description.h"
#include "core/assistant/secret_mask.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace quillmere {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// 43 characters, as the services hand them out: a public prefix, then the secret part.
const std::string TOKEN = "sk-or-v1-0f3c9a7b21d4e8f6a5c3b1d9e7f2a4c6b8";
// Skips the nine characters of "sk-or-v1-", which leaves 34 letters and digits. It must stay below
// TOKEN, because globals of one file are initialised in the order they are written.
const std::string SECRET_PART = TOKEN.substr(9);

// The longest run of the secret part's characters that text shows in order, whatever stands
// between them: what a reader could piece together. Two come by chance in any text.
std::size_t shown_of_secret(const std::string &text) {
    // Dropping everything but ASCII letters and digits joins pieces that separators keep apart, so
    // "0f-3c" counts as four characters in a row. The secret part has no other characters, so
    // nothing of it is lost here.
    std::string visible;
    for (const char c : text)
        if (std::isalnum(static_cast<unsigned char>(c)))
            visible += c;
    std::size_t longest = 0;
    // Each start only tries lengths that would beat the best so far. If a piece is not found, no
    // longer piece from the same start can be found either, so the inner loop may stop at once.
    for (std::size_t start = 0; start < SECRET_PART.size(); ++start)
        for (std::size_t length = longest + 1; start + length <= SECRET_PART.size(); ++length) {
            if (visible.find(SECRET_PART.substr(start, length)) == std::string::npos)
                break;
            longest = length;
        }
    return longest;
}

// The token with `between` after each of its characters but the last.
std::string broken_up(const std::string &between) {
    // The separator goes before each character except the first, so the result begins and ends
    // with a character of the token. With "-" a token "abc" would become "a-b-c".
    std::string out;
    for (std::size_t i = 0; i < TOKEN.size(); ++i)
        out += (i ? between : "") + TOKEN.substr(i, 1);
    return out;
}

struct SeparatorCase {
    const char *name;
    std::string between;
};

class InvisibleSeparatorTest : public ::testing::TestWithParam<SeparatorCase> {};

TEST_P(InvisibleSeparatorTest, TokenBrokenUpIsMaskedWhole) {
    // Two shapes for each separator: one between all characters, and a single one after the 20th.
    // Both must collapse into one placeholder, with the words around it untouched.
    for (const std::string &text : {broken_up(GetParam().between),
                                    TOKEN.substr(0, 20) + GetParam().between + TOKEN.substr(20)}) {
        const std::string shown = redact("bad key " + text + " given", TOKEN);
        EXPECT_EQ(shown, "bad key [api token] given");
    }
}

// Blanks and line feeds count as separators just like zero-width characters, since a token wrapped
// over two lines can still be read. The last case mixes several of them in one gap.
INSTANTIATE_TEST_SUITE_P(
    Separators, InvisibleSeparatorTest,
    ::testing::Values(
        SeparatorCase{"zero_width_space", "\u200b"},
        SeparatorCase{"zero_width_non_joiner", "\u200c"},
        SeparatorCase{"zero_width_joiner", "\u200d"}, SeparatorCase{"word_joiner", "\u2060"},
        SeparatorCase{"bom", "\ufeff"}, SeparatorCase{"soft_hyphen", "\u00ad"},
        SeparatorCase{"left_to_right_mark", "\u200e"}, SeparatorCase{"invisible_times", "\u2062"},
        SeparatorCase{"variation_selector", "\ufe0f"}, SeparatorCase{"tag_character", "\U000E0041"},
        SeparatorCase{"combining_grapheme_joiner", "\u034f"}, SeparatorCase{"blank", " "},
        SeparatorCase{"line_feed", "\n"}, SeparatorCase{"no_break_space", "\u00a0"},
        SeparatorCase{"ideographic_space", "\u3000"},
        SeparatorCase{"several_mixed", "\u200b \u00ad\ufeff"}),
    [](const auto &info) { return std::string(info.param.name); });

// A start of the token long enough to give much of it away, or left at the end of a text.
TEST(SecretMask, FragmentsAreMaskedWhereTheyGiveItAway) {
    // Where a fragment stands decides how long it may be. At the end of a text five characters are
    // already masked: the 17 bytes kept of the broken-up token are "s" plus four groups of a
    // three-byte separator and one character, which makes "sk-or". Three characters at the end
    // stay, and so does the nine-character public prefix in mid-text, while 37 of the 43 are
    // masked there. Separators outside the token are kept.
    const struct {
        const char *name;
        std::string text, shown;
    } cases[] = {
        {"whole_token_twice", TOKEN + "/" + TOKEN, "[api token]/[api token]"},
        {"invisible_around_kept", "\u200b" + TOKEN + "\u200b", "\u200b[api token]\u200b"},
        {"most_of_it_mid_text", "key " + TOKEN.substr(0, 37) + " is revoked",
         "key [api token] is revoked"},
        {"start_left_at_the_end", "key " + TOKEN.substr(0, 6), "key [api token]"},
        {"start_broken_up_at_the_end", "key " + broken_up("\u200b").substr(0, 17),
         "key [api token]"},
        {"public_prefix_mid_text_kept", "keys start with sk-or-v1- always",
         "keys start with sk-or-v1- always"},
        {"three_characters_at_the_end_kept", "ends in sk-", "ends in sk-"},
        {"a_different_character_is_no_match", TOKEN.substr(0, 12) + "X" + TOKEN.substr(13),
         TOKEN.substr(0, 12) + "X" + TOKEN.substr(13)},
        {"unrelated_text", "Insufficient credits", "Insufficient credits"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(redact(c.text, TOKEN), c.shown);
    }
}

TEST(SecretMask, NoSecretChangesNothing) {
    EXPECT_EQ(redact("text " + TOKEN, ""), "text " + TOKEN);
}

// The service's message is cut at 400 characters: wherever the cut falls in the token, not
// one character of its secret part shows.
TEST(SecretMask, CutThroughTheTokenShowsNoneOfIt) {
    // Counted on the unmasked message, a pad of 340 ends the token at 383, before the cut. Pads
    // 358 to 399 put the cut inside it, and from 400 on the token lies wholly behind it. Fewer
    // than three characters in a row are tolerated because the surrounding words can match that
    // many by chance.
    for (std::size_t pad = 340; pad <= 410; ++pad) {
        SCOPED_TRACE(pad);
        const std::string body =
            R"({"error": {"message": ")" + std::string(pad, '.') + TOKEN + R"("}})";
        const std::string shown = describe_status(401, "Unauthorized", body, TOKEN);
        EXPECT_LT(shown_of_secret(shown), 3u) << shown;
        EXPECT_THAT(shown, HasSubstr("401 Unauthorized"));
    }
}

// A body that a server (or our own limit on error bodies) stopped inside the token.
TEST(SecretMask, BodyEndingInsideTheTokenShowsNoneOfIt) {
    // The body is plain text rather than JSON and ends with the fragment. Secret characters are
    // present from a length of 10 on, and the loop stops one short of the whole token.
    for (std::size_t keep = 4; keep < TOKEN.size(); ++keep) {
        SCOPED_TRACE(keep);
        const std::string shown =
            describe_status(403, "", "invalid key " + TOKEN.substr(0, keep), TOKEN);
        EXPECT_LT(shown_of_secret(shown), 3u) << shown;
    }
}

struct BodyCase {
    const char *name;
    std::string body;
};

class StatusBodyTest : public ::testing::TestWithParam<BodyCase> {};

TEST_P(StatusBodyTest, TokenNeverShows) {
    const std::string shown = describe_status(401, "Unauthorized", GetParam().body, TOKEN);
    EXPECT_THAT(shown, HasSubstr("[api token]"));
    EXPECT_LT(shown_of_secret(shown), 3u) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, StatusBodyTest,
    ::testing::Values(BodyCase{"zero_width_space_escaped_in_json",
                               R"({"error": {"message": "bad key )" + TOKEN.substr(0, 15) +
                                   R"(\u200b)" + TOKEN.substr(15) + R"("}})"},
                      BodyCase{"soft_hyphens_raw_in_json", R"({"error": {"message": "bad key )" +
                                                               broken_up("\u00ad") + R"("}})"},
                      BodyCase{"plain_text_with_bom", "bad key " + broken_up("\ufeff")},
                      BodyCase{"detail_member", R"({"detail": ")" + TOKEN + R"("})"}),
    [](const auto &info) { return std::string(info.param.name); });

// The token starts 2006 characters in, and the closing ellipsis shows that the text was cut.
// Cutting first could leave a fragment that no longer looks like the token. The second check turns
// control characters into blanks; its literal is split because "\x01b" would be read as the single
// character 0x1b.
TEST(SecretMask, ShownFailureMasksThenCuts) {
    const std::string description = "the reply said: " + std::string(1990, 'x') + TOKEN;
    const std::string shown = shown_failure(description, TOKEN);
    EXPECT_LT(shown_of_secret(shown), 3u) << shown;
    EXPECT_THAT(shown, ::testing::EndsWith("…"));
    EXPECT_THAT(shown_failure("a\x01"
                              "b\tc",
                              TOKEN),
                "a b c");
}

// Blanks belong to the set too, although they take up room. The hyphen does not, and it is itself
// a character of the token.
TEST(SecretMask, InvisibleCharactersAreTheUnseenOnes) {
    for (const char32_t c : {U'\u200b', U'\u00ad', U'\ufeff', U'\u2060', U'\u061c', U' ', U'\u3000',
                             U'\ufe0f', U'\U000E0020'})
        EXPECT_TRUE(is_invisible(c)) << std::hex << unsigned(c);
    for (const char32_t c : {U'a', U'-', U'0', U'\u00e9', U'\u4e2d', U'\U0001F600'})
        EXPECT_FALSE(is_invisible(c)) << std::hex << unsigned(c);
}

} // namespace
} // namespace quillmere
