#pragma once

#include "gui/run_options.h"

#include <QWidget>

#include <memory>
#include <optional>

class QCheckBox;
class QLabel;
class QSpinBox;

namespace quillmere {

// The "─ Run" group of the main window: "Finish in" with its hours and minutes and the pace it
// gives, and the focus guard. What the user sets is kept in RunOptions at once.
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
    // The pace "Finish in" gives, or why there is none, in the colour given.
    void show_pace(const QString &text, const char *colour);

    QCheckBox *finish_check = nullptr;
    QSpinBox *finish_hours = nullptr, *finish_minutes = nullptr;
    QLabel *pace_label = nullptr;
    QCheckBox *focus_check = nullptr;
    QLabel *focus_note = nullptr;

signals:
    // "Finish in" was switched or its time changed.
    void finish_changed();

private:
    void store_finish();

    std::shared_ptr<RunOptions> options_;
    bool focus_available_ = true;
};

} // namespace quillmere
