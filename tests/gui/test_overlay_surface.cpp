#include "core/ports/overlay_surface.h"
#include "gui/overlay.h"
#include "gui/palette.h"
#include "support/app_fixture.h"

#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QWindow>
#include <QtTest>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

constexpr QRgb UNPAINTED = 0xff00ff00; // what a buffer holds before the overlay is drawn in

// Keeps every picture it is handed, as the layer surface would show it.
class RecordingSurface final : public OverlaySurface {
public:
    struct Frame {
        QImage image;
        int from_right, from_top;
        OverlayArea move_area;
    };
    bool up = true;
    bool shown = false;
    int hides = 0;
    std::vector<Frame> frames;

    bool available() override { return up; }
    std::string problem() const override { return up ? std::string() : "no layer shell"; }
    void present(int width, int height, int from_right, int from_top, OverlayArea move_area,
                 const std::function<void(const OverlayPixels &)> &paint) override {
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(UNPAINTED);
        paint({reinterpret_cast<std::uint32_t *>(image.bits()), width, height,
               static_cast<int>(image.bytesPerLine())});
        frames.push_back({image, from_right, from_top, move_area});
        shown = true;
    }
    void hide() override {
        ++hides;
        shown = false;
    }
};

// The pixels of this colour, or within `slack` of it in each channel (thin strokes never reach
// their full colour once smoothed).
int count(const QImage &image, const char *colour, int slack = 0) {
    const QColor want(QString::fromLatin1(colour));
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            n += std::abs(c.red() - want.red()) <= slack &&
                 std::abs(c.green() - want.green()) <= slack &&
                 std::abs(c.blue() - want.blue()) <= slack;
        }
    return n;
}

std::shared_ptr<RecordingSurface> layered(AppFixture &f) {
    auto surface = std::make_shared<RecordingSurface>();
    f.app->overlay->use_surface(surface);
    return surface;
}

} // namespace

class OverlaySurfaceTest : public QObject {
    Q_OBJECT
private slots:
    void draws_ready_in_yellow_at_its_corner_and_shows_no_window() {
        AppFixture f;
        auto surface = layered(f);
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        QVERIFY(o->layered());
        QCOMPARE(surface->frames.size(), std::size_t(1));
        const RecordingSurface::Frame &frame = surface->frames[0];
        QCOMPARE(frame.from_right, 220);
        QCOMPARE(frame.from_top, 50);
        // Its natural size, the same look as the window elsewhere: the background, the dim
        // handle, "Ready" in yellow, the ridge around it; every pixel drawn.
        QCOMPARE(frame.image.size(), o->overlay->sizeHint());
        const QImage &image = frame.image;
        QVERIFY(count(image, palette::BG_INPUT) > image.width() * image.height() / 2);
        QVERIFY(count(image, palette::YELLOW) > 10);
        QVERIFY(count(image, palette::FG_DIM, 24) > 0);
        QCOMPARE(count(image, "#00ff00"), 0);
        QVERIFY(image.pixel(0, 0) != QColor(QString::fromLatin1(palette::BG_INPUT)).rgb());
        QCOMPARE(o->overlay_label->text(), QStringLiteral("Ready"));
        // Only the handle shows the move cursor: its area holds the "≡", not the label.
        const OverlayArea handle = frame.move_area;
        QVERIFY(handle.width > 0 && handle.height > 0);
        QVERIFY(handle.x >= 6);
        QVERIFY(handle.contains(handle.x + handle.width / 2, image.height() / 2));
        QVERIFY(!handle.contains(o->overlay_label->geometry().center().x(), image.height() / 2));
        const QImage handle_pixels = image.copy(handle.x, handle.y, handle.width, handle.height);
        QVERIFY(count(handle_pixels, palette::FG_DIM, 24) > 0);
        // The widgets are only drawn from: no window of the toolkit's goes on screen.
        QVERIFY(o->overlay->testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(!o->overlay->windowHandle() || !o->overlay->windowHandle()->isVisible());
        // A second show keeps the one that shows.
        o->_show_overlay();
        QCOMPARE(surface->frames.size(), std::size_t(1));
    }

    void each_report_draws_it_again_in_its_colour_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("colour");
        QTest::newRow("countdown")
            << QString::fromUtf8("Starting in 5…") << QString::fromLatin1(palette::YELLOW);
        QTest::newRow("typing") << QString::fromUtf8("Typing…")
                                << QString::fromLatin1(palette::GREEN);
        QTest::newRow("thinking") << QString::fromUtf8("Thinking… (4 m 59 s)")
                                  << QString::fromLatin1(palette::YELLOW);
        QTest::newRow("stopped") << QStringLiteral("Stopped") << QString::fromLatin1(palette::RED);
    }
    void each_report_draws_it_again_in_its_colour() {
        QFETCH(QString, text);
        QFETCH(QString, colour);
        AppFixture f;
        auto surface = layered(f);
        f.app->overlay->_show_overlay();
        const int ready_width = surface->frames.back().image.width();
        const QByteArray name = colour.toLatin1();
        f.app->show_status(text, name.constData(), true);
        QCOMPARE(surface->frames.size(), std::size_t(2));
        const QImage &image = surface->frames.back().image;
        QVERIFY(count(image, name.constData()) > 10);
        QCOMPARE(count(image, "#00ff00"), 0);
        // Its natural size follows the text: wider for a longer one.
        QCOMPARE(image.size(), f.app->overlay->overlay->sizeHint());
        QCOMPARE(image.width() > ready_width,
                 QFontMetrics(f.app->overlay->overlay_label->font()).horizontalAdvance(text) >
                     QFontMetrics(f.app->overlay->overlay_label->font())
                         .horizontalAdvance(QStringLiteral("Ready")));
        // F6's own status reaches the main window only.
        f.app->show_status(QStringLiteral("Paused"), palette::YELLOW, false);
        QCOMPARE(surface->frames.size(), std::size_t(2));
    }

    void the_finish_takes_it_away_after_the_last_report() {
        AppFixture f;
        auto surface = layered(f);
        f.app->settings->set(SettingKey::speed, 200);
        f.app->settings->set(SettingKey::pause_chance, 0);
        f.app->text_box->setPlainText(QStringLiteral("hi"));
        f.app->_on_start();
        QVERIFY(surface->shown);
        QTRY_VERIFY_WITH_TIMEOUT(!f.app->flags->typing, 5000);
        QTRY_VERIFY(!f.app->overlay->overlay);
        QCOMPARE(surface->hides, 1);
        QVERIFY(!surface->shown);
        QVERIFY(count(surface->frames.back().image, palette::GREEN) > 10); // "✓ Done!"
        // A report after the hide draws nothing; the next run starts a fresh one at "Ready".
        const std::size_t drawn = surface->frames.size();
        f.app->show_status(QStringLiteral("Stopped"), palette::RED, true);
        QCOMPARE(surface->frames.size(), drawn);
        f.app->overlay->_show_overlay();
        QCOMPARE(surface->frames.size(), drawn + 1);
        QVERIFY(count(surface->frames.back().image, palette::YELLOW) > 10);
    }

    void closing_the_main_window_takes_it_along() {
        auto *f = new AppFixture;
        auto surface = layered(*f);
        f->app->overlay->_show_overlay();
        delete f;
        QCOMPARE(surface->hides, 1);
        QVERIFY(!surface->shown);
    }

    // Where the compositor has no layer shell, the overlay is the toolkit's window as before.
    void an_unavailable_surface_leaves_it_a_window() {
        AppFixture f;
        auto surface = layered(f);
        surface->up = false;
        StatusOverlay *o = f.app->overlay;
        o->_show_overlay();
        QVERIFY(!o->layered());
        QVERIFY(surface->frames.empty());
        QVERIFY(!o->overlay->testAttribute(Qt::WA_DontShowOnScreen));
        QVERIFY(o->overlay->isVisible());
        o->set_status(QString::fromUtf8("Typing…"), palette::GREEN);
        QVERIFY(surface->frames.empty());
        o->_hide_overlay();
        QCOMPARE(surface->hides, 0);
    }
};

QTEST_MAIN(OverlaySurfaceTest)
#include "test_overlay_surface.moc"
