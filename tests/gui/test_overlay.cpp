/*
 * Drives the status overlay, as a toolkit window, through a whole application built by the
 * fixture. The tests open it directly or by starting a run, feed it text either straight or
 * through the application's own status call, and read back its label, place and flags. Layout
 * changes and queued reports land only once events are processed, so checks that depend on them
 * poll, while the others read the state at once.
 */
#include "gui/overlay.h"
#include "gui/palette.h"
#include "support/app_fixture.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Sends the three events straight to the widget, so its handlers have finished when this returns
// and callers need not wait. Both points are in the widget's own coordinates.
void press_and_drag(QWidget *widget, QPoint from, QPoint by) {
    QMouseEvent press(QEvent::MouseButtonPress, from, widget->mapToGlobal(from), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &press);
    // The window moves under the pointer; Qt keeps reporting in the pressed widget's frame.
    const QPoint to = from + by;
    // A move is caused by no button, so the held one appears only in the second button argument,
    // the set of buttons still down.
    QMouseEvent move(QEvent::MouseMove, to, widget->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, widget->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &release);
}

} // namespace

// Qt Test calls each private slot as a test. Each one builds its own fixture, so no overlay or
// flag carries over to the next.
class OverlayTest : public QObject {
    Q_OBJECT
private slots:
    void shows_ready_in_yellow_at_the_top_right() {
        AppFixture f;
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        QVERIFY(o->overlay);
        QCOMPARE(o->overlay_label->text(), QStringLiteral("Ready"));
        QVERIFY(o->overlay_label->styleSheet().contains(QString::fromUtf8(palette::YELLOW)));
        const QRect screen = f.root->screen()->geometry();
        QCOMPARE(o->overlay->pos(), QPoint(screen.width() - 220, 50));
        const Qt::WindowFlags flags = o->overlay->windowFlags();
        QVERIFY(flags & Qt::FramelessWindowHint);
        QVERIFY(flags & Qt::WindowStaysOnTopHint);
        QVERIFY(flags & Qt::WindowDoesNotAcceptFocus);
        QVERIFY(o->overlay->testAttribute(Qt::WA_ShowWithoutActivating));
        QCOMPARE(o->overlay->parentWidget(), nullptr); // not transient for the main window
        // A second show keeps the one that exists, with its text and place.
        QPointer<QFrame> first = o->overlay;
        o->set_status(QStringLiteral("Typing…"), palette::GREEN);
        o->overlay->move(100, 100);
        o->_show_overlay();
        // The tracked pointer turns null if its frame is destroyed, so a frame rebuilt by the
        // second show could not pass for the first.
        QCOMPARE(o->overlay.data(), first.data());
        QCOMPARE(o->overlay->pos(), QPoint(100, 100));
        QCOMPARE(o->overlay_label->text(), QStringLiteral("Typing…"));
    }

    void reports_reach_it_but_f6_does_not() {
        AppFixture f;
        f.app->overlay->_show_overlay();
        f.app->show_status(QStringLiteral("Starting in 5…"), palette::YELLOW, true);
        QCOMPARE(f.app->status_label->text(), QStringLiteral("Starting in 5…"));
        QCOMPARE(f.app->overlay->overlay_label->text(), QStringLiteral("Starting in 5…"));
        // Set by hand, as no worker runs here, and cleared again below before the fixture goes.
        f.app->flags->typing = true;
        f.app->_toggle_pause();
        QTRY_COMPARE(f.app->status_label->text(), QStringLiteral("Paused"));
        QCOMPARE(f.app->overlay->overlay_label->text(), QStringLiteral("Starting in 5…"));
        f.app->flags->typing = false;
        // After the hide a report changes the main label only.
        f.app->overlay->_hide_overlay();
        QVERIFY(!f.app->overlay->overlay);
        QVERIFY(!f.app->overlay->overlay_label);
        f.app->show_status(QStringLiteral("Stopped"), palette::RED, true);
        QCOMPARE(f.app->status_label->text(), QStringLiteral("Stopped"));
        f.app->overlay->_hide_overlay(); // nothing to hide: nothing happens
    }

    void longer_text_widens_it_to_the_right() {
        AppFixture f;
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        o->overlay->show();
        const QPoint corner = o->overlay->pos();
        const int narrow = o->overlay->sizeHint().width();
        o->set_status(QStringLiteral("Thinking… (4 m 59 s)"), palette::YELLOW);
        // The new text resizes the window only when its layout is processed, hence the polling.
        QTRY_VERIFY(o->overlay->width() > narrow);
        QCOMPARE(o->overlay->pos(), corner);
    }

    // The status of a hold for the focus names a window, whose title may be long: the overlay
    // then moves left to stay on the screen, and back once the text is short again.
    void a_text_too_long_for_the_screen_keeps_it_on_the_screen() {
        AppFixture f;
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        o->overlay->show();
        const QPoint corner = o->overlay->pos();
        const QRect screen = o->overlay->screen()->geometry();
        o->set_status(
            QString::fromUtf8("Paused — focus left Quarterly report (final) — LibreOffice"),
            palette::YELLOW);
        // QRect::right() is the last column inside, so one is added to get the room to the right
        // of the corner. On a screen 800 wide starting at 0 the corner is at 580 and the room is
        // 799 + 1 - 580 = 220; only a wider overlay has to move.
        QTRY_VERIFY(o->overlay->width() > screen.right() + 1 - corner.x());
        // Not polled: the shift must be in place as soon as the new width is.
        QCOMPARE(o->overlay->geometry().right(), screen.right());
        QCOMPARE(o->overlay->y(), corner.y());
        o->set_status(QString::fromUtf8("Typing…"), palette::GREEN);
        QTRY_COMPARE(o->overlay->pos(), corner);
    }

    void drags_from_any_part_data() {
        QTest::addColumn<int>("part"); // 0 handle, 1 status label, 2 the border
        QTest::newRow("handle") << 0;
        QTest::newRow("label") << 1;
        QTest::newRow("border") << 2;
    }
    void drags_from_any_part() {
        QFETCH(int, part);
        AppFixture f;
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        // The handle is found as the label that is not the status label, so a further label in the
        // overlay would make this search ambiguous.
        QList<QLabel *> labels = o->overlay->findChildren<QLabel *>();
        QWidget *handle = nullptr;
        for (QLabel *l : labels)
            if (l != o->overlay_label)
                handle = l;
        QVERIFY(handle);
        QCOMPARE(handle->cursor().shape(), Qt::SizeAllCursor);
        QCOMPARE(o->overlay_label->cursor().shape(), Qt::ArrowCursor);
        QWidget *target = part == 0   ? handle
                          : part == 1 ? o->overlay_label.data()
                                      : static_cast<QWidget *>(o->overlay);
        const QPoint start = o->overlay->pos();
        // The press is at (1, 1) in whichever part is the target, and that is the offset kept. The
        // move then arrives at (-29, 41), and taking the offset away gives the shift of (-30, 40).
        press_and_drag(target, QPoint(1, 1), QPoint(-30, 40));
        QCOMPARE(o->_drag_x, 1);
        QCOMPARE(o->_drag_y, 1);
        QCOMPARE(o->overlay->pos(), start + QPoint(-30, 40));
    }

    void a_run_shows_it_and_the_finish_takes_it_away() {
        AppFixture f;
        f.app->settings->set(SettingKey::speed, 200);
        f.app->settings->set(SettingKey::pause_chance, 0);
        f.app->text_box->setPlainText(QStringLiteral("hi"));
        f.app->_on_start();
        // Tracked so that the label's destruction can be seen after the run.
        QPointer<QLabel> label = f.app->overlay->overlay_label;
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Ready"));
        // The worker runs on the virtual clock; its last report and the hide are queued in
        // that order. Run only the report: the overlay shows it before it goes.
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->flags->typing, 5000);
        QTRY_VERIFY(!f.app->overlay->overlay);
        QVERIFY(label.isNull());
        QCOMPARE(f.app->status_label->text(), QString::fromUtf8("✓ Done!"));
        QVERIFY(f.app->start_btn->isEnabled());
    }

    void closing_the_main_window_takes_it_along() {
        auto *f = new AppFixture;
        f->app->overlay->_show_overlay();
        QPointer<QFrame> window = f->app->overlay->overlay;
        delete f;
        // The frame has no parent widget to delete it, and no events run after the delete, so it
        // must be destroyed during the teardown itself.
        QVERIFY(window.isNull());
    }
};

QTEST_MAIN(OverlayTest)
#include "test_overlay.moc"
