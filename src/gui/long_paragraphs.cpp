#include "gui/long_paragraphs.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>
#include <cstdlib>

namespace quillmere {

namespace {

constexpr int SOFT = QTextFormat::UserProperty + 2;

QTextLayout *laid_out(QPlainTextEdit *box, const QTextBlock &block) {
    // Lays the block out at the box's width if it is not yet.
    box->document()->documentLayout()->blockBoundingRect(block);
    return block.layout();
}

} // namespace

LongParagraphs::LongParagraphs(QPlainTextEdit *box)
    : QObject(box), box_(box), viewport_(box->viewport()) {
    viewport_->installEventFilter(this);
    QTextDocument *doc = box->document();
    connect(doc, &QTextDocument::contentsChange, this, [this](int position, int, int) {
        if (editing_)
            return;
        // Only a change inside a split paragraph moves its lines.
        const QTextBlock block = box_->document()->findBlock(position);
        if (is_soft(block) || is_soft(block.next()))
            schedule(position, false);
    });
}

bool LongParagraphs::is_soft(const QTextBlock &block) {
    return block.isValid() && block.blockFormat().boolProperty(SOFT);
}

QTextBlockFormat LongParagraphs::hard(QTextBlockFormat format) {
    format.clearProperty(SOFT);
    return format;
}

int LongParagraphs::layout_width() const {
    return viewport_->width();
}

void LongParagraphs::split_at(int position) {
    QTextCursor cursor(box_->document());
    cursor.setPosition(position);
    QTextBlockFormat format = cursor.blockFormat();
    format.setProperty(SOFT, true);
    cursor.insertBlock(format, cursor.charFormat());
}

void LongParagraphs::append(const QString &text,
                            const std::function<void(QTextCursor &, const QString &)> &insert) {
    // Appending flows on from the last line; nothing before it moves.
    const QScopedValueRollback<bool> ours(editing_, true);
    QTextCursor end(box_->document());
    end.movePosition(QTextCursor::End);
    end.beginEditBlock();
    for (qsizetype at = 0; at < text.size();) {
        qsizetype n = std::min<qsizetype>(SPLIT_AT / 2, text.size() - at);
        if (text.at(at + n - 1).isHighSurrogate() && at + n < text.size())
            ++n;
        insert(end, text.mid(at, n));
        split_tail();
        end.movePosition(QTextCursor::End);
        at += n;
    }
    end.endEditBlock();
}

void LongParagraphs::split_tail() {
    for (QTextBlock last = box_->document()->lastBlock(); last.length() - 1 > SPLIT_AT;
         last = box_->document()->lastBlock()) {
        const QTextLayout *layout = laid_out(box_, last);
        if (layout->lineCount() < 2)
            return; // one line: nothing wraps
        // Everything but the last line is done: text added later flows on from there.
        split_at(last.position() + layout->lineAt(layout->lineCount() - 1).textStart());
    }
}

bool LongParagraphs::reflow_step(QTextBlock &block, bool whole) {
    const QTextBlock next = block.next();
    if (!is_soft(next))
        return false;
    const int start = block.position();
    const int boundary = block.length() - 1;
    {
        QTextCursor join(box_->document());
        join.setPosition(start + boundary);
        join.deleteChar();
    }
    block = box_->document()->findBlock(start);
    const QTextLayout *layout = laid_out(box_, block);
    // The line start nearest the old boundary keeps the blocks about as long as they were.
    int best = -1;
    for (int i = 1; i < layout->lineCount(); ++i) {
        const int s = layout->lineAt(i).textStart();
        if (best < 0 || std::abs(s - boundary) < std::abs(best - boundary))
            best = s;
    }
    if (best < 0)
        return true; // one line so far: take in the next block too
    split_at(start + best);
    block = box_->document()->findBlock(start + best + 1);
    // The lines wrap where they did: what follows is as it was, unless the width changed.
    return whole || best != boundary;
}

void LongParagraphs::schedule(int position, bool whole) {
    const bool idle = pending_ < 0;
    // A change while a pass is cut short elsewhere: the pass from the earlier of the two may
    // end before it reaches the other, so every boundary from there on is looked at.
    if (!idle && through_ && position != pending_)
        whole = true;
    pending_ = idle ? position : std::min(pending_, position);
    whole_ = whole_ || whole;
    if (idle)
        QTimer::singleShot(0, this, [this] { reflow(); });
}

void LongParagraphs::reflow() {
    if (pending_ < 0)
        return;
    QTextDocument *doc = box_->document();
    // After an undo the boundaries came back with the text; reflowing would lose the redo.
    if (!whole_ && doc->availableRedoSteps() > 0) {
        pending_ = -1;
        through_ = false;
        return;
    }
    QTextBlock block = doc->findBlock(std::min(pending_, doc->characterCount() - 1));
    // The line before a soft boundary may take in words from after it.
    if (is_soft(block))
        block = block.previous();
    const bool whole = whole_;
    const bool through = through_;
    pending_ = -1;
    whole_ = false;
    through_ = false;
    const QScopedValueRollback<bool> ours(editing_, true);
    QTextCursor edit(doc);
    // With the change that moved the lines, so Ctrl+Z takes both away together.
    edit.joinPreviousEditBlock();
    QElapsedTimer slice;
    slice.start();
    while (block.isValid()) {
        if (!reflow_step(block, whole || through)) {
            if (!whole)
                break;
            block = block.next(); // the next split paragraph, if any
        }
        if (block.isValid() && slice.nsecsElapsed() > slice_ns_) {
            pending_ = block.position();
            whole_ = whole;
            // Where it goes on, the boundary just made is where it was: what follows is still
            // to be looked at, up to the paragraph's end, without stopping there.
            through_ = true;
            QTimer::singleShot(0, this, [this] { reflow(); });
            break;
        }
    }
    edit.endEditBlock();
}

bool LongParagraphs::step_over(int key, bool select, bool word) {
    QTextCursor cursor = box_->textCursor();
    const QTextCursor::MoveMode mode = select ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const QTextBlock block = cursor.block();
    const bool at_soft_start = cursor.atBlockStart() && is_soft(block);
    const bool before_soft = cursor.atBlockEnd() && is_soft(block.next());
    // The boundary is no character: a step over it goes on to the character, or the word,
    // beyond it, as in one block.
    const auto across = [&](QTextCursor::MoveOperation over, QTextCursor::MoveOperation step,
                            QTextCursor::MoveMode how) {
        cursor.movePosition(over, how);
        cursor.movePosition(step, how);
    };
    const QTextCursor::MoveOperation back =
        word ? QTextCursor::PreviousWord : QTextCursor::PreviousCharacter;
    const QTextCursor::MoveOperation ahead =
        word ? QTextCursor::NextWord : QTextCursor::NextCharacter;
    // As the toolkit does: one code point back or the character ahead, or to the word's end.
    const auto remove_beyond = [&](QTextCursor::MoveOperation over,
                                   QTextCursor::MoveOperation step) {
        cursor.movePosition(over);
        if (word) {
            cursor.movePosition(step, QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        } else if (over == QTextCursor::PreviousCharacter) {
            cursor.deletePreviousChar();
        } else {
            cursor.deleteChar();
        }
    };
    switch (key) {
    case Qt::Key_Left:
        if (!at_soft_start)
            return false;
        across(QTextCursor::PreviousCharacter, back, mode);
        break;
    case Qt::Key_Right:
        if (!before_soft)
            return false;
        across(QTextCursor::NextCharacter, ahead, mode);
        break;
    case Qt::Key_Backspace:
        if (!at_soft_start || cursor.hasSelection() || (select && word))
            return false;
        remove_beyond(QTextCursor::PreviousCharacter, back);
        break;
    case Qt::Key_Delete:
        if (!before_soft || cursor.hasSelection() || (select && word))
            return false;
        remove_beyond(QTextCursor::NextCharacter, ahead);
        break;
    default:
        return false;
    }
    box_->setTextCursor(cursor);
    return true;
}

bool LongParagraphs::eventFilter(QObject *watched, QEvent *event) {
    // The viewport, not the box: it is also watched while the box is being destroyed.
    if (watched == viewport_ && event->type() == QEvent::Resize && layout_width() != width_) {
        const bool first = width_ < 0;
        width_ = layout_width();
        // New widths wrap the lines elsewhere: every boundary moves.
        if (!first && box_->document()->blockCount() > 1)
            schedule(0, true);
    }
    return QObject::eventFilter(watched, event);
}

} // namespace quillmere
