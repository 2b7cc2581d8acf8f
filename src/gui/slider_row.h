#pragma once

#include "core/settings/settings_record.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QSlider;

namespace quillmere {

// One setting as its control sees it.
struct SettingVar {
    std::shared_ptr<SettingsRecord> record;
    SettingKey key;
    double get() const { return record->get(key); }
    void set(double value) const { record->set(key, value); }
};

// Row label, slider and value label for one setting. The slider only ever writes values
// in its range on its step; the label shows whatever the record holds.
class SliderRow : public QWidget {
    Q_OBJECT
public:
    using Format = std::function<std::string(double)>;
    SliderRow(QWidget *parent, const QString &label_text, SettingVar var, double lo, double hi,
              double res, Format fmt, const QString &default_text);

    // The record was written: move the slider to the nearest position, relabel.
    void _update_label();

    QSlider *slider() const { return slider_; }
    QLabel *value_label() const { return value_label_; }

private:
    SettingVar var_;
    double lo_, res_;
    Format fmt_;
    QSlider *slider_;
    QLabel *value_label_;
};

} // namespace quillmere
