#include "gui/text_box.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTextBlock>
#include <QtTest>

using namespace quillmere;

namespace {

QString u(const char *utf8) {
    return QString::fromUtf8(utf8);
}

// The characters the box has in its document, placeholders as U+FFFC.
QString shown(const TextBox &box) {
    return box.document()->toRawText();
}

} // namespace

class TextBoxTest : public QObject {
    Q_OBJECT
private slots:
    // Typeset and multilingual text reads back exactly, however it came in.
    void characters_pass_through_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("no-break space") << u("d\u00a0’accord");
        QTest::newRow("narrow no-break space") << u("10\u202f000 « oui\u202f»");
        QTest::newRow("line separator") << u("one\u2028two");
        QTest::newRow("soft hyphen") << u("Silben\u00adtrennung");
        QTest::newRow("zero-width joiner") << u("👨\u200d👩\u200d👧");
        QTest::newRow("zero-width non-joiner") << u("\u0645\u200c\u06cc");
        QTest::newRow("byte order mark") << u("\ufeffstart");
        QTest::newRow("bidi marks") << u("a\u200eb\u200fc\u061cd");
        QTest::newRow("tab and line feeds") << u("\tx\n\ny\n");
        QTest::newRow("combining marks") << u("e\u0301 a\u0308\u0323");
        QTest::newRow("astral") << u("𝔘𝔫𝔦 😀 🇫🇷 𠀀");
        QTest::newRow("override and isolates") << u("x \u202e abc \u202c y \u2067\u05d0\u2069 z");
        QTest::newRow("every embedding")
            << u("\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069");
    }
    void characters_pass_through() {
        QFETCH(QString, text);
        TextBox box;
        box.setPlainText(text);
        QCOMPARE(box.text(), text);
        box.set_text(text);
        QCOMPARE(box.text(), text);
        box.clear();
        const int half = int(text.size() / 2);
        box.append_text(text.left(half));
        box.append_text(text.mid(half));
        QCOMPARE(box.text(), text);
        // Pasted.
        box.clear();
        QApplication::clipboard()->setText(text);
        box.paste();
        QCOMPARE(box.text(), text);
        // Copied back out.
        box.selectAll();
        box.copy();
        QCOMPARE(QApplication::clipboard()->text(), text);
    }

    // The box cannot keep these; they read as the line feed it makes of them.
    void paragraph_breaks_read_as_line_feeds() {
        TextBox box;
        box.setPlainText(u("a\r\nb\rc\u2029d"));
        QCOMPARE(box.text(), u("a\nb\nc\nd"));
    }

    // An override shown as itself would reorder what stands around it; a placeholder does not.
    void embeddings_show_as_placeholders_and_type_as_themselves() {
        TextBox box;
        box.set_text(u("abc \u202e def"));
        QCOMPARE(shown(box), u("abc \ufffc def"));
        QCOMPARE(box.text(), u("abc \u202e def"));
        // Typing right after the placeholder gives plain text, not more placeholders.
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QTextCursor cursor = box.textCursor();
        cursor.setPosition(5);
        box.setTextCursor(cursor);
        QTest::keyClicks(&box, QStringLiteral("xy"));
        QCOMPARE(box.text(), u("abc \u202exy def"));
        QCOMPARE(shown(box), u("abc \ufffcxy def"));
        // A character typed as such is turned into a placeholder too.
        cursor.setPosition(0);
        box.setTextCursor(cursor);
        QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, u("\u2066"));
        QApplication::sendEvent(&box, &typed);
        QCOMPARE(shown(box), u("\ufffcabc \ufffcxy def"));
        QCOMPARE(box.text(), u("\u2066abc \u202exy def"));
        // Undo takes an insertion and its placeholders away in one step.
        box.undo();
        QCOMPARE(box.text(), u("abc \u202exy def"));
        box.selectAll();
        QApplication::clipboard()->setText(u("p \u202d q \u2069"));
        box.paste();
        QCOMPARE(shown(box), u("p \ufffc q \ufffc"));
        box.undo();
        QCOMPARE(box.text(), u("abc \u202exy def"));
        // A copied part holds the real character.
        cursor.setPosition(3);
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        box.setTextCursor(cursor);
        box.copy();
        QCOMPARE(QApplication::clipboard()->text(), u(" \u202ex"));
    }
};

QTEST_MAIN(TextBoxTest)
#include "test_text_box.moc"
