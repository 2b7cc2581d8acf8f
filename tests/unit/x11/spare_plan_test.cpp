#include "platform/x11/spare_plan.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmere::x11 {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

const SpareTime NOW = SpareTime{} + 10s;

// Digits and CJK characters have no case forms: each takes one level.
// A key holding a character per level, each last used so many milliseconds ago (-1: never).
SpareKey singles(char32_t a, int a_ms, char32_t b, int b_ms) {
    const auto at = [](int age) { return age < 0 ? SpareTime{} : NOW - ms(age); };
    return {{a, b}, {at(a_ms), at(b_ms)}, false};
}
SpareKey pair(char32_t lower, char32_t upper, int age) {
    return {{lower, upper}, {NOW - ms(age), NOW - ms(age)}, true};
}
const SpareKey EMPTY{};

TEST(SparePlan, ChoosesLevelsAndWaits) {
    struct Row {
        const char *what;
        std::vector<SpareKey> keys;
        std::u32string wanted, ahead, pinned;
        std::vector<SpareChange> changes;
        ms wait;
    };
    const std::vector<Row> rows = {
        {"two caseless characters share a key, one a level",
         {EMPTY},
         U"中文",
         U"文",
         U"",
         {{0, {U'中', U'文'}, false}},
         0ms},
        {"a cased character takes a whole key, lower form below upper",
         {EMPTY, EMPTY},
         U"пΩ",
         U"Ω",
         U"",
         {{0, {U'п', U'П'}, true}, {1, {U'ω', U'Ω'}, true}},
         0ms},
        {"the free level of a key in use, before the level needed ahead",
         {singles(U'中', 1000, 0, -1)},
         U"文",
         U"..中",
         U"",
         {{0, {U'中', U'文'}, false}},
         0ms},
        {"a cased character never shares a key with a level still young",
         {singles(U'中', 50, 0, -1), EMPTY},
         U"п",
         U"",
         U"",
         {{1, {U'п', U'П'}, true}},
         0ms},
        {"a pair is given up whole for a caseless character",
         {pair(U'п', U'П', 1000)},
         U"中",
         U"",
         U"",
         {{0, {U'中', 0}, false}},
         0ms},
        {"farthest next use given up first",
         {singles(U'一', 1000, U'二', 2000), singles(U'三', 3000, U'四', 4000)},
         U"九",
         U"二.一.四",
         U"",
         {{1, {U'九', U'四'}, false}},
         0ms},
        {"a character ahead never takes a level needed before it",
         {singles(U'一', 1000, U'二', 2000)},
         U"九八",
         U"一八二",
         U"",
         {{0, {U'一', U'九'}, false}},
         0ms},
        {"nothing old enough: wait for the first plus the slack, take what is free by then",
         {singles(U'1', 40, U'2', 30), singles(U'3', 20, U'4', 10)},
         U"6789",
         U"789",
         U"",
         {{0, {U'6', U'7'}, false}},
         75ms},
        {"exactly old enough",
         {singles(U'1', 100, U'2', 100)},
         U"九",
         U"",
         U"",
         {{0, {U'九', U'2'}, false}},
         0ms},
        {"pinned characters are given up last",
         {singles(U'—', 1000, U'…', 1000), singles(U'一', 500, U'二', 500)},
         U"九",
         U"",
         U"—…",
         {{1, {U'九', U'二'}, false}},
         0ms},
        {"a pinned character goes when nothing else is left",
         {singles(U'—', 1000, U'…', 900)},
         U"九",
         U"",
         U"—…",
         {{0, {U'九', U'…'}, false}},
         0ms},
        {"no keys at all", {}, U"九", U"", U"", {}, 0ms},
    };
    for (const Row &r : rows) {
        const SparePlan plan = plan_spares(r.keys, r.wanted, r.ahead, r.pinned, NOW, 100ms, 15ms);
        EXPECT_EQ(plan.changes, r.changes) << r.what;
        EXPECT_EQ(plan.wait, r.wait) << r.what;
    }
}

TEST(SparePlan, PinsRecurringCharactersWithinHalfTheLevels) {
    struct Row {
        std::u32string text, missing;
        std::size_t keys;
        std::u32string pinned;
    };
    const std::u32string drafted = U"a’b’c“d”e—f—g—é";
    const std::vector<Row> rows = {
        {drafted, U"’“”—é", 4, U"—’"},                            // “ ” é occur once
        {drafted, U"’“”—é", 1, U"—"},  {U"пПпxy", U"пП", 1, U""}, // a pair needs two levels
        {U"пПпxy", U"пП", 2, U"пП"},   {U"abcabc", U"", 4, U""},
    };
    for (const Row &r : rows)
        EXPECT_EQ(pinned_characters(r.text, r.missing, r.keys), r.pinned) << r.keys;
}

} // namespace
} // namespace quillmere::x11
