/*
 * Checks how text offsets reported by an application are counted, in code points or UTF-16 units,
 * and how a range around the caret is cut to the text. The unit is settled from toolkit and
 * application names, or from comparing a requested span with the text that came back. Each test
 * walks a table of plain values and needs no running application.
 */
#include "platform/atspi/text_units.h"

#include <gtest/gtest.h>

namespace quillmere::atspi {
namespace {

// Two empty names still give an answer, code points, so there is no "undecided" result here as
// there is in the probe.
TEST(TextUnits, ByName) {
    struct Row {
        const char *toolkit, *application;
        OffsetUnits want;
    };
    const Row rows[] = {
        {"GTK", "gedit", OffsetUnits::code_points},
        {"Chromium", "Chromium", OffsetUnits::code_points},
        {"GAIL", "gnome-terminal-server", OffsetUnits::code_points},
        {"Qt", "kate", OffsetUnits::utf16},
        {"VCL", "soffice", OffsetUnits::utf16},
        // LibreOffice through its GTK backend still counts UTF-16 units.
        {"GTK", "soffice", OffsetUnits::utf16},
        {"GTK", "LibreOffice", OffsetUnits::utf16},
        {"", "", OffsetUnits::code_points},
    };
    for (const Row &row : rows)
        EXPECT_EQ(units_by_name(row.toolkit, row.application), row.want)
            << row.toolkit << " / " << row.application;
}

TEST(TextUnits, ByProbe) {
    struct Row {
        long span;
        std::u32string text;
        std::optional<OffsetUnits> want;
    };
    // The emoji is one code point but two UTF-16 units, so "a😀bc" counts 4 or 5; a span matching
    // neither count, such as 9 or 2, decides nothing.
    const Row rows[] = {
        {4, U"a😀bc", OffsetUnits::code_points},
        {5, U"a😀bc", OffsetUnits::utf16},
        {6, U"😀😀😀", OffsetUnits::utf16},
        {3, U"abc", std::nullopt}, // both counts agree
        {0, U"", std::nullopt},
        {9, U"a😀bc", std::nullopt}, // the target returned less than asked
        {2, U"a😀bc", std::nullopt},
    };
    for (const Row &row : rows)
        EXPECT_EQ(units_by_probe(row.span, row.text), row.want) << row.span;
}

TEST(TextUnits, SpanAroundTheCaret) {
    struct Row {
        long caret, count, before, after;
        std::optional<Span> want;
    };
    const Row rows[] = {
        {5, 10, 2, 2, Span{3, 7}},    {1, 10, 5, 5, Span{0, 6}},    // clipped at the start
        {9, 10, 1, 5, Span{8, 10}},                                 // clipped at the end
        {0, 0, 3, 3, Span{0, 0}},                                   // an empty field
        {10, 10, 0, 0, Span{10, 10}}, {11, 10, 1, 1, std::nullopt}, // a caret past the end
        {-1, 10, 1, 1, std::nullopt}, {0, -1, 1, 1, std::nullopt},
    };
    for (const Row &row : rows) {
        const std::optional<Span> got = span_around(row.caret, row.count, row.before, row.after);
        // ASSERT leaves the test on a mismatch, so want is dereferenced below only when it holds a
        // span.
        ASSERT_EQ(got.has_value(), row.want.has_value()) << row.caret << "/" << row.count;
        if (got) {
            EXPECT_EQ(got->start, row.want->start) << row.caret << "/" << row.count;
            EXPECT_EQ(got->end, row.want->end) << row.caret << "/" << row.count;
        }
    }
}

} // namespace
} // namespace quillmere::atspi
