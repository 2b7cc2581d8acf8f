/*
 * Checks the keymaps built for batches of characters by compiling their text with xkbcommon and
 * reading the keys back. build_keymap gives the text together with a map from character to evdev
 * code; Compiled turns the text into a keyboard state, and the tests ask it what each code types.
 * Further tests cover the capacity, the key places that must stay free of characters, and the
 * choice of the next batch.
 */
#include "platform/wlr/keymap_batch.h"

#include <gtest/gtest.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <set>

using namespace quillmere::wlr;

namespace {

// The keymap as a compositor compiles it: without the system's include files, so it must stand
// on its own.
struct Compiled {
    std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context{
        xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                       XKB_CONTEXT_NO_ENVIRONMENT_NAMES)),
        &xkb_context_unref};
    std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap{nullptr, &xkb_keymap_unref};
    std::unique_ptr<xkb_state, decltype(&xkb_state_unref)> state{nullptr, &xkb_state_unref};

    // Text that does not compile leaves both keymap and state null. typed and sym use the state
    // unchecked, so a test must assert it before calling either.
    explicit Compiled(const std::string &text) {
        keymap.reset(xkb_keymap_new_from_string(
            context.get(), text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (keymap)
            state.reset(xkb_state_new(keymap.get()));
    }
    // What a client reads from the key with this evdev code, with no modifier down.
    char32_t typed(std::uint32_t evdev) const {
        // XKB keycodes lie 8 above evdev codes, so evdev 28 is looked up as 36. The state is never
        // updated with a modifier, so an upper-case letter must come from a key of its own rather
        // than from Shift.
        return xkb_state_key_get_utf32(state.get(), evdev + 8);
    }
    xkb_keysym_t sym(std::uint32_t evdev) const {
        return xkb_state_key_get_one_sym(state.get(), evdev + 8);
    }
};

struct BatchCase {
    const char *name;
    std::u32string chars;
};

class KeymapBatchTyped : public ::testing::TestWithParam<BatchCase> {};

// Each character's key gives back that character, and the named keys are there, whatever mix
// of legacy keysyms (eacute, Cyrillic_zhe, Greek_OMEGA) and code-point ones the batch holds.
TEST_P(KeymapBatchTyped, EveryKeyReplaysToItsCharacter) {
    // The batch must hold all the row's characters at once, so a row may have no more distinct
    // ones than BATCH_CAPACITY.
    const KeymapBatch batch = build_keymap(GetParam().chars);
    const Compiled c(batch.text);
    ASSERT_TRUE(c.state) << batch.text;
    EXPECT_EQ(c.sym(batch.enter), XKB_KEY_Return);
    EXPECT_EQ(c.sym(batch.tab), XKB_KEY_Tab);
    EXPECT_EQ(c.sym(batch.backspace), XKB_KEY_BackSpace);
    for (char32_t ch : GetParam().chars) {
        // Asserted first because keys.at throws for a character that is not in the map.
        ASSERT_TRUE(batch.holds(ch)) << std::hex << static_cast<unsigned>(ch);
        EXPECT_EQ(c.typed(batch.keys.at(ch)), ch) << std::hex << static_cast<unsigned>(ch);
        // Keycodes there end at 255, so the highest usable evdev code is 255 - 8 = 247.
        EXPECT_LE(batch.keys.at(ch) + 8, 255u); // within what XWayland clients read
    }
}

INSTANTIATE_TEST_SUITE_P(
    Batches, KeymapBatchTyped,
    ::testing::Values(BatchCase{"ascii_both_cases", U"aAzZ019 !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~"},
                      BatchCase{"accented_both_cases", U"éÉàÀçÇñÑöÖßẞøØłŁ"},
                      BatchCase{"greek_cyrillic", U"αβγΩωЖжЯяЁё"},
                      BatchCase{"cjk_hangul_kana", U"中文字한국어かなカナ"},
                      BatchCase{"emoji_and_marks", U"😀👍🏽❤\uFE0F\u0301\u200D🇩🇪"},
                      BatchCase{"typographic", U"–—‘’“”…•€£¥©®™\u00A0"},
                      BatchCase{"controls_the_user_kept", U"\x1B\x7F"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeymapBatch, HoldsAtMostItsCapacityAndEachCharacterOnce) {
    // 300 different characters overfill the batch, and U+4E00 comes twice more at the end. The
    // first BATCH_CAPACITY are kept in order of arrival, so the last one in and the first one out
    // are neighbours.
    std::u32string many;
    for (char32_t ch = 0x4E00; ch < 0x4E00 + 300; ++ch)
        many += ch;
    many += U"一一";
    const KeymapBatch batch = build_keymap(many);
    EXPECT_EQ(batch.keys.size(), BATCH_CAPACITY);
    EXPECT_TRUE(batch.holds(0x4E00));
    EXPECT_TRUE(batch.holds(0x4E00 + BATCH_CAPACITY - 1));
    EXPECT_FALSE(batch.holds(0x4E00 + BATCH_CAPACITY));
    const Compiled c(batch.text);
    ASSERT_TRUE(c.state);
    // The character in the last slot is typed too, to show that a full keymap compiles with its
    // final key working.
    EXPECT_EQ(c.typed(batch.keys.at(0x4E00 + BATCH_CAPACITY - 1)), 0x4E00 + BATCH_CAPACITY - 1);
}

struct PlaceCase {
    const char *name;
    std::uint32_t evdev;
};

class KeymapBatchNeverOn : public ::testing::TestWithParam<PlaceCase> {};

// Places whose key an application acts on by where it is: a character there becomes a
// shortcut, an Escape, a caret move, a line feed or nothing.
TEST_P(KeymapBatchNeverOn, ThisPlace) {
    // A full batch uses as many keys as it ever can; a shorter one might miss a forbidden place
    // merely by not getting that far.
    std::u32string full;
    for (char32_t ch = 0x4E00; full.size() < BATCH_CAPACITY; ++ch)
        full += ch;
    const KeymapBatch batch = build_keymap(full);
    // The map is walked from character to key, so a failure names the character that landed on the
    // forbidden place.
    for (const auto &[ch, evdev] : batch.keys)
        EXPECT_NE(evdev, GetParam().evdev) << std::hex << static_cast<unsigned>(ch);
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeymapBatchNeverOn,
    ::testing::Values(PlaceCase{"escape", 1}, PlaceCase{"backspace", 14}, PlaceCase{"tab", 15},
                      PlaceCase{"enter", 28}, PlaceCase{"left_ctrl", 29},
                      PlaceCase{"left_shift", 42}, PlaceCase{"right_shift", 54},
                      PlaceCase{"left_alt", 56}, PlaceCase{"space", 57}, PlaceCase{"caps_lock", 58},
                      PlaceCase{"f1", 59}, PlaceCase{"f5", 63}, PlaceCase{"num_lock", 69},
                      PlaceCase{"keypad_enter", 96}, PlaceCase{"right_ctrl", 97},
                      PlaceCase{"right_alt", 100}, PlaceCase{"home", 102}, PlaceCase{"up", 103},
                      PlaceCase{"left", 105}, PlaceCase{"right", 106}, PlaceCase{"down", 108},
                      PlaceCase{"delete", 111}, PlaceCase{"left_meta", 125}, PlaceCase{"menu", 127},
                      PlaceCase{"browser_back", 158}, PlaceCase{"unused_84", 84},
                      PlaceCase{"unused_195", 195}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KeymapBatch, AFullBatchTakesEveryCharacterKeyOnce) {
    std::u32string full;
    for (char32_t ch = 0x3B1; full.size() < BATCH_CAPACITY; ++ch)
        full += ch;
    const KeymapBatch batch = build_keymap(full);
    // Equal sizes and, below, equal sets together prove one key for each character: two characters
    // sharing a key would leave the set of used codes one short.
    ASSERT_EQ(batch.keys.size(), character_keys().size());
    std::set<std::uint32_t> used;
    for (const auto &[ch, evdev] : batch.keys)
        used.insert(evdev);
    EXPECT_EQ(used, std::set<std::uint32_t>(character_keys().begin(), character_keys().end()));
}

TEST(KeymapBatch, NextBatchPutsTheDueCharacterFirstAndSkipsLineFeedsAndTabs) {
    // The due x leads; then a and b are taken, the line feed, the repeated b and a and the tab are
    // passed over, c is added, and the final x is already there.
    EXPECT_EQ(next_batch(U'x', U"ab\nba\tcx"), U"xabc");
    // The limit counts the due character as well: x, a and b fill the three places.
    EXPECT_EQ(next_batch(U'x', U"abcdef", 3), U"xab");
}

} // namespace
