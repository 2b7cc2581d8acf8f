// The check of what arrives: its option in the "─ Run" group, switching the accessibility bus
// on (and back at exit), the verdict under the progress row and "Mending…" in the overlay.
#include "gui/overlay.h"
#include "gui/run_options.h"
#include "gui/run_panel.h"
#include "support/app_fixture.h"
#include "support/fake_field.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// A window whose runs type into `field` and read it back, its options kept in `file`.
struct CheckedApp {
    std::shared_ptr<FakeField> field;
    AppFixture f;

    CheckedApp(std::shared_ptr<FakeField> target, const QString &file = {})
        : field(std::move(target)), f([&](QuillmereDeps &d) {
              d.read_back = field;
              auto backend = std::make_shared<FakeBackend>(field);
              d.open_backend = [backend](std::function<void(BackendChoice)> done) {
                  open_input_backend({fake_candidate(backend)}, {}, std::move(done));
              };
              if (!file.isEmpty())
                  d.run_options = std::make_shared<RunOptions>(
                      std::make_unique<QSettings>(file, QSettings::IniFormat));
          }) {
        f.app->settings->set(SettingKey::speed, 50);
        f.app->settings->set(SettingKey::randomness, 0);
        for (auto key : {SettingKey::typo_chance, SettingKey::word_retype,
                         SettingKey::sentence_retype, SettingKey::pause_chance})
            f.app->settings->set(key, 0);
    }
    RunPanel *panel() const { return f.app->run_panel; }
    // Shows the window and waits for the bus's answer to set the check up.
    bool shown() {
        QSignalSpy answered(panel(), &RunPanel::bus_answered);
        f.app->show();
        return answered.wait(10000) || answered.size() == 1;
    }
    QLabel *verdict() const { return f.root->findChild<QLabel *>(QStringLiteral("verdict_label")); }
    bool type(const QString &text) {
        f.app->text_box->setPlainText(text);
        f.app->_on_start();
        return QTest::qWaitFor(
            [&] { return f.app->start_btn->isEnabled() && !f.app->flags->typing; }, 5000);
    }
};

std::shared_ptr<FakeField> field_with_bus(bool enabled, int drop_every = 0) {
    FakeField::Behaviour b;
    b.drop_every = drop_every;
    auto field = std::make_shared<FakeField>(b);
    field->set_bus(enabled);
    return field;
}

} // namespace

class ReadBackOptionTest : public QObject {
    Q_OBJECT
private slots:
    // Unchosen, the option is on wherever there is a bus, which it switches on where it is off;
    // a stored choice wins.
    void option_follows_the_bus_and_the_choice_data() {
        QTest::addColumn<bool>("bus_enabled");
        QTest::addColumn<int>("stored"); // -1: never chosen
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("enabled_after");
        QTest::newRow("bus on, unchosen") << true << -1 << true << true;
        QTest::newRow("bus off, unchosen") << false << -1 << true << true;
        QTest::newRow("bus on, chosen off") << true << 0 << false << true;
        QTest::newRow("bus off, chosen on") << false << 1 << true << true;
    }
    void option_follows_the_bus_and_the_choice() {
        QFETCH(bool, bus_enabled);
        QFETCH(int, stored);
        QFETCH(bool, ticked);
        QFETCH(bool, enabled_after);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quillmere.conf"));
        if (stored >= 0)
            QSettings(file, QSettings::IniFormat)
                .setValue(QStringLiteral("typing/read_back"), stored == 1);
        CheckedApp a(field_with_bus(bus_enabled), file);
        QVERIFY(a.shown());
        QVERIFY(a.panel()->read_back_check->isEnabled());
        QCOMPARE(a.panel()->read_back_check->text(),
                 QStringLiteral("Check what arrives, and mend it"));
        QCOMPARE(a.panel()->read_back_check->isChecked(), ticked);
        QCOMPARE(a.panel()->read_back(), ticked);
        QCOMPARE(a.field->bus_state().enabled, enabled_after);
        // The notice stands only where this start switched the bus on.
        QCOMPARE(!a.panel()->read_back_note->isHidden(), enabled_after && !bus_enabled);
    }

    void choice_is_kept_across_starts() {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quillmere.conf"));
        {
            CheckedApp a(field_with_bus(true), file);
            QVERIFY(a.shown());
            a.panel()->read_back_check->setChecked(false);
        }
        QCOMPARE(QSettings(file, QSettings::IniFormat).value(QStringLiteral("typing/read_back")),
                 QVariant(false));
        CheckedApp again(field_with_bus(true), file);
        QVERIFY(!again.panel()->read_back_check->isChecked());
        QVERIFY(again.shown());
        QVERIFY(!again.panel()->read_back_check->isChecked());
        QVERIFY(!again.panel()->read_back());
    }

    // Ticked where the bus is off: switched on as a screen reader does, said in the window (no
    // dialog), and put back as it was found when the window goes.
    void ticking_switches_the_bus_on_and_exit_puts_it_back() {
        auto field = field_with_bus(false);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("quillmere.conf"));
        QSettings(file, QSettings::IniFormat).setValue(QStringLiteral("typing/read_back"), false);
        {
            CheckedApp a(field, file);
            QVERIFY(a.shown());
            QVERIFY(a.panel()->read_back_note->isHidden());
            QVERIFY(!field->bus_state().enabled);
            QCoreApplication::processEvents();
            const auto asked = a.f.dialogs->shown.size();
            a.panel()->read_back_check->setChecked(true);
            // Switched on off the UI thread; the note comes with the answer.
            QTRY_VERIFY_WITH_TIMEOUT(!a.panel()->read_back_note->isHidden(), 10000);
            QVERIFY(field->bus_state().enabled);
            QVERIFY(a.panel()->read_back_note->text().contains(QStringLiteral(
                "applications started before must be restarted to show their text")));
            QCoreApplication::processEvents(); // a warning would come through a zero timer
            QCOMPARE(a.f.dialogs->shown.size(), asked);
            QCOMPARE(field->restores(), 0);
        }
        QCOMPARE(field->restores(), 1);
        QVERIFY(!field->bus_state().enabled);
    }

    void without_a_reader_the_option_says_so() {
        AppFixture f;
        f.app->show();
        QCoreApplication::processEvents();
        QVERIFY(!f.app->run_panel->read_back_check->isEnabled());
        QVERIFY(!f.app->run_panel->read_back_check->isChecked());
        QVERIFY(!f.app->run_panel->read_back());
        QVERIFY(f.app->run_panel->read_back_check->toolTip().startsWith(
            QStringLiteral("Not available: ")));
    }

    // "✓ Done!" stays; the verdict stands under the progress row and as the status's tooltip.
    void verdict_beside_done_data() {
        QTest::addColumn<int>("drop_every");
        QTest::addColumn<bool>("check");
        QTest::addColumn<QString>("verdict");
        QTest::newRow("faithful") << 0 << true
                                  << QStringLiteral("Checked: the target holds exactly your text");
        QTest::newRow("lossy") << 6 << true << QStringLiteral("Mended 2 places (2 lost or wrong)");
        QTest::newRow("unchecked") << 6 << false << QString();
    }
    void verdict_beside_done() {
        QFETCH(int, drop_every);
        QFETCH(bool, check);
        QFETCH(QString, verdict);
        CheckedApp a(field_with_bus(true, drop_every));
        QVERIFY(a.shown());
        a.panel()->read_back_check->setChecked(check);
        QVERIFY(a.type(QStringLiteral("one two three")));
        QCOMPARE(a.f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QVERIFY(a.verdict());
        QCOMPARE(a.verdict()->text(), verdict);
        QCOMPARE(a.verdict()->isHidden(), verdict.isEmpty());
        QCOMPARE(a.f.app->status_label->toolTip(), verdict);
        if (check)
            QCOMPARE(a.field->text(), std::u32string(U"one two three"));
    }

    // A new run takes the last verdict away until it has one of its own.
    void a_new_run_hides_the_last_verdict() {
        CheckedApp a(field_with_bus(true));
        QVERIFY(a.shown());
        QVERIFY(a.type(QStringLiteral("ab")));
        QVERIFY(!a.verdict()->isHidden());
        a.f.app->text_box->setPlainText(QStringLiteral("cd"));
        a.f.app->_on_start();
        QVERIFY(a.verdict()->isHidden());
        QVERIFY(QTest::qWaitFor([&] { return !a.f.app->flags->typing; }, 5000));
    }

    void mending_is_shown_in_the_window_and_the_overlay() {
        AppFixture f;
        f.app->overlay->_show_overlay();
        f.app->show_status(RunStatus{RunStatus::Kind::mending}, true);
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("Mending…"));
        QCOMPARE(f.app->overlay->overlay_label->text(), QString::fromUtf8("Mending…"));
        QVERIFY(f.app->overlay->overlay_label->styleSheet().contains(
            QString::fromUtf8(palette::GREEN)));
    }
};

QTEST_MAIN(ReadBackOptionTest)
#include "test_read_back_option.moc"
