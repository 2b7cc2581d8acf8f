/*
 * Checks the planner that decides which characters the spare keys hold next and how long to wait
 * before remapping them. plan_spares leaves the keys as they are and returns changes and a wait;
 * the caller has to let the wait pass, then write the characters, times and pair flags back, as
 * the long run does on a virtual clock. The table tests use fixed times, so their expected changes
 * and waits are exact.
 */
#include "platform/x11/spare_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace quillmere::x11 {
namespace {

using namespace std::chrono_literals;
using ms = std::chrono::milliseconds;

// Ten seconds past the zero time, which is kept to mean "never used"; every age subtracted below
// must stay under that.
const SpareTime NOW = SpareTime{} + 10s;

// Digits and CJK characters have no case forms: each takes one level.
// A key holding a character per level, each last used so many milliseconds ago (-1: never).
SpareTime at(int age) {
    return age < 0 ? SpareTime{} : NOW - ms(age);
}
// No pair flag is set, so each level can be given up on its own. A character of 0 with age -1
// makes a free level.
SpareKey singles(char32_t a, int a_ms, char32_t b, int b_ms) {
    return {{a, b}, {at(a_ms), at(b_ms)}, {}};
}
// The flag marks both levels as the two cases of one letter, which share a time and are given up
// together.
SpareKey pair(char32_t lower, char32_t upper, int age) {
    return {{lower, upper}, {NOW - ms(age), NOW - ms(age)}, {true}};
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
    // A change lists the key's whole new content, kept characters included, and 0 is an empty
    // level. Dots in the text ahead need no key and only add distance. With a minimum age of 100
    // ms, levels used 40, 30, 20 and 10 ms ago come free after 60, 70, 80 and 90 ms, so replacing
    // all four takes the 90 ms wait.
    const std::vector<Row> rows = {
        {"two caseless characters share a key, one a level",
         {EMPTY},
         U"中文",
         U"文",
         U"",
         {{0, {U'中', U'文'}, {}}},
         0ms},
        {"a cased character takes a whole key, lower form below upper",
         {EMPTY, EMPTY},
         U"пΩ",
         U"Ω",
         U"",
         {{0, {U'п', U'П'}, {true}}, {1, {U'ω', U'Ω'}, {true}}},
         0ms},
        {"the free level of a key in use, before the level needed ahead",
         {singles(U'中', 1000, 0, -1)},
         U"文",
         U"..中",
         U"",
         {{0, {U'中', U'文'}, {}}},
         0ms},
        {"a cased character never shares a key with a level still young",
         {singles(U'中', 50, 0, -1), EMPTY},
         U"п",
         U"",
         U"",
         {{1, {U'п', U'П'}, {true}}},
         0ms},
        {"a pair is given up whole for a caseless character",
         {pair(U'п', U'П', 1000)},
         U"中",
         U"",
         U"",
         {{0, {U'中', 0}, {}}},
         0ms},
        {"farthest next use given up first",
         {singles(U'一', 1000, U'二', 2000), singles(U'三', 3000, U'四', 4000)},
         U"九",
         U"二.一.四",
         U"",
         {{1, {U'九', U'四'}, {}}},
         0ms},
        {"a character ahead never takes a level needed before it",
         {singles(U'一', 1000, U'二', 2000)},
         U"九八",
         U"一八二",
         U"",
         {{0, {U'一', U'九'}, {}}},
         0ms},
        {"nothing old enough: wait until the batch reaches three quarters as far as it can",
         {singles(U'1', 40, U'2', 30), singles(U'3', 20, U'4', 10)},
         U"6789",
         U"789",
         U"",
         {{0, {U'6', U'7'}, {}}, {1, {U'8', U'9'}, {}}},
         90ms},
        {"a short wait when it lets the batch reach much farther",
         {singles(U'1', 1000, U'2', 1000), singles(U'3', 20, U'4', 10)},
         U"567",
         U"6.7......",
         U"",
         {{0, {U'5', U'6'}, {}}, {1, {U'7', U'4'}, {}}},
         80ms},
        {"no wait when what is free now reaches nearly as far",
         {singles(U'1', 1000, U'2', 1000), singles(U'3', 20, U'4', 10)},
         U"567",
         U"6.......7",
         U"",
         {{0, {U'5', U'6'}, {}}},
         0ms},
        {"exactly old enough",
         {singles(U'1', 100, U'2', 100)},
         U"九",
         U"",
         U"",
         {{0, {U'九', U'2'}, {}}},
         0ms},
        {"pinned characters are given up last",
         {singles(U'—', 1000, U'…', 1000), singles(U'一', 500, U'二', 500)},
         U"九",
         U"",
         U"—…",
         {{1, {U'九', U'二'}, {}}},
         0ms},
        {"a pinned character goes when nothing else is left",
         {singles(U'—', 1000, U'…', 900)},
         U"九",
         U"",
         U"—…",
         {{0, {U'九', U'…'}, {}}},
         0ms},
        {"no keys at all", {}, U"九", U"", U"", {}, 0ms},
    };
    for (const Row &r : rows) {
        // Two levels a key; the first 100 ms is the minimum age of a level that may be replaced,
        // and an age of exactly 100 ms is enough.
        const SparePlan plan =
            plan_spares(r.keys, 2, r.wanted, r.ahead, r.pinned, NOW, 100ms, 100ms);
        EXPECT_EQ(plan.changes, r.changes) << r.what;
        EXPECT_EQ(plan.wait, r.wait) << r.what;
    }
}

TEST(SparePlan, FourLevelKeysHoldTwoHalves) {
    struct Row {
        std::u32string wanted;
        std::vector<SpareChange> changes;
    };
    // Levels 0-1 and 2-3 form the halves, with one pair flag each. In the last row the cased
    // letter takes the upper half whole, and the caseless character after it still fills the level
    // left in the lower half.
    const std::vector<Row> rows = {
        {U"пΩ中", {{0, {U'п', U'П', U'ω', U'Ω'}, {true, true}}}},
        {U"中文字", {{0, {U'中', U'文', U'字', 0}, {}}}},
        {U"中ω文", {{0, {U'中', U'文', U'ω', U'Ω'}, {false, true}}}},
    };
    for (const Row &r : rows) {
        const SparePlan plan =
            plan_spares({EMPTY}, 4, r.wanted, r.wanted.substr(1), U"", NOW, 100ms, 100ms);
        EXPECT_EQ(plan.changes, r.changes);
        EXPECT_EQ(plan.wait, 0ms);
    }
}

// Eight levels a key: four pairs of levels, and only those a keystroke can reach now (Num Lock on
// leaves the upper four); a character held on a level out of reach is placed again.
TEST(SparePlan, EightLevelKeysHoldFourPairsWithinReach) {
    struct Row {
        const char *what;
        SpareKey key;
        std::u32string wanted;
        // Bit l stands for level index l.
        unsigned reachable;
        SpareChange change;
    };
    // 0xef lacks only bit 4, yet level 5 is lost to cased letters too, so the third pair goes to
    // levels 6 and 7. In the last row the character on level 0 is cleared there and placed on
    // level 4.
    const std::vector<Row> rows = {
        {"all within reach",
         EMPTY,
         U"пωж中",
         0xff,
         {0, {U'п', U'П', U'ω', U'Ω', U'ж', U'Ж', U'中', 0}, {true, true, true, false}}},
        {"the upper four only",
         EMPTY,
         U"пω",
         0xf0,
         {0, {0, 0, 0, 0, U'п', U'П', U'ω', U'Ω'}, {false, false, true, true}}},
        {"a pair needs both of its levels",
         EMPTY,
         U"пωж",
         0xef,
         {0, {U'п', U'П', U'ω', U'Ω', 0, 0, U'ж', U'Ж'}, {true, true, false, true}}},
        {"held out of reach, placed again",
         singles(U'中', 1000, 0, -1),
         U"中",
         0xf0,
         {0, {0, 0, 0, 0, U'中', 0, 0, 0}, {}}},
    };
    for (const Row &r : rows) {
        const SparePlan plan = plan_spares({r.key}, 8, r.wanted, r.wanted.substr(1), U"", NOW,
                                           100ms, 100ms, r.reachable);
        EXPECT_EQ(plan.changes, std::vector<SpareChange>{r.change}) << r.what;
        EXPECT_EQ(plan.wait, 0ms) << r.what;
    }
}

// A whole run of mixed text at 2 ms a character on a virtual clock: every character finds its
// key, no level is remapped before it has been left alone for the minimum age, and the remaps
// come in large batches.
TEST(SparePlan, ARunRemapsSeldomAndNeverTooEarly) {
    const std::u32string pools[] = {U"abcdefghij 0123456789",  U"àáâäæçèéêëìíîïñòóôöøùúûüýÿÀÉÖÜ",
                                    U"αβγδεζηθλμπσωΓΔΛΣΩ",     U"абвгдежзийклмнопрстуфхцчшщэюяЖЯ",
                                    U"漢字かなカナ한국어中文", U"😀🎉🚀✓€…–"};
    // The seed is fixed and the generator's output is set by the C++ standard, so the text is the
    // same on each run and the limits on remaps at the end are stable.
    std::mt19937 random(7);
    std::u32string text;
    for (int i = 0; i < 2000; ++i) {
        const std::u32string &pool = pools[random() % std::size(pools)];
        text += pool[random() % pool.size()];
    }
    // Plays a layout that has just the ASCII characters; the rest need a spare key.
    const auto missing = [](char32_t c) { return c > 0x7f; };
    for (std::size_t levels : {2u, 4u, 8u}) {
        // 19 keys hold 38, 76 or 152 characters at 2, 4 or 8 levels.
        std::vector<SpareKey> keys(19);
        SpareTime now = NOW;
        int remaps = 0;
        // Gives the time slot of the level holding the character, so one call answers both whether
        // it is mapped and where to note its use.
        const auto holding = [&](char32_t c) {
            for (SpareKey &k : keys)
                for (std::size_t l = 0; l < levels; ++l)
                    if (k.ch[l] == c)
                        return &k.last_used[l];
            // The cast keeps both returns of the lambda the same type, which its deduced return
            // type requires.
            return static_cast<SpareTime *>(nullptr);
        };
        for (std::size_t i = 0; i < text.size(); ++i, now += 2ms) {
            const char32_t cp = text[i];
            if (!missing(cp))
                continue;
            if (!holding(cp)) {
                // At the last character i + 1 equals the length, which substr accepts and answers
                // with an empty view.
                const std::u32string_view ahead = std::u32string_view(text).substr(i + 1, 1024);
                std::u32string wanted(1, cp);
                // Adds the unmapped characters in the order they will be typed, each once, after
                // the one needed now, and stops when there is one for each level.
                for (char32_t c : ahead)
                    if (missing(c) && !holding(c) && wanted.find(c) == std::u32string::npos &&
                        wanted.size() < levels * keys.size())
                        wanted += c;
                const SparePlan plan =
                    plan_spares(keys, levels, wanted, ahead, U"", now, 1500ms, 1s);
                ASSERT_FALSE(plan.changes.empty()) << i;
                ASSERT_LE(plan.wait, 1500ms);
                // The wait passes before the levels change, so the age check below measures the
                // moment of the remap, not that of the planning.
                now += plan.wait;
                for (const SpareChange &c : plan.changes) {
                    SpareKey &k = keys[c.key];
                    for (std::size_t l = 0; l < levels; ++l) {
                        // A change repeats the characters that stay, and those must keep their
                        // time of last use and are not held to the minimum age.
                        if (k.ch[l] == c.ch[l])
                            continue;
                        ASSERT_TRUE(k.last_used[l] == SpareTime{} || now - k.last_used[l] >= 1500ms)
                            << "level remapped too early at " << i;
                        k.ch[l] = c.ch[l];
                        // A new level counts as used from its remap, so it cannot be replaced
                        // again before it has been typed.
                        k.last_used[l] = now;
                    }
                    k.pair = c.pair;
                }
                ++remaps;
                now += 400ms; // a new level settles before it is typed on
            }
            // Looked up again because the remap may just have placed it; null would mean the plan
            // left out the character needed now.
            SpareTime *used = holding(cp);
            ASSERT_NE(used, nullptr) << i;
            *used = now;
        }
        std::printf("%zu levels a key: %d remaps for %zu characters\n", levels, remaps,
                    text.size());
        // More levels let a batch reach farther ahead, so the limit falls from 80 remaps to 30 and
        // then 6.
        EXPECT_LE(remaps, levels == 8 ? 6 : levels == 4 ? 30 : 80);
    }
}

// At two levels a key, half the levels is one pin per key. The dash occurs three times and the
// apostrophe twice, so both are pinned with 4 keys, the commoner first, and only the dash with 1.
// The two cases of a letter are pinned together or not at all.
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
