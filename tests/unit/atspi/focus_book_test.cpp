#include "platform/atspi/focus_book.h"

#include <gtest/gtest.h>

#include <vector>

namespace quillmere::atspi {
namespace {

using Kind = FocusEvent::Kind;

// Each step: an event, then the focused window's title ("" with known false: unseen).
struct Step {
    FocusEvent event;
    const char *title;
    bool known;
    bool changed;
};
struct BookCase {
    const char *name;
    std::vector<Step> steps;
};

const FocusEvent GTK_ON{Kind::activated, ":1.5", "/w/1", "Editor"};
const FocusEvent GTK_OFF{Kind::deactivated, ":1.5", "/w/1", ""};
const FocusEvent CHAT_ON{Kind::activated, ":1.9", "/w/7", "Chat"};
const FocusEvent CHAT_OFF{Kind::deactivated, ":1.9", "/w/7", ""};

class Book : public testing::TestWithParam<BookCase> {};

TEST_P(Book, FocusedWindowAfterEachEvent) {
    FocusBook book;
    EXPECT_FALSE(book.focused().known) << "nothing seen yet";
    int i = 0;
    for (const Step &step : GetParam().steps) {
        EXPECT_EQ(book.note(step.event), step.changed) << "step " << i;
        const FocusedWindow now = book.focused();
        EXPECT_EQ(now.title, step.title) << "step " << i;
        EXPECT_EQ(now.known, step.known) << "step " << i;
        EXPECT_EQ(now.id != 0, step.known) << "step " << i;
        ++i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Events, Book,
    testing::Values(
        BookCase{"in_order",
                 {{GTK_ON, "Editor", true, true},
                  {GTK_OFF, "", false, true},
                  {CHAT_ON, "Chat", true, true},
                  {CHAT_OFF, "", false, true},
                  {GTK_ON, "Editor", true, true}}},
        // The editor's deactivate comes after the chat's activate: the chat keeps the focus.
        BookCase{"deactivate_late",
                 {{GTK_ON, "Editor", true, true},
                  {CHAT_ON, "Chat", true, true},
                  {GTK_OFF, "Chat", true, false}}},
        // Qt sends its objects' focus and no activate; its window is the focused one then.
        BookCase{"focus_without_activate",
                 {{GTK_ON, "Editor", true, true},
                  {{Kind::focused, ":1.12", "/qt/win", "Qt window"}, "Qt window", true, true},
                  {{Kind::focused, ":1.12", "/qt/win", "Qt window"}, "Qt window", true, false},
                  {GTK_ON, "Editor", true, true}}},
        // A focus inside the focused window, with no window named, changes nothing.
        BookCase{"focus_inside",
                 {{GTK_ON, "Editor", true, true},
                  {{Kind::focused, ":1.5", "", ""}, "Editor", true, false}}},
        // Back to an application whose window is known from before.
        BookCase{"focus_back_to_known_window",
                 {{GTK_ON, "Editor", true, true},
                  {CHAT_ON, "Chat", true, true},
                  {{Kind::focused, ":1.5", "", ""}, "Editor", true, true}}},
        // Two windows of one application: the other one's deactivate does not end the focus.
        BookCase{"second_window",
                 {{GTK_ON, "Editor", true, true},
                  {{Kind::activated, ":1.5", "/w/2", "Find"}, "Find", true, true},
                  {GTK_OFF, "Find", true, false}}}),
    [](const testing::TestParamInfo<BookCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillmere::atspi
