/*
 * Keeps bidirectional controls out of the document's own text: insert stores each as an object
 * replacement character whose format carries the code point, PlaceholderPainter draws it, and
 * text_between turns it back into the control. Pasted and appended text and typed controls go in
 * through insert; text and the clipboard read through text_between. The second concern is soft
 * blocks, the pieces LongParagraphs splits a paragraph into: they read as no line break, so a real
 * break made inside one has to be marked hard.
 */
#include "gui/text_box.h"

#include "core/typing/control_characters.h"
#include "gui/long_paragraphs.h"
#include "gui/palette.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>

#include <algorithm>

namespace quillmere {

namespace {

// The object type ties a placeholder's format to the painter registered in the constructor; the
// property holds the control it stands for. Both lie in the ranges Qt leaves to applications.
constexpr int PLACEHOLDER = QTextFormat::UserObject + 1;
constexpr int CODE_POINT = QTextFormat::UserProperty + 1;

QString abbreviation(char32_t ch) {
    switch (ch) {
    case 0x202a:
        return QStringLiteral("LRE");
    case 0x202b:
        return QStringLiteral("RLE");
    case 0x202c:
        return QStringLiteral("PDF");
    case 0x202d:
        return QStringLiteral("LRO");
    case 0x202e:
        return QStringLiteral("RLO");
    case 0x2066:
        return QStringLiteral("LRI");
    case 0x2067:
        return QStringLiteral("RLI");
    case 0x2068:
        return QStringLiteral("FSI");
    // Catches everything not listed above, so a further control accepted by is_bidi_control needs
    // its own case or it will show as PDI.
    default:
        return QStringLiteral("PDI");
    }
}

// Draws a placeholder as its abbreviation in a yellow frame, a little smaller than the text.
class PlaceholderPainter : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;

    QSizeF intrinsicSize(QTextDocument *doc, int, const QTextFormat &format) override {
        const QFontMetricsF fm(label_font(doc));
        const QFontMetricsF text_fm(doc->defaultFont());
        // The 6 leaves 3 pixels on either side of the centred label. The height is the ascent of
        // the normal text, so a placeholder does not make its line taller.
        return {fm.horizontalAdvance(label(format)) + 6, text_fm.ascent()};
    }

    void drawObject(QPainter *painter, const QRectF &rect, QTextDocument *doc, int,
                    const QTextFormat &format) override {
        painter->save();
        const QColor yellow(QString::fromUtf8(palette::YELLOW));
        painter->setPen(yellow);
        painter->drawRect(rect.adjusted(0.5, 0.5, -1.5, -0.5));
        painter->setFont(label_font(doc));
        painter->drawText(rect, Qt::AlignCenter, label(format));
        painter->restore();
    }

private:
    static QFont label_font(QTextDocument *doc) {
        QFont font = doc->defaultFont();
        font.setPointSizeF(font.pointSizeF() * 0.7);
        return font;
    }
    static QString label(const QTextFormat &format) {
        return abbreviation(char32_t(format.intProperty(CODE_POINT)));
    }
};

bool is_placeholder(const QTextCharFormat &format) {
    return format.objectType() == PLACEHOLDER;
}

} // namespace

TextBox::TextBox(QWidget *parent) : QPlainTextEdit(parent), paragraphs_(new LongParagraphs(this)) {
    document()->documentLayout()->registerHandler(PLACEHOLDER, new PlaceholderPainter(this));
    // Next to a placeholder the cursor takes on its format; typed text must not.
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (is_placeholder(textCursor().charFormat()))
            setCurrentCharFormat(QTextCharFormat());
    });
}

QString TextBox::text() const {
    // The count includes the separator that ends the last block, which is not text: an empty
    // document counts 1 and reads as an empty string.
    return text_between(0, document()->characterCount() - 1);
}

// Positions are the document's, where each block's end takes one. With "ab" and "cd" as hard
// blocks at 0 and 3, the range 1 to 4 reads "b", a line feed, "c"; a range ending at 3 still
// includes the line feed, one ending at 2 does not.
QString TextBox::text_between(int from, int to) const {
    QString out;
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        if (block.position() > from && !LongParagraphs::is_soft(block))
            out += QLatin1Char('\n');
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(from, fragment.position());
            const int end = std::min(to, fragment.position() + fragment.length());
            if (start >= end)
                continue;
            if (is_placeholder(fragment.charFormat())) {
                const char32_t ch = char32_t(fragment.charFormat().intProperty(CODE_POINT));
                // Equal placeholders side by side may share one fragment, so the control is
                // written once for each position covered.
                for (int i = start; i < end; ++i)
                    out += QString::fromUcs4(&ch, 1);
            } else {
                out += fragment.text().mid(start - fragment.position(), end - start);
            }
        }
    }
    return out;
}

void TextBox::insert(QTextCursor &cursor, const QString &text) {
    // One edit block: Ctrl+Z takes the whole insertion away, placeholders with it.
    cursor.beginEditBlock();
    const QTextBlock first = cursor.block();
    qsizetype run = 0;
    // Runs one step past the end to flush the last run. For "ab", U+202E, "cd", the stop at 2
    // inserts "ab" and the placeholder and sets run to 3; the stop at 5 inserts "cd". The empty
    // format keeps plain text from taking on that of a placeholder beside it.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !is_bidi_control(text.at(i).unicode()))
            continue;
        if (i > run)
            cursor.insertText(text.mid(run, i - run), QTextCharFormat());
        if (i < text.size()) {
            QTextCharFormat format;
            format.setObjectType(PLACEHOLDER);
            format.setProperty(CODE_POINT, int(text.at(i).unicode()));
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
        }
        run = i + 1;
    }
    // Line breaks in the text are hard ones, wherever they went in.
    if (LongParagraphs::is_soft(first))
        make_hard(first.next(), cursor.block());
    cursor.endEditBlock();
}

// Does nothing when `from` is invalid or lies after `to`, which is what insert passes when its
// text held no line break. The change goes through a QTextCursor so that undo covers it.
void TextBox::make_hard(QTextBlock from, const QTextBlock &to) {
    for (; from.isValid() && from.blockNumber() <= to.blockNumber(); from = from.next()) {
        QTextCursor block(from);
        block.setBlockFormat(LongParagraphs::hard(from.blockFormat()));
    }
}

void TextBox::set_text(const QString &text) {
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    insert(all, text);
}

void TextBox::append_text(const QString &text) {
    // Passing insert as the callback gives appended pieces the same placeholders as pasted text.
    paragraphs_->append(text, [](QTextCursor &end, const QString &piece) { insert(end, piece); });
}

QMimeData *TextBox::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    // The default would copy the replacement characters instead of the controls, and a line break
    // for each soft block.
    data->setText(text_between(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void TextBox::insertFromMimeData(const QMimeData *source) {
    if (!source->hasText())
        return;
    // textCursor returns a copy, so the moved cursor has to be set back on the box.
    QTextCursor cursor = textCursor();
    insert(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void TextBox::keyPressEvent(QKeyEvent *event) {
    // Keypad arrows carry this modifier and should count as plain arrows. The paragraphs get the
    // key first; when step_over returns true, the base class must not see it as well.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    if ((mods & ~(Qt::ShiftModifier | Qt::ControlModifier)) == Qt::NoModifier && !isReadOnly() &&
        paragraphs_->step_over(event->key(), mods & Qt::ShiftModifier,
                               mods & Qt::ControlModifier)) {
        ensureCursorVisible();
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Tells whether the key really made a block. If not, as in a read-only box, the cursor may
        // stand in an existing soft block, which must stay soft or its paragraph would read as
        // two.
        const int blocks = document()->blockCount();
        QPlainTextEdit::keyPressEvent(event);
        // The new line took the format of the one it broke: a typed break is a hard one.
        const QTextBlock block = textCursor().block();
        if (document()->blockCount() > blocks && LongParagraphs::is_soft(block)) {
            QTextCursor edit(block);
            // Joins the key's own edit, so one undo takes back both the break and its marking.
            edit.joinPreviousEditBlock();
            make_hard(block, block);
            edit.endEditBlock();
        }
        return;
    }
    const QString typed = event->text();
    const bool control = std::any_of(typed.begin(), typed.end(),
                                     [](QChar c) { return is_bidi_control(c.unicode()); });
    // Ordinary keys stay with Qt, and so do all keys left over in a read-only box, since insert
    // would change the document regardless.
    if (!control || isReadOnly()) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    QTextCursor cursor = textCursor();
    insert(cursor, typed);
    setTextCursor(cursor);
    event->accept();
}

} // namespace quillmere

#include "text_box.moc"
