#include "gui/overlay.h"

#include "gui/palette.h"
#include "gui/style.h"

#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace quillmere {

using namespace palette;

namespace {

// A fresh overlay's top-left corner: this far short of the screen's right edge, this far below
// its top.
constexpr int CORNER_FROM_RIGHT = 220;
constexpr int CORNER_FROM_TOP = 50;

} // namespace

StatusOverlay::StatusOverlay(QWidget *main_window)
    : QObject(main_window), main_window_(main_window) {}

// The overlay has no parent widget (a parent would make it transient for the main
// window), so it goes with this object, which goes with the main window.
StatusOverlay::~StatusOverlay() {
    _hide_overlay();
}

void StatusOverlay::use_surface(std::shared_ptr<OverlaySurface> surface) {
    surface_ = std::move(surface);
}

void StatusOverlay::_show_overlay() {
    if (overlay)
        return;
    layered_ = surface_ && surface_->available();
    // A Wayland compositor focuses every new window, whatever it asks for, and the run would
    // type into the overlay: there it is a tooltip-like popup of the main window, which never
    // takes the keyboard, drawn where the main window is.
    const bool wayland = QGuiApplication::platformName().startsWith(QStringLiteral("wayland"));
    const Qt::WindowFlags kind = wayland ? Qt::ToolTip : Qt::Tool | Qt::WindowStaysOnTopHint;
    auto *window =
        new QFrame(nullptr, kind | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->setFocusPolicy(Qt::NoFocus);
    window->setObjectName(QStringLiteral("overlay"));
    // A 2-pixel ridge: a raised box, light outside and dark inside.
    window->setFrameShape(QFrame::Box);
    window->setFrameShadow(QFrame::Raised);
    window->setLineWidth(1);
    window->setMidLineWidth(0);
    QPalette pal = window->palette();
    const QColor base(qs(BG_INPUT));
    pal.setColor(QPalette::Window, base);
    pal.setColor(QPalette::Light, base.lighter(160));
    pal.setColor(QPalette::Dark, base.darker(160));
    window->setPalette(pal);
    window->setAutoFillBackground(true);
    overlay = window;
    _drag_x = _drag_y = 0;

    auto *row = new QHBoxLayout(window);
    row->setContentsMargins(window->frameWidth(), window->frameWidth(), window->frameWidth(),
                            window->frameWidth());
    row->setSpacing(0);
    row->setSizeConstraint(QLayout::SetFixedSize); // natural size, following the text

    QLabel *handle = make_label(qs("≡"), 12, false, FG_DIM, BG_INPUT);
    handle->setCursor(Qt::SizeAllCursor);
    handle_ = handle;
    row->addSpacing(6);
    row->addWidget(handle, 0, Qt::AlignVCenter);
    row->addSpacing(2);

    overlay_label = make_label(qs("Ready"), 10, true, YELLOW, BG_INPUT);
    row->addWidget(overlay_label, 0, Qt::AlignVCenter);
    row->addSpacing(12);
    handle->setContentsMargins(0, 4, 0, 4);
    overlay_label->setContentsMargins(0, 4, 0, 4);

    for (QWidget *w : {static_cast<QWidget *>(window), static_cast<QWidget *>(handle),
                       static_cast<QWidget *>(overlay_label.data())})
        w->installEventFilter(this);

    if (layered_) {
        // Never shown itself: its pictures go to the surface, which the compositor places.
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        present();
        return;
    }
    if (wayland && main_window_ && main_window_->windowHandle()) {
        // Placed against the main window: the only frame a Wayland client knows.
        window->winId();
        window->windowHandle()->setTransientParent(main_window_->windowHandle());
        corner_ = main_window_->mapToGlobal(
            QPoint(std::max(0, main_window_->width() - CORNER_FROM_RIGHT), CORNER_FROM_TOP));
    } else {
        const QScreen *screen =
            main_window_ && main_window_->screen() ? main_window_->screen() : window->screen();
        const QRect geometry = screen->geometry();
        corner_ = QPoint(geometry.x() + geometry.width() - CORNER_FROM_RIGHT,
                         geometry.y() + CORNER_FROM_TOP);
    }
    window->move(corner_);
    window->show();
}

void StatusOverlay::_hide_overlay() {
    if (!overlay)
        return;
    if (layered_)
        surface_->hide();
    layered_ = false;
    delete overlay.data();
    overlay = nullptr;
    overlay_label = nullptr;
}

void StatusOverlay::set_status(const QString &text, const char *colour) {
    if (!overlay_label)
        return;
    overlay_label->setText(text);
    set_label_colour(overlay_label, colour, BG_INPUT);
    if (layered_) {
        present();
        return;
    }
    // A resize right after the window was mapped can land it where the window manager
    // chose; the top-left corner stays where it was put.
    overlay->adjustSize();
    QPoint place = corner_;
    // A text longer than the room to the screen's right edge (a window's title) moves it
    // left for as long as it shows, so the text stays readable.
    const QScreen *screen = overlay->screen();
    if (screen && !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
        const QRect area = screen->geometry();
        place.setX(std::max(area.left(), std::min(place.x(), area.right() + 1 - overlay->width())));
    }
    if (overlay->pos() != place)
        overlay->move(place);
}

void StatusOverlay::present() {
    overlay->adjustSize();
    const QSize size = overlay->size();
    const QRect handle = handle_ ? handle_->geometry() : QRect();
    surface_->present(size.width(), size.height(), CORNER_FROM_RIGHT, CORNER_FROM_TOP,
                      {handle.x(), handle.y(), handle.width(), handle.height()},
                      [this](const OverlayPixels &pixels) {
                          QImage image(reinterpret_cast<uchar *>(pixels.data), pixels.width,
                                       pixels.height, pixels.stride,
                                       QImage::Format_ARGB32_Premultiplied);
                          image.fill(Qt::transparent);
                          overlay->render(&image);
                      });
}

void StatusOverlay::start_move(QWidget *, QMouseEvent *event) {
    const QPoint at = event->position().toPoint();
    _drag_x = at.x();
    _drag_y = at.y();
}

void StatusOverlay::do_move(QMouseEvent *event) {
    if (!overlay)
        return;
    // Qt sends the motion to the widget that took the press, in its coordinates: the grabbed
    // point stays under the pointer.
    const QPoint at = event->position().toPoint();
    corner_ = QPoint(overlay->x() + (at.x() - _drag_x), overlay->y() + (at.y() - _drag_y));
    overlay->move(corner_);
}

bool StatusOverlay::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton) {
            start_move(static_cast<QWidget *>(watched), mouse);
            return true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->buttons() & Qt::LeftButton) {
            do_move(mouse);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillmere
