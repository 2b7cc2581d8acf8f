#include "gui/quillmere.h"

#include "core/ports/post.h"
#include "core/typing/control_characters.h"
#include "core/typing/pace_plan.h"
#include "core/typing/time_format.h"
#include "gui/assistant_window.h"
#include "gui/bus_switch.h"
#include "gui/free_spin_box.h"
#include "gui/overlay.h"
#include "gui/palette.h"
#include "gui/run_panel.h"
#include "gui/run_status_look.h"
#include "gui/style.h"
#include "gui/text_box.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <cmath>

namespace quillmere {

using namespace palette;

namespace {

// Reports of a run, posted to the UI thread through the application object, which lives
// until the process ends; the window itself may be gone by the time they run.
class PostingRunView final : public RunView {
public:
    explicit PostingRunView(Quillmere *app) : app_(app) {}
    void status(const RunStatus &status) override {
        post(qApp, [app = app_, status] {
            if (app)
                app->show_status(status, true);
        });
    }
    void progress(double pct, double eta_sec) override {
        post(qApp, [app = app_, pct, eta_sec] {
            if (app)
                app->show_progress(pct, eta_sec);
        });
    }
    void finished() override {
        post(qApp, [app = app_] {
            if (app)
                app->show_finished();
        });
    }

private:
    QPointer<Quillmere> app_;
};

// The window is asking the user something about a start for as long as this stands.
class Asking {
public:
    explicit Asking(bool &flag) : flag_(flag) { flag_ = true; }
    Asking(const Asking &) = delete;
    Asking &operator=(const Asking &) = delete;
    ~Asking() { flag_ = false; }

private:
    bool &flag_;
};

// F6 and F7, and what to use when one cannot be bound.
const std::vector<HotkeyAction> &hotkey_actions() {
    static const std::vector<HotkeyAction> actions{
        {"pause", "Start typing, or pause and resume it", "F6",
         "use the Start button (a run cannot be paused without F6)"},
        {"stop", "Stop typing", "F7", "use the Stop button"},
    };
    return actions;
}

QString pace_text(double speed) {
    return QStringLiteral("Pace: %1 chars/sec (%2 wpm)")
        .arg(speed, 0, 'f', 1)
        .arg(std::lround(words_per_minute(speed)));
}

std::u32string to_u32(const QString &text) {
    const QList<uint> units = text.toUcs4();
    return {units.begin(), units.end()};
}

} // namespace

Quillmere::Quillmere(QWidget *root_window, QuillmereDeps deps)
    : QObject(root_window), root(root_window), flags(std::make_shared<RunFlags>()),
      settings(std::make_shared<SettingsRecord>()), speed_var{settings, SettingKey::speed},
      rand_var{settings, SettingKey::randomness}, typo_var{settings, SettingKey::typo_chance},
      word_retype_var{settings, SettingKey::word_retype},
      sentence_retype_var{settings, SettingKey::sentence_retype},
      pause_chance_var{settings, SettingKey::pause_chance}, pause_min_var{settings,
                                                                          SettingKey::pause_min},
      pause_max_var{settings, SettingKey::pause_max}, deps_(std::move(deps)) {
    // Every dialog of the window and its parts is counted, so closing can wait for them.
    deps_.dialogs = counted_dialogs(deps_.dialogs, standing_);
    // 1. The window.
    root->setWindowTitle(QStringLiteral("Quillmere"));
    root->resize(640, 920);
    root->setMinimumSize(500, 400);
    // Dialogs owned by the window (questions, file choosers) follow the dark theme too.
    root->setStyleSheet(
        QStringLiteral("QWidget { background: %1; color: %2; }"
                       "QDialog QPushButton { background: %3; color: %2; border: 1px solid %4;"
                       " padding: 4px 14px; }"
                       "QDialog QPushButton:default { border-color: %5; }"
                       "QDialog QPushButton:pressed { background: %4; }")
            .arg(qs(BG), qs(FG), qs(BG_INPUT), qs(BG_LIGHT), qs(ACCENT)));
    // 2. Run state and the settings file's place.
    settings_controller_ = std::make_unique<SettingsController>(
        settings, deps_.dialogs, deps_.home_dir, root,
        [this](const QString &title, const QString &text) { warn_later(title, text); },
        [this](const QString &text) {
            settings_notice->setText(text);
            settings_notice->show();
        });
    view_ = std::make_shared<PostingRunView>(this);
    runs_ = std::make_unique<RunController>(RunDeps{flags, settings, deps_.clock, deps_.random,
                                                    nullptr, view_, nullptr, deps_.read_back});
    if (!deps_.run_options)
        deps_.run_options = std::make_shared<RunOptions>();
    // 3. The interface; 4. the input backend and its hotkeys.
    _build_ui();
    pace_timer_ = new QTimer(this);
    pace_timer_->setSingleShot(true);
    pace_timer_->setInterval(250);
    connect(pace_timer_, &QTimer::timeout, this, [this] {
        update_resume();
        update_pace();
    });
    connect(text_box, &QPlainTextEdit::textChanged, pace_timer_, qOverload<>(&QTimer::start));
    connect(run_panel, &RunPanel::finish_changed, this, &Quillmere::update_pace);
    // The bus is asked once the window is on screen (show), and not on the UI thread.
    if (deps_.read_back)
        bus_ = std::make_shared<BusSwitch>(deps_.read_back);
    run_panel->set_reader(bus_);
    overlay = new StatusOverlay(root);
    settings->on_change = [this](SettingKey key) { on_setting_changed(key); };
    _open_backend();
    // 5. The settings file: load it, or ask for consent to keep one.
    settings_controller_->_check_auto_save();
    // 6. Closing goes through _on_closing.
    root->installEventFilter(this);
}

Quillmere::~Quillmere() {
    settings->on_change = nullptr;
    // The hotkeys first: F6 must not start a run while the workers are being stopped.
    hotkeys_.reset();
    // A run still going stops, and its worker gives back the keys it remapped on its way out
    // (after the drain that lets the target read the last ones); its reports find no window.
    runs_->shutdown(EXIT_LIMIT_SECONDS);
    // The accessibility switch goes back to what it was, if this process turned it on.
    if (bus_)
        bus_->restore();
}

void Quillmere::show() {
    root->show();
    // The first thing to do is paste the text: the box takes it without a click first.
    text_box->setFocus(Qt::ActiveWindowFocusReason);
    if (!bus_ || bus_asked_)
        return;
    bus_asked_ = true;
    if (!deps_.after_first_frame) {
        run_panel->ask_bus();
        return;
    }
    deps_.after_first_frame([panel = QPointer<RunPanel>(run_panel)] {
        if (panel)
            panel->ask_bus();
    });
}

void Quillmere::warn_later(const QString &title, const QString &text) {
    // After the event loop has started, so the window is already on screen behind it.
    QTimer::singleShot(0, this, [this, title, text] { deps_.dialogs->warning(root, title, text); });
}

void Quillmere::_open_backend() {
    if (!deps_.open_backend) {
        use_backend({});
        return;
    }
    const QPointer<Quillmere> app(this);
    deps_.open_backend([app](BackendChoice choice) {
        // A backend that asked the user answers from its own thread, or when the window is gone.
        if (QThread::currentThread() == qApp->thread()) {
            if (app)
                app->use_backend(std::move(choice));
            return;
        }
        post(qApp, [app, choice = std::move(choice)]() mutable {
            if (app)
                app->use_backend(std::move(choice));
        });
    });
}

void Quillmere::use_backend(BackendChoice choice) {
    backend_answered_ = true;
    backend_ = std::move(choice.backend);
    backend_problem_ = QString::fromStdString(choice.problem());
    if (backend_) {
        runs_->set_injector(backend_->injector(), backend_->focus_watch());
        run_panel->set_focus_available(runs_->can_watch_focus(),
                                       QString::fromStdString(backend_->name()));
        _bind_hotkeys();
    }
    QString about = backend_ ? QString::fromStdString(choice.notice) : backend_problem_;
    // A backend with limits was not the first choice: say why the better ones were not used.
    if (backend_ && !about.isEmpty())
        for (const PassedOver &p : choice.passed_over)
            about += QStringLiteral("\n\n%1 was not used: %2")
                         .arg(QString::fromStdString(p.name), QString::fromStdString(p.reason));
    if (!about.isEmpty())
        warn_later(QStringLiteral("Typing into other applications"), about);
}

void Quillmere::_bind_hotkeys() {
    hotkeys_ = backend_->hotkeys();
    if (!hotkeys_)
        return;
    // A desktop may ask the user about the keys: the window goes on meanwhile.
    const QPointer<Quillmere> app(this);
    hotkeys_->bind_later(
        hotkey_actions(), [this](const std::string &id, KeyEdge edge) { on_hotkey(id, edge); },
        [app](HotkeyReport report) {
            post(qApp, [app, report = std::move(report)] {
                if (app)
                    app->show_hotkeys(report);
            });
        });
}

void Quillmere::show_hotkeys(const HotkeyReport &report) {
    // The hint names the keys the user actually has; one that was not bound keeps its name
    // and the warning says what to use instead.
    const auto shown = [&](const HotkeyAction &a) {
        const std::string trigger = report.trigger(a.id);
        return QString::fromStdString(trigger.empty() ? a.preferred_trigger : trigger);
    };
    hint_label->setText(QStringLiteral("Hotkeys:  %1 = Start / Pause  ·  %2 = Stop")
                            .arg(shown(hotkey_actions()[0]), shown(hotkey_actions()[1])));
    if (const std::string message = report.message(hotkey_actions()); !message.empty())
        warn_later(QStringLiteral("Hotkeys unavailable"), QString::fromStdString(message));
}

void Quillmere::on_hotkey(const std::string &id, KeyEdge edge) {
    // The backend's thread. A press acts; its release does nothing here.
    if (edge != KeyEdge::press)
        return;
    if (id == "pause")
        _toggle_pause();
    else if (id == "stop")
        _stop_typing();
}

bool Quillmere::eventFilter(QObject *watched, QEvent *event) {
    if (watched == root && event->type() == QEvent::Close) {
        event->ignore();
        _on_closing();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void Quillmere::_on_closing() {
    if (closing_)
        return;
    closing_ = true;
    if (settings_controller_->auto_save)
        settings_controller_->_save_auto_settings();
    root->hide();
    if (standing_->count == 0) {
        root->deleteLater();
        return;
    }
    // A dialog stands (closing came from its event loop, by a signal or the window manager):
    // it is answered as Escape would, and the window goes once every one has returned.
    standing_->on_none_left = [root = QPointer<QWidget>(root)] {
        if (root)
            root->deleteLater();
    };
    for (QDialog *dialog : root->findChildren<QDialog *>())
        if (dialog->isVisible())
            dialog->reject();
}

QString Quillmere::start_problem() const {
    if (!backend_answered_)
        return QStringLiteral("Quillmere is still getting ready to type into other applications "
                              "(the system may be asking you to allow it). Press Start again in "
                              "a moment.");
    if (!backend_)
        return backend_problem_;
    try {
        settings->get_settings_dict(); // every setting must hold a number
        if (settings->get(SettingKey::speed) == 0)
            return QStringLiteral("The speed is 0 characters per second, so nothing would "
                                  "ever be typed.\n\nMove the Speed slider, or import "
                                  "settings with a speed above 0.");
    } catch (const SettingInvalid &e) {
        return QString::fromStdString(e.what()) +
               QStringLiteral(".\n\nType a whole number of seconds into its box.");
    }
    return {};
}

bool Quillmere::settle_control_characters(QString &text) {
    const QList<FoundCharacter> controls = find_characters(text, is_control_character);
    if (!controls.isEmpty()) {
        const int answer = deps_.dialogs->choose(
            root, QStringLiteral("Control characters in the text"),
            QStringLiteral("The text holds characters that a person does not type and that act "
                           "as commands in many applications (a terminal takes ESC as the start "
                           "of a command, DEL and BS erase):\n\n%1\n\nRemove them and type the "
                           "rest, type the text as it stands, or cancel?")
                .arg(describe_found(controls)),
            {QStringLiteral("Remove Them"), QStringLiteral("Type As It Stands"),
             QStringLiteral("Cancel")});
        if (answer == 0) {
            text = without_control_characters(text);
            text_box->set_text(text); // what is shown is what is typed; Ctrl+Z brings them back
        } else if (answer != 1) {
            return false;
        }
    }
    // Found now, so a run never stops half way on a character it cannot send.
    if (const QList<FoundCharacter> bad = find_characters(text, is_untypable); !bad.isEmpty()) {
        deps_.dialogs->warning(root, QStringLiteral("Cannot start"),
                               QStringLiteral("No key can type these characters of the text:\n\n"
                                              "%1\n\nRemove them and press Start again.")
                                   .arg(describe_found(bad)));
        return false;
    }
    if (text.trimmed().isEmpty()) {
        deps_.dialogs->warning(root, QStringLiteral("No text"),
                               QStringLiteral("Please paste some text first."));
        return false;
    }
    return true;
}

void Quillmere::_on_start() {
    // Each warning below waits in an event loop of its own: F6 or a control command meanwhile
    // must not stand another over it, one on top of the other without end.
    if (flags->typing || asking_)
        return;
    const Asking asking(asking_);
    QString text = text_box->text();
    if (text.trimmed().isEmpty()) {
        deps_.dialogs->warning(root, QStringLiteral("No text"),
                               QStringLiteral("Please paste some text first."));
        return;
    }
    if (const QString problem = start_problem(); !problem.isEmpty()) {
        deps_.dialogs->warning(root, QStringLiteral("Cannot start"), problem);
        return;
    }
    if (!settle_control_characters(text))
        return;
    if (std::optional<RunRequest> request = plan_request(text))
        begin_run(std::move(*request), true);
}

std::optional<RunRequest> Quillmere::plan_request(const QString &text) {
    RunRequest request{to_u32(text)};
    request.focus_guard = run_panel->focus_guard();
    request.read_back = run_panel->read_back();
    const std::optional<double> seconds = run_panel->finish_seconds();
    if (!seconds)
        return request;
    const PacePlan plan = plan_pace(request.text, *settings, *seconds);
    if (!plan.fits) {
        deps_.dialogs->warning(
            root, QStringLiteral("Cannot finish in time"),
            QStringLiteral("At the current settings this text takes at least %1 (at %2 chars/sec) "
                           "and at most %3 (at %4 char/sec), so it cannot be typed in %5.\n\n"
                           "Set \u201cFinish in\u201d between those, or change the settings.")
                .arg(QString::fromStdString(_fmt_time(plan.shortest)))
                .arg(FASTEST_SPEED)
                .arg(QString::fromStdString(_fmt_time(plan.longest)))
                .arg(SLOWEST_SPEED)
                .arg(QString::fromStdString(_fmt_time(*seconds))));
        return std::nullopt;
    }
    request.speed = plan.speed;
    return request;
}

bool Quillmere::begin_run(RunRequest request, bool fresh) {
    const double speed = request.speed;
    QString text =
        QString::fromUcs4(request.text.data(), static_cast<qsizetype>(request.text.size()));
    if (!runs_->start(std::move(request)))
        return false;
    run_text_ = std::move(text);
    run_speed_ = speed;
    stopped_.reset();
    update_resume();
    start_btn->setEnabled(false);
    stop_btn->setEnabled(true);
    // A resumed run carries its progress and time remaining on.
    if (fresh) {
        progress->setValue(0);
        percent_label->setText(QStringLiteral("0 %"));
        time_label->setText(QStringLiteral("Time remaining: –"));
    }
    if (speed > 0)
        run_panel->show_pace(pace_text(speed), ACCENT);
    show_verdict({});
    run_panel->show_guard_blind(false);
    overlay->_show_overlay();
    return true;
}

bool Quillmere::can_resume() const {
    return stopped_ && text_box->text() == stopped_->text;
}

void Quillmere::update_resume() {
    resume_btn->setVisible(!flags->typing && can_resume());
}

void Quillmere::_on_resume() {
    if (flags->typing || asking_ || !can_resume())
        return;
    const Asking asking(asking_);
    if (const QString problem = start_problem(); !problem.isEmpty()) {
        deps_.dialogs->warning(root, QStringLiteral("Cannot start"), problem);
        return;
    }
    begin_run({to_u32(stopped_->text), stopped_->point, run_panel->focus_guard(), stopped_->speed,
               run_panel->read_back()},
              false);
}

void Quillmere::update_pace() {
    if (flags->typing)
        return; // the label shows the pace of the run going on
    const std::optional<double> seconds = run_panel->finish_seconds();
    const QString text = text_box->text();
    if (!seconds || text.trimmed().isEmpty() || !start_problem().isEmpty()) {
        run_panel->show_pace({}, FG_DIM);
        return;
    }
    const PacePlan plan = plan_pace(to_u32(text), *settings, *seconds);
    if (plan.fits)
        run_panel->show_pace(pace_text(plan.speed), FG_DIM);
    else
        run_panel->show_pace(QStringLiteral("Possible: %1 to %2")
                                 .arg(QString::fromStdString(_fmt_time(plan.shortest)),
                                      QString::fromStdString(_fmt_time(plan.longest))),
                             RED);
}

void Quillmere::_on_stop() {
    runs_->stop();
}

void Quillmere::_stop_typing() {
    if (flags->typing)
        _on_stop();
}

void Quillmere::_toggle_pause() {
    const QPointer<Quillmere> app(this);
    const std::optional<bool> paused = runs_->toggle_pause();
    if (!paused) {
        // The hint promises "F6 = Start": when idle it does what Start does, or goes on
        // with the text a stop cut short.
        post(qApp, [app] {
            if (app && app->can_resume())
                app->_on_resume();
            else if (app)
                app->_on_start();
        });
        return;
    }
    post(qApp, [app, now_paused = *paused] {
        // A run that ended meanwhile has shown its last status; it stays.
        if (!app || !app->flags->typing)
            return;
        app->show_status({now_paused ? RunStatus::Kind::paused : RunStatus::Kind::typing}, false);
    });
}

void Quillmere::show_status(const RunStatus &status, bool overlay_too) {
    show_status(QString::fromStdString(status_text(status)), status_colour(status.kind),
                overlay_too);
    using Kind = RunStatus::Kind;
    if (status.guard_blind)
        run_panel->show_guard_blind(true);
    if (status.kind == Kind::done || status.kind == Kind::stopped || status.kind == Kind::failed)
        show_verdict(QString::fromStdString(status.verdict));
}

void Quillmere::show_verdict(const QString &verdict) {
    verdict_label->setText(verdict);
    verdict_label->setVisible(!verdict.isEmpty());
    status_label->setToolTip(verdict);
}

void Quillmere::show_status(const QString &text, const char *colour, bool overlay_too) {
    status_label->setText(text);
    set_label_colour(status_label, colour, BG);
    if (overlay_too)
        overlay->set_status(text, colour);
}

void Quillmere::show_progress(double pct, double eta_sec) {
    progress->setValue(static_cast<int>(std::lround(pct)));
    percent_label->setText(QString::asprintf("%.1f %%", pct));
    time_label->setText(QStringLiteral("Time remaining: ") +
                        QString::fromStdString(_fmt_time(eta_sec)));
}

void Quillmere::show_finished() {
    start_btn->setEnabled(true);
    stop_btn->setEnabled(false);
    overlay->_hide_overlay();
    const std::optional<ResumePoint> point = runs_->resume_point();
    if (point && (point->from > 0 || point->erase_first > 0))
        stopped_ = Stopped{run_text_, *point, run_speed_};
    else
        stopped_.reset();
    update_resume();
    update_pace();
}

void Quillmere::_open_ai_window() {
    if (deps_.service_settings && deps_.make_stream)
        open_assistant_window(root, text_box, deps_.dialogs, deps_.service_settings,
                              deps_.make_stream);
}

void Quillmere::on_setting_changed(SettingKey key) {
    pace_timer_->start();
    if (key == SettingKey::speed)
        wpm_label->setText(
            QStringLiteral("%1 wpm").arg(std::lround(words_per_minute(speed_var.get()))));
    if (auto it = slider_rows.find(key); it != slider_rows.end()) {
        it->second->_update_label();
        return;
    }
    FreeSpinBox *box = key == SettingKey::pause_min ? pause_min_box : pause_max_box;
    if (!box)
        return;
    box->set_invalid_look(!settings->valid(key));
    // Text the user is typing stays as typed (12.7 reads as 12 but still shows 12.7).
    if (!spin_editing_ && settings->valid(key))
        box->show_value(settings->get(key));
}

} // namespace quillmere
