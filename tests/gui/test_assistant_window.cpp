// The assistant window without a service: what it shows, how it lays out, the refusals of
// Generate, Enter, Done, and the life of several windows.
#include "gui/assistant_fixture.h"
#include "gui/palette.h"
#include "gui/service_dialog.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Each test slot builds an AssistantFixture, opens one or more assistant windows from it, drives
// the widgets with simulated clicks and keys, and compares what they then show. The Assistant that
// open() returns gives access to the window and its widgets, while the fixture holds the shared
// surroundings: the main window and its text box, the settings, and the records of what was asked
// or reported. The window pointer turns null when its window is deleted, which the closing tests
// rely on. The fixture has to live as long as the windows are in use, since they go with its main
// window.
QString colour_name(const char *name) {
    return QString::fromLatin1(name);
}

// Matches the whole text exactly and gives null when no label has it. Buttons are not QLabels, so
// a button's text finds nothing here.
QLabel *label_with_text(QWidget *window, const QString &text) {
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Nothing listens on port 9 of the loopback: a request that starts there fails fast.
const QString NOWHERE = QStringLiteral("127.0.0.1:9");
const QString TOKEN = QStringLiteral("sk-window-test");

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills a table first,
// and the slot without the suffix then runs once per row.
class TestAssistantWindow : public QObject {
    Q_OBJECT
private slots:
    void window_as_it_opens() {
        AssistantFixture f;
        Assistant a = f.open();
        QWidget *w = a.window;
        QCOMPARE(w->windowTitle(), QStringLiteral("AI Assistant"));
        QCOMPARE(w->size(), QSize(540, 620));
        // A widget with a parent is normally embedded in it, so being a window and having the main
        // window as parent are two separate facts to check.
        QVERIFY(w->isWindow());
        QVERIFY(w->isVisible());
        QCOMPARE(w->parentWidget(), f.main_window);
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        // The native handles exist only once the windows have been created, hence after the
        // visibility check.
        QCOMPARE(w->windowHandle()->transientParent(), f.main_window->windowHandle());
        QCOMPARE(w->palette().color(QPalette::Window), QColor(colour_name(palette::BG)));

        QStringList entries;
        for (int i = 0; i < a.model_menu->count(); ++i)
            entries << a.model_menu->itemText(i);
        // Comparing whole lists fixes the order and the number of entries as well as their names.
        QCOMPARE(entries,
                 (QStringList{QStringLiteral("Qwen 3 32B"), QStringLiteral("Gemini 3 Flash"),
                              QStringLiteral("MiniMax M2.5"), QStringLiteral("Grok 4.1 Fast")}));
        // The default is the second entry, so the menu does not merely rest on its first one.
        QCOMPARE(a.model_menu->currentText(), QStringLiteral("Gemini 3 Flash"));

        // Later tests check this read-only state again to show that a refused Generate changed
        // nothing.
        QVERIFY(a.ai_out_box->isReadOnly());
        QVERIFY(a.ai_out_box->toPlainText().isEmpty());
        QVERIFY(!a.ai_in_box->isReadOnly());
        QCOMPARE(a.ai_out_box->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(a.ai_in_box->font().pointSize(), 11);
        QCOMPARE(a.ai_out_box->font().pointSize(), 11);
        QVERIFY(a.gen_btn->isEnabled());
        QVERIFY(a.done_btn->isEnabled());
        QVERIFY(a.service_btn);
    }

    void labels_and_buttons_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("points");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("fg");
        QTest::addColumn<QString>("bg");
        using namespace palette;
        // The values are streamed in the order of the addColumn calls above and must match their
        // types. The text goes through UTF-8 because ✨ and ✓ do not exist in Latin-1.
        auto row = [](const char *name, const char *text, int points, bool bold, const char *fg,
                      const char *bg) {
            QTest::newRow(name) << QString::fromUtf8(text) << points << bold << colour_name(fg)
                                << colour_name(bg);
        };
        row("title", "✨ Generate or Refine Text", 14, true, ACCENT, BG);
        row("model", "Model:", 10, false, FG, BG);
        row("output", "Generated Text (Editable):", 10, true, FG_DIM, BG);
        row("instructions", "Instructions / Refinement:", 10, true, FG_DIM, BG);
        row("generate", "Generate / Refine", 10, true, BG, ACCENT);
        row("done", "✓ Done (Use Text)", 10, true, BG, GREEN);
    }
    void labels_and_buttons() {
        QFETCH(QString, text);
        QFETCH(int, points);
        QFETCH(bool, bold);
        QFETCH(QString, fg);
        QFETCH(QString, bg);
        AssistantFixture f;
        Assistant a = f.open();
        // Null for the "generate" and "done" rows until the loop below finds the button. Labels
        // paint with the WindowText and Window roles, buttons with ButtonText and Button, so the
        // roles switch along with the widget.
        QWidget *widget = label_with_text(a.window, text);
        QPalette::ColorRole fg_role = QPalette::WindowText, bg_role = QPalette::Window;
        for (QPushButton *button : {a.gen_btn, a.done_btn})
            if (button->text() == text) {
                widget = button;
                fg_role = QPalette::ButtonText;
                bg_role = QPalette::Button;
            }
        QVERIFY2(widget, qPrintable(text));
        // Font and palette may not be final until the style has polished the widget.
        widget->ensurePolished();
        QCOMPARE(widget->font().pointSize(), points);
        QCOMPARE(widget->font().bold(), bold);
        QCOMPARE(widget->palette().color(fg_role), QColor(fg));
        QCOMPARE(widget->palette().color(bg_role), QColor(bg));
    }

    void output_box_takes_the_free_space() {
        AssistantFixture f;
        Assistant a = f.open();
        // The starting sizes mean something only after the window is on screen and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(a.window));
        const QSize out = a.ai_out_box->size(), in = a.ai_in_box->size();
        a.window->resize(800, 900);
        // The window system may apply a resize later, so the size is polled; the events processed
        // next let pending layout work finish.
        QTRY_COMPARE(a.window->size(), QSize(800, 900));
        QCoreApplication::processEvents();
        // The window grows from 540x620 to 800x900, that is 260 wider and 280 higher. The output
        // box gets all 280 of the height, the input box none, and both get the full 260 of width.
        QCOMPARE(a.ai_out_box->height(), out.height() + 280);
        QCOMPARE(a.ai_out_box->width(), out.width() + 260);
        QCOMPARE(a.ai_in_box->height(), in.height());
        QCOMPARE(a.ai_in_box->width(), in.width() + 260);
        // A margin of 24 on either side leaves 752 of the 800.
        QCOMPARE(a.ai_out_box->width(), 800 - 2 * 24);
        // The buttons share the row equally; an odd width leaves one of them a pixel wider.
        QVERIFY(qAbs(a.gen_btn->width() - a.done_btn->width()) <= 1);
        // No minimum: it shrinks as far as the user drags it.
        a.window->resize(120, 90);
        QTRY_COMPARE(a.window->size(), QSize(120, 90));
    }

    void blank_instruction_does_nothing_data() {
        QTest::addColumn<QString>("instruction");
        QTest::newRow("empty") << QString();
        QTest::newRow("blanks") << QStringLiteral("    ");
        QTest::newRow("line ends and tabs") << QStringLiteral("\n\t \n \n");
    }
    void blank_instruction_does_nothing() {
        QFETCH(QString, instruction);
        // Complete settings: had the instruction counted, a request would start.
        AssistantFixture f(NOWHERE, TOKEN);
        Assistant a = f.open();
        a.ai_in_box->setPlainText(instruction);
        QTest::mouseClick(a.gen_btn, Qt::LeftButton);
        QVERIFY(a.gen_btn->isEnabled());
        QCOMPARE(a.gen_btn->text(), QStringLiteral("Generate / Refine"));
        QVERIFY(a.ai_out_box->isReadOnly());
        QCOMPARE(a.ai_in_box->toPlainText(), instruction);
        // No request for settings either: the blank instruction is turned down before the settings
        // matter.
        QVERIFY(f.asked.empty());
        QCoreApplication::processEvents();
        QVERIFY(f.dialogs->errors.empty());
    }

    void enter_makes_a_new_line_data() {
        QTest::addColumn<int>("key");
        // The enum values travel through the table as ints and are cast back for keyClick.
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    }
    void enter_makes_a_new_line() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        AssistantFixture f(NOWHERE, TOKEN);
        Assistant a = f.open();
        a.ai_in_box->setFocus();
        QTest::keyClicks(a.ai_in_box, QStringLiteral("first"));
        QTest::keyClick(a.ai_in_box, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTest::keyClicks(a.ai_in_box, QStringLiteral("second"));
        // Shift+Return may insert a line separator rather than a new paragraph; toPlainText gives
        // '\n' for both.
        QCOMPARE(a.ai_in_box->toPlainText(), QStringLiteral("first\nsecond"));
        QVERIFY(a.gen_btn->isEnabled()); // nothing was sent
        QVERIFY(a.ai_out_box->isReadOnly());
    }

    void missing_settings_open_the_dialog_and_change_nothing() {
        AssistantFixture f; // neither server nor token
        Assistant a = f.open();
        a.ai_in_box->setPlainText(QStringLiteral("a poem"));
        QTest::mouseClick(a.gen_btn, Qt::LeftButton);
        // A failed QCOMPARE leaves the test, so the index below is reached only with one entry
        // present.
        QCOMPARE(f.asked.size(), std::size_t(1));
        QCOMPARE(f.asked[0], f.settings->missing_explanation());
        // Without this, two empty explanations would pass as equal.
        QVERIFY(!f.asked[0].isEmpty());
        QVERIFY(a.gen_btn->isEnabled());
        QVERIFY(a.ai_out_box->isReadOnly());
        QCOMPARE(a.ai_in_box->toPlainText(), QStringLiteral("a poem"));
    }

    void service_button_opens_the_settings_dialog() {
        AssistantFixture f(NOWHERE, TOKEN);
        Assistant a = f.open();
        bool settings_dialog = false;
        QWidget *owner = nullptr;
        // Queued before the click because a modal dialog keeps mouseClick from returning. The
        // timer fires inside the dialog's own event loop, notes its type and parent, and rejects
        // it so that the click can end.
        QTimer::singleShot(0, this, [&] {
            auto *dialog = qobject_cast<ServiceDialog *>(QApplication::activeModalWidget());
            settings_dialog = dialog != nullptr;
            if (dialog) {
                owner = dialog->parentWidget();
                dialog->reject();
            }
        });
        QTest::mouseClick(a.service_btn, Qt::LeftButton);
        QVERIFY(settings_dialog);
        QCOMPARE(owner, a.window.data());
    }

    void done_data() {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("replaces");
        QTest::newRow("empty box") << QString() << false;
        QTest::newRow("blank box") << QStringLiteral(" \n\t\n  ") << false;
        // The draft must arrive untrimmed: blanks only decide whether there is any text, and are
        // not removed around it.
        QTest::newRow("blanks kept") << QStringLiteral("  \n Dear Sam,\n\n  see you.\t\n ") << true;
        QTest::newRow("one character") << QStringLiteral("x") << true;
    }
    void done() {
        QFETCH(QString, draft);
        QFETCH(bool, replaces);
        AssistantFixture f;
        const QString before = QStringLiteral("the text the user pasted");
        f.text_box->setPlainText(before);
        Assistant a = f.open();
        a.ai_out_box->setPlainText(draft);
        QTest::mouseClick(a.done_btn, Qt::LeftButton);
        QCOMPARE(f.text_box->toPlainText(), replaces ? draft : before);
        QVERIFY(!a.window->isVisible());
        // Closing hides the window at once, but WA_DeleteOnClose deletes it through a deferred
        // event, which has to run before the pointer turns null.
        run_deferred_deletes();
        QVERIFY(a.window.isNull());
    }

    void every_press_opens_its_own_window() {
        AssistantFixture f;
        Assistant one = f.open(), two = f.open();
        QVERIFY(one.window != two.window);
        QVERIFY(one.window->isVisible() && two.window->isVisible());
        // Changing the model in one window and the draft in the other shows that they share
        // neither.
        one.model_menu->setCurrentText(QStringLiteral("Qwen 3 32B"));
        two.ai_out_box->setPlainText(QStringLiteral("second draft"));
        QCOMPARE(two.model_menu->currentText(), QStringLiteral("Gemini 3 Flash"));
        QVERIFY(one.ai_out_box->toPlainText().isEmpty());
        QTest::mouseClick(two.done_btn, Qt::LeftButton);
        run_deferred_deletes();
        QVERIFY(two.window.isNull());
        QVERIFY(one.window && one.window->isVisible());
        QCOMPARE(f.text_box->toPlainText(), QStringLiteral("second draft"));
        QTest::mouseClick(one.done_btn, Qt::LeftButton); // an empty box changes nothing
        QCOMPARE(f.text_box->toPlainText(), QStringLiteral("second draft"));
    }

    void windows_go_with_the_main_window() {
        // The lambda returns the Assistant while its fixture is destroyed on the way out, so the
        // pointer outlives the main window. It is null without running deferred deletes, as a
        // parent deletes its children directly.
        Assistant a = [] {
            AssistantFixture f;
            return f.open();
        }();
        QVERIFY(a.window.isNull());
    }
};

// Supplies main() with the QApplication that widgets need. The .moc include below is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestAssistantWindow)
#include "test_assistant_window.moc"
