#pragma once

#include "core/settings/settings_file.h"
#include "core/settings/settings_record.h"
#include "gui/dialogs.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace quillmere {

// The settings on disk: the hidden file kept with the user's consent, and the Import and
// Export buttons. The window keeps the widgets; this keeps the files.
class SettingsController {
public:
    // Shows a warning once the event loop runs, so the window is on screen behind it.
    using WarnLater = std::function<void(const QString &title, const QString &text)>;
    // Shows a line in the window that stays, with no dialog to answer.
    using Notice = std::function<void(const QString &text)>;

    SettingsController(std::shared_ptr<SettingsRecord> settings, std::shared_ptr<Dialogs> dialogs,
                       const QString &home_dir, QWidget *parent, WarnLater warn_later,
                       Notice notice);

    void _import_settings();
    void _export_settings();
    std::vector<SettingEntry> _get_settings_dict() const;
    void _check_auto_save();
    void _save_auto_settings();
    void _apply_settings_dict(const nlohmann::json &value);

    QString settings_file;
    bool auto_save = false;

private:
    // The hidden settings file could not be read for `why`: keep it under a dated name and say so.
    void keep_broken_settings_file(const QString &why);
    // The hidden file cannot be written, for `why`: said once, the first time it is found.
    void say_not_saved(const QString &why);

    bool said_not_saved_ = false;

    std::shared_ptr<SettingsRecord> settings_;
    std::shared_ptr<Dialogs> dialogs_;
    QWidget *parent_; // the dialogs stand over it
    WarnLater warn_later_;
    Notice notice_;
};

} // namespace quillmere
