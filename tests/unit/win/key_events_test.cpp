/*
 * Checks how characters and named keys become key events, and which releases are still due when
 * only some of those events were sent. Characters travel as UTF-16 units and named keys as virtual
 * keys, each pressed and then released. Expected lists come from pressed_and_released, while
 * read_back decodes the events again, so the sweep over the code points needs no table of its own.
 */
#include "platform/win/key_events.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::win;

namespace {

constexpr auto UNIT = KeyEvent::Kind::unit;
constexpr auto VK = KeyEvent::Kind::virtual_key;

// Each unit goes up before the next goes down: {0xD83D, 0xDE00} gives D83D down, D83D up, DE00
// down, DE00 up.
std::vector<KeyEvent> pressed_and_released(std::initializer_list<std::uint16_t> units) {
    std::vector<KeyEvent> out;
    for (std::uint16_t u : units) {
        out.push_back({UNIT, u, false});
        out.push_back({UNIT, u, true});
    }
    return out;
}

// What a target reads back from the units it receives, as Windows' WM_CHAR hands them over.
char32_t read_back(const std::vector<KeyEvent> &events) {
    std::vector<std::uint16_t> units;
    // Only presses count as text; taking the releases too would double every unit.
    for (const KeyEvent &e : events)
        if (!e.up)
            units.push_back(e.code);
    if (units.size() == 1)
        return units[0];
    // A high unit must come first and a low one second. For D83D DE00: 0x3D << 10 is 0xF400, plus
    // 0x200 is 0xF600, plus 0x10000 is U+1F600.
    if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 &&
        units[1] < 0xE000)
        return 0x10000 + ((char32_t(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
    // This lies above U+10FFFF, so a wrong number of units or a badly ordered pair can never equal
    // the character under test.
    return 0xFFFFFFFF;
}

TEST(WinKeyEvents, EachCharacterIsItsUtf16UnitsPressedAndReleasedInTurn) {
    const struct {
        char32_t ch;
        std::vector<KeyEvent> events;
    } cases[] = {
        {U'a', pressed_and_released({0x0061})},
        {U'~', pressed_and_released({0x007E})},
        {U'\r', pressed_and_released({0x000D})}, // typed as a character, not as Enter
        {U'é', pressed_and_released({0x00E9})},
        {U'Ж', pressed_and_released({0x0416})},
        {U'中', pressed_and_released({0x4E2D})},
        {U'\uFFFD', pressed_and_released({0xFFFD})},
        {U'\U00010000', pressed_and_released({0xD800, 0xDC00})},
        {U'😀', pressed_and_released({0xD83D, 0xDE00})},
        {U'\U0001F1E9', pressed_and_released({0xD83C, 0xDDE9})}, // regional indicator D
        {U'\U0010FFFF', pressed_and_released({0xDBFF, 0xDFFF})},
        // No key produces these.
        {0, {}},
        {0xD800, {}},
        {0xDFFF, {}},
        {0x110000, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(events_for_char(c.ch), c.events) << std::hex << std::uint32_t(c.ch);
}

TEST(WinKeyEvents, EveryCharacterReadsBackAsItself) {
    // Every code point below U+10000 is tried, then one in 13 to keep the run short. As 13 shares
    // no factor with 1024, the steps still pass through every low surrogate value.
    for (char32_t ch = 1; ch <= 0x10FFFF; ch += (ch < 0x10000 ? 1 : 13)) {
        // Surrogates are no characters and yield no events, so the size check below would fail on
        // them.
        if (ch >= 0xD800 && ch <= 0xDFFF)
            continue;
        const std::vector<KeyEvent> events = events_for_char(ch);
        // ASSERT ends the sweep at the first bad character instead of reporting up to a million of
        // them.
        ASSERT_EQ(events.size(), ch < 0x10000 ? 2u : 4u) << std::hex << std::uint32_t(ch);
        ASSERT_EQ(read_back(events), ch) << std::hex << std::uint32_t(ch);
    }
}

TEST(WinKeyEvents, NamedKeysAreVirtualKeys) {
    const struct {
        NamedKey key;
        std::uint16_t vk;
    } cases[] = {{NamedKey::Enter, 0x0D}, {NamedKey::Tab, 0x09}, {NamedKey::Backspace, 0x08}};
    for (const auto &c : cases) {
        EXPECT_EQ(virtual_key_of(c.key), c.vk);
        const std::vector<KeyEvent> expected{{VK, c.vk, false}, {VK, c.vk, true}};
        EXPECT_EQ(events_for_key(c.key), expected);
    }
}

TEST(WinKeyEvents, APartlySentKeystrokeOwesTheReleasesOfWhatWentDown) {
    const std::vector<KeyEvent> pair = events_for_char(U'😀'); // D83D down, up, DE00 down, up
    // Unlike the pair, this holds two keys down at once, which is what makes the order of the owed
    // releases visible.
    const std::vector<KeyEvent> nested{
        {UNIT, 1, false}, {UNIT, 2, false}, {UNIT, 2, true}, {UNIT, 1, true}};
    // `sent` counts events from the front of the list. With 3 of the pair's 4 sent, D83D is
    // already up and only DE00 is owed its release; a count beyond the end owes nothing, as if all
    // had gone out.
    const struct {
        const char *name;
        std::vector<KeyEvent> events;
        std::size_t sent;
        std::vector<KeyEvent> owed;
    } cases[] = {
        {"nothing_sent", pair, 0, {}},
        {"first_down", pair, 1, {{UNIT, 0xD83D, true}}},
        {"first_pressed_and_released", pair, 2, {}},
        {"second_down", pair, 3, {{UNIT, 0xDE00, true}}},
        {"all_sent", pair, 4, {}},
        {"more_than_there_are", pair, 9, {}},
        {"two_down_released_in_reverse", nested, 2, {{UNIT, 2, true}, {UNIT, 1, true}}},
        {"inner_released", nested, 3, {{UNIT, 1, true}}},
        {"enter_down", events_for_key(NamedKey::Enter), 1, {{VK, 0x0D, true}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(releases_owed(c.events, c.sent), c.owed) << c.name;
}

} // namespace
