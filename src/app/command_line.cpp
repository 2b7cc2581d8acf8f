/*
 * Turns the arguments into a CommandLine by exact, case-sensitive comparison, and supplies the
 * texts for help and for commands that failed. Parsing only fills in the result: nothing is
 * printed or sent here, so the caller acts on the kind. Control options come from one table, while
 * the failure texts are chosen by reply first and then, for some replies, by command.
 */
#include "app/command_line.h"

#include <array>
#include <utility>

namespace quillmere {

namespace {

// ControlCommand::raise has no option here; it is what CommandLine holds by default. The usage
// text is written out separately, so a new entry needs a line there too.
const std::array<std::pair<QLatin1String, ControlCommand>, 3> &options() {
    static const std::array<std::pair<QLatin1String, ControlCommand>, 3> table{{
        {QLatin1String("--toggle-pause"), ControlCommand::toggle_pause},
        {QLatin1String("--stop"), ControlCommand::stop},
        {QLatin1String("--start"), ControlCommand::start},
    }};
    return table;
}

// Counting in double keeps fractions: 5000 ms gives "5", 1500 ms gives "1.5".
QString seconds(std::chrono::milliseconds bound) {
    return QString::number(std::chrono::duration<double>(bound).count());
}

} // namespace

CommandLine parse_command_line(const QStringList &arguments) {
    CommandLine line;
    // The one pair allowed, in either order, has to be matched before the size check below, which
    // would refuse it. "--verbose" alone matches nothing and ends as an unknown option.
    const QStringList verbose_version{QStringLiteral("--version"), QStringLiteral("--verbose")};
    if (arguments == verbose_version ||
        arguments == QStringList{verbose_version[1], verbose_version[0]}) {
        line.kind = CommandLine::Kind::version;
        line.verbose = true;
        return line;
    }
    // Even a valid option is refused next to another: "--stop --start" sends neither.
    if (arguments.size() > 1) {
        line.kind = CommandLine::Kind::wrong;
        line.problem = QStringLiteral("quillmere takes one option at a time.");
        return line;
    }
    // Leaves the default kind, open, and must come before front(), which needs a non-empty list.
    if (arguments.isEmpty())
        return line;
    const QString &argument = arguments.front();
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
        line.kind = CommandLine::Kind::help;
        return line;
    }
    if (argument == QLatin1String("--version")) {
        line.kind = CommandLine::Kind::version;
        return line;
    }
    // The whole argument has to match, so "--stop=1" or "--sto" is not taken for "--stop".
    for (const auto &[option, command] : options()) {
        if (argument == option) {
            line.kind = CommandLine::Kind::send;
            line.command = command;
            return line;
        }
    }
    // A leading dash only picks the wording: "-x" is an unknown option, "notes.txt" an unexpected
    // argument, and so is an empty string.
    line.kind = CommandLine::Kind::wrong;
    line.problem = argument.startsWith(QLatin1Char('-'))
                       ? QStringLiteral("unknown option \"%1\".").arg(argument)
                       : QStringLiteral("unexpected argument \"%1\".").arg(argument);
    return line;
}

QString usage_text() {
    return QStringLiteral(
        "Usage: quillmere [OPTION]\n"
        "Types a text into the application that has the keyboard focus, paced like a person.\n"
        "Without an option it opens Quillmere, or brings the running one to the front.\n"
        "\n"
        "The options reach the running Quillmere, so a desktop's own shortcuts can do what\n"
        "F6 and F7 do:\n"
        "  --toggle-pause  pause or resume the run, or start one when none is going (F6)\n"
        "  --stop          stop the run (F7)\n"
        "  --start         start typing the text in the window (the Start button)\n"
        "  --version       show the version; with --verbose also which way of typing into\n"
        "                  other applications this session offers, and why not the others\n"
        "  -h, --help      show this help\n"
        "\n"
        "Exit status: 0 when the running Quillmere took the command, 1 when it could not\n"
        "be reached, 2 for a wrong option.\n");
}

// Gives an empty string for ok and a full sentence for everything else. Only the last return uses
// result.detail.
QString control_failure_message(ControlCommand command, const ControlResult &result) {
    switch (result.reply) {
    case ControlReply::ok:
        return {};
    case ControlReply::not_running:
        switch (command) {
        case ControlCommand::toggle_pause:
            return QStringLiteral(
                "Quillmere is not running, so there is nothing to pause or resume.");
        case ControlCommand::stop:
            return QStringLiteral("Quillmere is not running, so there is nothing to stop.");
        case ControlCommand::start:
            return QStringLiteral("Quillmere is not running, so it cannot start typing. Open "
                                  "it and give it a text first.");
        case ControlCommand::raise:
            return QStringLiteral("Quillmere is not running.");
        }
        // Reached only by a value outside the four commands, which then gets the general message
        // at the end.
        break;
    case ControlReply::no_answer:
        if (command == ControlCommand::raise)
            return QStringLiteral("Quillmere is already running but did not answer within %1 "
                                  "seconds, so no second one was opened.")
                .arg(seconds(control_answer_bound));
        // The number is the constant from the header, not a measured time, so it holds for callers
        // that waited exactly that bound.
        return QStringLiteral("Quillmere is running but did not answer within %1 seconds.")
            .arg(seconds(control_answer_bound));
    case ControlReply::unknown:
        return QStringLiteral("The running Quillmere does not know this command; it may be an "
                              "older version. Restart it and try again.");
    case ControlReply::failed:
        break;
    }
    // The full stop is added here, so detail should come without one.
    return QStringLiteral("Could not reach the running Quillmere: %1.").arg(result.detail);
}

} // namespace quillmere
