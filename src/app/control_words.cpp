/*
 * Holds the wording of the control protocol for both ends, and passes ControlServer's calls on to
 * the system's own implementation. Requests are written and parsed from one table, and answers are
 * made and read from one pair of constants, so the two ends cannot drift apart.
 */
#include "app/control_channel.h"

#include "app/control_server_impl.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quillmere {

namespace {

// A new command needs a row here and a larger array size. Without the row control_word gives empty
// bytes, which parse_control_request does not know either.
const std::array<std::pair<ControlCommand, QByteArrayView>, 4> &words() {
    static const std::array<std::pair<ControlCommand, QByteArrayView>, 4> table{{
        {ControlCommand::toggle_pause, "toggle-pause"},
        {ControlCommand::stop, "stop"},
        {ControlCommand::start, "start"},
        {ControlCommand::raise, "raise"},
    }};
    return table;
}

constexpr QByteArrayView ok_answer = "ok\n";
constexpr QByteArrayView unknown_answer = "unknown\n";

} // namespace

QByteArray control_word(ControlCommand command) {
    for (const auto &[known, word] : words())
        if (known == command)
            return word.toByteArray();
    return {};
}

std::optional<ControlCommand> parse_control_request(QByteArrayView line) {
    // The whole line has to match, case included: "stop" is a command, "Stop" or "stop" with a
    // carriage return is not.
    for (const auto &[command, word] : words())
        if (line == word)
            return command;
    return std::nullopt;
}

ControlServer::ControlServer(Receiver receiver, QObject *parent,
                             std::chrono::milliseconds request_bound)
    : QObject(parent), impl_(Impl::make(this, std::move(receiver), request_bound)) {}

// Defaulted here because destroying impl_ needs the complete Impl, which the public header only
// declares.
ControlServer::~ControlServer() = default;

ControlServer::Listen ControlServer::listen(const QString &name) {
    return impl_->listen(name);
}

void ControlServer::close() {
    impl_->close();
}

QString ControlServer::error_text() const {
    return impl_->error_;
}

QByteArrayView control_answer(bool known) {
    return known ? ok_answer : unknown_answer;
}

ControlResult control_result(QByteArrayView answer) {
    // The line feed is part of the comparison, so an "ok" cut off before it counts as failed.
    if (answer == ok_answer)
        return {ControlReply::ok, {}};
    if (answer == unknown_answer)
        return {ControlReply::unknown, {}};
    return {ControlReply::failed,
            QStringLiteral("it answered \"%1\"")
                .arg(QString::fromUtf8(answer.first(std::min(answer.size(), max_control_answer)))
                         .trimmed())};
}

} // namespace quillmere
