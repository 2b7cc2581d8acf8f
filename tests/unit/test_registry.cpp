#include "platform/backends.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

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

// The overlay floats as a layer surface only on Wayland, where the compositor offers the layer
// shell; elsewhere the toolkit's own window serves, and --version --verbose says which and why.
TEST(Registry, TheOverlaySurfaceNeedsACompositorWithALayerShell) {
    const SessionFacts x11{":0", "", "x11", "XFCE", "", ""};
    EXPECT_EQ(make_overlay_surface(x11), nullptr);
    EXPECT_EQ(describe_overlay(x11), "  used: a window kept above the others");

    // A compositor that cannot be reached offers no layer shell either.
    const SessionFacts gone{"", "quillmere-test-no-such-compositor", "wayland", "sway", "", ""};
    const std::shared_ptr<OverlaySurface> surface = make_overlay_surface(gone);
    ASSERT_NE(surface, nullptr);
    EXPECT_FALSE(surface->available());
    EXPECT_NE(surface->problem().find("Cannot connect to the Wayland compositor "
                                      "(\"quillmere-test-no-such-compositor\")"),
              std::string::npos)
        << surface->problem();
    const std::string described = describe_overlay(gone);
    EXPECT_EQ(described.rfind("  used: a popup of the main window\n  not used: layer surface: "
                              "Cannot connect",
                              0),
              0u)
        << described;
    // Nothing to draw on: a picture handed to it goes nowhere, and hiding it is harmless.
    bool painted = false;
    surface->present(100, 30, 220, 50, {}, [&](const OverlayPixels &) { painted = true; });
    surface->hide();
    EXPECT_FALSE(painted);
}

} // namespace
