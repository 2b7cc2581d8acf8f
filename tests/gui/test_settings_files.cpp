/*
 * Starts the app on a home folder of the test's choice and checks what it reads from and writes to
 * its hidden settings file, and to files that are imported and exported. start_in() sets the
 * folder, the file and the answer to the consent question before the app is built, because
 * start-up already decides between asking and loading. The tests then act through the settings
 * controller, the buttons or _on_closing(), and compare the recorded dialogs and the bytes on
 * disk. Paths for a file dialog must be put in file_answers before the call that opens it.
 */
#include "gui/free_spin_box.h"
#include "support/app_fixture.h"

#include <QLabel>
#include <QPushButton>

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <sys/stat.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// The file as the app writes it, byte for byte: the order of the keys, four spaces of indent,
// "15.0" for settings with a fraction and "20" for whole ones, and no line break at the end. Tests
// derive their expected files from it by replacing single values, so a new or changed default has
// to be entered here too.
const QByteArray DEFAULTS =
    "{\n    \"speed\": 15.0,\n    \"randomness\": 20,\n    \"typo_chance\": "
    "3.0,\n    \"word_retype\": 2.0,\n    \"sentence_retype\": 1.0,\n    "
    "\"pause_chance\": 2.0,\n    \"pause_min\": 10,\n    \"pause_max\": "
    "300\n}";

// The marker for a file that cannot be opened differs from empty content, so a comparison can tell
// a missing file from an empty one.
QByteArray read(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Replaces the whole content; the file is closed when f goes out of scope. A failing QVERIFY
// returns from this helper only: the test is marked as failed, but its caller goes on.
void write(const QString &path, const QByteArray &bytes) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

FakeDialogs &dialogs_of(QuillmereDeps &deps) {
    // The cast is unchecked. It holds as long as the fixture has put its FakeDialogs in place
    // before it calls the function that adjusts the dependencies.
    return static_cast<FakeDialogs &>(*deps.dialogs);
}

// Starts the app with a given home directory, optionally holding a settings file, and
// answers the consent question as given.
std::unique_ptr<AppFixture> start_in(const QString &home, const QByteArray *file, bool yes) {
    return std::make_unique<AppFixture>([&](QuillmereDeps &deps) {
        deps.home_dir = home;
        // A null pointer means no file, while a pointer to empty bytes means a file of length
        // zero. The two lead to different starts: the first asks for consent, the second does not.
        if (file)
            write(home + QStringLiteral("/.quillmere_settings.json"), *file);
        // One answer only, as a start asks at most this one question.
        dialogs_of(deps).yes_no_answers = {yes};
    });
}

} // namespace

class SettingsFilesTest : public QObject {
    Q_OBJECT
private slots:
    void first_start_asks_and_yes_writes_defaults() {
        QTemporaryDir home;
        auto f = start_in(home.path(), nullptr, true);
        QCOMPARE(f->dialogs->shown.size(), 1);
        QCOMPARE(f->dialogs->shown[0].kind, QStringLiteral("question"));
        QCOMPARE(f->dialogs->shown[0].title, QStringLiteral("Auto-Save Settings"));
        QCOMPARE(f->dialogs->shown[0].text,
                 QStringLiteral("Do you want to save your settings automatically?\n\nThis will "
                                "create a hidden configuration file on your machine."));
        QVERIFY(f->app->settings_controller().auto_save);
        // Written during the start, right after the consent, not first at close.
        QCOMPARE(read(f->app->settings_controller().settings_file), DEFAULTS);
        QCOMPARE(read(f->app->settings_controller().settings_file).size(), 187);
    }

    void no_asks_again_next_start() {
        QTemporaryDir home;
        {
            auto f = start_in(home.path(), nullptr, false);
            QVERIFY(!f->app->settings_controller().auto_save);
            f->app->settings->set(SettingKey::speed, 40);
            // Closing with a changed setting is the moment at which a file would be written.
            // Without consent none may appear, and the refusal itself is not stored either, which
            // is why the next start asks again.
            f->app->_on_closing();
            QVERIFY(!QFile::exists(f->app->settings_controller().settings_file));
        }
        auto again = start_in(home.path(), nullptr, false);
        QCOMPARE(again->dialogs->shown.size(), 1);
        QCOMPARE(again->dialogs->shown[0].kind, QStringLiteral("question"));
    }

    void existing_file_switches_auto_save_on_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<double>("speed");
        QTest::newRow("empty object") << QByteArray("{}") << 15.0;
        QTest::newRow("not json") << QByteArray("speed = 40") << 15.0;
        QTest::newRow("empty file") << QByteArray() << 15.0;
        // The mark in front makes the content count as unreadable, so the speed of 40 behind it is
        // not taken over and the default stays.
        QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"speed\": 40}") << 15.0;
        QTest::newRow("partial") << QByteArray("{\"speed\": 40}") << 40.0;
    }
    void existing_file_switches_auto_save_on() {
        QFETCH(QByteArray, content);
        QFETCH(double, speed);
        QTemporaryDir home;
        // The answer is set to "no" on purpose: auto-save being on below can then only come from
        // the file's presence.
        auto f = start_in(home.path(), &content, false);
        // Looked at right after the start. The consent question would already be recorded by now,
        // as the first test shows, so none was asked.
        QVERIFY(f->dialogs->shown.isEmpty());
        QVERIFY(f->app->settings_controller().auto_save);
        QCOMPARE(f->app->settings->get(SettingKey::speed), speed);
        // Rewritten whole at close.
        f->app->_on_closing();
        QByteArray expected = DEFAULTS;
        // "15.0" occurs once in the defaults, so this changes the speed and nothing else.
        if (speed != 15.0)
            expected.replace("15.0", "40.0");
        QCOMPARE(read(f->app->settings_controller().settings_file), expected);
    }

    void import_partial_file_rewrites_hidden_file_at_once() {
        QTemporaryDir home;
        const QByteArray empty("{}");
        auto f = start_in(home.path(), &empty, false);
        const QString imported = home.filePath(QStringLiteral("mine.json"));
        // 12.7 for a whole-number setting is cut to 12, not rounded to 13. Settings that the file
        // does not name keep their present values.
        write(imported, "{\"speed\": 40, \"pause_min\": 12.7}");
        f->dialogs->file_answers = {imported};
        f->app->settings_controller()._import_settings();
        QCOMPARE(f->dialogs->shown.last().kind, QStringLiteral("information"));
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Import Settings"));
        QCOMPARE(f->dialogs->shown.last().text, QStringLiteral("Settings imported successfully!"));
        QCOMPARE(f->dialogs->last_filters, QStringList({QStringLiteral("JSON Files (*.json)"),
                                                        QStringLiteral("All Files (*.*)")}));
        QByteArray expected = DEFAULTS;
        // The colon and comma around the 10 tie the replacement to pause_min, the one setting with
        // exactly that value.
        expected.replace("15.0", "40.0").replace(": 10,", ": 12,");
        // No close has happened yet: with auto-save on, the import itself rewrites the hidden
        // file, and in full, not only the two imported settings.
        QCOMPARE(read(f->app->settings_controller().settings_file), expected);
        QCOMPARE(f->app->slider_rows.at(SettingKey::speed)->value_label()->text(),
                 QStringLiteral("40.0"));
        QCOMPARE(f->app->pause_min_box->text(), QStringLiteral("12"));
    }

    void import_error_keeps_what_was_applied() {
        QTemporaryDir home;
        auto f = start_in(home.path(), nullptr, false);
        const QString imported = home.filePath(QStringLiteral("bad.json"));
        // The bad value stands between two good ones. Speed comes before it and is applied;
        // typo_chance comes after it and is not reached, so it keeps its 3.0. Nothing is rolled
        // back.
        write(imported, "{\"speed\": 40, \"randomness\": \"lots\", \"typo_chance\": 9}");
        f->dialogs->file_answers = {imported};
        f->app->settings_controller()._import_settings();
        QCOMPARE(f->dialogs->shown.last().kind, QStringLiteral("error"));
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Import Error"));
        QVERIFY(f->dialogs->shown.last().text.startsWith(
            QStringLiteral("Failed to import settings:\n")));
        QVERIFY(f->dialogs->shown.last().text.contains(QStringLiteral("\"randomness\"")));
        QCOMPARE(f->app->settings->get(SettingKey::speed), 40.0);
        QCOMPARE(f->app->settings->get(SettingKey::typo_chance), 3.0);
        // A file that is missing: the error says so.
        f->dialogs->file_answers = {home.filePath(QStringLiteral("gone.json"))};
        f->app->settings_controller()._import_settings();
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Import Error"));
    }

    // One stray comma must not cost the user their settings: the file is kept under a dated
    // name, the start says so once, and the close writes a new file beside it.
    void a_broken_hidden_file_is_kept_and_reported() {
        QTemporaryDir home;
        // The comma before the closing brace makes this invalid JSON. The speed of 88 in it must
        // not be applied, so the default of 15 is expected below.
        const QByteArray broken(R"({"speed": 88, "randomness": 5,})");
        auto f = start_in(home.path(), &broken, false);
        const QString kept = f->app->settings_controller().settings_file +
                             QStringLiteral(".broken-") +
                             QDate::currentDate().toString(Qt::ISODate);
        QCOMPARE(read(kept), broken);
        // The broken file was moved away, not copied. This leaves the name free, and the close can
        // write a new file without touching the user's text.
        QVERIFY(!QFile::exists(f->app->settings_controller().settings_file));
        // The warning comes once the event loop runs, so it is waited for. It is the only dialog:
        // a broken file still counts as consent, and no question is asked.
        QTRY_COMPARE(f->dialogs->shown.size(), 1);
        const auto &shown = f->dialogs->shown[0];
        QCOMPARE(shown.kind, QStringLiteral("warning"));
        QCOMPARE(shown.title, QStringLiteral("Settings file kept"));
        QVERIFY(shown.text.contains(f->app->settings_controller().settings_file));
        QVERIFY(shown.text.contains(QFileInfo(kept).fileName()));
        QVERIFY(shown.text.contains(QStringLiteral("not valid JSON")));
        QCOMPARE(f->app->settings->get(SettingKey::speed), 15.0);
        f->app->_on_closing();
        QCOMPARE(read(f->app->settings_controller().settings_file), DEFAULTS);
        QCOMPARE(read(kept), broken);
        // A second broken file the same day does not replace the first one kept.
        write(f->app->settings_controller().settings_file, "[");
        // No content is passed because the broken file is already in place. The dated name is
        // taken by now, so the second file gets "-2" added to it.
        auto again = start_in(home.path(), nullptr, false);
        QCOMPARE(read(kept + QStringLiteral("-2")), QByteArray("["));
        QCOMPARE(read(kept), broken);
    }

    // Named pipes and devices are refused at once, as the hidden file and in an import.
    void pipes_and_devices_are_refused_without_waiting() {
        QTemporaryDir home;
        const QString hidden = home.filePath(QStringLiteral(".quillmere_settings.json"));
        // Opening a named pipe for reading blocks until someone opens it for writing, which nobody
        // does here. The app must therefore look at the kind of file before it opens it, or this
        // start would hang.
        QCOMPARE(mkfifo(hidden.toLocal8Bit().constData(), 0600), 0);
        auto f = start_in(home.path(), nullptr, false);
        QTRY_COMPARE(f->dialogs->shown.size(), 1);
        QVERIFY(f->dialogs->shown[0].text.contains(QStringLiteral("is a named pipe")));
        // Something exists under the hidden name, so auto-save is on and the consent question is
        // not asked, even though nothing could be read.
        QVERIFY(f->app->settings_controller().auto_save);
        const QString pipe = home.filePath(QStringLiteral("pipe.json"));
        QCOMPARE(mkfifo(pipe.toLocal8Bit().constData(), 0600), 0);
        for (const auto &[path, says] :
             {std::pair{pipe, QStringLiteral("is a named pipe")},
              std::pair{QStringLiteral("/dev/zero"), QStringLiteral("is a device")}}) {
            f->dialogs->file_answers = {path};
            f->app->settings_controller()._import_settings();
            QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Import Error"));
            QVERIFY2(f->dialogs->shown.last().text.contains(says),
                     qPrintable(f->dialogs->shown.last().text));
        }
    }

    void cancelling_a_dialog_changes_nothing() {
        QTemporaryDir home;
        const QByteArray empty("{}");
        auto f = start_in(home.path(), &empty, false);
        // No path is queued in file_answers, which the fake dialogs treat as the user cancelling.
        f->app->settings_controller()._import_settings();
        f->app->settings_controller()._export_settings();
        // Two entries, the open and the save dialog themselves: a cancelled one is followed by
        // neither a success message nor an error.
        QCOMPARE(f->dialogs->shown.size(), 2);
        QCOMPARE(f->dialogs->shown[0].kind, QStringLiteral("open"));
        QCOMPARE(f->dialogs->shown[1].kind, QStringLiteral("save"));
        // Still the two bytes it started with. Any save would have replaced them with the full set
        // of settings.
        QCOMPARE(read(f->app->settings_controller().settings_file), QByteArray("{}"));
    }

    // The window's buttons reach the settings controller.
    void the_buttons_open_the_file_dialogs() {
        QTemporaryDir home;
        const QByteArray empty("{}");
        auto f = start_in(home.path(), &empty, false);
        f->app->import_btn->click();
        f->app->export_btn->click();
        QCOMPARE(f->dialogs->shown.size(), 2);
        QCOMPARE(f->dialogs->shown[0].title, QStringLiteral("Import Settings"));
        QCOMPARE(f->dialogs->shown[1].title, QStringLiteral("Export Settings"));
    }

    void export_writes_the_file_format() {
        QTemporaryDir home;
        auto f = start_in(home.path(), nullptr, false);
        f->app->settings->set(SettingKey::sentence_retype, 7.5);
        const QString target = home.filePath(QStringLiteral("out.json"));
        // The target exists already, so the comparison below also shows that the export replaces
        // the old content and leaves none of it behind.
        write(target, "old content");
        f->dialogs->file_answers = {target};
        f->app->settings_controller()._export_settings();
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Export Settings"));
        QCOMPARE(f->dialogs->shown.last().text, QStringLiteral("Settings exported successfully!"));
        QCOMPARE(f->dialogs->last_filters, QStringList({QStringLiteral("JSON Files (*.json)")}));
        QCOMPARE(f->dialogs->last_suffix, QStringLiteral("json"));
        QByteArray expected = DEFAULTS;
        // The key is part of the replacement because the bare "1.0" says less about which setting
        // is meant.
        expected.replace("\"sentence_retype\": 1.0", "\"sentence_retype\": 7.5");
        QCOMPARE(read(target), expected);
        // Into a folder that does not exist: the error dialog with the reason.
        f->dialogs->file_answers = {home.filePath(QStringLiteral("no/such/out.json"))};
        f->app->settings_controller()._export_settings();
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Export Error"));
        QVERIFY(f->dialogs->shown.last().text.startsWith(
            QStringLiteral("Failed to export settings:\n")));
    }

    // A home the settings cannot be written to (a folder no one can write in, even root):
    // the window says so once, in a line of its own, with the file and the reason; no dialog.
    void a_save_that_fails_is_said_once_without_a_dialog() {
        auto f = start_in(QStringLiteral("/proc/1"), nullptr, true);
        // The notice is found by its object name, so renaming the label in the window breaks this
        // test.
        auto *notice = f->app->root->findChild<QLabel *>(QStringLiteral("settings_notice"));
        QVERIFY(notice);
        // Auto-save follows the user's answer, not the success of the first write, so it stays on
        // and the close below tries again.
        QVERIFY(f->app->settings_controller().auto_save);
        QVERIFY(!notice->isHidden());
        QVERIFY(notice->text().contains(QStringLiteral("/proc/1/.quillmere_settings.json")));
        QVERIFY(notice->text().contains(QStringLiteral("cannot be saved")));
        const qsizetype shown = f->dialogs->shown.size();
        QCOMPARE(f->dialogs->shown.last().kind, QStringLiteral("question")); // consent only
        // Failing again at close says nothing more.
        notice->clear();
        f->app->_on_closing();
        QVERIFY(notice->text().isEmpty());
        QCOMPARE(f->dialogs->shown.size(), shown);
    }

    // A spin box holding no number: a save writes nothing, an export asks for no file.
    void setting_without_value_never_empties_a_file() {
        QTemporaryDir home;
        auto f = start_in(home.path(), nullptr, true);
        // Consent was given, so the hidden file already holds the defaults. This then puts the
        // spin box into the state where it has no number to give.
        f->app->settings->set_invalid(SettingKey::pause_max);
        f->app->settings_controller()._export_settings();
        QCOMPARE(f->dialogs->shown.last().title, QStringLiteral("Export Error"));
        // The error names the setting by its label in the window, which the user can find, not by
        // its key in the file.
        QVERIFY(f->dialogs->shown.last().text.contains(QStringLiteral("Pause duration max")));
        QVERIFY(f->dialogs->file_answers.empty());
        // A valid change beside the invalid one. At close the save is all or nothing: the 99 is
        // not written either, and the file keeps its last complete content.
        f->app->settings->set(SettingKey::speed, 99);
        f->app->_on_closing();
        QCOMPARE(read(f->app->settings_controller().settings_file), DEFAULTS);
    }
};

QTEST_MAIN(SettingsFilesTest)
#include "test_settings_files.moc"
