/*
 * A number field that takes typed text as it is and applies its range only to steps. Typing and
 * stepping both go out through text_edited, while show_value writes the text silently. The invalid
 * look is never switched on here: the owner sets it, and the style sheet is then built again.
 */
#include "gui/free_spin_box.h"

#include "gui/palette.h"
#include "gui/style.h"

#include <QLineEdit>

#include <cmath>

namespace quillmere {

using namespace palette;

bool parse_number(const QString &text, double *value) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

FreeSpinBox::FreeSpinBox(double lo, double hi, double step, QWidget *parent)
    : QAbstractSpinBox(parent), lo_(lo), hi_(hi), step_(step) {
    setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    setAccelerated(false);
    setFrame(false);
    connect(lineEdit(), &QLineEdit::textEdited, this, &FreeSpinBox::text_edited);
    apply_style();
}

QValidator::State FreeSpinBox::validate(QString &, int &) const {
    return QValidator::Acceptable; // typed text is not checked against range or step
}

QAbstractSpinBox::StepEnabled FreeSpinBox::stepEnabled() const {
    double v = 0;
    if (!parse_number(text(), &v))
        return StepUpEnabled | StepDownEnabled;
    StepEnabled enabled = StepNone;
    // Text outside the range can only step back towards it: with hi_ at 300, a typed 1000 enables
    // down alone.
    if (v < hi_)
        enabled |= StepUpEnabled;
    if (v > lo_)
        enabled |= StepDownEnabled;
    return enabled;
}

void FreeSpinBox::stepBy(int steps) {
    double v = lo_;
    if (parse_number(text(), &v))
        v = std::trunc(v);
    // With a step of 1, one step up from 12.7 gives 12 + 1 = 13, and one down from 1000 lands on a
    // hi_ of 300. Unreadable text counts from lo_.
    v = std::clamp(v + steps * step_, lo_, hi_);
    const QString text = QString::number(static_cast<long long>(v));
    lineEdit()->setText(text);
    // setText does not raise textEdited, so a step has to announce itself.
    emit text_edited(text);
}

void FreeSpinBox::show_value(double value) {
    // 17 significant digits are enough to read the same double back.
    lineEdit()->setText(QString::number(value, 'g', 17));
}

void FreeSpinBox::set_invalid_look(bool invalid) {
    if (invalid == invalid_)
        return;
    invalid_ = invalid;
    setToolTip(invalid ? QStringLiteral("Not a number: type a whole number of seconds")
                       : QString());
    apply_style();
}

void FreeSpinBox::apply_style() {
    setStyleSheet(
        QStringLiteral(
            "QAbstractSpinBox { color: %1; background: %2; border: %3; padding: 1px 2px; }"
            "QAbstractSpinBox::up-button, QAbstractSpinBox::down-button {"
            " background: %4; border: none; width: 14px; }"
            "QAbstractSpinBox::up-arrow { width: 0; height: 0; border-left: 4px solid transparent;"
            " border-right: 4px solid transparent; border-bottom: 4px solid %1; }"
            "QAbstractSpinBox::down-arrow { width: 0; height: 0; border-left: 4px solid "
            "transparent;"
            " border-right: 4px solid transparent; border-top: 4px solid %1; }"
            "QAbstractSpinBox::up-arrow:disabled { border-bottom-color: %5; }"
            "QAbstractSpinBox::down-arrow:disabled { border-top-color: %5; }")
            .arg(qs(FG), qs(BG_INPUT),
                 invalid_ ? QStringLiteral("2px solid %1").arg(qs(RED)) : QStringLiteral("none"),
                 qs(BG_LIGHT), qs(FG_DIM)));
}

} // namespace quillmere
