#pragma once

#include <QObject>
#include <QString>
#include <QTextBlockFormat>

#include <chrono>
#include <functional>

class QPlainTextEdit;
class QTextBlock;
class QTextCursor;
class QWidget;

namespace quillmere {

// A plain text box lays out a whole paragraph again whenever any of it changes, and a streamed
// draft of one long paragraph (200,000 characters, say) then takes hundreds of milliseconds a
// piece. So a paragraph longer than LongParagraphs::SPLIT_AT characters is held as several
// blocks, each ending where a line of the paragraph wraps anyway: the box shows the same lines,
// and a change lays out only the block it touches. The boundaries between those blocks are
// soft: the text reads without them (TextBox::text), the keys step over them, a line break
// typed or pasted is a hard one, and they move when the box's width or the text before them
// changes, so they keep sitting where the lines wrap.
class LongParagraphs : public QObject {
public:
    static constexpr int SPLIT_AT = 3000;

    explicit LongParagraphs(QPlainTextEdit *box);

    // Whether the boundary before `block` is soft.
    static bool is_soft(const QTextBlock &block);
    static QTextBlockFormat hard(QTextBlockFormat format);

    // Appends `text` at the end through `insert` as one edit block, in pieces, splitting the
    // last block where its lines wrap while it is longer than SPLIT_AT.
    void append(const QString &text,
                const std::function<void(QTextCursor &, const QString &)> &insert);

    // How long one pass of moving boundaries may run before it gives the event loop back and
    // goes on at the next turn (well inside a frame by default).
    void set_slice(std::chrono::nanoseconds slice) { slice_ns_ = slice.count(); }

    // For the box's key handling: true when `key` (with Shift to select, Ctrl for a word)
    // crossed a soft boundary and was handled.
    bool step_over(int key, bool select, bool word);

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Moves the soft boundaries of the paragraph from `position` on to where its lines wrap
    // now, for a slice of time; the rest follows on the next turn of the event loop.
    void schedule(int position, bool whole);
    void reflow();
    // One boundary: joins the block with the next, soft one and splits it again where a line
    // starts. False when nothing after it needs to move.
    bool reflow_step(QTextBlock &block, bool whole);
    void split_at(int position);
    void split_tail();
    int layout_width() const;

    QPlainTextEdit *box_;
    QWidget *viewport_;
    bool editing_ = false; // our own changes are no reason to reflow
    int pending_ = -1;     // where the next reflow starts; -1: none due
    bool whole_ = false;   // every boundary after it moves (the width changed)
    bool through_ = false; // a pass cut short: no stop before the paragraph's end
    qint64 slice_ns_ = 6'000'000;
    int width_ = -1;
};

} // namespace quillmere
