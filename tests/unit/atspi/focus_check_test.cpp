// The check right before a keystroke: the bus's view of the focus, the compositor's active
// window where it lends it, and the window's own answer where it does not.
#include "platform/atspi/focus_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace quillmere::atspi {
namespace {

// What the bus says is focused; the id is what a keystroke may go on with.
struct BusView {
    FocusedWindow seen;
    FocusBook::Place place;
};
const BusView EDITOR{{11, "Editor", true}, {":1.5", "/w/1", true}};
const BusView CHAT{{22, "Chat", true}, {":1.9", "/w/7", true}};
const BusView QT_WINDOW{{33, "Notes", true}, {":1.12", "/qt/win", false}};
const BusView UNSEEN{{0, {}, false}, {}};

// The compositor's active window, or no answer.
const std::optional<ActiveWindow> NO_COMPOSITOR;
std::optional<ActiveWindow> active(std::uint64_t id, const char *title, bool unique = true) {
    return ActiveWindow{id, title, unique};
}

constexpr std::uint64_t HELD = 0;
// Each step: what the bus and the compositor say, what the window would answer if asked, the
// id the keystroke may go on with (HELD: none) and whether the window had to be asked.
struct Step {
    BusView bus;
    std::optional<ActiveWindow> compositor;
    Probe answer;
    std::uint64_t goes_to;
    bool asked;
};
struct CheckCase {
    const char *name;
    std::vector<Step> steps;
};

void PrintTo(const CheckCase &c, std::ostream *os) {
    *os << c.name;
}

class Check : public testing::TestWithParam<CheckCase> {};

TEST_P(Check, KeystrokeGoesOnOnlyWhereNothingSaysTheFocusMoved) {
    WindowPairing pairing;
    int i = 0;
    for (const Step &step : GetParam().steps) {
        bool asked = false;
        const FocusedWindow now =
            focused_at_once(step.bus.seen, step.bus.place, step.compositor, pairing, [&] {
                asked = true;
                return step.answer;
            });
        EXPECT_EQ(now.id, step.goes_to) << "step " << i;
        EXPECT_EQ(now.known, step.bus.seen.known) << "step " << i;
        if (now.id != HELD) {
            EXPECT_EQ(now.title, step.bus.seen.title) << "step " << i;
        }
        EXPECT_EQ(asked, step.asked) << "step " << i;
        ++i;
    }
}

using P = Probe;
INSTANTIATE_TEST_SUITE_P(
    Steps, Check,
    testing::Values(
        // The focus moved on the compositor before the bus told: held, without asking the
        // window (which would still say it is active), until the bus follows and it is back.
        CheckCase{"compositor_first",
                  {{EDITOR, active(4, "Editor"), P::active, 11, false},
                   {EDITOR, active(5, "Chat"), P::active, HELD, false},
                   {CHAT, active(5, "Chat"), P::active, 22, false},
                   {CHAT, active(4, "Editor"), P::active, HELD, false},
                   {EDITOR, active(4, "Editor"), P::active, 11, false}}},
        // No window active on the compositor (the focus on none): held.
        CheckCase{"nothing_active",
                  {{EDITOR, active(4, "Editor"), P::active, 11, false},
                   {EDITOR, active(0, ""), P::active, HELD, false}}},
        // Once paired, a new title (an editor marks its document changed) changes nothing.
        CheckCase{"title_changes_after_pairing",
                  {{EDITOR, active(4, "Editor"), P::active, 11, false},
                   {EDITOR, active(4, "*Editor"), P::active, 11, false},
                   {EDITOR, active(6, "Editor"), P::active, HELD, false}}},
        // Two windows share the title: never paired, the window is asked, and a slow answer
        // holds the keystroke as a "no" does.
        CheckCase{"shared_title",
                  {{EDITOR, active(4, "Editor", false), P::active, 11, true},
                   {EDITOR, active(4, "Editor", false), P::inactive, HELD, true},
                   {EDITOR, active(4, "Editor", false), P::unanswered, HELD, true},
                   {EDITOR, active(5, "Editor", false), P::active, 11, true}}},
        // The titles differ (or the compositor's is another window's): not paired, asked.
        CheckCase{"titles_differ",
                  {{EDITOR, active(5, "Chat"), P::active, 11, true},
                   {EDITOR, active(5, "Chat"), P::inactive, HELD, true}}},
        // A compositor that does not answer, or none: the window is asked.
        CheckCase{"no_compositor",
                  {{EDITOR, NO_COMPOSITOR, P::active, 11, true},
                   {EDITOR, NO_COMPOSITOR, P::inactive, HELD, true},
                   {EDITOR, NO_COMPOSITOR, P::unanswered, HELD, true}}},
        // A pairing made before a compositor stopped answering still counts once it answers.
        CheckCase{"compositor_away_and_back",
                  {{EDITOR, active(4, "Editor"), P::active, 11, false},
                   {EDITOR, NO_COMPOSITOR, P::active, 11, true},
                   {EDITOR, active(5, "Chat"), P::active, HELD, false}}},
        // Qt says only which object has the focus: without the compositor nothing can be asked,
        // with it the window is paired like any other.
        CheckCase{"qt_window",
                  {{QT_WINDOW, NO_COMPOSITOR, P::inactive, 33, false},
                   {QT_WINDOW, active(8, "Notes"), P::inactive, 33, false},
                   {QT_WINDOW, active(4, "Editor"), P::active, HELD, false}}},
        // A window off the bus: the guard is off for it, nothing to hold or ask.
        CheckCase{"unseen",
                  {{UNSEEN, active(9, "foot"), P::inactive, 0, false},
                   {UNSEEN, NO_COMPOSITOR, P::inactive, 0, false}}},
        // A compositor window taken by a later bus window (the first one's application ended):
        // the new one is paired with it, the old one no longer is (another window active then
        // is no proof of a move, so the window is asked).
        CheckCase{"pairing_passes_on",
                  {{EDITOR, active(4, "Editor"), P::active, 11, false},
                   {{{44, "Editor", true}, {":1.30", "/w/1", true}},
                    active(4, "Editor"),
                    P::active,
                    44,
                    false},
                   {EDITOR, active(5, "Chat"), P::inactive, HELD, true}}},
        // A window with no title on the bus is never paired.
        CheckCase{
            "untitled",
            {{{{12, "", true}, {":1.5", "/w/2", true}}, active(4, ""), P::active, 12, true}}}),
    [](const testing::TestParamInfo<CheckCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace quillmere::atspi
