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

// Rows by what they are about; what a row leaves out is empty, false or 0.
PlanCase fine(const char *name, std::u32string text, std::u32string after = {},
              std::u32string ahead = {}) {
    const auto keep = text.size();
    return {name, text, text, after, after, std::move(ahead), false, {.keep = keep}};
}
// Something lost, doubled, wrong or out of order: Backspaces back to it, the rest again.
PlanCase lost(const char *name, std::u32string expected, std::u32string before, int erase,
              std::size_t keep, std::size_t retype) {
    return {name,
            std::move(expected),
            std::move(before),
            {},
            {},
            {},
            true,
            {.erase = erase, .keep = keep, .what = R, .retype = retype}};
}
PlanCase added(const char *name, std::u32string text, std::u32string after, std::u32string at_start,
               int deleted) {
    const auto keep = text.size();
    return {name,
            text,
            text,
            std::move(after),
            std::move(at_start),
            {},
            false,
            {.delete_after = deleted, .keep = keep, .what = A}};
}
PlanCase indented(const char *name, std::u32string expected, std::u32string before,
                  std::u32string ahead, MendPlan plan, std::u32string after = {}) {
    return {
        name, std::move(expected), std::move(before), std::move(after), {}, std::move(ahead), false,
        plan};
}
PlanCase corrected(const char *name, std::u32string expected, std::u32string before, bool may_undo,
                   MendPlan plan) {
    return {name, std::move(expected), std::move(before), {}, {}, {}, may_undo, plan};
}

INSTANTIATE_TEST_SUITE_P(Fine, PlanMend,
                         ::testing::Values(fine("exact", U"hello ", U"", U"world"),
                                           fine("fields_own_text_after", U"ab ", U"tail"),
                                           // A typo still in flight is part of what should stand.
                                           fine("typo_in_flight", U"helw", U"", U"lo")),
                         [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Lost, PlanMend,
    ::testing::Values(
        lost("dropped", U"hello ", U"helo ", 2, 3, 3),
        lost("doubled", U"hello ", U"helllo ", 3, 4, 2),
        lost("wrong", U"hello ", U"hellp ", 2, 4, 2),
        lost("reordered", U"hello ", U"hlelo ", 5, 1, 5),
        lost("extra_at_caret", U"hi ", U"hi x", 1, 3, 0),
        lost("lost_at_end", U"hi ", U"hi", 0, 2, 1),
        // An emoji in the text, read in code points either way: a lost letter after it.
        lost("emoji_then_lost", U"a😀bc ", U"a😀c ", 2, 2, 3),
        // A letter and its mark go with one Backspace: a wrong mark takes its letter along.
        lost("cluster_erased_whole", U"e\u0301 ", U"e\u0300 ", 2, 0, 3),
        lost("typo_in_flight_lost", U"helw", U"hel", 0, 3, 1),
        // Everything before the anchor (the user's text) is out of reach: a field emptied
        // back past it erases nothing.
        lost("field_emptied", U"abc", U"", 0, 0, 3)),
    [](const auto &info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Added, PlanMend,
                         ::testing::Values(added("auto_closed_bracket", U"f(a ", U")", U"", 1),
                                           added("auto_closed_quote", U"say \"", U"\"", U"", 1),
                                           added("added_before_the_fields_own", U"(a ", U")tail",
                                                 U"tail", 1)),
                         [](const auto &info) { return std::string(info.param.name); });

// After Enter the target indented the new line: as much as the text's own counts as typed.
INSTANTIATE_TEST_SUITE_P(
    Indented, PlanMend,
    ::testing::Values(
        indented("same", U"{\n", U"{\n    ", U"    x;\n}", {.keep = 2, .skip_ahead = 4}),
        indented("less_than_text", U"{\n", U"{\n  ", U"    x;", {.keep = 2, .skip_ahead = 2}),
        indented("more_than_text", U"{\n", U"{\n        ", U"    x;",
                 {.erase = 4, .keep = 2, .skip_ahead = 4, .what = I}),
        indented("before_closing", U"x;\n", U"x;\n    ", U"}", {.erase = 4, .keep = 3, .what = I}),
        indented("tab_for_spaces", U"{\n", U"{\n\t", U"    x", {.erase = 1, .keep = 2, .what = I}),
        indented("closing_moved_down", U"{\n", U"{\n    ", U"    x",
                 {.delete_after = 2, .keep = 2, .skip_ahead = 4, .what = A}, U"\n}")),
    [](const auto &info) { return std::string(info.param.name); });

// Right after the keystroke that set it off, an autocorrection is undone; later, or with more
// wrong in the stretch, it is erased and typed again. A lost letter is no autocorrection, right
// after a space or not.
INSTANTIATE_TEST_SUITE_P(
    Corrected, PlanMend,
    ::testing::Values(
        corrected("dash_undone", U"a -- b ", U"a – b ", true, {.undo = true, .what = C}),
        corrected("dash_retyped", U"a -- b ", U"a – b ", false,
                  {.erase = 4, .keep = 2, .what = C, .retype = 5}),
        corrected("capital_undone", U"hello ", U"Hello ", true, {.undo = true, .what = C}),
        corrected("curly_quote_retyped", U"say \"hi\"", U"say “hi”", false,
                  {.erase = 4, .keep = 4, .what = C, .retype = 4}),
        corrected("copyright_undone", U"(c) ", U"© ", true, {.undo = true, .what = C}),
        corrected("lost_is_not_undone", U"hello ", U"hell ", true,
                  {.erase = 1, .keep = 4, .what = R, .retype = 2}),
        corrected("closing_quote_undone", U"say \"hi\"", U"say \"hi”", true,
                  {.undo = true, .what = C}),
        // More wrong than one replacement: an undo would take back the latest change alone.
        corrected("two_replacements_retyped", U"say \"hi\" -- ", U"say “hi” – ", true,
                  {.erase = 7, .keep = 4, .what = C, .retype = 8}),
        corrected("replacement_and_loss_retyped", U"so \"cd\" ef. ", U"so “c” ef. ", true,
                  {.erase = 8, .keep = 3, .what = C, .retype = 9})),
    [](const auto &info) { return std::string(info.param.name); });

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
