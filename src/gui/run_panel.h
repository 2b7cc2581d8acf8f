#pragma once

#include "gui/bus_switch.h"
#include "gui/run_options.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace quillmere {

// The "─ Run" group of the main window: "Finish in" with its hours and minutes and the pace it
// gives, the focus guard, and the check of what arrives in the target. What the user sets is
// kept in RunOptions at once.
class RunPanel : public QWidget {
    Q_OBJECT
public:
    RunPanel(std::shared_ptr<RunOptions> options, QWidget *parent = nullptr);

    // Seconds the next run is to take, when "Finish in" is on.
    std::optional<double> finish_seconds() const;
    // Whether the next run holds while the focus is away from its window.
    bool focus_guard() const;
    // Whether the backend can tell which window has the focus; `backend` names it for the user.
    void set_focus_available(bool available, const QString &backend);
    // Says, until the next run, that this run's focus guard cannot see its target's window and
    // so holds nothing back; false takes the note away.
    void show_guard_blind(bool blind);
    // The pace "Finish in" gives, or why there is none, in the colour given.
    void show_pace(const QString &text, const char *colour);
    // The switch of what reads the target back, or null where nothing can. Until ask_bus()
    // has its answer the check shows the stored choice, disabled.
    void set_reader(std::shared_ptr<BusSwitch> bus);
    // Asks the bus off the UI thread whether it is there; with the check on, a bus that is
    // switched off is switched on, and the user told. bus_answered() once it is set up.
    void ask_bus();
    // Whether the next run reads the target back.
    bool read_back() const;

    QCheckBox *finish_check = nullptr;
    QSpinBox *finish_hours = nullptr, *finish_minutes = nullptr;
    QLabel *pace_label = nullptr;
    QCheckBox *focus_check = nullptr;
    QLabel *focus_note = nullptr;
    QLabel *guard_note = nullptr; // the running guard is off: its target is not on the bus
    QCheckBox *read_back_check = nullptr;
    QLabel *read_back_note = nullptr; // what switching the bus on means, or why it failed

signals:
    // "Finish in" was switched or its time changed.
    void finish_changed();
    // The bus's answer has set the check up.
    void bus_answered();

private:
    void store_finish();
    // The option was ticked: the bus must be on for the target to show text.
    void switch_bus_on();
    void take_bus_answer(const BusAnswer &answer);
    // What switching the bus on came to, under the check.
    void show_switch(const BusAnswer &answer);

    std::shared_ptr<RunOptions> options_;
    bool focus_available_ = true;
    std::shared_ptr<BusSwitch> bus_;
    bool reader_available_ = false;
};

} // namespace quillmere
