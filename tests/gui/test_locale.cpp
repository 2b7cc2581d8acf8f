/*
 * Checks that numbers keep a full stop as decimal mark when the process runs under a locale that
 * uses a comma. The setup first proves that the comma locale is in force, for Qt and for the C
 * library alike. One test then follows numbers out to the labels and the settings JSON, and back
 * in through an import.
 */
#include "core/settings/settings_file.h"
#include "support/app_fixture.h"

#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QtTest>

#include <cstdio>

using namespace quillmere;
using namespace quillmere::testing;

// Run with LC_ALL=de_DE.UTF-8: every number the app writes reads as it does in English.
class LocaleTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // Without the locale installed this test would prove nothing.
        QCOMPARE(QLocale::system().decimalPoint(), QStringLiteral(","));
        // QLocale reads the environment itself, while printf follows the C locale, which the
        // application object made by QTEST_MAIN has set from the environment by now.
        char buf[16];
        std::snprintf(buf, sizeof buf, "%.1f", 1.5);
        QCOMPARE(QString::fromLatin1(buf), QStringLiteral("1,5"));
    }

    void numbers_read_the_same_whatever_the_locale() {
        AppFixture f;
        QStringList labels;
        for (auto *label : f.root->findChildren<QLabel *>())
            labels << label->text();
        for (const char *shown : {"15.0", "20 %", "3.0 %", "2.0 %", "1.0 %"})
            QVERIFY2(labels.contains(QString::fromUtf8(shown)), shown);
        f.app->settings->set(SettingKey::speed, 17.5);
        f.app->settings->set(SettingKey::typo_chance, 2.5);
        QCOMPARE(f.app->slider_rows.at(SettingKey::speed)->value_label()->text(),
                 QStringLiteral("17.5"));
        QCOMPARE(f.app->slider_rows.at(SettingKey::typo_chance)->value_label()->text(),
                 QStringLiteral("2.5 %"));
        // 75 seconds split into 60 + 15, hence "1 m 15 s" below.
        f.app->show_progress(12.5, 75);
        QCOMPARE(f.app->percent_label->text(), QStringLiteral("12.5 %"));
        QCOMPARE(f.app->time_label->text(), QStringLiteral("Time remaining: 1 m 15 s"));

        // The settings file is written and read with full stops.
        const std::string bytes =
            write_settings_json(f.app->settings_controller()._get_settings_dict());
        QVERIFY2(bytes.find("\"speed\": 17.5") != std::string::npos, bytes.c_str());
        QVERIFY(bytes.find("2.5") != std::string::npos);
        const QString path = f.home.filePath(QStringLiteral("in.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"({"speed": 42.5, "pause_min": 3})");
        // Closing flushes the buffered bytes, so the import finds the whole file.
        file.close();
        // Queued before the import, which takes its path from this answer.
        f.dialogs->file_answers.push_back(path);
        f.app->settings_controller()._import_settings();
        // A parser that expects a comma would stop at the full stop and give 42; 42.5 also differs
        // from the 17.5 set above, so it must come from the file.
        QCOMPARE(f.app->settings->get(SettingKey::speed), 42.5);
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_min), 3);
    }
};

QTEST_MAIN(LocaleTest)
#include "test_locale.moc"
