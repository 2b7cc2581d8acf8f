#include "gui/long_paragraphs.h"
#include "gui/text_box.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextLayout>
#include <QtTest>

#include <chrono>

using namespace quillmere;

namespace {

// The boundaries move a slice of time per turn of the event loop; under a sanitizer on a busy
// machine the whole paragraph can take many seconds.
constexpr int REFLOW_BOUND_MS = 60000;

// One paragraph of about `length` characters, words of varied width.
QString paragraph(int length, int from = 0) {
    QString text;
    for (int i = from; text.size() < length; ++i)
        text += QStringLiteral("w%1 ").arg(i * 7919 % 100003);
    return text;
}

// Where each shown line starts, counted in the characters the box reads back (a soft boundary
// is none, a hard one is the line feed).
QList<int> line_starts(const QPlainTextEdit &box) {
    QList<int> starts;
    int soft = 0;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        if (LongParagraphs::is_soft(block))
            ++soft;
        box.document()->documentLayout()->blockBoundingRect(block);
        const QTextLayout *layout = block.layout();
        for (int i = 0; i < layout->lineCount(); ++i)
            starts.push_back(block.position() - soft + layout->lineAt(i).textStart());
    }
    return starts;
}

// A box as the toolkit has it, holding `text` as it is: the lines to show.
struct Reference {
    QPlainTextEdit box;
    explicit Reference(const TextBox &like) {
        box.setVerticalScrollBarPolicy(like.verticalScrollBarPolicy());
        box.setFont(like.font());
        box.resize(like.size());
        box.show();
    }
    QList<int> lines(const TextBox &like, const QString &text) {
        box.resize(like.size());
        box.setPlainText(text);
        return line_starts(box);
    }
};

void press(QWidget *box, Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(box, key, mods);
}

// The first soft boundary's position in the document.
int first_soft_block(const TextBox &box) {
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next())
        if (LongParagraphs::is_soft(block))
            return block.blockNumber();
    return -1;
}

// A position in the box's document as a position in the text read back: less one for each soft
// boundary before it.
int read_back(const QTextDocument *doc, int position) {
    int soft = 0;
    for (QTextBlock block = doc->begin(); block.isValid() && block.position() <= position;
         block = block.next())
        soft += LongParagraphs::is_soft(block) ? 1 : 0;
    return position - soft;
}

} // namespace

class LongParagraphsTest : public QObject {
    Q_OBJECT

    TextBox *box = nullptr;
    QString text;

    // A long paragraph streamed in small pieces, the way a draft arrives.
    void stream(const QString &what) {
        for (qsizetype at = 0; at < what.size(); at += 37)
            box->append_text(what.mid(at, 37));
    }

private slots:
    void init() {
        box = new TextBox;
        // The same width for the box and its reference, however long their text.
        box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        box->resize(480, 300);
        box->show();
        QVERIFY(QTest::qWaitForWindowExposed(box));
        text = paragraph(4 * LongParagraphs::SPLIT_AT);
        stream(text);
    }
    void cleanup() { delete box; }

    // The paragraph is held in blocks of bounded length, shown in the lines one block would
    // give, and reads back whole.
    void a_streamed_paragraph_is_split_where_its_lines_wrap() {
        QCOMPARE(box->text(), text);
        QVERIFY(box->document()->blockCount() >= 4);
        for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next())
            QVERIFY(b.length() - 1 <= LongParagraphs::SPLIT_AT + LongParagraphs::SPLIT_AT / 2);
        Reference reference(*box);
        QCOMPARE(line_starts(*box), reference.lines(*box, text));
    }

    // Narrower, then wider: the boundaries move to where the lines wrap at the new width.
    void the_lines_follow_the_width() {
        Reference reference(*box);
        for (int width : {300, 620}) {
            box->resize(width, 300);
            const QList<int> want = reference.lines(*box, text);
            QTRY_COMPARE_WITH_TIMEOUT(line_starts(*box), want, REFLOW_BOUND_MS);
            QCOMPARE(box->text(), text);
        }
    }

    // A word typed into the first part pushes the words after it along every part, also when
    // moving them takes many turns of the event loop (a long draft, a busy machine).
    void an_edit_before_a_boundary_flows_on_data() {
        QTest::addColumn<bool>("shortest");
        QTest::newRow("in one pass") << false;
        QTest::newRow("one boundary a turn") << true;
    }
    void an_edit_before_a_boundary_flows_on() {
        QFETCH(bool, shortest);
        if (shortest)
            box->paragraphs().set_slice(std::chrono::nanoseconds(0));
        QTextCursor cursor = box->textCursor();
        cursor.setPosition(10);
        box->setTextCursor(cursor);
        QTest::keyClicks(box, QStringLiteral("inserted "));
        text.insert(10, QStringLiteral("inserted "));
        Reference reference(*box);
        const QList<int> want = reference.lines(*box, text);
        QTRY_COMPARE_WITH_TIMEOUT(line_starts(*box), want, REFLOW_BOUND_MS);
        QCOMPARE(box->text(), text);
    }

    // Enter, a pasted line feed and one streamed in, inside a part, are line breaks of their own.
    void typed_pasted_and_streamed_breaks_are_hard() {
        const QTextBlock soft = box->document()->findBlockByNumber(first_soft_block(*box));
        QTextCursor cursor(soft);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::MoveAnchor, 5);
        box->setTextCursor(cursor);
        const int at = cursor.position() - 1; // one soft boundary before it
        press(box, Qt::Key_Return);
        text.insert(at, QLatin1Char('\n'));
        QCOMPARE(box->text(), text);
        QApplication::clipboard()->setText(QStringLiteral("x\ny"));
        box->paste();
        text.insert(at + 1, QStringLiteral("x\ny"));
        QCOMPARE(box->text(), text);
        box->append_text(QStringLiteral("\nend"));
        QCOMPARE(box->text(), text + QStringLiteral("\nend"));
    }

    // At a boundary each key acts on the character beside it, as if the boundary were not there.
    void keys_step_over_a_boundary_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("removed"); // offset from the boundary of the character removed
        QTest::addColumn<int>("moved");   // where the cursor goes, from the boundary
        QTest::newRow("Left") << int(Qt::Key_Left) << 0 << -1;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0 << 1;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << -1 << -1;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 1 << 0;
    }
    void keys_step_over_a_boundary() {
        QFETCH(int, key);
        QFETCH(int, removed);
        QFETCH(int, moved);
        const QTextBlock soft = box->document()->findBlockByNumber(first_soft_block(*box));
        // Left and Backspace start after the boundary, Right and Delete before it.
        const bool after = key == Qt::Key_Left || key == Qt::Key_Backspace;
        QTextCursor cursor(box->document());
        cursor.setPosition(after ? soft.position() : soft.position() - 1);
        box->setTextCursor(cursor);
        const int boundary = soft.position() - 1; // in the text read back, before the break
        press(box, Qt::Key(key));
        if (removed != 0)
            text.remove(boundary + (removed < 0 ? -1 : 0), 1);
        QCOMPARE(box->text(), text);
        // Where the cursor stands, in the text read back.
        QTextCursor at = box->textCursor();
        at.setPosition(at.position(), QTextCursor::MoveAnchor);
        const int soft_before = at.block().blockNumber() >= soft.blockNumber() ? 1 : 0;
        QCOMPARE(at.position() - soft_before, boundary + moved);
    }

    // With Ctrl (and Shift) the keys at a boundary move, select and delete by words as in one
    // unbroken paragraph, from either side of it.
    void word_keys_at_a_boundary_act_as_in_one_block_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<bool>("after"); // the cursor after the boundary, else before it
        for (bool after : {false, true}) {
            const char *side = after ? "after" : "before";
            QTest::addRow("Ctrl+Left %s", side) << int(Qt::Key_Left) << false << after;
            QTest::addRow("Ctrl+Right %s", side) << int(Qt::Key_Right) << false << after;
            QTest::addRow("Ctrl+Shift+Left %s", side) << int(Qt::Key_Left) << true << after;
            QTest::addRow("Ctrl+Shift+Right %s", side) << int(Qt::Key_Right) << true << after;
            QTest::addRow("Ctrl+Backspace %s", side) << int(Qt::Key_Backspace) << false << after;
            QTest::addRow("Ctrl+Delete %s", side) << int(Qt::Key_Delete) << false << after;
        }
    }
    void word_keys_at_a_boundary_act_as_in_one_block() {
        QFETCH(int, key);
        QFETCH(bool, shift);
        QFETCH(bool, after);
        const QTextBlock soft = box->document()->findBlockByNumber(first_soft_block(*box));
        QTextCursor cursor(box->document());
        cursor.setPosition(after ? soft.position() : soft.position() - 1);
        box->setTextCursor(cursor);
        Reference reference(*box);
        reference.lines(*box, text);
        QTextCursor same(reference.box.document());
        same.setPosition(read_back(box->document(), cursor.position()));
        reference.box.setTextCursor(same);
        const Qt::KeyboardModifiers mods =
            Qt::ControlModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier);
        press(box, Qt::Key(key), mods);
        press(&reference.box, Qt::Key(key), mods);
        QCOMPARE(box->text(), reference.box.toPlainText());
        const QTextCursor got = box->textCursor(), want = reference.box.textCursor();
        QCOMPARE(read_back(box->document(), got.position()), want.position());
        QCOMPARE(read_back(box->document(), got.anchor()), want.anchor());
    }

    // Ctrl+Z takes a streamed piece away with the boundaries it made.
    void undo_takes_a_piece_with_its_boundaries() {
        const int blocks = box->document()->blockCount();
        box->append_text(paragraph(LongParagraphs::SPLIT_AT, 50000));
        QVERIFY(box->document()->blockCount() > blocks);
        box->undo();
        QCOMPARE(box->text(), text);
        QCOMPARE(box->document()->blockCount(), blocks);
    }
};

QTEST_MAIN(LongParagraphsTest)
#include "test_long_paragraphs.moc"
