/*
 * Checks the mapping from function key names to virtual-key codes, and how repeated hotkey presses
 * and polled key states come down to one press and one release. edges_of replays a timed script
 * against a single HotkeyEdges and a set that stands for the keyboard, and returns the edges as a
 * string for the table test to compare.
 */
#include "platform/win/hotkey_edges.h"

#include <gtest/gtest.h>

#include <set>

using namespace quillmere::win;

namespace {

TEST(WinHotkeys, FunctionKeysByName) {
    // The codes run on from F1 at 0x70, so F24 is 0x70 + 23 = 0x87. Zero answers a name that is no
    // function key; matching is exact, so lower case, a leading zero or a trailing space gives
    // zero.
    const struct {
        const char *name;
        std::uint16_t vk;
    } cases[] = {{"F1", 0x70}, {"F6", 0x75}, {"F7", 0x76}, {"F12", 0x7B}, {"F24", 0x87},
                 {"F0", 0},    {"F25", 0},   {"F", 0},     {"f6", 0},     {"F06", 0},
                 {"F6 ", 0},   {"Esc", 0},   {"", 0},      {"F-1", 0},    {"F123", 0}};
    for (const auto &c : cases)
        EXPECT_EQ(function_key_code(c.name), c.vk) << '"' << c.name << '"';
}

// Replays WM_HOTKEY presses and key-state polls; "p0" a press of hotkey 0, "d0"/"u0" key 0
// down/up at the next poll, "t" a poll; returns the edges as "P0", "R0".
std::string edges_of(const std::vector<std::pair<double, std::string>> &script) {
    HotkeyEdges edges(30.0);
    std::set<int> down;
    std::string out;
    for (const auto &[now, step] : script) {
        const int key = step.size() > 1 ? step[1] - '0' : -1;
        if (step[0] == 'p') {
            down.insert(key);
            // Appended in two steps: "P" + std::string trips GCC 12's -Wrestrict at -O3.
            if (edges.pressed(key, now))
                out.append("P").append(std::to_string(key));
        } else if (step[0] == 'u') {
            // Lifting a key yields no edge by itself: the release shows only when a later "t" asks
            // the set.
            down.erase(key);
        } else if (step[0] == 't') {
            for (int k : edges.released([&](int i) { return down.count(i) > 0; }, now))
                out.append("R").append(std::to_string(k));
        }
    }
    return out;
}

TEST(WinHotkeys, AHeldKeyGivesOnePressAndOneRelease) {
    // The last row has no "u0", so the key reads as down at both polls and its single R0 can come
    // only from the 30.0 limit given to HotkeyEdges.
    const struct {
        const char *name;
        std::vector<std::pair<double, std::string>> script;
        std::string edges;
    } cases[] = {
        {"tap", {{0, "p0"}, {0.02, "t"}, {0.03, "u0"}, {0.04, "t"}}, "P0R0"},
        {"repeats_while_held",
         {{0, "p0"}, {0.5, "p0"}, {0.55, "p0"}, {0.6, "t"}, {0.7, "u0"}, {0.72, "t"}},
         "P0R0"},
        {"two_keys_overlapping",
         {{0, "p0"}, {0.1, "p1"}, {0.2, "u0"}, {0.22, "t"}, {0.3, "u1"}, {0.32, "t"}},
         "P0P1R0R1"},
        {"pressed_again_after_release",
         {{0, "p0"}, {0.1, "u0"}, {0.12, "t"}, {0.2, "p0"}, {0.3, "u0"}, {0.32, "t"}},
         "P0R0P0R0"},
        {"key_state_never_shows_the_release", {{0, "p0"}, {29.9, "t"}, {30.0, "t"}}, "P0R0"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(edges_of(c.script), c.edges) << c.name;
}

} // namespace
