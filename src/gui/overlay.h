#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

class QEvent;
class QFrame;
class QLabel;
class QMouseEvent;
class QWidget;

namespace quillmere {

// The small always-on-top window that mirrors a run's status while the main window is
// hidden behind the target application. It never takes the keyboard focus, or the run
// would type into it.
class StatusOverlay : public QObject {
    Q_OBJECT
public:
    explicit StatusOverlay(QWidget *main_window);
    ~StatusOverlay() override;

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
    QPointer<QWidget> main_window_;
    QPoint corner_; // where the overlay's top-left corner belongs
};

} // namespace quillmere
