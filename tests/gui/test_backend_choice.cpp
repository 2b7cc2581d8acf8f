// The main window and its input backend: one that is not ready yet, none at all, and the hotkeys
// it binds, pressed and let go.
#include "support/app_fixture.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

void plain_settings(Quillmere *app) {
    app->settings->set(SettingKey::speed, 200);
    for (auto key : {SettingKey::typo_chance, SettingKey::word_retype, SettingKey::sentence_retype,
                     SettingKey::pause_chance})
        app->settings->set(key, 0);
}

bool wait_for_idle(Quillmere *app) {
    return QTest::qWaitFor([&] { return app->start_btn->isEnabled() && !app->flags->typing; },
                           5000);
}

// The fixture's window over `backend` (given as a registry entry) instead of its own.
AppFixture over(std::shared_ptr<FakeBackend> backend, std::string unfit = {}) {
    return AppFixture([backend, unfit](QuillmereDeps &deps) {
        deps.open_backend = [backend, unfit](std::function<void(BackendChoice)> done) {
            open_input_backend({fake_candidate(backend, "fake", unfit)}, {}, std::move(done));
        };
    });
}

bool shown(const FakeDialogs &dialogs, const QString &title, const QString &text_part) {
    for (const auto &s : dialogs.shown)
        if (s.title == title && s.text.contains(text_part))
            return true;
    return false;
}

} // namespace

class BackendChoiceTest : public QObject {
    Q_OBJECT
private slots:
    // A backend asking the user for consent: Start says to wait, then types once it is ready.
    void start_waits_for_a_backend_that_is_not_ready_yet() {
        auto injector = std::make_shared<RecordingInjector>();
        auto backend = std::make_shared<FakeBackend>(injector);
        backend->answer_later = true;
        AppFixture f = over(backend);
        plain_settings(f.app);
        f.app->text_box->setPlainText(QStringLiteral("ready"));
        f.app->_on_start();
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot start"));
        QVERIFY(f.dialogs->shown.last().text.contains(QStringLiteral("still getting ready")));
        QVERIFY(!f.app->flags->typing);

        // It answers from a thread of its own, as a portal's reply may.
        std::thread([&] { backend->answer(); }).join();
        QTRY_VERIFY(backend->keyboard->bound("pause"));
        f.app->_on_start();
        QTRY_COMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(injector->replay(), std::u32string(U"ready"));
    }

    // No backend fits: said at start-up and at Start, in the backend's words; nothing typed.
    void without_a_backend_the_window_says_why() {
        auto injector = std::make_shared<RecordingInjector>();
        AppFixture f = over(std::make_shared<FakeBackend>(injector), "No X11 display is available");
        QTRY_VERIFY(shown(*f.dialogs, QStringLiteral("Typing into other applications"),
                          QStringLiteral("No X11 display is available")));
        f.app->text_box->setPlainText(QStringLiteral("text"));
        f.app->_on_start();
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot start"));
        QCOMPARE(f.dialogs->shown.last().text, QStringLiteral("No X11 display is available"));
        QVERIFY(!f.app->flags->typing);
        QVERIFY(injector->keys.empty());
    }

    // A backend with limits, chosen because a better one could not be used: both are said.
    void a_second_choice_says_why_the_first_was_not_used() {
        auto injector = std::make_shared<RecordingInjector>();
        auto first = std::make_shared<FakeBackend>(
            injector, OpenResult::unavailable("the compositor offers no virtual keyboards"),
            "Wayland virtual keyboard");
        auto second = std::make_shared<FakeBackend>(
            injector, OpenResult::ready("keystrokes will reach only X11 applications"), "X11");
        AppFixture f([&](QuillmereDeps &deps) {
            deps.open_backend = [first, second](std::function<void(BackendChoice)> done) {
                open_input_backend({fake_candidate(first, "wlr"), fake_candidate(second, "x11")},
                                   {}, std::move(done));
            };
        });
        QTRY_VERIFY(shown(*f.dialogs, QStringLiteral("Typing into other applications"),
                          QStringLiteral("keystrokes will reach only X11 applications\n\n"
                                         "Wayland virtual keyboard was not used: the compositor "
                                         "offers no virtual keyboards")));
    }

    // F6 and F7 act when pressed; letting go of them does nothing.
    void hotkeys_act_on_press() {
        AppFixture f;
        plain_settings(f.app);
        FakeKeyboard &keys = *f.backend->keyboard;
        f.app->text_box->setPlainText(QStringLiteral("first run"));
        QVERIFY(keys.press("pause")); // idle: starts, as Start does
        QVERIFY(keys.release("pause"));
        QTRY_COMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(f.injector->replay(), std::u32string(U"first run"));
        QVERIFY(!f.app->flags->paused);

        // During the countdown of a second run, F7 from the hotkey thread stops it.
        f.injector->keys.clear();
        f.app->text_box->setPlainText(QStringLiteral("second run"));
        f.clock->at(f.clock->t + 2.5, [&] { keys.press("stop"); });
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QTRY_COMPARE(f.app->status_label->text(), QStringLiteral("Stopped"));
        QVERIFY(f.injector->keys.empty());
    }

    // The hint names the keys as bound; a key that could not be bound is said with what to
    // use instead.
    void the_hint_shows_the_bound_keys_and_a_refused_one_is_reported() {
        auto backend = std::make_shared<FakeBackend>(std::make_shared<RecordingInjector>());
        backend->keyboard->assign("pause", "Ctrl+Alt+P");
        backend->keyboard->refuse("stop", "the desktop declined F7");
        AppFixture f = over(backend);
        QTRY_COMPARE(f.app->hint_label->text(),
                     QString::fromUtf8("Hotkeys:  Ctrl+Alt+P = Start / Pause  ·  F7 = Stop"));
        QTRY_VERIFY(shown(*f.dialogs, QStringLiteral("Hotkeys unavailable"),
                          QStringLiteral("the desktop declined F7; use the Stop button.")));
        QVERIFY(!backend->keyboard->press("stop"));
    }
};

QTEST_MAIN(BackendChoiceTest)
#include "test_backend_choice.moc"
