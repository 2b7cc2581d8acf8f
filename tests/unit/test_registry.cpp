#include "platform/backends.h"

#include <gtest/gtest.h>

using namespace quillmere;

namespace {

// What the registry of this build says of each session, before any backend is opened: the
// order it tries them in, and which ones fit.
TEST(Registry, SessionFactsDecideWhichBackendsAreTried) {
    const struct {
        const char *name;
        SessionFacts facts;
        std::vector<std::string> fitting; // ids, in the order they would be opened
    } cases[] = {
        {"x11_desktop", {":0", "", "x11", "XFCE", "", "unix:path=/run/user/1000/bus"}, {"x11"}},
        {"wlroots_without_xwayland", {"", "wayland-1", "wayland", "sway", "", ""}, {"wlr"}},
        {"wayland_with_xwayland_no_bus",
         {":0", "wayland-0", "wayland", "GNOME", "", ""},
         {"wlr", "x11"}},
        {"gnome_wayland",
         {":0", "wayland-0", "wayland", "GNOME", "", "unix:path=/run/user/1000/bus"},
         {"wlr", "portal", "x11"}},
        {"nothing", {"", "", "tty", "", "", ""}, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::string> fitting;
        for (const BackendCandidate &b : input_backends())
            if (b.unfit(c.facts).empty())
                fitting.push_back(b.id);
        EXPECT_EQ(fitting, c.fitting) << c.name;
    }
}

TEST(Registry, InAnEmptySessionEveryBackendSaysWhyItDoesNotFit) {
    const SessionFacts none{"", "", "", "", "", ""};
    for (const BackendCandidate &b : input_backends()) {
        const std::string why = b.unfit(none);
        EXPECT_FALSE(why.empty()) << b.id;
    }
}

} // namespace
