/*
 * Gives widgets their fonts and colours, mostly through a style sheet per widget filled in from
 * the palette's C strings by way of qs. The make_ functions take their font from ui_font, and
 * make_label colours through set_label_colour, which can recolour the same label later. A widget
 * made without a parent belongs to the caller until a layout or parent takes it.
 */
#include "gui/style.h"

#include "gui/palette.h"
#include "gui/text_box.h"

#include <QCursor>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace quillmere {

using namespace palette;

QString qs(const char *utf8) {
    return QString::fromUtf8(utf8);
}

QString ui_font_family() {
    // Looked up at the first call and kept. The font database needs a QGuiApplication, so that
    // call must come after the application object is made.
    static const QString family = [] {
        const QString wanted = qs(FONT);
        if (QFontDatabase::hasFamily(wanted))
            return wanted;
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return family;
}

QFont ui_font(int points, bool bold) {
    QFont font(ui_font_family(), points, bold ? QFont::Bold : QFont::Normal);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

// Replaces the label's whole style sheet, so both colours are set each time; a null bg means BG,
// not the background it had before.
void set_label_colour(QLabel *label, const char *fg, const char *bg) {
    label->setStyleSheet(
        QStringLiteral("QLabel { color: %1; background: %2; }").arg(qs(fg), qs(bg ? bg : BG)));
}

QLabel *make_label(const QString &text, int points, bool bold, const char *fg, const char *bg,
                   QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(ui_font(points, bold));
    set_label_colour(label, fg, bg);
    return label;
}

QPushButton *make_button(const QString &text, int points, bool bold, ButtonColours c, int pad_w,
                         int pad_h, QWidget *parent) {
    auto *button = new QPushButton(text, parent);
    button->setFont(ui_font(points, bold));
    button->setCursor(Qt::PointingHandCursor);
    button->setFlat(true);
    // Each arg call fills the lowest markers left, so the chain's order matters. CSS padding takes
    // the vertical value first: pad_w 12 and pad_h 4 give "padding: 4px 12px".
    button->setStyleSheet(
        QStringLiteral(
            "QPushButton { color: %1; background: %2; border: none; padding: %3px %4px; }"
            "QPushButton:pressed { color: %5; background: %6; }"
            "QPushButton:disabled { color: #a3a3a3; background: %2; }")
            .arg(qs(c.fg), qs(c.bg))
            .arg(pad_h)
            .arg(pad_w)
            .arg(qs(c.pressed_fg ? c.pressed_fg : c.fg), qs(c.pressed_bg)));
    return button;
}

TextBox *make_text_box(int lines) {
    auto *box = new TextBox;
    box->setFont(ui_font(11));
    box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    box->setFrameShape(QFrame::NoFrame);
    // Leaves the sheet's padding as the only inset, which the height below counts on.
    box->document()->setDocumentMargin(0);
    box->setStyleSheet(QStringLiteral("QPlainTextEdit { color: %1; background: %2; border: none;"
                                      " padding: 10px; selection-background-color: %3; }")
                           .arg(qs(FG), qs(BG_INPUT), qs(BG_LIGHT)) +
                       scrollbar_style());
    QPalette pal = box->palette();
    pal.setColor(QPalette::Text, QColor(qs(FG))); // the insertion cursor follows the text colour
    box->setPalette(pal);
    // The 10 is the sheet's padding, above and below, and must change with it. Five lines of 18
    // pixels give 90 + 20 + 2 = 112. The font has to be set by now, as it is measured here.
    box->setFixedHeight(QFontMetrics(box->font()).lineSpacing() * lines + 2 * 10 + 2);
    return box;
}

QString scrollbar_style() {
    return QStringLiteral(
               "QScrollBar:vertical { background: %1; width: 14px; margin: 0; border: none; }"
               "QScrollBar::handle:vertical { background: %2; min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical {"
               " background: %2; height: 0; border: none; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: %1; }")
        .arg(qs(BG_INPUT), qs(BG_LIGHT));
}

} // namespace quillmere
