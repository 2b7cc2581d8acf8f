/*
 * Maps a setting held as a double onto a slider that counts whole steps: position p stands for lo
 * + p * res. Moving the slider writes the record through the SettingVar and leaves the label
 * alone. The way back is _update_label, which has to be called after a write; it blocks the
 * slider's signals, so showing a value never writes one.
 */
#include "gui/slider_row.h"

#include "gui/palette.h"
#include "gui/style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

#include <cmath>

namespace quillmere {

using namespace palette;

SliderRow::SliderRow(QWidget *parent, const QString &label_text, SettingVar var, double lo,
                     double hi, double res, Format fmt, const QString &default_text)
    : QWidget(parent), var_(std::move(var)), lo_(lo), res_(res), fmt_(std::move(fmt)) {
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 3, 0, 3);
    row->setSpacing(0);

    row->addWidget(make_label(label_text, 9, false, FG, BG));

    slider_ = new QSlider(Qt::Horizontal);
    // Rounded, since the division can fall just short: 0.3 / 0.1 gives 2.999..., which a plain
    // cast would cut to 2, losing the top position.
    slider_->setRange(0, static_cast<int>(std::lround((hi - lo) / res)));
    slider_->setSingleStep(1);
    // A tenth of the range but at least 1: with a maximum of 4, 0.4 would round to 0.
    slider_->setPageStep(static_cast<int>(std::max(1.0, std::round(slider_->maximum() / 10.0))));
    slider_->setFocusPolicy(Qt::NoFocus);
    slider_->setMinimumWidth(60);
    slider_->setStyleSheet(
        QStringLiteral("QSlider { background: %1; }"
                       "QSlider::groove:horizontal { background: %2; height: 15px; border: none; }"
                       "QSlider::handle:horizontal { background: %1; width: 30px; margin: 0;"
                       " border: none; }"
                       "QSlider::handle:horizontal:hover, QSlider::handle:horizontal:pressed {"
                       " background: %3; }")
            .arg(qs(BG), qs(BG_INPUT), qs(ACCENT)));
    row->addSpacing(8);
    row->addWidget(slider_, 1);
    row->addSpacing(6);

    value_label_ = make_label(default_text, 9, true, ACCENT, BG);
    value_label_->setAlignment(Qt::AlignCenter);
    // Fixed, so the slider beside it keeps its length as the text changes.
    value_label_->setFixedWidth(
        QFontMetrics(value_label_->font()).horizontalAdvance(QLatin1Char('0')) * 7 + 2);
    row->addWidget(value_label_);

    // Show the current value without writing it: the label keeps its default until a write.
    const QSignalBlocker block(slider_);
    slider_->setValue(static_cast<int>(std::lround((var_.get() - lo_) / res_)));
    connect(slider_, &QSlider::valueChanged, this,
            [this](int position) { var_.set(lo_ + position * res_); });
}

void SliderRow::_update_label() {
    double value = 0;
    try {
        value = var_.get();
    } catch (const SettingInvalid &) {
        return; // sliders only ever write valid values
    }
    value_label_->setText(QString::fromStdString(fmt_(value)));
    // A value off the step moves only the handle: with lo 0 and res 0.5, 1.3 lands on position 3
    // while label and record keep 1.3. The clamp works on doubles because casting one too large
    // for an int is undefined.
    const double position = std::round((value - lo_) / res_);
    const QSignalBlocker block(slider_);
    slider_->setValue(static_cast<int>(
        std::clamp(position, double(slider_->minimum()), double(slider_->maximum()))));
}

} // namespace quillmere
