/*
 * Turns wheel events over widgets into scrolling of one canvas. The event filter first tells a new
 * event from one climbing to a parent, WheelSteps converts a new event's vertical delta to units,
 * and scroll_units moves the scroll bar. WheelSteps carries its remainder from event to event, so
 * each event must pass through it just once.
 */
#include "gui/wheel_scroller.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

namespace quillmere {

WheelPlatform current_wheel_platform() {
    const QString name = QGuiApplication::platformName();
    if (name == QLatin1String("cocoa"))
        return WheelPlatform::mac;
    if (name == QLatin1String("xcb"))
        return WheelPlatform::x11;
    return WheelPlatform::other;
}

int WheelSteps::units(int delta) {
    if (platform_ == WheelPlatform::mac)
        return -delta;
    // A delta of 200 gives one step and leaves 80; a following 40 completes the next step.
    const int total = remainder_ + delta;
    remainder_ = total % 120; // toward zero, as the steps are
    const int steps = total / 120;
    // Qt reports each press of X11 button 4 or 5 as a delta of 120.
    return platform_ == WheelPlatform::x11 ? -3 * steps : -steps;
}

WheelScroller::WheelScroller(QScrollArea *canvas, WheelPlatform platform)
    : QObject(canvas), canvas_(canvas), steps_(platform) {}

void WheelScroller::scroll_units(int units) {
    if (!canvas_ || units == 0)
        return;
    QScrollBar *bar = canvas_->verticalScrollBar();
    // Below 10 pixels of height the division gives 0, and the wheel would do nothing. At a height
    // of 600, 3 units move 180 pixels; the bar itself stops at its ends.
    const int unit = std::max(1, canvas_->viewport()->height() / 10);
    bar->setValue(bar->value() + units * unit);
}

bool WheelScroller::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto *wheel = static_cast<QWheelEvent *>(event);
    auto *widget = static_cast<QWidget *>(watched);
    // The address alone proves nothing, as a later event can reuse it; timestamp and ancestry must
    // match too. The old pointer is only compared, never followed.
    const bool propagated = wheel == last_event_ && wheel->timestamp() == last_timestamp_ &&
                            last_widget_ && widget->isAncestorOf(last_widget_);
    // Updated for a climbing event as well, so the next parent is compared with the widget just
    // below it.
    last_event_ = wheel;
    last_timestamp_ = wheel->timestamp();
    last_widget_ = widget;
    if (!propagated)
        scroll_units(steps_.units(wheel->angleDelta().y()));
    // Value controls do not change under the wheel; the page scrolls instead.
    const bool value_control =
        (qobject_cast<QAbstractSlider *>(watched) && !qobject_cast<QScrollBar *>(watched)) ||
        qobject_cast<QAbstractSpinBox *>(watched) || qobject_cast<QComboBox *>(watched);
    // The content area's own wheel handling would scroll it a second time.
    const bool canvas_part = canvas_ && (widget == canvas_ || widget == canvas_->viewport() ||
                                         widget == canvas_->verticalScrollBar());
    // True keeps the event from the watched widget. Others still handle it themselves, including
    // scroll bars other than the canvas's vertical one.
    return value_control || canvas_part;
}

} // namespace quillmere
