#include "app/single_instance.h"

#include "app/command_line.h"
#include "app/control_channel.h"
#include "app/control_place.h"
#include "gui/quillmere.h"
#include "platform/backends.h"

#include <QEvent>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace quillmere {

namespace {

void print_line(std::FILE *stream, const QString &text) {
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
}

// Closing the window is the end of the instance, though waiting for a run's worker may take
// seconds after it: a start meanwhile must find no instance rather than one that cannot answer.
class CloseWatch : public QObject {
public:
    explicit CloseWatch(ControlServer *server) : QObject(server), server_(server) {}

private:
    bool eventFilter(QObject *, QEvent *event) override {
        if (event->type() == QEvent::Close)
            server_->close();
        return false;
    }
    ControlServer *server_;
};

// Which backend this session would get and why each other one would not be used, as the
// window's start-up message has it.
QString describe_input_backends() {
    const SessionFacts facts = session_facts_from_process();
    QString text = QStringLiteral("Typing into other applications:");
    std::vector<BackendCandidate> candidates = input_backends();
    BackendChoice choice;
    open_input_backend(candidates, facts, [&](BackendChoice c) { choice = std::move(c); });
    if (choice.backend)
        text += QStringLiteral("\n  used: %1").arg(QString::fromStdString(choice.backend->name()));
    if (!choice.notice.empty())
        text += QStringLiteral(" (%1)").arg(QString::fromStdString(choice.notice));
    for (const PassedOver &p : choice.passed_over)
        text += QStringLiteral("\n  not used: %1: %2")
                    .arg(QString::fromStdString(p.name), QString::fromStdString(p.reason));
    if (!choice.backend)
        text += QStringLiteral("\n  none: nothing would be typed");
    if (!facts.requested.empty())
        text += QStringLiteral("\n  (QUILLMERE_BACKEND=%1)")
                    .arg(QString::fromStdString(facts.requested));
    return text;
}

// Where this user's channel lies, looked up (and its folder made) once for the process: the
// command line and the instance it may become use the same place.
const ControlPlace &channel_place() {
    static const ControlPlace place = control_socket_place();
    return place;
}

void bring_to_front(QWidget *root) {
    root->setWindowState(root->windowState() & ~Qt::WindowMinimized);
    root->show();
    root->raise();
    root->activateWindow();
}

} // namespace

std::optional<int> forward_command_line(int argc, char *argv[]) {
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine line = parse_command_line(arguments);
    switch (line.kind) {
    case CommandLine::Kind::help:
        std::fputs(usage_text().toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Kind::wrong:
        print_line(stderr, QStringLiteral("quillmere: ") + line.problem);
        std::fputs(usage_text().toLocal8Bit().constData(), stderr);
        return 2;
    case CommandLine::Kind::version:
        print_line(stdout, QStringLiteral("Quillmere " QUILLMERE_VERSION));
        if (line.verbose) {
            print_line(stdout, describe_input_backends());
            print_line(stdout,
                       QStringLiteral("Status overlay:\n") +
                           QString::fromStdString(describe_overlay(session_facts_from_process())));
        }
        return 0;
    case CommandLine::Kind::send:
    case CommandLine::Kind::open:
        break;
    }
    const ControlPlace &place = channel_place();
    const ControlResult result =
        place.path.isEmpty() ? ControlResult{ControlReply::failed, place.problem}
                             : send_control_command(place.path, line.command, control_answer_bound);
    if (result.reply == ControlReply::ok)
        return 0;
    // Without a place for the channel no instance can be reached there: this one opens, and
    // says why the control command cannot reach it.
    if (line.kind == CommandLine::Kind::open &&
        (result.reply == ControlReply::not_running || place.path.isEmpty()))
        return std::nullopt; // this one becomes the instance
    print_line(stderr, control_failure_message(line.command, result));
    return 1;
}

bool serve_control_commands(Quillmere *window) {
    const QPointer<Quillmere> app(window);
    auto *server = new ControlServer(
        [app](ControlCommand command) {
            if (!app)
                return;
            switch (command) {
            case ControlCommand::toggle_pause:
                app->_toggle_pause();
                break;
            case ControlCommand::stop:
                app->_stop_typing();
                break;
            case ControlCommand::start:
                // Start may ask a question; the answer must not wait for the user.
                QTimer::singleShot(0, app, [app] {
                    if (app)
                        app->_on_start();
                });
                break;
            case ControlCommand::raise:
                bring_to_front(app->root);
                break;
            }
        },
        window);
    const ControlPlace &place = channel_place();
    if (place.path.isEmpty()) {
        print_line(stderr, QStringLiteral("Quillmere: the control command cannot reach this "
                                          "instance: %1")
                               .arg(place.problem));
        return true;
    }
    const QString &name = place.path;
    switch (server->listen(name)) {
    case ControlServer::Listen::listening:
        // Installed after the window's own filter, so it sees the close first.
        window->root->installEventFilter(new CloseWatch(server));
        return true;
    case ControlServer::Listen::taken:
        send_control_command(name, ControlCommand::raise, control_answer_bound);
        return false;
    case ControlServer::Listen::failed:
        print_line(stderr, QStringLiteral("Quillmere: the control command cannot reach this "
                                          "instance (%1): %2")
                               .arg(name, server->error_text()));
        return true;
    }
    return true;
}

} // namespace quillmere
