#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

enum class SettingKey {
    speed,
    randomness,
    typo_chance,
    word_retype,
    sentence_retype,
    pause_chance,
    pause_min,
    pause_max
};
inline constexpr std::size_t SETTING_COUNT = 8;

enum class LabelFormat { one_decimal, one_decimal_percent, whole_percent, none };

// One place per setting for its key, default, bounds and row text.
struct SettingInfo {
    SettingKey id;
    const char *key;   // name in the settings file
    const char *title; // how messages name it
    bool integer;
    double default_value;
    double lo, hi, step;
    const char *row_label; // slider rows only
    LabelFormat format;
};

extern const std::array<SettingInfo, SETTING_COUNT> SETTINGS;
const SettingInfo &setting_info(SettingKey id);

// The value label text for a setting's value ("15.0", "20 %", "3.0 %").
std::string format_setting_value(LabelFormat format, double value);

// A read of a setting whose control holds text that is not a number.
class SettingInvalid : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
// A value the record does not take (not finite, or an integer beyond 64 bits).
class SettingRefused : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SettingEntry {
    const SettingInfo *info;
    double value; // integer settings hold a whole number here
};

// The eight typing settings. Written on the UI thread, read from any thread: each field
// is atomic, so the typing worker always reads a whole value.
class SettingsRecord {
public:
    SettingsRecord();

    // The value as readers get it: integer settings truncated toward zero.
    // Throws SettingInvalid when the setting has no valid value.
    double get(SettingKey id) const;
    std::int64_t get_int(SettingKey id) const { return static_cast<std::int64_t>(get(id)); }
    bool valid(SettingKey id) const;

    // Writes apply no range or step check (imports may hold anything numeric).
    // Throws SettingRefused for a value that is not finite or, for an integer
    // setting, one whose whole part does not fit 64 bits.
    void set(SettingKey id, double value);
    // The control holds text that is not a number: every read fails until the next set.
    void set_invalid(SettingKey id);

    // The settings dictionary in file order; throws SettingInvalid if any has no value.
    std::vector<SettingEntry> get_settings_dict() const;

    // Called on the writing thread after every set or set_invalid.
    std::function<void(SettingKey)> on_change;

private:
    struct Field {
        std::atomic<double> value{0.0};
        std::atomic<bool> valid{true};
    };
    std::array<Field, SETTING_COUNT> fields_;
};

} // namespace quillmere
