#pragma once

#include "app/control_channel.h"

#include <QString>
#include <QStringList>

#include <chrono>

namespace quillmere {

// What the command line asks of this process.
struct CommandLine {
    enum class Kind {
        open,    // the app: this one, or the running one brought to the front
        send,    // a control option: hand `command` to the running instance, open no window
        help,    // print the usage and end
        version, // print the version (with `verbose`, also how keystrokes would be sent) and end
        wrong,   // print `problem` and the usage and end
    };
    Kind kind = Kind::open;
    ControlCommand command = ControlCommand::raise;
    QString problem;
    bool verbose = false;
};

// The arguments after the program's name.
CommandLine parse_command_line(const QStringList &arguments);

QString usage_text();

// How long a control option or a second start waits for the running instance's answer.
inline constexpr std::chrono::milliseconds control_answer_bound = std::chrono::seconds(5);

// The line printed when a command did not get "ok"; `raise` is the one a second start sends.
QString control_failure_message(ControlCommand command, const ControlResult &result);

} // namespace quillmere
