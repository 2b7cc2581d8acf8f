#include "assistant/window_effects.h"
#include "gui/fake_dialogs.h"

#include <QCoreApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <thread>

using namespace quillmere;

namespace {

// One assistant window's worth of targets.
struct Window {
    QWidget *window = new QWidget;
    QPlainTextEdit *output = new QPlainTextEdit(window);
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
            effects->show_error("AI Error", "Failed:\nthe connection was lost");
            effects->enable_generate("Generate / Refine");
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
            effects->show_error("AI Error", "Failed:\nx");
            effects->enable_generate("Generate / Refine");
            effects->clear_instructions();
        });
        QCoreApplication::processEvents();
        QVERIFY(dialogs->errors.empty());
    }
};

QTEST_MAIN(TestWindowEffects)
#include "test_window_effects.moc"
