#include "gui/fake_dialogs.h"
#include "gui/text_box.h"
#include "gui/window_effects.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <QElapsedTimer>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <thread>

#include <time.h>

using namespace quillmere;

namespace {

// One assistant window's worth of targets.
struct Window {
    QWidget *window = new QWidget;
    TextBox *output = new TextBox(window);
    QPushButton *generate = new QPushButton(QStringLiteral("Generating..."), window);
    QPlainTextEdit *instructions = new QPlainTextEdit(QStringLiteral("make it rhyme"), window);

    Window() {
        auto *layout = new QVBoxLayout(window);
        layout->addWidget(output);
        layout->addWidget(generate);
        layout->addWidget(instructions);
        generate->setEnabled(false);
        window->resize(300, 200);
        window->show();
    }
    AssistantTargets targets() const { return {output, generate, instructions, window}; }
};

// Runs fn on a thread of its own, as the request thread would.
template <class F> void on_request_thread(F fn) {
    std::thread(fn).join();
}

} // namespace

class TestWindowEffects : public QObject {
    Q_OBJECT
private slots:
    void effects_reach_the_widgets_in_order() {
        Window w;
        w.output->setPlainText(QStringLiteral("typed by the user\n"));
        w.output->moveCursor(QTextCursor::Start); // pieces still go to the end
        auto dialogs = std::make_shared<testing::RecordingDialogs>();
        auto effects = make_window_effects(w.targets(), dialogs, qApp);
        on_request_thread([&] {
            for (int i = 0; i < 60; ++i) {
                effects->insert_piece("line " + std::to_string(i) + "\n");
                effects->scroll_to_end();
            }
            effects->insert_piece("caf\xc3\xa9 \xf0\x9f\x98\x80");
            effects->show_error("the connection was lost");
            effects->enable_generate();
            effects->clear_instructions();
        });
        // Nothing may happen on the request thread itself.
        QVERIFY(!w.generate->isEnabled());
        QCOMPARE(w.instructions->toPlainText(), QStringLiteral("make it rhyme"));

        QCoreApplication::processEvents();
        const QString text = w.output->toPlainText();
        QVERIFY(text.startsWith(QStringLiteral("typed by the user\nline 0\nline 1\n")));
        QVERIFY(text.endsWith(QStringLiteral("line 59\ncaf\u00e9 \U0001F600")));
        QScrollBar *bar = w.output->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->errors[0].parent.data(), w.window);
        QCOMPARE(dialogs->errors[0].title, QStringLiteral("AI Error"));
        QCOMPARE(dialogs->errors[0].text, QStringLiteral("Failed:\nthe connection was lost"));
        QVERIFY(w.generate->isEnabled());
        QCOMPARE(w.generate->text(), QStringLiteral("Generate / Refine"));
        QVERIFY(w.instructions->toPlainText().isEmpty());
        delete w.window;
    }

    // A draft is typed later: control characters in the pieces must not reach the box, while
    // line feeds, tabs and every other character arrive as sent.
    void pieces_lose_their_control_characters() {
        Window w;
        auto dialogs = std::make_shared<testing::RecordingDialogs>();
        auto effects = make_window_effects(w.targets(), dialogs, qApp);
        const std::string esc_red = "\x1b[31mred\x1b[0m";
        on_request_thread([&] {
            effects->insert_piece("bell\x07 " + esc_red + " ^A\x01 bs\x08");
            using namespace std::string_literals;
            effects->insert_piece("nul\0 del\x7f c1\xc2\x85\xc2\x9b end"s);
            effects->insert_piece("\ttab\nline \xe2\x80\x8f rlm \xe2\x80\xae rlo \xe2\x81\xa6 lri "
                                  "\xe2\x81\xa9 \xc2\xa0nbsp");
        });
        QCoreApplication::processEvents();
        QCOMPARE(
            w.output->text(),
            QStringLiteral("bell [31mred[0m ^A bs") + QStringLiteral("nul del c1 end") +
                QStringLiteral("\ttab\nline \u200f rlm \u202e rlo \u2066 lri \u2069 \u00a0nbsp"));
        // The override and isolates are shown as placeholders, so nothing is reordered.
        QVERIFY(!w.output->document()->toRawText().contains(QChar(0x202e)));
        delete w.window;
    }

    void effects_for_a_closed_window_are_dropped() {
        Window w;
        auto dialogs = std::make_shared<testing::RecordingDialogs>();
        auto effects = make_window_effects(w.targets(), dialogs, qApp);
        on_request_thread([&] { effects->insert_piece("early"); });
        QCoreApplication::processEvents();
        QCOMPARE(w.output->toPlainText(), QStringLiteral("early"));

        on_request_thread([&] { effects->insert_piece("late"); });
        delete w.window; // closed while the post waits in the queue
        on_request_thread([&] {
            effects->scroll_to_end();
            effects->show_error("x");
            effects->enable_generate();
            effects->clear_instructions();
        });
        QCoreApplication::processEvents();
        QVERIFY(dialogs->errors.empty());
    }

    // However much arrives at once, the window goes on answering between frames, and the
    // dialog and closing updates come after the last of the text.
    void a_large_reply_never_holds_the_window_up() {
        Window w;
        // How much of the text the box held when the dialog came.
        struct Dialogs : testing::RecordingDialogs {
            TextBox *output = nullptr;
            qsizetype shown = -1;
            void error(QWidget *parent, const QString &title, const QString &text) override {
                shown = output->document()->characterCount(); // not the text: that takes long
                RecordingDialogs::error(parent, title, text);
            }
        };
        auto dialogs = std::make_shared<Dialogs>();
        dialogs->output = w.output;
        auto effects = make_window_effects(w.targets(), dialogs, qApp);
        const std::string piece(512 * 1024, 'x');
        constexpr int PIECES = 8;
        std::thread request([&] {
            for (int i = 0; i < PIECES; ++i)
                effects->insert_piece(piece + "\n");
            effects->show_error("the reply grew too long");
            effects->enable_generate();
            effects->clear_instructions();
        });
        // A probe every millisecond: the longest the event loop kept it waiting, in the UI
        // thread's own processor time, which a loaded machine does not stretch, and on the wall.
        const auto thread_ms = [] {
            timespec now{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
            return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
        };
        double last_cpu = thread_ms(), longest_cpu = 0;
        QElapsedTimer since_last;
        qint64 longest_wall = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            const double cpu = thread_ms();
            longest_cpu = std::max(longest_cpu, cpu - last_cpu);
            last_cpu = cpu;
            longest_wall = std::max(longest_wall, since_last.restart());
        });
        since_last.start();
        probe.start(1);
        QElapsedTimer took;
        took.start();
        QTRY_VERIFY_WITH_TIMEOUT(w.generate->isEnabled(), 300'000);
        probe.stop();
        request.join();
        std::printf("%d KiB inserted in %lld ms; the window waited %.0f ms of its processor time "
                    "(%lld ms on the wall) at most\n",
                    PIECES * 512, static_cast<long long>(took.elapsed()), longest_cpu,
                    static_cast<long long>(longest_wall));
        const qsizetype whole = PIECES * (qsizetype(piece.size()) + 1);
        QCOMPARE(w.output->text().size(), whole);
        QCOMPARE(dialogs->errors.size(), std::size_t(1));
        QCOMPARE(dialogs->shown, w.output->document()->characterCount());
        QVERIFY(w.instructions->toPlainText().isEmpty());
        // A frame's slice in a plain build; a sanitizer build paints the box several times slower.
        QVERIFY2(longest_cpu < 150, qPrintable(QString::number(longest_cpu)));
        delete w.window;
    }

    void effects_are_abandoned_once_the_window_is_gone() {
        auto *w = new Window;
        auto effects =
            make_window_effects(w->targets(), std::make_shared<testing::RecordingDialogs>(), qApp);
        QVERIFY(!effects->abandoned());
        delete w->window;
        QVERIFY(effects->abandoned());
        delete w;
    }
};

QTEST_MAIN(TestWindowEffects)
#include "test_window_effects.moc"
