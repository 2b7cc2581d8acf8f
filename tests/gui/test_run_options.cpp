// The "─ Run" group and Resume: "Finish in", the focus guard as the window shows it, the speed
// in words per minute, and going on after a stop.
#include "gui/overlay.h"
#include "gui/run_options.h"
#include "gui/run_panel.h"
#include "support/app_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Spins the event loop until Start is enabled again and the typing flag is down at the same
// moment, for at most 5 s of real time. A timeout gives false and fails nothing by itself, so
// callers wrap the call in QVERIFY.
bool wait_for_idle(Quillmere *app) {
    return QTest::qWaitFor([&] { return app->start_btn->isEnabled() && !app->flags->typing; },
                           5000);
}

// Takes chance out of the typing, so that each key falls at a known time on the virtual clock. At
// speed 10 typing begins at 1005.0, after the countdown, and the next keys come at 1005.1 and
// 1005.2. Tests place their events between two such keys; a chance left above zero could move or
// add keys, and the exact key counts would no longer hold.
void plain_settings(Quillmere *app, double speed) {
    app->settings->set(SettingKey::speed, speed);
    app->settings->set(SettingKey::randomness, 0);
    for (auto key : {SettingKey::typo_chance, SettingKey::word_retype, SettingKey::sentence_retype,
                     SettingKey::pause_chance})
        app->settings->set(key, 0);
}

// Works through the panel's own widgets, as a user would, so that whatever listens to them is
// told. Zero hours and zero minutes is a valid call: the "no time" row depends on it.
void finish_in(Quillmere *app, int hours, int minutes) {
    app->run_panel->finish_check->setChecked(true);
    app->run_panel->finish_hours->setValue(hours);
    app->run_panel->finish_minutes->setValue(minutes);
}

} // namespace

// Qt Test calls the private slots one by one and runs a slot once for each row of the slot with
// the same name plus "_data". Every test builds its own AppFixture, so none relies on what an
// earlier one left behind.
class RunOptionsTest : public QObject {
    Q_OBJECT
private slots:
    // A word counts as five characters, so the figure is speed × 60 / 5: 15 chars/sec gives 180.
    // The half step shows that the speed is not rounded first, as 12 would give 144 and 13 would
    // give 156.
    void speed_shows_words_per_minute_data() {
        QTest::addColumn<double>("speed");
        QTest::addColumn<QString>("wpm");
        QTest::newRow("default") << 15.0 << QStringLiteral("180 wpm");
        QTest::newRow("slowest") << 1.0 << QStringLiteral("12 wpm");
        QTest::newRow("half step") << 12.5 << QStringLiteral("150 wpm");
        QTest::newRow("fastest") << 200.0 << QStringLiteral("2400 wpm");
    }
    void speed_shows_words_per_minute() {
        QFETCH(double, speed);
        QFETCH(QString, wpm);
        AppFixture f;
        f.app->settings->set(SettingKey::speed, speed);
        QCOMPARE(f.app->wpm_label->text(), wpm);
        // The label must sit inside the speed slider's own row, not merely exist somewhere in the
        // window.
        QCOMPARE(f.app->wpm_label->parentWidget(), f.app->slider_rows[SettingKey::speed]);
    }

    // Kept in the app's configuration, not in the settings file.
    void options_are_kept_across_starts() {
        // The folder is declared outside the inner block so that the file outlives the first app.
        // Each call of config() opens a new QSettings on that same file.
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quillmere.conf"));
        const auto config = [&] { return std::make_unique<QSettings>(file, QSettings::IniFormat); };
        {
            AppFixture f(
                [&](QuillmereDeps &d) { d.run_options = std::make_shared<RunOptions>(config()); });
            QVERIFY(f.app->run_panel->focus_check->isChecked()); // on by default
            QVERIFY(!f.app->run_panel->finish_check->isChecked());
            f.app->run_panel->focus_check->setChecked(false);
            // The block ends the first app before the second one starts. Its QSettings goes with
            // it and writes out pending changes, so the second start reads them from the file.
            finish_in(f.app, 1, 30);
        }
        AppFixture f(
            [&](QuillmereDeps &d) { d.run_options = std::make_shared<RunOptions>(config()); });
        QVERIFY(!f.app->run_panel->focus_check->isChecked());
        QVERIFY(f.app->run_panel->finish_check->isChecked());
        QCOMPARE(f.app->run_panel->finish_hours->value(), 1);
        QCOMPARE(f.app->run_panel->finish_minutes->value(), 30);
        // 1 h 30 m is 90 × 60 = 5400 seconds. The optional holds a value here because the option
        // is ticked.
        QCOMPARE(f.app->run_panel->finish_seconds(), std::optional<double>(5400));
    }

    void focus_guard_not_available_without_a_watch() {
        // A backend built without a focus watch, offered as the only candidate so that it must be
        // the one chosen. The lambda holds its own shared pointer, so the backend lives as long as
        // the opener does.
        auto plain = std::make_shared<FakeBackend>(std::make_shared<RecordingInjector>(),
                                                   OpenResult::ready(), "Wayland virtual keyboard");
        AppFixture f([&](QuillmereDeps &d) {
            d.open_backend = [plain](std::function<void(BackendChoice)> done) {
                open_input_backend({fake_candidate(plain)}, {}, std::move(done));
            };
        });
        QVERIFY(!f.app->run_panel->focus_check->isEnabled());
        // The guard is on by default, so an empty box here means that the missing watch turned it
        // off, and not only greyed it out.
        QVERIFY(!f.app->run_panel->focus_check->isChecked());
        QVERIFY(!f.app->run_panel->focus_note->isHidden());
        QCOMPARE(f.app->run_panel->focus_note->text(),
                 QStringLiteral("Not available with Wayland virtual keyboard: it cannot tell which "
                                "window has the focus."));
        // The other half of the rule: with the fixture's usual backend the box is usable and the
        // note stays away.
        AppFixture watched;
        QVERIFY(watched.app->run_panel->focus_check->isEnabled());
        QVERIFY(watched.app->run_panel->focus_note->isHidden());
    }

    // A hold shows the target's title in the window and the overlay; F6 goes on into the
    // window focused now.
    void focus_hold_is_shown_and_f6_goes_on() {
        AppFixture f;
        plain_settings(f.app, 10);
        // Put on the clock before the start, since a run on the virtual clock does not wait for
        // the test. At 10 chars/sec the keys fall at 1005.0, 1005.1 and 1005.2, so the focus moves
        // after "b" and before "c".
        f.clock->at(1005.15, [&] { f.focus->focus(2, "Chat"); });
        f.app->text_box->setPlainText(QStringLiteral("abcd"));
        f.app->_on_start();
        const QString held = QString::fromUtf8("Paused — focus left Target");
        QTRY_COMPARE(f.app->status_label->text(), held);
        QTRY_COMPARE(f.app->overlay->overlay_label->text(), held);
        // Exactly two keys, "a" and "b": the hold takes effect before the third one is sent.
        QCOMPARE(f.injector->keys.size(), 2u);
        f.app->_toggle_pause();
        QVERIFY(wait_for_idle(f.app));
        // The focus is still on the other window when F6 is pressed. The whole text once over
        // shows that the hold neither lost a character nor typed one twice.
        QCOMPARE(f.injector->replay(), std::u32string(U"abcd"));
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
    }

    // A target whose window the watch cannot see leaves the guard off for the run: the window
    // says so, the run types on, and the note goes with the next run.
    void guard_blind_is_said_data() {
        QTest::addColumn<bool>("unseen");
        QTest::addColumn<bool>("guard");
        QTest::addColumn<bool>("note");
        // The note needs both an unseen window and a ticked guard. With the guard unticked nothing
        // is lost by not seeing the window, so nothing is said.
        QTest::newRow("off the bus") << true << true << true;
        QTest::newRow("on the bus") << false << true << false;
        QTest::newRow("guard unticked") << true << false << false;
    }
    void guard_blind_is_said() {
        QFETCH(bool, unseen);
        QFETCH(bool, guard);
        QFETCH(bool, note);
        AppFixture f;
        plain_settings(f.app, 50);
        f.app->run_panel->focus_check->setChecked(guard);
        if (unseen)
            f.focus->unseen();
        f.app->text_box->setPlainText(QStringLiteral("abc"));
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(f.injector->replay(), std::u32string(U"abc"));
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QCOMPARE(!f.app->run_panel->guard_note->isHidden(), note);
        // The text is compared in every row, also where the note is hidden: the label keeps its
        // wording, and only its visibility tells whether it applies.
        QCOMPARE(f.app->run_panel->guard_note->text(),
                 QStringLiteral("Focus guard off for this run: the window it types into does not "
                                "tell the accessibility bus when it has the focus."));
        // Makes the target visible to the watch again. The note must be gone as soon as
        // _on_start() returns, and the run that follows must not bring it back.
        f.focus->focus(1, "Target");
        f.app->_on_start();
        QVERIFY(f.app->run_panel->guard_note->isHidden());
        QVERIFY(wait_for_idle(f.app));
        QVERIFY(f.app->run_panel->guard_note->isHidden());
    }

    void finish_in_refused_with_the_possible_range_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<QString>("message");
        // 20,000 characters take 105 s at 200 chars/sec, 20,005 s at 1.
        QTest::newRow("too short")
            << 20000 << 0 << 1
            << QStringLiteral("At the current settings this text takes at least "
                              "1 m 45 s (at 200 chars/sec) and at most 5 h 33 m "
                              "25 s (at 1 char/sec), so it cannot be typed in 1 m 0 s.");
        // 100 characters take 0.5 s at 200 chars/sec and 100 s at 1. With the 5 s countdown that
        // is 5.5 s, shown as 6 s, and 105 s, shown as 1 m 45 s. An hour lies above that range, and
        // the zero of the next row below it.
        QTest::newRow("too long") << 100 << 1 << 0
                                  << QStringLiteral(
                                         "At the current settings this text takes at least "
                                         "6 s (at 200 chars/sec) and at most 1 m 45 s (at 1 "
                                         "char/sec), so it cannot be typed in 1 h 0 m 0 s.");
        QTest::newRow("no time") << 100 << 0 << 0
                                 << QStringLiteral(
                                        "At the current settings this text takes at least "
                                        "6 s (at 200 chars/sec) and at most 1 m 45 s (at 1 "
                                        "char/sec), so it cannot be typed in 0 s.");
    }
    void finish_in_refused_with_the_possible_range() {
        QFETCH(int, length);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(QString, message);
        AppFixture f;
        plain_settings(f.app, 15);
        finish_in(f.app, hours, minutes);
        f.app->text_box->setPlainText(QString(length, QLatin1Char('x')));
        f.app->_on_start();
        // The refusal happens inside _on_start() itself, so no waiting is needed: the dialog is
        // already recorded and no run has begun.
        QVERIFY(!f.app->flags->typing);
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot finish in time"));
        // Only the beginning is compared, so the dialog may say more after it. On a failure the
        // full text is printed.
        QVERIFY2(f.dialogs->shown.last().text.startsWith(message),
                 qPrintable(f.dialogs->shown.last().text));
        QTRY_COMPARE(f.app->run_panel->pace_label->text().left(9), QStringLiteral("Possible:"));
    }

    // 1,000 characters in a minute: 55 s after the countdown, 18.2 chars/sec.
    void finish_in_sets_the_pace_and_the_time_remaining() {
        AppFixture f;
        plain_settings(f.app, 15);
        finish_in(f.app, 0, 1);
        f.app->text_box->setPlainText(QString(1000, QLatin1Char('x')));
        // The pace is known before Start is pressed, from the text and the time alone: 55 s / 1000
        // is 0.055 s a character, thus 18.18 chars/sec, and times 12 that is 218 wpm.
        QTRY_COMPARE(f.app->run_panel->pace_label->text(),
                     QStringLiteral("Pace: 18.2 chars/sec (218 wpm)"));
        // Stopped after 500 characters, the time remaining is what is left of the minute.
        f.clock->at(1005.0 + 0.055 * 499.5, [&] { f.app->_on_stop(); });
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(f.injector->keys.size(), 500u);
        QCOMPARE(f.app->time_label->text(), QStringLiteral("Time remaining: 28 s"));
        QCOMPARE(f.app->settings->get(SettingKey::speed), 15.0); // the setting stays
    }

    void resume_goes_on_after_a_stop() {
        AppFixture f;
        plain_settings(f.app, 10);
        // Keys fall at 1005.0, 1005.1 and 1005.2, so the stop comes after "hel". That is 3 of 11
        // characters, the 27.3 % checked below.
        f.clock->at(1005.25, [&] { f.app->_on_stop(); });
        f.app->text_box->setPlainText(QStringLiteral("hello world"));
        QVERIFY(f.app->resume_btn->isHidden());
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QTRY_COMPARE(f.app->status_label->text(), QStringLiteral("Stopped"));
        QVERIFY(!f.app->resume_btn->isHidden());
        QCOMPARE(f.app->resume_btn->text(), QString::fromUtf8("↻ Resume"));
        const QString percent = f.app->percent_label->text();
        QCOMPARE(percent, QStringLiteral("27.3 %"));
        f.app->resume_btn->click();
        // Checked straight after the click, before the event loop turns again: the button goes and
        // the progress stays at once, not only when the next key is typed.
        QVERIFY(f.app->resume_btn->isHidden());
        QCOMPARE(f.app->percent_label->text(), percent); // carried on, not reset
        QVERIFY(wait_for_idle(f.app));
        QTRY_COMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QCOMPARE(f.injector->replay(), std::u32string(U"hello world"));
        // A run that reached the end leaves nothing to go on with, so Resume does not come back.
        QVERIFY(f.app->resume_btn->isHidden());
    }

    // F6 when stopped resumes; once the text changed it starts anew, as Start does.
    void f6_resumes_until_the_text_changes() {
        AppFixture f;
        plain_settings(f.app, 10);
        f.clock->at(1005.25, [&] { f.app->_on_stop(); });
        f.app->text_box->setPlainText(QStringLiteral("hello world"));
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QTRY_VERIFY(!f.app->resume_btn->isHidden());
        // The resumed run has a countdown of its own, so the stop is set 5.25 s from now. That
        // lets three more keys through, "lo ", which makes "hello " with the first three.
        f.clock->at(f.clock->t + 5.25, [&] { f.app->_on_stop(); });
        f.app->_toggle_pause();
        // On the virtual clock a run is over at once: its giving back the keys shows it ran.
        QTRY_COMPARE(f.injector->end_runs.load(), 2);
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(f.injector->replay(), std::u32string(U"hello "));
        QTRY_VERIFY(!f.app->resume_btn->isHidden());

        f.app->text_box->setPlainText(QStringLiteral("hello there"));
        QTRY_VERIFY(f.app->resume_btn->isHidden());
        // The injector keeps the keys of all runs. Without clearing them the replay would begin
        // with the "hello " typed before the text changed.
        f.injector->keys.clear();
        f.app->_toggle_pause();
        QTRY_COMPARE(f.injector->end_runs.load(), 3);
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(f.injector->replay(), std::u32string(U"hello there"));
    }
};

// Supplies main() with the application object that widgets need. The .moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(RunOptionsTest)
#include "test_run_options.moc"
