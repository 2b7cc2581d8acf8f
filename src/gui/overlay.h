#pragma once

#include "core/ports/overlay_surface.h"

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <memory>

class QEvent;
class QFrame;
class QLabel;
class QMouseEvent;
class QWidget;

namespace quillmere {

// The small always-on-top window that mirrors a run's status while the main window is
// hidden behind the target application. It never takes the keyboard focus, or the run
// would type into it. Where the compositor offers a surface above every window (a wlroots
// layer surface) the window is drawn into that surface instead of being shown.
class StatusOverlay : public QObject {
    Q_OBJECT
public:
    explicit StatusOverlay(QWidget *main_window);
    ~StatusOverlay() override;

    // Where the overlay is drawn from the next show on, when it is available then; none puts
    // it in a window of its own.
    void use_surface(std::shared_ptr<OverlaySurface> surface);
    // Whether the overlay that shows is drawn into that surface.
    bool layered() const { return layered_; }

    void _show_overlay();
    void _hide_overlay();
    // The text and colour of a status report, when the overlay is up.
    void set_status(const QString &text, const char *colour);

    void start_move(QWidget *receiver, QMouseEvent *event);
    void do_move(QMouseEvent *event);

    QPointer<QFrame> overlay;
    QPointer<QLabel> overlay_label;
    int _drag_x = 0, _drag_y = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Draws the overlay's widgets into the surface at their natural size.
    void present();

    QPointer<QWidget> main_window_;
    QPointer<QWidget> handle_;
    std::shared_ptr<OverlaySurface> surface_;
    bool layered_ = false;
    QPoint corner_; // where the overlay's top-left corner belongs
};

} // namespace quillmere
