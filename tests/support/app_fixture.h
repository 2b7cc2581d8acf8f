#pragma once

#include "gui/quillmere.h"
#include "gui/text_box.h"
#include "platform/fake/fake_backend.h"
#include "support/fake_dialogs.h"
#include "support/fakes.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace quillmere::testing {

// A main window on fakes: virtual clock, recording injector behind the fake backend (its
// hotkeys pressed by hand), answered dialogs, a throw-away home directory.
struct AppFixture {
    QTemporaryDir home;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>(clock.get());
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>(injector);
    // Window 1, "Target", has the focus unless a test moves it.
    std::shared_ptr<FakeFocusWatch> focus = std::make_shared<FakeFocusWatch>();
    QWidget *root = new QWidget;
    Quillmere *app = nullptr;

    explicit AppFixture(const std::function<void(QuillmereDeps &)> &adjust = {}) {
        backend->focus = focus;
        QuillmereDeps deps;
        deps.dialogs = dialogs;
        deps.clock = clock;
        deps.random = random;
        deps.open_backend = [backend = backend](std::function<void(BackendChoice)> done) {
            open_input_backend({fake_candidate(backend)}, {}, std::move(done));
        };
        deps.home_dir = home.path();
        if (adjust)
            adjust(deps);
        app = new Quillmere(root, std::move(deps));
    }
    ~AppFixture() { delete root; }
    AppFixture(const AppFixture &) = delete;
    AppFixture &operator=(const AppFixture &) = delete;
};

} // namespace quillmere::testing
