#include "app/control_channel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <unistd.h>
#include <utility>

namespace quillmere {

namespace {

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
// Longer than any answer: the client stops reading there.
constexpr qsizetype max_answer = 16;

// How long a starting instance waits for the one that holds the name to accept.
constexpr int probe_ms = 1000;

} // namespace

QByteArray control_word(ControlCommand command) {
    for (const auto &[known, word] : words())
        if (known == command)
            return word.toByteArray();
    return {};
}

std::optional<ControlCommand> parse_control_request(QByteArrayView line) {
    for (const auto &[command, word] : words())
        if (line == word)
            return command;
    return std::nullopt;
}

QString control_socket_name(const QString &runtime_dir, unsigned uid) {
    // A relative runtime directory is no directory the session set up; it is ignored.
    if (!runtime_dir.isEmpty() && QDir::isAbsolutePath(runtime_dir))
        return QDir::cleanPath(runtime_dir + QStringLiteral("/quillmere-control"));
    return QStringLiteral("quillmere-control-%1").arg(uid);
}

QString control_socket_name() {
    return control_socket_name(qEnvironmentVariable("XDG_RUNTIME_DIR"), ::getuid());
}

struct ControlServer::Request {
    QByteArray bytes;
    bool answered = false;
};

ControlServer::ControlServer(Receiver receiver, QObject *parent,
                             std::chrono::milliseconds request_bound)
    : QObject(parent), receiver_(std::move(receiver)), request_bound_(request_bound),
      server_(new QLocalServer(this)) {
    // Owner only, also where the name falls back to the shared temporary directory.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ControlServer::take_connections);
}

ControlServer::~ControlServer() = default;

ControlServer::Listen ControlServer::listen(const QString &name) {
    server_->close();
    // With access options Qt binds elsewhere and renames the socket onto the name, replacing
    // whatever is there: so ask first whether an instance answers on it.
    QLocalSocket probe;
    probe.connectToServer(name);
    if (probe.waitForConnected(probe_ms)) {
        probe.abort();
        return Listen::taken;
    }
    switch (probe.error()) {
    case QLocalSocket::ServerNotFoundError:
    case QLocalSocket::ConnectionRefusedError:
        break; // nobody, or a socket left by an instance that has gone
    case QLocalSocket::SocketTimeoutError:
        return Listen::taken; // someone holds it but is slow: never take it from them
    default:
        error_ = probe.errorString();
        return Listen::failed;
    }
    QLocalServer::removeServer(name);
    if (!server_->listen(name)) {
        error_ = server_->errorString();
        return Listen::failed;
    }
    return Listen::listening;
}

void ControlServer::close() {
    server_->close();
}

void ControlServer::take_connections() {
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        auto request = std::make_shared<Request>();
        connect(socket, &QLocalSocket::readyRead, socket,
                [this, socket, request] { read_request(socket, *request); });
        connect(socket, &QLocalSocket::disconnected, socket, [this, socket, request] {
            // A request and its line feed may come together with the end of the connection.
            read_request(socket, *request);
            socket->deleteLater();
        });
        // A client that never finishes its request does not hold a connection for good.
        QTimer::singleShot(request_bound_, socket, [socket, request] {
            request->answered = true; // nothing more is read from it
            socket->abort();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            read_request(socket, *request);
    }
}

void ControlServer::read_request(QLocalSocket *socket, Request &request) {
    if (request.answered)
        return;
    request.bytes += socket->read(max_control_request + 1 - request.bytes.size());
    const qsizetype end = request.bytes.indexOf('\n');
    if (end < 0 && request.bytes.size() < max_control_request)
        return; // more to come
    request.answered = true;
    const std::optional<ControlCommand> command =
        end >= 0 && end < max_control_request ? parse_control_request(request.bytes.first(end))
                                              : std::nullopt;
    const QPointer<QLocalSocket> alive(socket);
    if (command && receiver_)
        receiver_(*command);
    if (!alive || alive->state() != QLocalSocket::ConnectedState)
        return;
    alive->write(command ? ok_answer.data() : unknown_answer.data(),
                 command ? ok_answer.size() : unknown_answer.size());
    alive->disconnectFromServer(); // once the answer is out
}

ControlResult send_control_command(const QString &name, ControlCommand command,
                                   std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    const auto left = [&deadline] { return int(std::max<qint64>(deadline.remainingTime(), 0)); };
    const auto stalled = [&deadline](const QLocalSocket &socket) {
        return deadline.hasExpired() ? ControlResult{ControlReply::no_answer, {}}
                                     : ControlResult{ControlReply::failed, socket.errorString()};
    };

    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(left())) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
        case QLocalSocket::ConnectionRefusedError:
            return {ControlReply::not_running, {}};
        case QLocalSocket::SocketTimeoutError:
            return {ControlReply::no_answer, {}};
        default:
            return {ControlReply::failed, socket.errorString()};
        }
    }
    socket.write(control_word(command) + '\n');
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left()))
            return stalled(socket);

    QByteArray answer;
    while (!answer.contains('\n')) {
        if (answer.size() > max_answer)
            break;
        const bool more = socket.waitForReadyRead(left());
        if (socket.isReadable())
            answer += socket.readAll();
        if (!more && !answer.contains('\n')) {
            if (deadline.hasExpired())
                return {ControlReply::no_answer, {}};
            return {ControlReply::failed,
                    QStringLiteral("it closed the connection without an answer")};
        }
    }
    if (answer == ok_answer)
        return {ControlReply::ok, {}};
    if (answer == unknown_answer)
        return {ControlReply::unknown, {}};
    return {ControlReply::failed, QStringLiteral("it answered \"%1\"")
                                      .arg(QString::fromUtf8(answer.left(max_answer)).trimmed())};
}

} // namespace quillmere
