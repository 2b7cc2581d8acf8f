#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace quillmere {

class TextBox;

// The app's font at a size in points; "Segoe UI" where installed, else the system's
// sans-serif family.
QFont ui_font(int points, bool bold = false);
QString ui_font_family();

QString qs(const char *utf8);

// A label in the given font and colours.
QLabel *make_label(const QString &text, int points, bool bold, const char *fg, const char *bg,
                   QWidget *parent = nullptr);

struct ButtonColours {
    const char *fg, *bg;
    const char *pressed_fg, *pressed_bg; // pressed_fg may be null: keep the normal colour
};
// A flat button without border, inner padding w x h, hand cursor.
QPushButton *make_button(const QString &text, int points, bool bold, ButtonColours colours,
                         int pad_w, int pad_h, QWidget *parent = nullptr);

void set_label_colour(QLabel *label, const char *fg, const char *bg);

// A scrolled, word-wrapping text box in the app's style, lines high.
TextBox *make_text_box(int lines);

// Dark scrollbars for every scroll area of a window.
QString scrollbar_style();

} // namespace quillmere
