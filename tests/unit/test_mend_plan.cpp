#include "core/typing/mend_plan.h"
#include "core/typing/target_reading.h"

#include <gtest/gtest.h>

#include <string>

using namespace quillmere;

namespace {

std::string narrow(std::u32string_view s) {
    std::string out;
    for (char32_t c : s)
        out += c < 0x80 ? static_cast<char>(c) : '#';
    return out;
}

// Offsets raw in the target's units: a read, cut at an anchor.
struct CutCase {
    const char *name;
    std::u32string text;
    long text_start, caret, anchor;
    OffsetUnits units;
    bool trusted;
    std::u32string context, before, after;
};

class CutReading : public ::testing::TestWithParam<CutCase> {};

TEST_P(CutReading, PositionsInCodePoints) {
    const CutCase &c = GetParam();
    const Reading r =
        cut_reading({"field", "App", c.text, c.text_start, c.caret, c.units}, c.anchor);
    ASSERT_EQ(r.trusted, c.trusted) << r.why;
    if (!c.trusted) {
        EXPECT_FALSE(r.why.empty());
        return;
    }
    EXPECT_EQ(narrow(r.context), narrow(c.context));
    EXPECT_EQ(narrow(r.before), narrow(c.before));
    EXPECT_EQ(narrow(r.after), narrow(c.after));
}

constexpr auto CP = OffsetUnits::code_points;
constexpr auto U16 = OffsetUnits::utf16;

INSTANTIATE_TEST_SUITE_P(
    Offsets, CutReading,
    ::testing::Values(
        CutCase{"code_points", U"ab😀cd|x", 10, 15, 12, CP, true, U"ab", U"😀cd", U"|x"},
        // The emoji counts two units: the caret at 16 stands after "d".
        CutCase{"utf16", U"ab😀cd|x", 10, 16, 12, U16, true, U"ab", U"😀cd", U"|x"},
        CutCase{"utf16_anchor_after_pair", U"😀abc", 0, 5, 2, U16, true, U"😀", U"abc", U""},
        CutCase{"caret_inside_pair", U"a😀b", 0, 2, 0, U16, false, U"", U"", U""},
        CutCase{"anchor_inside_pair", U"a😀b", 0, 4, 2, U16, false, U"", U"", U""},
        // A read that began inside a pair shows its second half as "?": not context.
        CutCase{"half_pair_at_start", U"?xyz", 41, 45, 43, U16, true, U"x", U"yz", U""},
        CutCase{"half_pair_at_end", U"xy?", 0, 2, 0, U16, true, U"", U"xy", U""},
        CutCase{"question_mark_in_code_points", U"?xy?", 0, 2, 1, CP, true, U"?", U"x", U"y?"},
        CutCase{"caret_past_text", U"abc", 0, 9, 0, CP, false, U"", U"", U""},
        CutCase{"caret_before_read", U"abc", 5, 3, 5, CP, false, U"", U"", U""},
        CutCase{"negative_garbage", U"abc", 0, -7, 0, CP, false, U"", U"", U""},
        CutCase{"anchor_before_read", U"abc", 5, 7, 2, CP, false, U"", U"", U""},
        CutCase{"caret_before_anchor", U"abcdef", 0, 2, 4, CP, false, U"", U"", U""}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Units, CountedInEither) {
    EXPECT_EQ(units_of(U"a😀é", CP), 3u);
    EXPECT_EQ(units_of(U"a😀é", U16), 4u);
}

struct PlanCase {
    const char *name;
    std::u32string expected, before, after, at_start, ahead;
    bool may_undo;
    MendPlan plan;
};

class PlanMend : public ::testing::TestWithParam<PlanCase> {};

TEST_P(PlanMend, KeystrokesThatRestoreTheText) {
    const PlanCase &c = GetParam();
    const MendPlan plan =
        plan_mend({c.expected, c.before, c.after, c.at_start, c.ahead, c.may_undo});
    EXPECT_EQ(plan.undo, c.plan.undo);
    EXPECT_EQ(plan.delete_after, c.plan.delete_after);
    EXPECT_EQ(plan.erase, c.plan.erase);
    EXPECT_EQ(plan.keep, c.plan.keep);
    EXPECT_EQ(plan.skip_ahead, c.plan.skip_ahead);
    EXPECT_EQ(plan.what, c.plan.what);
    EXPECT_EQ(plan.retype, c.plan.retype);
    EXPECT_EQ(plan.needed(), c.plan.needed());
}

constexpr unsigned R = mend_retyped, A = mend_added, I = mend_indentation, C = mend_autocorrected;

// Rows: name, expected, before, after, after at start, ahead, may undo, then the plan:
// undo, delete after, erase, keep, skip ahead, what, retype.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Targets, PlanMend,
    ::testing::Values(
        PlanCase{"exact", U"hello ", U"hello ", U"", U"", U"world", true, {false, 0, 0, 6, 0, 0, 0}},
        PlanCase{"dropped", U"hello ", U"helo ", U"", U"", U"", true, {false, 0, 2, 3, 0, R, 3}},
        PlanCase{"doubled", U"hello ", U"helllo ", U"", U"", U"", true, {false, 0, 3, 4, 0, R, 2}},
        // A letter and its mark go with one Backspace: a wrong mark takes its letter along.
        PlanCase{"cluster_erased_whole", U"e\u0301 ", U"e\u0300 ", U"", U"", U"", false,
                 {false, 0, 2, 0, 0, R, 3}},
        PlanCase{"wrong", U"hello ", U"hellp ", U"", U"", U"", true, {false, 0, 2, 4, 0, R, 2}},
        PlanCase{"reordered", U"hello ", U"hlelo ", U"", U"", U"", true, {false, 0, 5, 1, 0, R, 5}},
        PlanCase{"extra_at_caret", U"hi ", U"hi x", U"", U"", U"", false, {false, 0, 1, 3, 0, R, 0}},
        PlanCase{"auto_closed_quote", U"say \"", U"say \"", U"\"", U"", U"x\"", false,
                 {false, 1, 0, 5, 0, A, 0}},
        PlanCase{"lost_at_end", U"hi ", U"hi", U"", U"", U"", false, {false, 0, 0, 2, 0, R, 1}},
        // An emoji in the text, read in code points either way: a lost letter after it.
        PlanCase{"emoji_then_lost", U"a😀bc ", U"a😀c ", U"", U"", U"", false, {false, 0, 2, 2, 0, R, 3}},
        PlanCase{"auto_closed_bracket", U"f(a ", U"f(a ", U")", U"", U"b)", false, {false, 1, 0, 4, 0, A, 0}},
        PlanCase{"added_before_the_fields_own", U"(a ", U"(a ", U")tail", U"tail", U"", false,
                 {false, 1, 0, 3, 0, A, 0}},
        PlanCase{"fields_own_text_after", U"ab ", U"ab ", U"tail", U"tail", U"", false,
                 {false, 0, 0, 3, 0, 0, 0}},
        // After Enter the target indented as the text does: typed already.
        PlanCase{"auto_indent_same", U"{\n", U"{\n    ", U"", U"", U"    x;\n}", false, {false, 0, 0, 2, 4, 0, 0}},
        PlanCase{"auto_indent_less_than_text", U"{\n", U"{\n  ", U"", U"", U"    x;", false, {false, 0, 0, 2, 2, 0, 0}},
        PlanCase{"auto_indent_more_than_text", U"{\n", U"{\n        ", U"", U"", U"    x;", false,
                 {false, 0, 4, 2, 4, I, 0}},
        PlanCase{"auto_indent_before_closing", U"x;\n", U"x;\n    ", U"", U"", U"}", false, {false, 0, 4, 3, 0, I, 0}},
        PlanCase{"auto_indent_tab_for_spaces", U"{\n", U"{\n\t", U"", U"", U"    x", false, {false, 0, 1, 2, 0, I, 0}},
        PlanCase{"auto_indent_and_closing_moved", U"{\n", U"{\n    ", U"\n}", U"", U"    x", false,
                 {false, 2, 0, 2, 4, A, 0}},
        PlanCase{"dash_undone", U"a -- b ", U"a – b ", U"", U"", U"", true, {true, 0, 0, 0, 0, C, 0}},
        PlanCase{"dash_retyped", U"a -- b ", U"a – b ", U"", U"", U"", false, {false, 0, 4, 2, 0, C, 5}},
        PlanCase{"capital_undone", U"hello ", U"Hello ", U"", U"", U"", true, {true, 0, 0, 0, 0, C, 0}},
        PlanCase{"curly_quote_retyped", U"say \"hi\"", U"say “hi”", U"", U"", U"", false,
                 {false, 0, 4, 4, 0, C, 4}},
        PlanCase{"copyright_undone", U"(c) ", U"© ", U"", U"", U"", true, {true, 0, 0, 0, 0, C, 0}},
        // A lost letter is no autocorrection, right after a space or not: never an undo.
        PlanCase{"lost_is_not_undone", U"hello ", U"hell ", U"", U"", U"", true, {false, 0, 1, 4, 0, R, 2}},
        // A typo still in flight is part of what should stand.
        PlanCase{"typo_in_flight", U"helw", U"helw", U"", U"", U"lo", false, {false, 0, 0, 4, 0, 0, 0}},
        PlanCase{"typo_in_flight_lost", U"helw", U"hel", U"", U"", U"lo", false,
                 {false, 0, 0, 3, 0, R, 1}},
        // Everything before the anchor (the user's text) is out of reach: a field emptied
        // back past it erases nothing.
        PlanCase{"field_emptied", U"abc", U"", U"", U"", U"", false, {false, 0, 0, 0, 0, R, 3}}),
    [](const auto &info) { return std::string(info.param.name); });
// clang-format on

struct CorrectionCase {
    std::u32string typed, read;
    bool replaced;
};

TEST(LooksAutocorrected, ReplacementsNotLosses) {
    const CorrectionCase cases[] = {
        {U"hello ", U"Hello ", true}, {U"\"a\"", U"“a”", true}, {U"it's", U"it’s", true},
        {U"(c)", U"©", true},         {U"--", U"–", true},      {U"...", U"…", true},
        {U"hello", U"helo", false},   {U"ab", U"ba", false},    {U"same", U"same", false},
        {U"– x", U"– y", false}, // the dash was the text's own
    };
    for (const auto &c : cases)
        EXPECT_EQ(looks_autocorrected(c.typed, c.read), c.replaced)
            << narrow(c.typed) << " / " << narrow(c.read);
}

} // namespace
