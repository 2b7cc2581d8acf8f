#pragma once

#include "gui/quillmere.h"
#include "gui/text_box.h"
#include "support/fake_dialogs.h"
#include "support/fakes.h"

#include <QTemporaryDir>
#include <QWidget>

#include <memory>

namespace quillmere::testing {

// A main window on fakes: virtual clock, recording injector, answered dialogs, a
// throw-away home directory, no hotkeys.
struct AppFixture {
    QTemporaryDir home;
    std::shared_ptr<FakeDialogs> dialogs = std::make_shared<FakeDialogs>();
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>(clock.get());
    QWidget *root = new QWidget;
    Quillmere *app = nullptr;

    explicit AppFixture(const std::function<void(QuillmereDeps &)> &adjust = {}) {
        QuillmereDeps deps;
        deps.dialogs = dialogs;
        deps.clock = clock;
        deps.random = random;
        deps.injector = {injector, {}};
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
