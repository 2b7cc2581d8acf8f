/*
 * Builds the rows for the finish time, the focus guard and the check of what arrives, and ties
 * them to the stored RunOptions. User changes go from the widgets' signals into the options, while
 * the getters answer from the widgets and from what is available. The focus guard and the check
 * each have an availability flag that turns the answer to false without losing the stored choice.
 * For the check, set_reader comes first, then ask_bus, whose answer enables the box; until then
 * read_back() is false.
 */
#include "gui/run_panel.h"

#include "gui/palette.h"
#include "gui/style.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace quillmere {

using namespace palette;

namespace {

// Ticked in the hover blue: the accent blue belongs to the Start button, and the end-to-end
// tests find Start by it.
QCheckBox *make_check(const QString &text) {
    // Created without a parent; the panel takes ownership when the box is added to its layout.
    auto *box = new QCheckBox(text);
    box->setFont(ui_font(9));
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(
        QStringLiteral("QCheckBox { color: %1; background: %2; spacing: 6px; }"
                       "QCheckBox:disabled { color: %3; }"
                       "QCheckBox::indicator { width: 12px; height: 12px; background: %4;"
                       " border: 1px solid %5; }"
                       "QCheckBox::indicator:checked { background: %6; border-color: %6; }"
                       "QCheckBox::indicator:disabled { background: %2; border-color: %3; }"
                       // A choice kept while the box waits for what it depends on.
                       "QCheckBox::indicator:checked:disabled { background: %3; }")
            .arg(qs(FG), qs(BG), qs(FG_DIM), qs(BG_INPUT), qs(BG_LIGHT), qs(ACCENT_HOVER)));
    return box;
}

QSpinBox *make_time_box(int hi, const QString &suffix) {
    auto *box = new QSpinBox;
    // Zero is allowed in each box so that 0 h 30 min can be entered. At most the two give 99 * 60
    // + 59 = 5999 minutes, which is RunOptions::LONGEST_FINISH_MINUTES.
    box->setRange(0, hi);
    box->setSuffix(suffix);
    box->setFont(ui_font(9));
    box->setAlignment(Qt::AlignRight);
    // The arrows are triangles made of borders: an element of no size with two transparent sides
    // shows only its third border, in the text colour.
    box->setStyleSheet(
        QStringLiteral("QSpinBox { color: %1; background: %2; border: none; padding: 1px 2px; }"
                       "QSpinBox:disabled { color: %3; }"
                       "QSpinBox::up-button, QSpinBox::down-button { background: %4; border: "
                       "none; width: 14px; }"
                       "QSpinBox::up-arrow { width: 0; height: 0; border-left: 4px solid "
                       "transparent; border-right: 4px solid transparent; border-bottom: 4px "
                       "solid %1; }"
                       "QSpinBox::down-arrow { width: 0; height: 0; border-left: 4px solid "
                       "transparent; border-right: 4px solid transparent; border-top: 4px solid "
                       "%1; }")
            .arg(qs(FG), qs(BG_INPUT), qs(FG_DIM), qs(BG_LIGHT)));
    return box;
}

} // namespace

RunPanel::RunPanel(std::shared_ptr<RunOptions> options, QWidget *parent)
    : QWidget(parent), options_(std::move(options)) {
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);

    // This row has no parent until rows->addLayout(finish), which also makes the panel the parent
    // of the widgets in it.
    auto *finish = new QHBoxLayout;
    finish->setContentsMargins(0, 3, 0, 3);
    finish->setSpacing(0);
    finish_check = make_check(qs("Finish in"));
    finish_hours = make_time_box(99, qs(" h"));
    finish_minutes = make_time_box(59, qs(" min"));
    pace_label = make_label({}, 8, false, FG_DIM, BG);
    finish->addWidget(finish_check);
    finish->addSpacing(8);
    finish->addWidget(finish_hours);
    finish->addSpacing(4);
    finish->addWidget(finish_minutes);
    finish->addSpacing(10);
    finish->addWidget(pace_label, 1);
    rows->addLayout(finish);

    focus_check = make_check(qs("Pause when the focus leaves the window being typed into"));
    focus_note = make_label({}, 8, false, FG_DIM, BG);
    focus_note->setWordWrap(true);
    focus_note->hide();
    rows->addSpacing(3);
    rows->addWidget(focus_check);
    rows->addWidget(focus_note);
    // The text is fixed; show_guard_blind only shows or hides it.
    guard_note = make_label(qs("Focus guard off for this run: the window it types into does not "
                               "tell the accessibility bus when it has the focus."),
                            8, false, YELLOW, BG);
    guard_note->setObjectName(qs("guard_note"));
    guard_note->setWordWrap(true);
    guard_note->hide();
    rows->addWidget(guard_note);
    rows->addSpacing(3);

    read_back_check = make_check(qs("Check what arrives, and mend it"));
    read_back_check->setObjectName(qs("read_back_check"));
    read_back_note = make_label({}, 8, false, YELLOW, BG);
    read_back_note->setObjectName(qs("read_back_note"));
    read_back_note->setWordWrap(true);
    read_back_note->hide();
    rows->addWidget(read_back_check);
    rows->addWidget(read_back_note);
    rows->addSpacing(3);
    // Starts the check as unavailable, so the box has a defined state even if no bus is ever
    // handed in.
    set_reader(nullptr);

    // The stored values go in before any signal is connected. Otherwise loading 90 minutes would
    // first store 60, when the hours box turns to 1, and announce changes nobody made.
    const int minutes = options_->finish_minutes();
    finish_check->setChecked(options_->finish_by());
    finish_hours->setValue(minutes / 60);
    finish_minutes->setValue(minutes % 60);
    // Set by hand, since the toggled handler that keeps the boxes in step with the tick is not
    // connected yet.
    finish_hours->setEnabled(options_->finish_by());
    finish_minutes->setEnabled(options_->finish_by());
    focus_check->setChecked(options_->focus_guard());

    connect(finish_check, &QCheckBox::toggled, this, [this](bool on) {
        options_->set_finish_by(on);
        finish_hours->setEnabled(on);
        finish_minutes->setEnabled(on);
        emit finish_changed();
    });
    for (QSpinBox *box : {finish_hours, finish_minutes})
        connect(box, &QSpinBox::valueChanged, this, [this] {
            // Stored before the signal goes out, so a listener that reads the options finds the
            // new time.
            store_finish();
            emit finish_changed();
        });
    connect(focus_check, &QCheckBox::toggled, this, [this](bool on) {
        // set_focus_available unticks the box when the guard is unavailable, which also lands
        // here; the test keeps that from overwriting the user's choice.
        if (focus_available_)
            options_->set_focus_guard(on);
    });
    connect(read_back_check, &QCheckBox::toggled, this, [this](bool on) {
        if (!reader_available_)
            return;
        options_->set_read_back(on);
        // Only ticking asks for the switch; unticking stores the choice and leaves the bus as it
        // is.
        if (on)
            switch_bus_on();
    });
}

// Takes the bus to read through, or null for none, and resets the row to waiting. The box may show
// a tick here, but it stays disabled and read_back() stays false until take_bus_answer runs.
void RunPanel::set_reader(std::shared_ptr<BusSwitch> bus) {
    bus_ = std::move(bus);
    reader_available_ = false;
    read_back_check->setEnabled(false);
    {
        // Unchosen, it is on wherever there is a bus; what the bus says settles it.
        const QSignalBlocker quiet(read_back_check);
        read_back_check->setChecked(bus_ && options_->read_back().value_or(true));
    }
    read_back_check->setToolTip(
        bus_ ? qs("Looking for the accessibility bus…")
             : qs("Not available: this build has no way to read the target's text back"));
    read_back_note->hide();
}

// Asks whether the bus is there, passing on whether the check is wanted: with a stored choice of
// off, the request to switch it on is false. Without a bus nothing is asked, and bus_answered is
// not emitted.
void RunPanel::ask_bus() {
    if (!bus_)
        return;
    // A bus switched off is switched on in the same question, said under the box and put
    // back at exit.
    bus_->ask(options_->read_back().value_or(true), this,
              [this](const BusAnswer &answer) { take_bus_answer(answer); });
}

void RunPanel::take_bus_answer(const BusAnswer &answer) {
    const BusState &bus = answer.state;
    reader_available_ = bus.present;
    read_back_check->setEnabled(bus.present);
    {
        // reader_available_ may already be true here, so an unblocked tick would store the default
        // as the user's own choice and ask for the switch a second time.
        const QSignalBlocker quiet(read_back_check);
        read_back_check->setChecked(bus.present && options_->read_back().value_or(true));
    }
    read_back_check->setToolTip(
        bus.present
            ? qs("Reads the target's text back through the accessibility bus as it is typed, "
                 "and types again what did not arrive as it should")
            : qs("Not available: ") + QString::fromStdString(bus.why));
    // Hidden first because show_switch returns early when no switch was tried, which would leave
    // an older note standing.
    read_back_note->hide();
    show_switch(answer);
    // Emitted last, when read_back() already gives the settled answer.
    emit bus_answered();
}

// Follows a tick by the user. The answer only updates the note; the box and its availability keep
// what take_bus_answer set.
void RunPanel::switch_bus_on() {
    if (bus_)
        bus_->ask(true, this, [this](const BusAnswer &answer) { show_switch(answer); });
}

void RunPanel::show_switch(const BusAnswer &answer) {
    if (!answer.switch_tried)
        return;
    if (answer.switched_on) {
        set_label_colour(read_back_note, YELLOW, BG);
        read_back_note->setText(qs("Accessibility is now switched on: applications started "
                                   "before must be restarted to show their text."));
    } else {
        set_label_colour(read_back_note, RED, BG);
        read_back_note->setText(qs("Accessibility could not be switched on: ") +
                                QString::fromStdString(answer.why));
    }
    read_back_note->show();
}

bool RunPanel::read_back() const {
    return reader_available_ && read_back_check->isChecked();
}

void RunPanel::store_finish() {
    const int minutes = finish_hours->value() * 60 + finish_minutes->value();
    // Zero is no time to finish in; the store keeps the shortest, a minute.
    if (minutes > 0)
        options_->set_finish_minutes(minutes);
}

// Read from the boxes, not the options: 1 h 30 min gives 90 * 60 = 5400 seconds. Both boxes at
// zero give 0, which is distinct from the empty result of an unticked box, so the caller must
// handle it.
std::optional<double> RunPanel::finish_seconds() const {
    if (!finish_check->isChecked())
        return std::nullopt;
    return (finish_hours->value() * 60.0 + finish_minutes->value()) * 60.0;
}

bool RunPanel::focus_guard() const {
    return focus_available_ && focus_check->isChecked();
}

void RunPanel::set_focus_available(bool available, const QString &backend) {
    // Set before the box changes, since setChecked can run the toggled handler, which tests this
    // flag. When the guard becomes available again, the tick comes back from the stored choice.
    focus_available_ = available;
    focus_check->setEnabled(available);
    focus_check->setChecked(available && options_->focus_guard());
    focus_note->setText(available ? QString()
                                  : QStringLiteral("Not available with %1: it cannot tell which "
                                                   "window has the focus.")
                                        .arg(backend));
    focus_note->setVisible(!available);
}

void RunPanel::show_guard_blind(bool blind) {
    guard_note->setVisible(blind);
}

// The pace is worked out by the caller, who listens to finish_changed for new times; the panel
// only displays the text in the colour given.
void RunPanel::show_pace(const QString &text, const char *colour) {
    pace_label->setText(text);
    set_label_colour(pace_label, colour, BG);
}

} // namespace quillmere
