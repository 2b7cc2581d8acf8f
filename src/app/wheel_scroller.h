#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWheelEvent;

namespace quillmere {

enum class WheelPlatform { mac, x11, other };
WheelPlatform current_wheel_platform();

// Scroll units for one wheel event: macOS scrolls by the delta itself; elsewhere a step
// of 120 is one unit (smaller deltas scroll nothing); X11 wheel buttons scroll three units
// a notch. Negative is up.
int wheel_units(WheelPlatform platform, int delta);

// Scrolls the main content for wheel events over every widget of every window, on top of
// the widget's own handling; a unit is a tenth of the visible height.
class WheelScroller : public QObject {
public:
    WheelScroller(QScrollArea *canvas, WheelPlatform platform);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scroll_units(int units);

private:
    QPointer<QScrollArea> canvas_;
    WheelPlatform platform_;
    // An event travelling up to a parent reaches the filter again; scroll only once.
    const QWheelEvent *last_event_ = nullptr;
    quint64 last_timestamp_ = 0;
    QPointer<QWidget> last_widget_;
};

} // namespace quillmere
