/*
 * Checks how single code points are classified and how text containing them is searched, described
 * and cleaned. The three predicates are tested one code point at a time, then two of them are
 * passed to find_characters, whose list of hits goes on to describe_found for the readable
 * message. Removal is tested separately, on whole strings compared with what should remain.
 */
#include "core/typing/control_characters.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// Reads up to the first zero byte, so a NUL has to be appended as a QChar.
QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

TEST(ControlCharacters, WhichCharactersCount) {
    struct Row {
        char32_t ch;
        bool control, bidi, untypable;
    };
    // The rows sit on the edges of the ranges: 0x9f is a control but 0xa0 is not, and 0x110000 is
    // one past the last Unicode code point. The classes may overlap, as NUL is both control and
    // untypable. Line feed, tab and carriage return count as none of them.
    const Row rows[] = {
        {0x00, true, false, true},      {0x07, true, false, false},
        {0x08, true, false, false},     {0x1b, true, false, false},
        {0x1f, true, false, false},     {0x7f, true, false, false},
        {0x80, true, false, false},     {0x9b, true, false, false},
        {0x9f, true, false, false},     {U'\n', false, false, false},
        {U'\t', false, false, false},   {U'\r', false, false, false},
        {U' ', false, false, false},    {0xa0, false, false, false},
        {0x200f, false, false, false},  {0x200e, false, false, false},
        {0x202a, false, true, false},   {0x202e, false, true, false},
        {0x2066, false, true, false},   {0x2069, false, true, false},
        {0x2029, false, false, false},  {0xd83d, false, false, true},
        {0xdfff, false, false, true},   {0x1f600, false, false, false},
        {0x110000, false, false, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(testing::Message() << std::hex << uint32_t(r.ch));
        EXPECT_EQ(is_control_character(r.ch), r.control);
        EXPECT_EQ(is_bidi_control(r.ch), r.bidi);
        EXPECT_EQ(is_untypable(r.ch), r.untypable);
    }
}

TEST(ControlCharacters, FoundWithLineAndColumnInCodePoints) {
    // The emoji is one column although it is two UTF-16 units; line feed starts a new line.
    const QString text = u("a😀\x1b[31m\n\tb\x07\r\n") + QChar(0) + u("\u0085");
    const QList<FoundCharacter> found = find_characters(text, is_control_character);
    // Stops the test here on a wrong count, since the lines below index up to found[3].
    ASSERT_EQ(found.size(), 4);
    EXPECT_EQ(found[0].ch, 0x1bu);
    EXPECT_EQ(found[0].line, 1);
    EXPECT_EQ(found[0].column, 3);
    EXPECT_EQ(found[1].ch, 0x07u);
    EXPECT_EQ(found[1].line, 2);
    EXPECT_EQ(found[1].column, 3);
    EXPECT_EQ(found[2].ch, 0u);
    EXPECT_EQ(found[2].line, 3);
    EXPECT_EQ(found[2].column, 1);
    EXPECT_EQ(found[3].ch, 0x85u);
    EXPECT_EQ(describe_found(found), u("ESC (U+001B) at line 1, column 3\n"
                                       "BEL (U+0007) at line 2, column 3\n"
                                       "NUL (U+0000) at line 3, column 1\n"
                                       "U+0085 at line 3, column 2"));
    // With a limit of 2, the first two of the four hits are listed and the rest only counted, 4 -
    // 2 = 2.
    EXPECT_EQ(describe_found(found, 2), u("ESC (U+001B) at line 1, column 3\n"
                                          "BEL (U+0007) at line 2, column 3\n"
                                          "and 2 more"));
}

TEST(ControlCharacters, RemovedWhileEverythingElseStays) {
    QString with_nul = u("x");
    with_nul += QChar(0);
    // Only the control character itself goes: ESC is dropped from a colour sequence but its "[31m"
    // stays as text. The last row must come back unchanged, bidi controls and joiners included.
    const struct {
        QString in, out;
    } rows[] = {
        {u("bell\x07 \x1b[31mred\x1b[0m ^A\x01 bs\x08 del\x7f"), u("bell [31mred[0m ^A bs del")},
        {with_nul + u("y"), u("xy")},
        {u("c1 \u0085\u009b\u0080 end"), u("c1  end")},
        {u("keep\n\t\r\u00a0\u202f\u2028\u00ad\u200d\u200c\ufeff\u200f\u202e\u2066\u2069e\u0301"
           "🇫🇷👍🏽"),
         u("keep\n\t\r\u00a0\u202f\u2028\u00ad\u200d\u200c\ufeff\u200f\u202e\u2066\u2069e\u0301"
           "🇫🇷👍🏽")},
    };
    for (const auto &r : rows)
        EXPECT_EQ(without_control_characters(r.in), r.out) << r.in.toStdString();
}

TEST(ControlCharacters, LoneSurrogateIsReportedAsItself) {
    QString text = u("ab");
    // Half of a surrogate pair has no valid UTF-8 form, so it is added as a raw UTF-16 unit. With
    // no low half after it, it takes one column, the third.
    text += QChar(0xd83d);
    text += u("c");
    const QList<FoundCharacter> found = find_characters(text, is_untypable);
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(found[0].ch, 0xd83du);
    EXPECT_EQ(found[0].column, 3);
    EXPECT_EQ(describe_found(found), u("U+D83D at line 1, column 3"));
}
