#pragma once

#include <QString>

#include <memory>
#include <optional>

class QSettings;

namespace quillmere {

// The run's options beside the eight settings of the settings file, kept in the app's own
// configuration (QSettings) so that file keeps its format: the focus guard, the check of what
// arrives, and "Finish in".
class RunOptions {
public:
    // Without a configuration the options last for this session only.
    RunOptions();
    explicit RunOptions(std::unique_ptr<QSettings> config);
    ~RunOptions();
    static std::shared_ptr<RunOptions> make_default();

    static constexpr int LONGEST_FINISH_MINUTES = 99 * 60 + 59;

    bool focus_guard() const;
    void set_focus_guard(bool on);
    // Unset until the user chooses.
    std::optional<bool> read_back() const;
    void set_read_back(bool on);
    bool finish_by() const;
    void set_finish_by(bool on);
    // Minutes, 1 to LONGEST_FINISH_MINUTES.
    int finish_minutes() const;
    void set_finish_minutes(int minutes);

private:
    bool flag(const QString &key, bool fallback) const;
    void put(const QString &key, bool value);

    std::unique_ptr<QSettings> config_;
    bool focus_guard_ = true, finish_by_ = false;
    std::optional<bool> read_back_;
    int finish_minutes_ = 10;
};

} // namespace quillmere
