#pragma once

#include "core/ports/clock.h"
#include "core/ports/hotkeys.h"
#include "core/ports/input_backend.h"
#include "core/ports/random.h"
#include "core/ports/read_back.h"
#include "core/settings/settings_record.h"
#include "core/typing/run_controller.h"
#include "core/typing/run_flags.h"
#include "gui/dialogs.h"
#include "gui/run_options.h"
#include "gui/service_settings.h"
#include "gui/settings_controller.h"
#include "gui/slider_row.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QScrollBar;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace quillmere {

class BusSwitch;
class FreeSpinBox;
class RunPanel;
class StatusOverlay;
class TextBox;
class WheelScroller;

// What the application object is built from: the composition root hands in the real ones,
// tests replace any of them.
struct QuillmereDeps {
    std::shared_ptr<Dialogs> dialogs;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Random> random;
    // Opens the input backend (keystrokes and hotkeys) and answers once with the choice, at
    // once or later (a backend may ask for the user's consent), on any thread. Without it
    // Start says there is no way to type.
    std::function<void(std::function<void(BackendChoice)>)> open_backend;
    QString home_dir;
    // The assistant's service settings, one for the app so a token entered once serves every
    // assistant window, and its HTTPS client; without them the assistant does not open.
    std::shared_ptr<ServiceSettings> service_settings;
    StreamFactory make_stream;
    // The focus guard, the check and "Finish in"; without it they last for the session only.
    std::shared_ptr<RunOptions> run_options;
    // Reads back what the focused field holds; without it runs type without checking.
    std::shared_ptr<ReadBack> read_back;
    // Runs work on the UI thread once the shown window has painted its first frame; without
    // it, show() runs it at once. What the first frame does not need waits for it.
    std::function<void(std::function<void()>)> after_first_frame;
};

// The application object: owns the main window's widgets, the settings record, the run
// flags and one instance of each subsystem, and holds the UI handlers.
class Quillmere : public QObject {
    Q_OBJECT
public:
    Quillmere(QWidget *root, QuillmereDeps deps);
    ~Quillmere() override;

    void show();

    // UI handlers.
    void _on_start();
    // Goes on with the text a stop cut short, while the text box still holds it.
    void _on_resume();
    void _on_stop();
    void _stop_typing();
    void _toggle_pause();
    void _on_closing();
    void _open_ai_window();

    // Posted updates, run on the UI thread.
    void show_status(const QString &text, const char *colour, bool overlay_too);
    // A run's status in its text and colour.
    void show_status(const RunStatus &status, bool overlay_too);
    void show_progress(double pct, double eta_sec);
    // What the check of the target found, under the progress row and as the status's tooltip;
    // nothing hides it.
    void show_verdict(const QString &verdict);
    void show_finished();

    // The settings file, Import and Export.
    SettingsController &settings_controller() { return *settings_controller_; }

    QWidget *root;
    std::shared_ptr<RunFlags> flags;
    std::shared_ptr<SettingsRecord> settings;
    SettingVar speed_var, rand_var, typo_var, word_retype_var, sentence_retype_var,
        pause_chance_var, pause_min_var, pause_max_var;

    QScrollArea *_canvas = nullptr;
    QScrollBar *_scrollbar = nullptr;
    QWidget *container = nullptr;
    TextBox *text_box = nullptr; // the text to type
    QProgressBar *progress = nullptr;
    QLabel *percent_label = nullptr, *time_label = nullptr, *status_label = nullptr;
    QLabel *verdict_label = nullptr; // what the last run's check found, under the progress row
    QPushButton *start_btn = nullptr, *stop_btn = nullptr, *ai_btn = nullptr;
    QPushButton *resume_btn = nullptr; // shown while a stopped run can go on
    QLabel *wpm_label = nullptr;       // the speed in words per minute
    RunPanel *run_panel = nullptr;     // "Finish in" and the focus guard
    QPushButton *import_btn = nullptr, *export_btn = nullptr;
    QLabel *hint_label = nullptr;      // the hotkeys as they were bound
    QLabel *settings_notice = nullptr; // why the settings file cannot be saved, once found
    FreeSpinBox *pause_min_box = nullptr, *pause_max_box = nullptr;
    std::map<SettingKey, SliderRow *> slider_rows;
    WheelScroller *wheel = nullptr;
    StatusOverlay *overlay = nullptr; // the floating status window, when a run is on

private:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void _build_ui();
    SliderRow *_slider_row(QWidget *parent, const QString &label_text, const SettingVar &var,
                           double lo, double hi, double res, LabelFormat fmt,
                           const QString &default_text);
    void build_text_section(QVBoxLayout *content);
    void build_settings_section(QVBoxLayout *content);
    void build_progress_section(QVBoxLayout *content);
    void build_button_rows(QVBoxLayout *content);
    FreeSpinBox *make_spin_box(SettingKey key);
    // Asks for the input backend; use_backend takes the answer on the UI thread.
    void _open_backend();
    void use_backend(BackendChoice choice);
    void _bind_hotkeys();
    void show_hotkeys(const HotkeyReport &report);
    void on_hotkey(const std::string &id, KeyEdge edge);
    void on_setting_changed(SettingKey key);
    // Why a run cannot start with the current settings, or empty.
    QString start_problem() const;
    // Asks what to do with control characters in `text` and refuses characters no key can type;
    // false when the run must not start.
    bool settle_control_characters(QString &text);
    void warn_later(const QString &title, const QString &text);
    // The run's request with the options of the moment, or none after telling the user why
    // "Finish in" cannot be kept.
    std::optional<RunRequest> plan_request(const QString &text);
    // Hands the run to the controller and turns the window to running.
    bool begin_run(RunRequest request, bool fresh);
    // Whether the text box holds the text a stop cut short; Resume shows while it does.
    bool can_resume() const;
    void update_resume();
    // The pace "Finish in" would give the text as it stands.
    void update_pace();

    // What a stopped run left, for Resume.
    struct Stopped {
        QString text;
        ResumePoint point;
        double speed = 0;
    };
    std::optional<Stopped> stopped_;
    QString run_text_;             // the text of the run going now, or of the last one
    double run_speed_ = 0;         // the pace that run was given, 0 for the speed setting
    QTimer *pace_timer_ = nullptr; // edits of a long text are looked at once they pause
    std::shared_ptr<StandingDialogs> standing_ = std::make_shared<StandingDialogs>();
    bool closing_ = false;
    bool spin_editing_ = false;
    bool asking_ = false;
    std::unique_ptr<SettingsController> settings_controller_;
    QuillmereDeps deps_;
    std::shared_ptr<InputBackend> backend_;
    bool backend_answered_ = false;
    std::shared_ptr<BusSwitch> bus_; // the accessibility bus's switch, with a reader
    bool bus_asked_ = false;
    QString backend_problem_; // why there is no backend, once the answer is in
    std::shared_ptr<RunView> view_;
    // How long closing waits for a run's worker: longer than the drain before remapped keys
    // go back.
    static constexpr double EXIT_LIMIT_SECONDS = 10.0;
    std::unique_ptr<RunController> runs_;
    std::unique_ptr<Hotkeys> hotkeys_; // last: its thread is joined before anything else goes
};

} // namespace quillmere
