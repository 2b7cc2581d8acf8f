// A window with a label and a text box. Once the window has painted it writes a report to
// the file named by its first argument: the platform plugin, the Qt version, the window's
// geometry and whether it is active, so the script that starts it under Wine knows when to
// take its screenshot and what came up.
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include <thread>
#include <utility>

namespace {

// A Q_OBJECT class, so that the build runs the host's moc on it as the app's build will.
class SmokeWindow : public QWidget {
    Q_OBJECT
public:
    explicit SmokeWindow(QString reportPath) : reportPath_(std::move(reportPath)) {
        setWindowTitle(QStringLiteral("Quillmere smoke test"));
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(
            new QLabel(QStringLiteral("Qt %1 on %2 — é Ж ß")
                           .arg(QString::fromLatin1(qVersion()), QGuiApplication::platformName())));
        layout->addWidget(new QLineEdit(QStringLiteral("typed text goes here")));
        resize(420, 120);
    }

protected:
    void paintEvent(QPaintEvent *event) override {
        QWidget::paintEvent(event);
        // Once the first frame is on its way to the screen, not before.
        QTimer::singleShot(0, this, [this] { writeReport(); });
    }

private:
    void writeReport() {
        if (reported_ || reportPath_.isEmpty())
            return;
        reported_ = true;
        // std::thread needs the POSIX-thread flavour of mingw-w64: a quick proof that it runs.
        int fromThread = 0;
        std::thread([&fromThread] { fromThread = 42; }).join();
        const QRect g = geometry();
        const QString report =
            QStringLiteral("platform=%1\nqt=%2\nvisible=%3\nsize=%4x%5\nscreen=%6x%7\nthread=%8\n")
                .arg(QGuiApplication::platformName(), QString::fromLatin1(qVersion()))
                .arg(isVisible() ? 1 : 0)
                .arg(g.width())
                .arg(g.height())
                .arg(screen()->size().width())
                .arg(screen()->size().height())
                .arg(fromThread);
        // Written beside and renamed, so the reader never sees half a report.
        QFile file(reportPath_ + QStringLiteral(".part"));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(report.toUtf8());
            file.close();
            QFile::remove(reportPath_);
            file.rename(reportPath_);
        }
    }

    QString reportPath_;
    bool reported_ = false;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    SmokeWindow window(args.size() > 1 ? args.at(1) : QString());
    window.show();
    return QApplication::exec();
}

#include "main.moc"
