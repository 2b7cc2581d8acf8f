#include "platform/wlr/overlay_place.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <utility>
#include <vector>

using namespace quillmere::wlr;

namespace {

constexpr OutputSize SCREEN{1280, 1024};

// A case's name as a test name: letters and digits, the rest underscores.
template <typename Case> std::string case_name(const ::testing::TestParamInfo<Case> &info) {
    std::string name = info.param.name;
    for (char &ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

struct MarginCase {
    const char *name;
    OverlayPlace place;
    int width, height;
    OutputSize output;
    LayerMargins want;
};

class Margins : public ::testing::TestWithParam<MarginCase> {};

TEST_P(Margins, KeepTheOverlayWholeOnItsOutput) {
    const MarginCase &c = GetParam();
    const LayerMargins m = layer_margins(c.place, c.width, c.height, c.output);
    EXPECT_EQ(m, c.want) << "top " << m.top << ", right " << m.right;
    // Where the margins show it: its left edge at the place asked for whenever that fits.
    const OverlayPlace shown = shown_place(m, c.width);
    EXPECT_EQ(shown.from_top, m.top);
    EXPECT_EQ(shown.from_right - c.width, m.right);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Margins,
    ::testing::Values(
        // A fresh overlay: left edge 220 short of the right edge, 50 below the top.
        MarginCase{"fresh", {220, 50}, 147, 30, SCREEN, {50, 73}},
        // A wider text widens it to the right while there is room; the left edge stays.
        MarginCase{"wider", {220, 50}, 200, 30, SCREEN, {50, 20}},
        // Wider than the room to the right edge: moved left just enough.
        MarginCase{"too wide", {220, 50}, 300, 30, SCREEN, {50, 0}},
        // Dragged past an edge of the output: it stops at that edge.
        MarginCase{"past left", {1500, 50}, 147, 30, SCREEN, {50, 1133}},
        MarginCase{"past top", {220, -40}, 147, 30, SCREEN, {0, 73}},
        MarginCase{"past bottom", {220, 1010}, 147, 30, SCREEN, {994, 73}},
        MarginCase{"bottom corner", {147, 994}, 147, 30, SCREEN, {994, 0}},
        // The output's size not known yet: kept off the anchored edges only.
        MarginCase{"unknown output", {1500, 2000}, 147, 30, {}, {2000, 1353}},
        MarginCase{"unknown, too wide", {220, -5}, 300, 30, {}, {0, 0}},
        // Larger than the output: its top-left corner stays on it.
        MarginCase{"larger than output", {220, 50}, 400, 300, {320, 200}, {0, 0}}),
    case_name<MarginCase>);

struct DragCase {
    const char *name;
    OverlayPlace shown_at_press;
    std::vector<std::pair<double, double>> motions; // the pointer's travel, one event each
    OverlayPlace want;
};

class Drag : public ::testing::TestWithParam<DragCase> {};

TEST_P(Drag, MovesByThePointersTravelSinceThePress) {
    const DragCase &c = GetParam();
    OverlayDrag drag;
    drag.press(c.shown_at_press);
    std::optional<OverlayPlace> last;
    for (const auto &[dx, dy] : c.motions)
        last = drag.motion(dx, dy);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->from_right, c.want.from_right);
    EXPECT_EQ(last->from_top, c.want.from_top);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Drag,
    ::testing::Values(
        // Left and down as in the X11 test's drag: the left edge 120 further from the right
        // edge, the top 70 lower.
        DragCase{"left and down", {220, 50}, {{-60, 35}, {-60, 35}}, {340, 120}},
        DragCase{"right and up", {340, 120}, {{100, -100}}, {240, 20}},
        // Fractions of a pixel add up instead of being lost at each event.
        DragCase{"fractions", {220, 50}, {{-0.4, 0.4}, {-0.4, 0.4}, {-0.4, 0.4}}, {221, 51}},
        DragCase{"there and back", {220, 50}, {{-300, 200}, {300, -200}}, {220, 50}}),
    case_name<DragCase>);

TEST(Drag, OnlyWhileTheButtonIsDown) {
    OverlayDrag drag;
    EXPECT_FALSE(drag.motion(10, 10).has_value()) << "a motion before any press";
    drag.press({220, 50});
    EXPECT_TRUE(drag.dragging());
    EXPECT_EQ(drag.motion(-10, 5), (OverlayPlace{230, 55}));
    drag.release();
    EXPECT_FALSE(drag.dragging());
    EXPECT_FALSE(drag.motion(-10, 5).has_value()) << "a motion after the release";
    // The next press starts from where the overlay shows then, with no travel carried over.
    drag.press({230, 55});
    EXPECT_EQ(drag.motion(1, 1), (OverlayPlace{229, 56}));
}

} // namespace
