#include "core/ports/random.h"
#include "gui/free_spin_box.h"
#include "gui/overlay.h"
#include "gui/palette.h"
#include "gui/wheel_scroller.h"
#include "support/app_fixture.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

QStringList label_texts(QWidget *root) {
    QStringList texts;
    for (auto *label : root->findChildren<QLabel *>())
        texts << label->text();
    return texts;
}

bool wait_for_idle(Quillmere *app) {
    return QTest::qWaitFor([&] { return app->start_btn->isEnabled() && !app->flags->typing; },
                           5000);
}

// Fast, and without mistakes, so what is typed is the text itself.
void plain_settings(Quillmere *app) {
    app->settings->set(SettingKey::speed, 200);
    for (auto key : {SettingKey::typo_chance, SettingKey::word_retype, SettingKey::sentence_retype,
                     SettingKey::pause_chance})
        app->settings->set(key, 0);
}

QString typed_text(const RecordingInjector &injector) {
    const std::u32string typed = injector.replay();
    return QString::fromUcs4(typed.data(), qsizetype(typed.size()));
}

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void window_geometry_and_title() {
        AppFixture f;
        QCOMPARE(f.root->windowTitle(), QStringLiteral("Quillmere"));
        QCOMPARE(f.root->size(), QSize(640, 920));
        QCOMPARE(f.root->minimumSize(), QSize(500, 400));
    }

    void texts_data() {
        QTest::addColumn<QString>("text");
        for (const char *t : {"⌨  Quillmere",
                              "Paste your text, tweak the settings, and press Start.",
                              "Text to type",
                              "─ Basic",
                              "─ Mistakes",
                              "─ Thinking pauses",
                              "Speed  (chars / sec)",
                              "Randomness  (%)",
                              "Typo chance  (%)",
                              "Word retype  (%)",
                              "Sentence retype  (%)",
                              "Pause chance  (%)",
                              "Pause duration  (sec)",
                              "min",
                              "max",
                              "0 %",
                              "Time remaining: –",
                              "Ready",
                              "Hotkeys:  F6 = Start / Pause  ·  F7 = Stop",
                              "15.0",
                              "20 %",
                              "3.0 %",
                              "2.0 %",
                              "1.0 %"})
            QTest::newRow(t) << QString::fromUtf8(t);
    }
    void texts() {
        QFETCH(QString, text);
        AppFixture f;
        QVERIFY2(label_texts(f.root).contains(text), qPrintable(text));
    }

    void buttons_and_initial_state() {
        AppFixture f;
        QCOMPARE(f.app->ai_btn->text(), QString::fromUtf8("✨ AI Assistant"));
        QCOMPARE(f.app->import_btn->text(), QString::fromUtf8("⇩ Import Settings"));
        QCOMPARE(f.app->export_btn->text(), QString::fromUtf8("⇧ Export Settings"));
        QCOMPARE(f.app->start_btn->text(), QString::fromUtf8("▶  Start"));
        QCOMPARE(f.app->stop_btn->text(), QString::fromUtf8("■  Stop"));
        QVERIFY(f.app->start_btn->isEnabled());
        QVERIFY(!f.app->stop_btn->isEnabled());
        QCOMPARE(f.app->progress->value(), 0);
        QCOMPARE(f.app->text_box->toPlainText(), QString());
        QVERIFY(f.app->status_label->styleSheet().contains(QString::fromUtf8(palette::FG_DIM)));
    }

    // Each slider covers its range in steps of its resolution.
    void slider_ranges_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("lo");
        QTest::addColumn<double>("hi");
        QTest::addColumn<double>("step");
        QTest::newRow("speed") << int(SettingKey::speed) << 1.0 << 200.0 << 0.5;
        QTest::newRow("randomness") << int(SettingKey::randomness) << 0.0 << 100.0 << 1.0;
        QTest::newRow("typo") << int(SettingKey::typo_chance) << 0.0 << 30.0 << 0.5;
        QTest::newRow("word") << int(SettingKey::word_retype) << 0.0 << 25.0 << 0.5;
        QTest::newRow("sentence") << int(SettingKey::sentence_retype) << 0.0 << 15.0 << 0.5;
        QTest::newRow("pause") << int(SettingKey::pause_chance) << 0.0 << 30.0 << 0.5;
    }
    void slider_ranges() {
        QFETCH(int, key);
        QFETCH(double, lo);
        QFETCH(double, hi);
        QFETCH(double, step);
        AppFixture f;
        QSlider *slider = f.app->slider_rows.at(SettingKey(key))->slider();
        slider->setValue(slider->minimum());
        QCOMPARE(f.app->settings->get(SettingKey(key)), lo);
        slider->setValue(slider->maximum());
        QCOMPARE(f.app->settings->get(SettingKey(key)), hi);
        slider->setValue(1);
        QCOMPARE(f.app->settings->get(SettingKey(key)), lo + step);
    }

    // Whatever writes the record, the value label follows.
    void value_labels_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("typo 7") << int(SettingKey::typo_chance) << 7.0 << "7.0 %";
        QTest::newRow("randomness 0") << int(SettingKey::randomness) << 0.0 << "0 %";
        QTest::newRow("randomness 37.9") << int(SettingKey::randomness) << 37.9 << "37 %";
        QTest::newRow("randomness -2.5") << int(SettingKey::randomness) << -2.5 << "-2 %";
        QTest::newRow("speed 15") << int(SettingKey::speed) << 15.0 << "15.0";
        QTest::newRow("speed 17.25") << int(SettingKey::speed) << 17.25 << "17.2";
        QTest::newRow("speed 17.35") << int(SettingKey::speed) << 17.35 << "17.4";
        QTest::newRow("speed 2.5") << int(SettingKey::speed) << 2.5 << "2.5";
        QTest::newRow("speed 500 off range") << int(SettingKey::speed) << 500.0 << "500.0";
        QTest::newRow("pause 0.25") << int(SettingKey::pause_chance) << 0.25 << "0.2 %";
    }
    void value_labels() {
        QFETCH(int, key);
        QFETCH(double, value);
        QFETCH(QString, label);
        AppFixture f;
        f.app->settings->set(SettingKey(key), value);
        SliderRow *row = f.app->slider_rows.at(SettingKey(key));
        QCOMPARE(row->value_label()->text(), label);
        // Off-range values keep the slider at its nearest end.
        QVERIFY(row->slider()->value() >= row->slider()->minimum());
        QVERIFY(row->slider()->value() <= row->slider()->maximum());
    }

    void integer_settings_truncate() {
        AppFixture f;
        f.app->settings->set(SettingKey::pause_min, 12.7);
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_min), 12);
        QCOMPARE(f.app->pause_min_box->text(), QStringLiteral("12"));
        f.app->settings->set(SettingKey::randomness, -2.5);
        QCOMPARE(f.app->settings->get(SettingKey::randomness), -2.0);
    }

    void spin_box_typing_and_arrows() {
        AppFixture f;
        FreeSpinBox *box = f.app->pause_max_box;
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("1000"));
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_max), 1000);
        QCOMPARE(box->text(), QStringLiteral("1000"));
        // Arrows stop at the range ends.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("590"));
        box->stepUp();
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_max), 600);
        box->stepUp();
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_max), 600);
        FreeSpinBox *min_box = f.app->pause_min_box;
        min_box->selectAll();
        QTest::keyClicks(min_box, QStringLiteral("12.7"));
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_min), 12);
        QCOMPARE(min_box->text(), QStringLiteral("12.7")); // typed text stays as typed
        for (int expected : {7, 5, 5}) {
            min_box->stepDown();
            QCOMPARE(f.app->settings->get_int(SettingKey::pause_min), expected);
        }
    }

    void spin_box_text_that_is_no_number() {
        AppFixture f;
        FreeSpinBox *box = f.app->pause_min_box;
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("abc"));
        QVERIFY(box->invalid_look());
        QVERIFY(!f.app->settings->valid(SettingKey::pause_min));
        QVERIFY_THROWS_EXCEPTION(SettingInvalid, f.app->settings_controller()._get_settings_dict());
        // Start refuses with a reason instead of running without a value.
        f.app->text_box->setPlainText(QStringLiteral("hello"));
        f.app->_on_start();
        QVERIFY(!f.app->flags->typing);
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot start"));
        QVERIFY(f.dialogs->shown.last().text.contains(QStringLiteral("Pause duration min")));
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("20"));
        QVERIFY(!box->invalid_look());
        QCOMPARE(f.app->settings->get_int(SettingKey::pause_min), 20);
    }

    void scroll_container_follows_window() {
        AppFixture f;
        f.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.root));
        for (int width : {640, 900, 520}) {
            f.root->resize(width, 500);
            QTRY_COMPARE(f.app->container->width(), f.app->_canvas->viewport()->width());
        }
        // Content taller than the window: the scrollbar's range covers the difference.
        QTRY_COMPARE(f.app->_scrollbar->maximum(),
                     f.app->container->height() - f.app->_canvas->viewport()->height());
        QVERIFY(f.app->_scrollbar->maximum() > 0);
        f.root->resize(300, 200);
        QCOMPARE(f.root->size(), QSize(500, 400)); // the minimum holds
    }

    void wheel_scrolls_by_units_data() {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("units"); // positive is down
        QTest::newRow("60 nothing") << 60 << 0;
        QTest::newRow("120 one up") << 120 << -1;
        QTest::newRow("-240 two down") << -240 << 2;
    }
    void wheel_scrolls_by_units() {
        QFETCH(int, delta);
        QFETCH(int, units);
        // Over a label, which has no wheel handling of its own, and over a slider; each in a
        // window of its own, since what is left of a step carries over to the next event.
        for (bool over_slider : {false, true}) {
            AppFixture f;
            f.root->resize(640, 400);
            f.root->show();
            QVERIFY(QTest::qWaitForWindowExposed(f.root));
            QScrollBar *bar = f.app->_scrollbar;
            const int unit = f.app->_canvas->viewport()->height() / 10;
            const int before = 3 * unit;
            QVERIFY(bar->maximum() >= before + 3 * unit);
            QWidget *target =
                over_slider
                    ? static_cast<QWidget *>(f.app->slider_rows.at(SettingKey::speed)->slider())
                    : static_cast<QWidget *>(f.app->status_label);
            bar->setValue(before);
            const double speed = f.app->settings->get(SettingKey::speed);
            QWheelEvent event(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            QApplication::sendEvent(target, &event);
            QCOMPARE(bar->value(), before + units * unit);
            QCOMPARE(f.app->settings->get(SettingKey::speed), speed);
        }
    }

    // What is left of a step carries over to the next event; whole notches are as before.
    void wheel_steps_keep_the_remainder_data() {
        QTest::addColumn<int>("platform");
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<QList<int>>("units");
        const int other = int(WheelPlatform::other), x11 = int(WheelPlatform::x11),
                  mac = int(WheelPlatform::mac);
        QTest::newRow("one 60 alone") << other << QList<int>{60} << QList<int>{0};
        QTest::newRow("two 60s one step") << other << QList<int>{60, 60} << QList<int>{0, -1};
        QTest::newRow("touchpad 15s") << other << QList<int>{15, 15, 15, 15, 15, 15, 15, 15, 15}
                                      << QList<int>{0, 0, 0, 0, 0, 0, 0, -1, 0};
        QTest::newRow("down in 40s")
            << other << QList<int>{-40, -40, -40, -40} << QList<int>{0, 0, 1, 0};
        QTest::newRow("back and forth") << other << QList<int>{90, -30, 60} << QList<int>{0, 0, -1};
        QTest::newRow("whole notches") << other << QList<int>{120, -240} << QList<int>{-1, 2};
        QTest::newRow("notch and a half") << other << QList<int>{180, 60} << QList<int>{-1, -1};
        QTest::newRow("x11 halves") << x11 << QList<int>{60, 60, 120} << QList<int>{0, -3, -3};
        QTest::newRow("mac as is") << mac << QList<int>{60, -7} << QList<int>{-60, 7};
    }
    void wheel_steps_keep_the_remainder() {
        QFETCH(int, platform);
        QFETCH(QList<int>, deltas);
        QFETCH(QList<int>, units);
        WheelSteps steps{WheelPlatform(platform)};
        QList<int> got;
        for (int delta : deltas)
            got << steps.units(delta);
        QCOMPARE(got, units);
    }

    void start_with_blank_text_warns() {
        AppFixture f;
        for (const char *text : {"", "   \n\t  ", "\u3000"}) {
            f.app->text_box->setPlainText(QString::fromUtf8(text));
            f.app->_on_start();
            QVERIFY(!f.app->flags->typing);
            QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("No text"));
            QCOMPARE(f.dialogs->shown.last().text, QStringLiteral("Please paste some text first."));
        }
        QVERIFY(f.app->start_btn->isEnabled());
    }

    // F6 and --start while a warning about a start stands (its event loop runs them): none
    // stands a second warning over it; once it is answered, the next one warns again.
    void starts_while_a_warning_stands_add_none() {
        AppFixture f;
        const qsizetype shown = f.dialogs->shown.size();
        f.dialogs->while_shown = [&] {
            for (int i = 0; i < 25; ++i) {
                f.app->_toggle_pause();
                f.app->_on_start();
            }
            QCoreApplication::processEvents(); // F6's starts, posted
        };
        f.app->_on_start();
        QCoreApplication::processEvents();
        QCOMPARE(f.dialogs->shown.size(), shown + 1);
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("No text"));
        f.app->_toggle_pause();
        QTRY_COMPARE(f.dialogs->shown.size(), shown + 2);
    }

    void start_with_speed_zero_refused() {
        AppFixture f;
        f.app->settings->set(SettingKey::speed, 0);
        f.app->text_box->setPlainText(QStringLiteral("abc"));
        f.app->_on_start();
        QVERIFY(!f.app->flags->typing);
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot start"));
        QVERIFY(f.dialogs->shown.last().text.contains(QStringLiteral("speed is 0")));
    }

    // A whole run on the virtual clock: buttons, progress area and status as it ends.
    void run_types_the_text_and_returns_to_idle() {
        AppFixture f;
        f.app->settings->set(SettingKey::speed, 200);
        for (auto key : {SettingKey::typo_chance, SettingKey::word_retype,
                         SettingKey::sentence_retype, SettingKey::pause_chance})
            f.app->settings->set(key, 0);
        const QString text = QString::fromUtf8("  Grüße, 世界 😀\n\tend  ");
        f.app->text_box->setPlainText(text);
        f.app->_on_start();
        QVERIFY(!f.app->start_btn->isEnabled());
        QVERIFY(f.app->stop_btn->isEnabled());
        QCOMPARE(f.app->time_label->text(), QString::fromUtf8("Time remaining: –"));
        QVERIFY(wait_for_idle(f.app));
        QTRY_VERIFY(!f.app->stop_btn->isEnabled());
        const std::u32string typed = f.injector->replay();
        QCOMPARE(QString::fromUcs4(typed.data(), qsizetype(typed.size())), text);
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QCOMPARE(f.app->percent_label->text(), QStringLiteral("100.0 %"));
        QCOMPARE(f.app->time_label->text(), QStringLiteral("Time remaining: 0 s"));
        QCOMPARE(f.app->progress->value(), 100);
    }

    // What stands in the box is what is typed: no-break spaces, line separators and
    // bidirectional overrides (shown as placeholders) included.
    void start_types_the_raw_text() {
        AppFixture f;
        plain_settings(f.app);
        const QString text =
            QString::fromUtf8("d\u00a0’accord\u2028 10\u202f000 \u202eabc\u202c e\u0301");
        f.app->text_box->set_text(text);
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(typed_text(*f.injector), text);
    }

    // Control characters would act as commands in the target: Start asks first.
    void start_asks_about_control_characters_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("typed"); // empty: no run
        QTest::addColumn<QString>("box_after");
        const QString text = QString::fromUtf8("a\x07"
                                               "b \x1b[31mred\n\x7f\u0085end\n");
        const QString cleaned = QStringLiteral("ab [31mred\nend\n");
        QTest::newRow("remove them") << 0 << cleaned << cleaned;
        QTest::newRow("type as it stands") << 1 << text << text;
        QTest::newRow("cancel") << 2 << QString() << text;
    }
    void start_asks_about_control_characters() {
        QFETCH(int, answer);
        QFETCH(QString, typed);
        QFETCH(QString, box_after);
        AppFixture f;
        plain_settings(f.app);
        f.app->text_box->setPlainText(QString::fromUtf8("a\x07"
                                                        "b \x1b[31mred\n\x7f\u0085end\n"));
        f.dialogs->choices.push_back(answer);
        f.app->_on_start();
        const auto asked = f.dialogs->shown.last();
        QCOMPARE(asked.kind, QStringLiteral("choice"));
        QCOMPARE(asked.title, QStringLiteral("Control characters in the text"));
        for (const char *where :
             {"BEL (U+0007) at line 1, column 2", "ESC (U+001B) at line 1, column 5",
              "DEL (U+007F) at line 2, column 1", "U+0085 at line 2, column 2"})
            QVERIFY2(asked.text.contains(QString::fromUtf8(where)), where);
        QCOMPARE(f.dialogs->last_answers,
                 QStringList({QStringLiteral("Remove Them"), QStringLiteral("Type As It Stands"),
                              QStringLiteral("Cancel")}));
        QCOMPARE(f.app->text_box->text(), box_after);
        if (typed.isEmpty()) {
            QVERIFY(!f.app->flags->typing);
            QVERIFY(f.injector->keys.empty());
            return;
        }
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(typed_text(*f.injector), typed);
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
    }

    // No key makes NUL: typed as it stands, the run is refused before it starts, not half way.
    void start_refuses_characters_no_key_can_type() {
        AppFixture f;
        plain_settings(f.app);
        QString text = QStringLiteral("ab");
        text += QChar(0);
        text += QStringLiteral("c\nd");
        f.app->text_box->setPlainText(text);
        f.dialogs->choices.push_back(1);
        f.app->_on_start();
        QVERIFY(!f.app->flags->typing);
        QVERIFY(f.app->start_btn->isEnabled());
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("Cannot start"));
        QVERIFY(f.dialogs->shown.last().text.contains(
            QStringLiteral("NUL (U+0000) at line 1, column 3")));
        QVERIFY(f.injector->keys.empty());
        // Removing them types the rest.
        f.dialogs->choices.push_back(0);
        f.app->_on_start();
        QVERIFY(wait_for_idle(f.app));
        QCOMPARE(typed_text(*f.injector), QStringLiteral("abc\nd"));
        // A text of nothing but control characters is no text once they are gone.
        f.app->text_box->setPlainText(QStringLiteral("\x1b\x07"));
        f.dialogs->choices.push_back(0);
        f.app->_on_start();
        QCOMPARE(f.dialogs->shown.last().title, QStringLiteral("No text"));
        QVERIFY(!f.app->flags->typing);
    }

    // The hint reads "F6 = Start / Pause": idle, F6 does what Start does; F7 does nothing.
    void f6_idle_starts_as_start_does_and_f7_idle_does_nothing() {
        AppFixture f;
        f.app->_stop_typing();
        QVERIFY(!f.app->flags->stop_flag);
        const qsizetype shown = f.dialogs->shown.size(); // the first-start question
        f.app->_toggle_pause();
        QTRY_COMPARE(f.dialogs->shown.size(), shown + 1);
        QCOMPARE(f.dialogs->shown.back().title, QStringLiteral("No text"));
        QVERIFY(!f.app->flags->typing);
        for (SettingKey key : {SettingKey::typo_chance, SettingKey::word_retype,
                               SettingKey::sentence_retype, SettingKey::pause_chance})
            f.app->settings->set(key, 0);
        f.app->text_box->setPlainText(QStringLiteral("abc"));
        f.app->_toggle_pause();
        QTRY_VERIFY(!f.app->start_btn->isEnabled());
        QVERIFY(f.app->overlay->overlay);
        QVERIFY(wait_for_idle(f.app));
        QTRY_COMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QCOMPARE(f.injector->replay(), std::u32string(U"abc"));
        QCOMPARE(f.dialogs->shown.size(), shown + 1);
    }

    // F6 pressed as the last character goes out: its update finds the run over and leaves
    // the last status standing.
    void a_pause_that_lands_after_the_end_does_not_hide_done() {
        AppFixture f;
        f.app->show_status(QString::fromUtf8("✓ Done!"), palette::GREEN, true);
        f.app->flags->typing = true;
        f.app->_toggle_pause();
        f.app->flags->typing = false; // the run ended before the update ran
        QCoreApplication::processEvents();
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
    }

    void pause_posts_main_label_only() {
        AppFixture f;
        // During a run (flags only; no worker needed to see the label change).
        f.app->flags->typing = true;
        f.app->_toggle_pause();
        QTRY_COMPARE(f.app->status_label->text(), QStringLiteral("Paused"));
        f.app->_toggle_pause();
        QTRY_COMPARE(f.app->status_label->text(), QString::fromUtf8("Typing…"));
        f.app->_stop_typing();
        QVERIFY(f.app->flags->stop_flag);
        f.app->flags->typing = false;
    }

    // Start, F6 and F7 in any order, as fast as they come: never a second worker, never a
    // stuck state, and every run ends with Start enabled again.
    void start_pause_stop_in_any_order() {
        AppFixture f;
        f.app->settings->set(SettingKey::speed, 200);
        f.app->text_box->setPlainText(QStringLiteral("some text to type"));
        auto random = make_seeded_random(11);
        // Every Start and F6 may start a run (the worker may end one between a look at the
        // flags and the press), so they bound the runs from above.
        int starts = 0;
        for (int i = 0; i < 300; ++i) {
            switch (random->integer(0, 3)) {
            case 0:
                ++starts;
                f.app->_on_start();
                break;
            case 1:
                ++starts; // F6 starts a run when idle
                f.app->_toggle_pause();
                break;
            case 2:
                f.app->_stop_typing();
                break;
            default:
                QCoreApplication::processEvents();
            }
        }
        f.app->flags->paused = false;
        f.app->_stop_typing();
        QVERIFY(wait_for_idle(f.app));
        QTRY_VERIFY(!f.app->stop_btn->isEnabled());
        // Runs never overlapped, and each one that reached typing gave its keys back. (On a
        // busy machine every run may be stopped in its countdown, so none need reach typing.)
        QVERIFY(f.injector->max_active.load() <= 1);
        // The last worker gives its keys back after the finish updates.
        QTRY_COMPARE(f.injector->active.load(), 0);
        QCOMPARE(f.injector->prepares.load(), f.injector->end_runs.load());
        QVERIFY(f.injector->prepares.load() <= starts);
    }

    // Closed (by SIGTERM or the window manager) while a dialog stands: the window waits for
    // the dialog to return instead of being freed under it.
    void closing_while_a_dialog_stands_waits_for_it() {
        auto *f = new AppFixture;
        QPointer<QWidget> root = f->root;
        f->root->show();
        bool alive_while_shown = false;
        f->dialogs->while_shown = [&] {
            root->close();
            // What the dialog's own event loop would do with a deletion asked for inside it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            alive_while_shown = !root.isNull();
        };
        f->app->_on_start(); // no text: a warning
        QVERIFY(alive_while_shown);
        QTRY_VERIFY(root.isNull());
        f->root = nullptr;
        delete f;
    }

    void closing_destroys_the_window() {
        auto *f = new AppFixture;
        QPointer<QWidget> root = f->root;
        f->root->show();
        f->root->close();
        QTRY_VERIFY(root.isNull());
        f->root = nullptr;
        delete f;
    }
};

QTEST_MAIN(MainWindowTest)
#include "test_main_window.moc"
