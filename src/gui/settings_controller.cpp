/*
 * Loads, saves, exports and imports the settings as JSON, between the SettingsRecord and files on
 * disk. _check_auto_save() decides whether automatic saving is on: an existing settings file turns
 * it on and is applied, and without one the user is asked. A file that cannot be read is moved
 * aside by keep_broken_settings_file() before anything can overwrite it. Failed automatic writes
 * go to say_not_saved(), which speaks once, while export and import report their own errors in
 * dialogs.
 */
#include "gui/settings_controller.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QWidget>

#include <cstdio>
#include <utility>

namespace quillmere {

SettingsController::SettingsController(std::shared_ptr<SettingsRecord> settings,
                                       std::shared_ptr<Dialogs> dialogs, const QString &home_dir,
                                       QWidget *parent, WarnLater warn_later, Notice notice)
    : settings_file(QDir(home_dir).filePath(QStringLiteral(".quillmere_settings.json"))),
      settings_(std::move(settings)), dialogs_(std::move(dialogs)), parent_(parent),
      warn_later_(std::move(warn_later)), notice_(std::move(notice)) {}

std::vector<SettingEntry> SettingsController::_get_settings_dict() const {
    return settings_->get_settings_dict();
}

void SettingsController::_check_auto_save() {
    // exists() follows links: a dangling one is no file here, as before.
    if (QFileInfo::exists(settings_file) || QFileInfo(settings_file).isSymLink()) {
        // The file being there counts as the user's earlier yes. Set before reading, so a broken
        // file does not switch saving off unless it also cannot be moved aside.
        auto_save = true;
        try {
            // Reading, parsing and applying share one try, so a fault in any of them leads to the
            // same handling of the broken file.
            _apply_settings_dict(parse_settings_json(read_file_bytes(settings_file.toStdString())));
        } catch (const std::exception &e) {
            keep_broken_settings_file(QString::fromStdString(e.what()));
            return;
        }
        // Known now rather than at close, when the changes of the whole session would be lost.
        try {
            // Reached when the file was applied without a fault. auto_save stays on even if this
            // fails, so later saves are still tried.
            check_writable(settings_file.toStdString());
        } catch (const std::exception &e) {
            say_not_saved(QString::fromStdString(e.what()));
        }
        return;
    }
    parent_->show(); // the question then stands over the window, not somewhere on its own
    if (dialogs_->ask_yes_no(
            parent_, QStringLiteral("Auto-Save Settings"),
            QStringLiteral("Do you want to save your settings automatically?\n\nThis will "
                           "create a hidden configuration file on your machine."))) {
        // Saving at once creates the file, which the next start finds instead of asking again.
        // After a no, nothing is written, so the question returns while there is no file.
        auto_save = true;
        _save_auto_settings();
    }
}

void SettingsController::keep_broken_settings_file(const QString &why) {
    // The user's values must not be overwritten at close: the file moves aside, dated, and
    // the defaults (with whatever was applied before the fault) go on as usual.
    const QString base =
        settings_file + QStringLiteral(".broken-") + QDate::currentDate().toString(Qt::ISODate);
    QString kept = base;
    // Finds a free name, so that several broken files from one day are kept side by side. If base
    // and base-2 are taken, the loop tries base-3 and stops there. A dangling link counts as taken
    // too.
    for (int n = 2; QFileInfo::exists(kept) || QFileInfo(kept).isSymLink(); ++n)
        kept = base + QLatin1Char('-') + QString::number(n);
    // Both values go in with one arg() call, so a % followed by a digit in the path or the error
    // text is not taken for a place to fill.
    QString text = QStringLiteral("Quillmere could not read its settings file %1:\n%2\n\n")
                       .arg(QDir::toNativeSeparators(settings_file), why);
    if (QFile::rename(settings_file, kept)) {
        text += QStringLiteral("The file was kept as %1. The settings it could not give keep "
                               "their defaults, and all of them are saved to a new settings file "
                               "when you close the window.")
                    .arg(QFileInfo(kept).fileName());
    } else {
        // The broken file is still at its old path, and a later automatic save would replace it.
        auto_save = false;
        text += QStringLiteral("It could not be moved aside either, so Quillmere leaves it as it "
                               "is and does not save the settings this time.");
    }
    warn_later_(QStringLiteral("Settings file kept"), text);
}

void SettingsController::_save_auto_settings() {
    std::string bytes;
    try {
        // All values first: a setting without a value leaves the file as it was.
        bytes = write_settings_json(_get_settings_dict());
    } catch (const std::exception &) {
        // Returns without a message, as the file on disk still holds the last complete settings.
        return;
    }
    try {
        // The bytes are complete before the file is touched, so a failure here concerns the disk
        // and not the values.
        write_file_atomically(settings_file.toStdString(), bytes);
    } catch (const std::exception &e) {
        say_not_saved(QString::fromStdString(e.what()));
    }
}

void SettingsController::say_not_saved(const QString &why) {
    // exchange() returns the old value: the first call gets false and goes on, later ones get true
    // and return. Without this a full disk would bring the same notice at every save.
    if (std::exchange(said_not_saved_, true))
        return;
    // Also where the window cannot show it any more: a failed save at close.
    std::fprintf(stderr, "Quillmere: the settings cannot be saved: %s\n",
                 why.toLocal8Bit().constData());
    if (notice_)
        notice_(QStringLiteral("Your settings cannot be saved: %1. Changes you make are lost when "
                               "Quillmere closes.")
                    .arg(why));
}

void SettingsController::_apply_settings_dict(const nlohmann::json &value) {
    apply_settings_json(value, *settings_);
}

void SettingsController::_export_settings() {
    std::string bytes;
    try {
        // Built before the file dialog opens, so a setting that cannot be written is reported
        // before the user has picked a name.
        bytes = write_settings_json(_get_settings_dict());
    } catch (const std::exception &e) {
        dialogs_->error(parent_, QStringLiteral("Export Error"),
                        QStringLiteral("Failed to export settings:\n") +
                            QString::fromStdString(e.what()));
        return;
    }
    const QString path =
        dialogs_->save_file(parent_, QStringLiteral("Export Settings"),
                            {QStringLiteral("JSON Files (*.json)")}, QStringLiteral("json"));
    // An empty path means the dialog was cancelled, which is no error and needs no message.
    if (path.isEmpty())
        return;
    try {
        write_file_atomically(path.toStdString(), bytes);
    } catch (const std::exception &e) {
        dialogs_->error(parent_, QStringLiteral("Export Error"),
                        QStringLiteral("Failed to export settings:\n") +
                            QString::fromStdString(e.what()));
        return;
    }
    dialogs_->information(parent_, QStringLiteral("Export Settings"),
                          QStringLiteral("Settings exported successfully!"));
}

void SettingsController::_import_settings() {
    const QString path = dialogs_->open_file(
        parent_, QStringLiteral("Import Settings"),
        {QStringLiteral("JSON Files (*.json)"), QStringLiteral("All Files (*.*)")});
    if (path.isEmpty())
        return;
    try {
        // On a fault the method returns before the automatic save below, so the settings file is
        // not rewritten from a failed import.
        _apply_settings_dict(parse_settings_json(read_file_bytes(path.toStdString())));
    } catch (const std::exception &e) {
        dialogs_->error(parent_, QStringLiteral("Import Error"),
                        QStringLiteral("Failed to import settings:\n") +
                            QString::fromStdString(e.what()));
        return;
    }
    // Writes the imported values to the settings file now rather than leaving them to the save at
    // close. With auto_save off they last for this session unless exported.
    if (auto_save)
        _save_auto_settings();
    dialogs_->information(parent_, QStringLiteral("Import Settings"),
                          QStringLiteral("Settings imported successfully!"));
}

} // namespace quillmere
