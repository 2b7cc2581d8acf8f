#include "app/first_frame.h"
#include "app/services.h"
#include "core/ports/https_stream.h"

#include <QWidget>
#include <QtTest>

using namespace quillmere;

class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    // What the first frame does not need runs once the window has painted it, not before.
    void work_waits_for_the_first_frame() {
        QWidget window;
        window.resize(200, 100);
        bool painted = false, ran = false, painted_before = false;
        struct Watch : QObject {
            bool *painted;
            explicit Watch(bool *p) : painted(p) {}
            bool eventFilter(QObject *, QEvent *event) override {
                if (event->type() == QEvent::Paint)
                    *painted = true;
                return false;
            }
        } watch(&painted);
        window.installEventFilter(&watch);
        after_first_frame(&window, [&] {
            ran = true;
            painted_before = painted;
        });
        QCoreApplication::processEvents();
        QVERIFY(!ran);
        window.show();
        QTRY_VERIFY(ran);
        QVERIFY(painted_before);
    }

    // Without the services module a request fails and the keychain is unusable, each saying
    // why, instead of the app failing to start.
    void a_missing_services_module_is_reported() {
        const std::unique_ptr<HttpsStream> stream = https_streams()();
        try {
            stream->post({"https://127.0.0.1:1/x", {}, {}, {}, {}},
                         [](std::string_view) { return true; });
            QFAIL("the request went out");
        } catch (const StreamError &error) {
            QVERIFY2(
                QString::fromUtf8(error.what()).contains(QStringLiteral("could not be loaded")),
                error.what());
        }
        QString problem;
        token_vault()->read([&](const TokenVault::Answer &answer) { problem = answer.problem; });
        QVERIFY2(problem.contains(QStringLiteral("could not be loaded")), qPrintable(problem));
    }
};

QTEST_MAIN(StartUpTest)
#include "test_start_up.moc"
