// The Windows side of the keystrokes, without a desktop: the INPUT records SendInput is given,
// and the integrity levels that decide whether a window takes them.
#include "platform/win/send_outcome.h"
#include "platform/win/win_inputs.h"

#include <gtest/gtest.h>

namespace quillmere::win {

// A character travels as UTF-16 units in wScan with wVk left 0, while a named key carries both its
// virtual key and its scan code. U+1F600 is beyond U+FFFF and splits in two: 0xF600 remains after
// subtracting 0x10000, giving 0xD83D and 0xDE00. Each unit goes down and up before the next one
// starts.
TEST(WinInputs, UnitsAreUnicodePacketsAndNamedKeysVirtualKeys) {
    const struct {
        const char *name;
        std::vector<KeyEvent> events;
        std::vector<std::pair<WORD, WORD>> vk_scan;
        std::vector<DWORD> flags;
    } cases[] = {
        {"bmp_character",
         events_for_char(U'Ж'),
         {{0, 0x0416}, {0, 0x0416}},
         {KEYEVENTF_UNICODE, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}},
        {"surrogate_pair",
         events_for_char(U'😀'),
         {{0, 0xD83D}, {0, 0xD83D}, {0, 0xDE00}, {0, 0xDE00}},
         {KEYEVENTF_UNICODE, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP, KEYEVENTF_UNICODE,
          KEYEVENTF_UNICODE | KEYEVENTF_KEYUP}},
        {"enter",
         events_for_key(NamedKey::Enter),
         {{VK_RETURN, 0x1C}, {VK_RETURN, 0x1C}},
         {0, KEYEVENTF_KEYUP}},
        {"backspace",
         events_for_key(NamedKey::Backspace),
         {{VK_BACK, 0x0E}, {VK_BACK, 0x0E}},
         {0, KEYEVENTF_KEYUP}},
    };
    for (const auto &c : cases) {
        const std::vector<INPUT> inputs = inputs_of(c.events);
        // Must stop the test on a mismatch, because the loop below indexes the expected rows by
        // the number of inputs.
        ASSERT_EQ(inputs.size(), c.flags.size()) << c.name;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            EXPECT_EQ(inputs[i].type, static_cast<DWORD>(INPUT_KEYBOARD)) << c.name << i;
            EXPECT_EQ(inputs[i].ki.wVk, c.vk_scan[i].first) << c.name << i;
            EXPECT_EQ(inputs[i].ki.wScan, c.vk_scan[i].second) << c.name << i;
            EXPECT_EQ(inputs[i].ki.dwFlags, c.flags[i]) << c.name << i;
            // With a time of 0 the system stamps the event itself.
            EXPECT_EQ(inputs[i].ki.time, 0u) << c.name << i;
        }
    }
}

TEST(WinInputs, ThisProcessHasALevelAndReachesItsOwnKind) {
    const std::optional<std::uint32_t> own = own_integrity();
    // The level is dereferenced below, so the test ends here without one.
    ASSERT_TRUE(own.has_value());
    EXPECT_GE(*own, 0x1000u);
    // Equal levels count as within reach: a process can send keys to windows at its own level.
    EXPECT_EQ(reach_of(*own, own), Reach::reaches);
    // No window, no process to read.
    EXPECT_FALSE(integrity_of_window(nullptr).has_value());
}

} // namespace quillmere::win
