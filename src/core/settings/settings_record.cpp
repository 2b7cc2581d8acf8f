/*
 * Describes the typing settings in one table and keeps their current values in a record that
 * several threads may read. The table and the record's fields are both indexed by SettingKey.
 * set() stores a value, then raises its valid flag, then calls on_change; get() looks at the flag
 * first and throws when it is down. No lock spans several settings, so a reader may see one
 * already changed and another not yet.
 */
#include "core/settings/settings_record.h"

#include <charconv>
#include <cmath>

namespace quillmere {

// Rows must stand in the order of SettingKey, because setting_info() uses the key as an index. The
// numbers are default, lowest, highest and step: speed starts at 15, runs from 1 to 200 and moves
// by 0.5.
const std::array<SettingInfo, SETTING_COUNT> SETTINGS{{
    {SettingKey::speed, "speed", "Speed", false, 15, 1, 200, 0.5, "Speed  (chars / sec)",
     LabelFormat::one_decimal},
    {SettingKey::randomness, "randomness", "Randomness", true, 20, 0, 100, 1, "Randomness  (%)",
     LabelFormat::whole_percent},
    {SettingKey::typo_chance, "typo_chance", "Typo chance", false, 3, 0, 30, 0.5,
     "Typo chance  (%)", LabelFormat::one_decimal_percent},
    {SettingKey::word_retype, "word_retype", "Word retype", false, 2, 0, 25, 0.5,
     "Word retype  (%)", LabelFormat::one_decimal_percent},
    {SettingKey::sentence_retype, "sentence_retype", "Sentence retype", false, 1, 0, 15, 0.5,
     "Sentence retype  (%)", LabelFormat::one_decimal_percent},
    {SettingKey::pause_chance, "pause_chance", "Pause chance", false, 2, 0, 30, 0.5,
     "Pause chance  (%)", LabelFormat::one_decimal_percent},
    {SettingKey::pause_min, "pause_min", "Pause duration min", true, 10, 5, 300, 5, "",
     LabelFormat::none},
    {SettingKey::pause_max, "pause_max", "Pause duration max", true, 300, 10, 600, 10, "",
     LabelFormat::none},
}};

const SettingInfo &setting_info(SettingKey id) {
    return SETTINGS[static_cast<std::size_t>(id)];
}

std::string format_setting_value(LabelFormat format, double value) {
    // to_chars, not printf: the same digits whatever the locale (printf would write 15,0 under
    // a German one). It rounds the exact binary value, ties to even: 17.25 -> 17.2.
    const auto fixed = [](double v, int decimals) {
        // Room for the largest double: 309 digits before the point, a sign, the point and one
        // decimal.
        char buf[400];
        const auto res =
            std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
        return std::string(buf, res.ec == std::errc() ? res.ptr : buf);
    };
    switch (format) {
    case LabelFormat::one_decimal:
        return fixed(value, 1);
    case LabelFormat::one_decimal_percent:
        return fixed(value, 1) + " %";
    case LabelFormat::whole_percent:
        // The fraction is cut, not rounded: 20.9 shows as "20 %". The test for zero makes -0.4,
        // which is cut to -0.0, show as "0 %" and not "-0 %".
        return fixed(std::trunc(value) == 0 ? 0.0 : std::trunc(value), 0) + " %";
    case LabelFormat::none:
        break;
    }
    return {};
}

SettingsRecord::SettingsRecord() {
    for (const auto &info : SETTINGS)
        fields_[static_cast<std::size_t>(info.id)].value = info.default_value;
}

double SettingsRecord::get(SettingKey id) const {
    const Field &field = fields_[static_cast<std::size_t>(id)];
    if (!field.valid.load())
        throw SettingInvalid(std::string(setting_info(id).title) + " is not a number");
    return field.value.load();
}

bool SettingsRecord::valid(SettingKey id) const {
    return fields_[static_cast<std::size_t>(id)].valid.load();
}

void SettingsRecord::set(SettingKey id, double value) {
    const SettingInfo &info = setting_info(id);
    if (!std::isfinite(value))
        throw SettingRefused(std::string(info.key) + ": not a finite number");
    if (info.integer) {
        // Cut toward zero before the size check: 12.9 is kept as 12 and -12.9 as -12.
        value = std::trunc(value);
        // Keeps every integer read exact and inside std::int64_t.
        if (std::fabs(value) > 9007199254740992.0)
            throw SettingRefused(std::string(info.key) + ": " + "too large for a whole number");
        // -0.5 was cut to -0.0, which compares equal to 0 and is replaced here.
        if (value == 0)
            value = 0; // no negative zero in an integer setting
    }
    Field &field = fields_[static_cast<std::size_t>(id)];
    // The value goes in before the flag, so a reader that sees the flag raised again loads the new
    // number, not the one from before set_invalid().
    field.value = value;
    field.valid = true;
    if (on_change)
        on_change(id);
}

void SettingsRecord::set_invalid(SettingKey id) {
    // The old number stays in the field, but get() throws before loading it.
    fields_[static_cast<std::size_t>(id)].valid = false;
    if (on_change)
        on_change(id);
}

std::vector<SettingEntry> SettingsRecord::get_settings_dict() const {
    std::vector<SettingEntry> dict;
    dict.reserve(SETTING_COUNT);
    // get() throws at the first setting without a value, so the caller receives the whole list or
    // none of it.
    for (const auto &info : SETTINGS)
        dict.push_back({&info, get(info.id)});
    return dict;
}

} // namespace quillmere
