#include "app/first_frame.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quillmere {

namespace {

// A window that is shown but never painted (started minimized, say) still gets its work.
constexpr int LATEST_MS = 1000;

class FirstFrame final : public QObject {
public:
    FirstFrame(QWidget *window, std::function<void()> work)
        : QObject(window), work_(std::move(work)) {
        window->installEventFilter(this);
        QTimer::singleShot(LATEST_MS, this, [this] { run(); });
    }

private:
    bool eventFilter(QObject *, QEvent *event) override {
        // The paint is flushed to the screen on return; the work waits for the next turn of
        // the event loop.
        if (event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { run(); });
        return false;
    }

    void run() {
        if (!work_)
            return;
        std::function<void()> work = std::move(work_);
        work_ = nullptr;
        deleteLater();
        work();
    }

    std::function<void()> work_;
};

} // namespace

void after_first_frame(QWidget *window, std::function<void()> work) {
    new FirstFrame(window, std::move(work));
}

} // namespace quillmere
