/*
 * Runs open_input_backend over scripted fake backends, then checks the wording HotkeyReport gives
 * for keys that were or were not bound. Each fake carries the OpenResult it will answer with, and
 * a candidate may also carry a reason why it does not fit the session. The choice comes back
 * through a callback, so the tests keep it in an optional: empty means that no answer has arrived
 * yet. The choice then tells which backend won, and its passed_over list and problem() tell why
 * others did not.
 */
#include "core/ports/input_backend.h"
#include "platform/fake/fake_backend.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <optional>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

std::shared_ptr<FakeBackend> backend(OpenResult outcome, std::string name) {
    return std::make_shared<FakeBackend>(std::make_shared<RecordingInjector>(), std::move(outcome),
                                         std::move(name));
}

// Works only with backends that answer before open_input_backend returns: the callback writes to
// the local got by reference, so a later answer would write to a dead variable. A backend with
// answer_later set needs a got that outlives the call.
std::optional<BackendChoice> open(std::vector<BackendCandidate> candidates,
                                  SessionFacts facts = {}) {
    std::optional<BackendChoice> got;
    open_input_backend(std::move(candidates), facts, [&](BackendChoice c) { got = std::move(c); });
    return got;
}

// The four candidates take four paths in list order: the first has a reason against it and is
// skipped unopened, the second is opened and fails, the third opens and wins, the fourth is never
// reached. passed_over therefore holds two entries, not three.
TEST(InputBackend, TheFirstThatFitsAndOpensIsChosenAndEveryOtherSaysWhyNot) {
    auto unfit = backend(OpenResult::ready(), "Wayland");
    auto failing = backend(OpenResult::unavailable("the display refused the connection"), "X11");
    auto good = backend(OpenResult::ready("only X11 windows"), "Portal");
    auto later = backend(OpenResult::ready(), "Spare");
    const std::optional<BackendChoice> c = open(
        {fake_candidate(unfit, "wl", "WAYLAND_DISPLAY is not set"), fake_candidate(failing, "x11"),
         fake_candidate(good, "portal"), fake_candidate(later, "spare")});
    ASSERT_TRUE(c);
    EXPECT_EQ(c->backend, good);
    EXPECT_EQ(c->notice, "only X11 windows");
    EXPECT_EQ(c->problem(), "");
    ASSERT_EQ(c->passed_over.size(), 2u);
    EXPECT_EQ(c->passed_over[0].name, "Wayland");
    EXPECT_EQ(c->passed_over[0].reason, "WAYLAND_DISPLAY is not set");
    EXPECT_EQ(c->passed_over[1].reason, "the display refused the connection");
    EXPECT_EQ(unfit->opens, 0);
    EXPECT_EQ(later->opens, 0); // never opened behind the chosen one
}

TEST(InputBackend, NoBackendIsSaidInPlainWords) {
    // With a single candidate its reason is the whole message; with two, a general sentence comes
    // first and each reason follows its backend's name.
    const auto one = open({fake_candidate(backend(OpenResult::refused("you declined"), "Portal"))});
    ASSERT_TRUE(one);
    EXPECT_EQ(one->backend, nullptr);
    EXPECT_EQ(one->problem(), "you declined");

    const auto two = open({fake_candidate(backend(OpenResult::ready(), "X11"), "x11", "no DISPLAY"),
                           fake_candidate(backend(OpenResult::refused("you declined"), "Portal"))});
    ASSERT_TRUE(two);
    EXPECT_EQ(two->problem(), "Quillmere found no way to type into other applications here:\n\n"
                              "X11: no DISPLAY\n\nPortal: you declined");

    // An empty list must still run the callback, or a caller would wait forever for a choice.
    const auto none = open({});
    ASSERT_TRUE(none);
    EXPECT_NE(none->problem().find("no way to type"), std::string::npos);
}

TEST(InputBackend, ARequestedBackendIsTheOnlyOneTried) {
    auto first = backend(OpenResult::ready(), "X11");
    auto second = backend(OpenResult::ready(), "Fake");
    SessionFacts facts;
    // The request is matched even though an earlier candidate would have opened; that one stays at
    // zero opens.
    facts.requested = "fake";
    const auto c = open({fake_candidate(first, "x11"), fake_candidate(second, "fake")}, facts);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->backend, second);
    EXPECT_EQ(first->opens, 0);

    // An unknown request ends with no backend instead of falling back to one that works, and the
    // message lists the words that would have been accepted.
    facts.requested = "carrier-pigeon";
    const auto missing =
        open({fake_candidate(first, "x11"), fake_candidate(second, "fake")}, facts);
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->backend, nullptr);
    EXPECT_EQ(missing->problem(), "QUILLMERE_BACKEND asks for \"carrier-pigeon\", which this build "
                                  "does not have (it has: x11, fake).");
}

TEST(InputBackend, AnOpenThatAnswersLaterIsWaitedFor) {
    auto asking = backend(OpenResult::ready(), "Portal");
    asking->answer_later = true;
    std::optional<BackendChoice> got;
    // Calls the function directly because got must still exist when answer() runs the callback.
    open_input_backend({fake_candidate(asking)}, {}, [&](BackendChoice c) { got = std::move(c); });
    EXPECT_FALSE(got);
    asking->answer();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->backend, asking);
}

TEST(HotkeyReport, MessageNamesEachKeyNotBoundWithWhatToUseInstead) {
    const std::vector<HotkeyAction> actions{{"pause", "", "F6", "use the Start button"},
                                            {"stop", "", "F7", "use the Stop button"}};
    // A binding with a trigger and an empty reason counts as bound, so it adds nothing to the
    // message and only the general notice is left.
    HotkeyReport all{{{"pause", "F6", ""}, {"stop", "F7", ""}}, "works only in X11 windows"};
    EXPECT_EQ(all.message(actions), "works only in X11 windows");
    EXPECT_EQ(all.trigger("stop"), "F7");

    // Each unbound key gives its reason, then the action's own advice, in one sentence; the notice
    // follows after a blank line.
    HotkeyReport some{{{"pause", "", "F6 is already taken by another program"},
                       {"stop", "", "F7 is already taken by another program"}},
                      "works only in X11 windows"};
    EXPECT_EQ(some.message(actions),
              "F6 is already taken by another program; use the Start button. "
              "F7 is already taken by another program; use the Stop button.\n\n"
              "works only in X11 windows");
    EXPECT_EQ(some.trigger("pause"), "");
}

} // namespace
