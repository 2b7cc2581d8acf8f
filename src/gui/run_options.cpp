/*
 * Keeps a run's options in memory and mirrors changes into QSettings when there is one. The
 * constructor loads stored values over the defaults, getters read memory alone, and setters change
 * memory first, then the configuration. Without a configuration the same calls work, but nothing
 * outlasts the object.
 */
#include "gui/run_options.h"

#include <QSettings>

#include <algorithm>

namespace quillmere {

namespace {

const QString FOCUS_GUARD_KEY = QStringLiteral("typing/focus_guard");
const QString READ_BACK_KEY = QStringLiteral("typing/read_back");
const QString FINISH_BY_KEY = QStringLiteral("typing/finish_by");
const QString FINISH_MINUTES_KEY = QStringLiteral("typing/finish_minutes");

// Bounds loaded and newly set values alike: a stored 0 becomes 1, and 7000 becomes 5999.
int bounded_minutes(int minutes) {
    return std::clamp(minutes, 1, RunOptions::LONGEST_FINISH_MINUTES);
}

} // namespace

RunOptions::RunOptions() = default;

RunOptions::RunOptions(std::unique_ptr<QSettings> config) : config_(std::move(config)) {
    if (!config_)
        return;
    focus_guard_ = flag(FOCUS_GUARD_KEY, focus_guard_);
    finish_by_ = flag(FINISH_BY_KEY, finish_by_);
    // Stays unset when the key is absent, so callers can tell no choice from a choice of off.
    if (const QVariant value = config_->value(READ_BACK_KEY); value.isValid())
        read_back_ = value.toBool();
    // A missing or non-numeric value leaves ok false, and the default of 10 minutes stands.
    bool ok = false;
    const int minutes = config_->value(FINISH_MINUTES_KEY).toInt(&ok);
    if (ok)
        finish_minutes_ = bounded_minutes(minutes);
}

// Defined here because the unique_ptr needs QSettings as a complete type to delete it.
RunOptions::~RunOptions() = default;

std::shared_ptr<RunOptions> RunOptions::make_default() {
    return std::make_shared<RunOptions>(
        std::make_unique<QSettings>(QStringLiteral("Quillmere"), QStringLiteral("Quillmere")));
}

// Reads config_ unchecked, so call it only once config_ is known to be set.
bool RunOptions::flag(const QString &key, bool fallback) const {
    const QVariant value = config_->value(key);
    return value.isValid() ? value.toBool() : fallback;
}

void RunOptions::put(const QString &key, bool value) {
    if (config_)
        config_->setValue(key, value);
}

bool RunOptions::focus_guard() const {
    return focus_guard_;
}

void RunOptions::set_focus_guard(bool on) {
    focus_guard_ = on;
    put(FOCUS_GUARD_KEY, on);
}

std::optional<bool> RunOptions::read_back() const {
    return read_back_;
}

void RunOptions::set_read_back(bool on) {
    read_back_ = on;
    put(READ_BACK_KEY, on);
}

bool RunOptions::finish_by() const {
    return finish_by_;
}

void RunOptions::set_finish_by(bool on) {
    finish_by_ = on;
    put(FINISH_BY_KEY, on);
}

int RunOptions::finish_minutes() const {
    return finish_minutes_;
}

void RunOptions::set_finish_minutes(int minutes) {
    finish_minutes_ = bounded_minutes(minutes);
    if (config_)
        config_->setValue(FINISH_MINUTES_KEY, finish_minutes_);
}

} // namespace quillmere
