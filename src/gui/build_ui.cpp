// The main window's content, top to bottom.
#include "gui/free_spin_box.h"
#include "gui/palette.h"
#include "gui/quillmere.h"
#include "gui/run_panel.h"
#include "gui/style.h"
#include "gui/text_box.h"
#include "gui/wheel_scroller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace quillmere {

using namespace palette;

namespace {

// A frame of the content with margins around its children.
QWidget *section(QVBoxLayout *content, int h_margin, int top, int bottom, QBoxLayout **inner,
                 bool vertical = true) {
    // The frame starts without a parent; adding it to content below puts it, and with it all its
    // children, in the container's ownership.
    auto *frame = new QWidget;
    QBoxLayout *layout = vertical ? static_cast<QBoxLayout *>(new QVBoxLayout(frame))
                                  : static_cast<QBoxLayout *>(new QHBoxLayout(frame));
    layout->setContentsMargins(h_margin, top, h_margin, bottom);
    layout->setSpacing(0);
    content->addWidget(frame);
    *inner = layout;
    // Callers fill the layout handed back through inner; the returned frame matters only where a
    // child needs a parent at construction, as the slider rows do.
    return frame;
}

// The gaps are items of the content column, not margins of the widget, so they stay even while the
// widget is hidden.
void add_with_margins(QVBoxLayout *content, QWidget *widget, int top, int bottom,
                      Qt::Alignment align = {}) {
    content->addSpacing(top);
    content->addWidget(widget, 0, align);
    content->addSpacing(bottom);
}

} // namespace

// root must exist before this runs. Every part is appended to the one content column, so the order
// of the calls is the order on the screen.
void Quillmere::_build_ui() {
    // Scroll container: the canvas fills the window; its scrollbar sits on the right.
    auto *outer = new QVBoxLayout(root);
    outer->setContentsMargins(0, 0, 0, 0);
    _canvas = new QScrollArea(root);
    _canvas->setFrameShape(QFrame::NoFrame);
    _canvas->setFocusPolicy(Qt::NoFocus);
    _canvas->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always shown, so the width left for the content does not jump when its height grows past the
    // window's, for example when a hidden label appears.
    _canvas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The content always spans the canvas's width; its height sets the scroll range.
    _canvas->setWidgetResizable(true);
    _canvas->setStyleSheet(
        QStringLiteral("QScrollArea { background: %1; border: none; }").arg(qs(BG)) +
        scrollbar_style());
    _scrollbar = _canvas->verticalScrollBar();
    outer->addWidget(_canvas);

    container = new QWidget;
    container->setObjectName(QStringLiteral("container"));
    // The selector names the container alone; a bare background rule would be inherited by the
    // widgets inside it.
    container->setStyleSheet(QStringLiteral("#container { background: %1; }").arg(qs(BG)));
    auto *content = new QVBoxLayout(container);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    // The scroll area takes ownership of the container here. Sections added to its layout
    // afterwards still count towards the scroll range, because the widget is resizable.
    _canvas->setWidget(container);

    wheel = new WheelScroller(_canvas, current_wheel_platform());
    // Installed on the application, not on the canvas, so the scroller sees events before the
    // widget they are bound for, whichever child the pointer is over.
    qApp->installEventFilter(wheel);

    add_with_margins(content, make_label(qs("⌨  Quillmere"), 20, true, ACCENT, BG), 16, 2,
                     Qt::AlignHCenter);
    content->addWidget(make_label(qs("Paste your text, tweak the settings, and press Start."), 10,
                                  false, FG_DIM, BG),
                       0, Qt::AlignHCenter);

    build_text_section(content);
    build_settings_section(content);
    build_progress_section(content);
    build_button_rows(content);

    hint_label = make_label(qs("Hotkeys:  F6 = Start / Pause  ·  F7 = Stop"), 9, false, FG_DIM, BG);
    add_with_margins(content, hint_label, 0, 8, Qt::AlignHCenter);
    // Takes up the spare height when the window is taller than the content, so the rows stay
    // packed at the top.
    content->addStretch(1);
}

void Quillmere::build_text_section(QVBoxLayout *content) {
    QBoxLayout *text = nullptr;
    section(content, 24, 10, 4, &text);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(make_label(qs("Text to type"), 10, true, FG, BG));
    top->addStretch(1);
    ai_btn = make_button(qs("✨ AI Assistant"), 9, true, {BG, ACCENT, BG, ACCENT_HOVER}, 8, 2);
    connect(ai_btn, &QPushButton::clicked, this, &Quillmere::_open_ai_window);
    top->addWidget(ai_btn);
    text->addLayout(top);

    text_box = make_text_box(8);
    text->addSpacing(4);
    text->addWidget(text_box);
}

// Makes a row and files it in slider_rows under its setting's key; placing it in a layout is left
// to the caller. fmt is captured by value because the row can call the formatter long after this
// method has returned.
SliderRow *Quillmere::_slider_row(QWidget *parent, const QString &label_text, const SettingVar &var,
                                  double lo, double hi, double res, LabelFormat fmt,
                                  const QString &default_text) {
    auto *row = new SliderRow(
        parent, label_text, var, lo, hi, res,
        [fmt](double value) { return format_setting_value(fmt, value); }, default_text);
    slider_rows[var.key] = row;
    return row;
}

FreeSpinBox *Quillmere::make_spin_box(SettingKey key) {
    const SettingInfo &info = setting_info(key);
    auto *box = new FreeSpinBox(info.lo, info.hi, info.step);
    box->setFont(ui_font(9));
    box->show_value(info.default_value);
    // Room for five digits plus 24 pixels for the frame and arrows: with digits 7 pixels wide that
    // is 5 * 7 + 24 = 59.
    box->setFixedWidth(QFontMetrics(box->font()).horizontalAdvance(QLatin1Char('0')) * 5 + 24);
    // Connected after the default is shown, so filling it in cannot reach this handler and write
    // to the settings.
    connect(box, &FreeSpinBox::text_edited, this, [this, key](const QString &text) {
        // Raised around the write, so code that runs during it can tell that the change came from
        // typing in a box.
        spin_editing_ = true;
        double value = 0;
        // Text that parses goes to set; text that does not, and a number that set refuses, both
        // end in set_invalid.
        try {
            if (parse_number(text, &value))
                settings->set(key, value);
            else
                settings->set_invalid(key);
        } catch (const SettingRefused &) {
            settings->set_invalid(key); // a number too large to be a duration
        }
        // A refusal is caught above, so the flag comes down after it as well.
        spin_editing_ = false;
    });
    return box;
}

void Quillmere::build_settings_section(QVBoxLayout *content) {
    QBoxLayout *box = nullptr;
    QWidget *frame = section(content, 24, 6, 4, &box);

    auto heading = [&](const char *text, int top) {
        box->addSpacing(top);
        box->addWidget(make_label(qs(text), 9, true, FG_DIM, BG));
        box->addSpacing(1);
    };
    // Label, range, step and format all come from the setting's own entry. The default is written
    // with the same format as the live value, so the two read alike.
    auto slider = [&](const SettingVar &var) {
        const SettingInfo &info = setting_info(var.key);
        box->addWidget(_slider_row(
            frame, qs(info.row_label), var, info.lo, info.hi, info.step, info.format,
            QString::fromStdString(format_setting_value(info.format, info.default_value))));
    };

    heading("─ Basic", 0);
    slider(speed_var);
    // Beside the speed's value: what typing tests would call it.
    wpm_label = make_label(qs("180 wpm"), 8, false, FG_DIM, BG);
    // Sized for a long reading, so the slider does not shift as the number changes. The fixed
    // width also takes effect at once, which lets the loop below read it before any layout has
    // run.
    wpm_label->setFixedWidth(QFontMetrics(wpm_label->font()).horizontalAdvance(qs("2400 wpm")));
    // Relies on the speed row having been made just above: looking up a key that is not there
    // would give a null row.
    slider_rows[SettingKey::speed]->layout()->addWidget(wpm_label);
    slider(rand_var);
    heading("─ Mistakes", 8);
    slider(typo_var);
    slider(word_retype_var);
    slider(sentence_retype_var);
    heading("─ Thinking pauses", 8);
    // The loop below pads the rows that slider_rows holds by then, so a slider must be made before
    // it or it comes out longer than the others.
    slider(pause_chance_var);
    // The other rows keep the room of the speed's wpm column, so every slider has one length.
    for (const auto &[key, row] : slider_rows)
        if (key != SettingKey::speed)
            row->layout()->addItem(
                new QSpacerItem(wpm_label->width(), 0, QSizePolicy::Fixed, QSizePolicy::Minimum));

    auto *duration = new QHBoxLayout;
    duration->setContentsMargins(0, 3, 0, 3);
    duration->setSpacing(0);
    duration->addWidget(make_label(qs("Pause duration  (sec)"), 9, false, FG, BG));
    duration->addStretch(1);
    pause_min_box = make_spin_box(SettingKey::pause_min);
    pause_max_box = make_spin_box(SettingKey::pause_max);
    for (auto [text, spin] : {std::pair{"min", pause_min_box}, std::pair{"max", pause_max_box}}) {
        duration->addSpacing(8);
        duration->addWidget(make_label(qs(text), 8, false, FG_DIM, BG));
        duration->addSpacing(2 + 2);
        duration->addWidget(spin);
    }
    box->addLayout(duration);

    heading("─ Run", 8);
    run_panel = new RunPanel(deps_.run_options, frame);
    box->addWidget(run_panel);
}

void Quillmere::build_progress_section(QVBoxLayout *content) {
    QBoxLayout *box = nullptr;
    section(content, 24, 8, 0, &box);

    progress = new QProgressBar;
    progress->setRange(0, 100);
    progress->setValue(0);
    // The percentage has a label of its own under the bar.
    progress->setTextVisible(false);
    progress->setFixedHeight(14);
    progress->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; }"
                                           "QProgressBar::chunk { background: %2; }")
                                .arg(qs(BG_INPUT), qs(ACCENT)));
    box->addSpacing(4);
    box->addWidget(progress);
    box->addSpacing(6);

    auto *stats = new QHBoxLayout;
    stats->setContentsMargins(0, 0, 0, 0);
    percent_label = make_label(qs("0 %"), 11, true, GREEN, BG);
    time_label = make_label(qs("Time remaining: –"), 10, false, FG_DIM, BG);
    status_label = make_label(qs("Ready"), 10, false, FG_DIM, BG);
    status_label->setAlignment(Qt::AlignCenter);
    stats->addWidget(percent_label);
    // The stretch centres the status in the space between its neighbours, not in the window, so it
    // moves a little as their texts change width.
    stats->addWidget(status_label, 1);
    stats->addWidget(time_label);
    box->addLayout(stats);

    verdict_label = make_label(QString(), 9, false, FG_DIM, BG);
    verdict_label->setObjectName(qs("verdict_label"));
    verdict_label->setAlignment(Qt::AlignCenter);
    // A long text has to grow downwards: the canvas has no horizontal scroll bar, so content wider
    // than the window would be cut off.
    verdict_label->setWordWrap(true);
    verdict_label->hide();
    box->addWidget(verdict_label);
}

void Quillmere::build_button_rows(QVBoxLayout *content) {
    QBoxLayout *files = nullptr;
    section(content, 24, 6, 2, &files, false);
    // In order: text, background, text when pressed, background when pressed.
    const ButtonColours input{FG, BG_INPUT, FG, BG_LIGHT};
    import_btn = make_button(qs("⇩ Import Settings"), 9, false, input, 10, 4);
    export_btn = make_button(qs("⇧ Export Settings"), 9, false, input, 10, 4);
    // The controller is looked up through this at the click, so it need not exist yet while the
    // buttons are being built.
    connect(import_btn, &QPushButton::clicked, this,
            [this] { settings_controller_->_import_settings(); });
    connect(export_btn, &QPushButton::clicked, this,
            [this] { settings_controller_->_export_settings(); });
    files->addWidget(import_btn, 1);
    files->addSpacing(4 + 4);
    files->addWidget(export_btn, 1);
    // Said here, not in a dialog: the settings cannot be saved, and the user should know
    // before closing, without being stopped by it.
    QBoxLayout *notice = nullptr;
    // With no margin above or below, the frame takes up no height while its only label is hidden.
    section(content, 24, 0, 0, &notice);
    settings_notice = make_label(QString(), 9, false, YELLOW, BG);
    settings_notice->setObjectName(QStringLiteral("settings_notice"));
    settings_notice->setWordWrap(true);
    settings_notice->hide();
    notice->addWidget(settings_notice);

    QBoxLayout *run = nullptr;
    section(content, 24, 12, 14, &run, false);
    start_btn = make_button(qs("▶  Start"), 12, true, {BG, ACCENT, BG, ACCENT_HOVER}, 20, 8);
    stop_btn = make_button(qs("■  Stop"), 12, true, {BG, RED, BG, STOP_PRESSED}, 20, 8);
    // There is nothing to stop until a run begins.
    stop_btn->setEnabled(false);
    resume_btn = make_button(qs("↻ Resume"), 12, true, {BG, GREEN, BG, DONE_PRESSED}, 20, 8);
    // Its gap to Start goes with it when it hides.
    resume_btn->setStyleSheet(resume_btn->styleSheet() +
                              QStringLiteral("QPushButton { margin-left: 12px; }"));
    resume_btn->hide();
    connect(start_btn, &QPushButton::clicked, this, &Quillmere::_on_start);
    connect(resume_btn, &QPushButton::clicked, this, &Quillmere::_on_resume);
    connect(stop_btn, &QPushButton::clicked, this, &Quillmere::_on_stop);
    // Equal stretches share the row evenly where the labels fit. In a content width of 600, the
    // margins leave 552 and the gap before Stop 540: 270 each for Start and Stop, or 180 each once
    // Resume shows.
    run->addWidget(start_btn, 1);
    run->addWidget(resume_btn, 1);
    run->addSpacing(6 + 6);
    run->addWidget(stop_btn, 1);
}

} // namespace quillmere
