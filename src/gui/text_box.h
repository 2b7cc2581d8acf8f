#pragma once

#include <QPlainTextEdit>
#include <QString>
#include <QTextBlock>
#include <QTextCursor>

namespace quillmere {

class LongParagraphs;

// A plain text box that holds exactly the characters given to it and shows every one of them.
// Reading it gives those characters back: a no-break space stays one, U+2028 stays U+2028; only
// the paragraph breaks the box makes of line feeds (and of a lone carriage return or U+2029,
// which it cannot keep) read as line feeds. Bidirectional embeddings, overrides and isolates
// show as marked placeholders ("RLO") instead of silently reordering the text around them, and
// still read as themselves. Text goes in through set_text, append_text, pasting or typing
// (setPlainText would show the controls as they are).
class TextBox : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit TextBox(QWidget *parent = nullptr);

    QString text() const;
    // Replaces everything, as one step that Ctrl+Z undoes.
    void set_text(const QString &text);
    // At the end, wherever the user's cursor stands.
    void append_text(const QString &text);
    // How a long paragraph is held as several blocks.
    LongParagraphs &paragraphs() { return *paragraphs_; }

protected:
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString text_between(int from, int to) const;
    static void insert(QTextCursor &cursor, const QString &text);
    // Blocks `from` to `to` begin on a hard line break.
    static void make_hard(QTextBlock from, const QTextBlock &to);

    LongParagraphs *paragraphs_;
};

} // namespace quillmere
