#pragma once

#include <QObject>
#include <QPointer>

class QScrollArea;
class QWheelEvent;

namespace quillmere {

enum class WheelPlatform { mac, x11, other };
WheelPlatform current_wheel_platform();

// Scroll units for wheel events: macOS scrolls by the delta itself; elsewhere a step of 120
// is one unit and X11 wheel buttons scroll three units a notch. What is left of a step waits
// for the next event, so touchpads and fine wheels, whose deltas are smaller, scroll too: two
// deltas of 60 make one step, one alone makes none. Negative is up.
class WheelSteps {
public:
    explicit WheelSteps(WheelPlatform platform) : platform_(platform) {}
    int units(int delta);

private:
    WheelPlatform platform_;
    int remainder_ = 0;
};

// Scrolls the main content for wheel events over every widget of every window, on top of
// the widget's own handling; a unit is a tenth of the visible height.
class WheelScroller : public QObject {
public:
    WheelScroller(QScrollArea *canvas, WheelPlatform platform);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void scroll_units(int units);

private:
    QPointer<QScrollArea> canvas_;
    WheelSteps steps_;
    // An event travelling up to a parent reaches the filter again; scroll only once.
    const QWheelEvent *last_event_ = nullptr;
    quint64 last_timestamp_ = 0;
    QPointer<QWidget> last_widget_;
};

} // namespace quillmere
