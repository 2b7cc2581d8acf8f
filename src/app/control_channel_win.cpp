#include "app/control_channel.h"
#include "app/control_server_impl.h"

#include "app/control_place_win.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <windows.h>

namespace quillmere {

namespace {

QString last_error() {
    return qt_error_string(int(GetLastError()));
}

// Whether the process at the server end of a connected pipe runs as this user; nothing, with
// `problem` set, when that cannot be told.
std::optional<bool> listened_by_this_user(const QLocalSocket &socket, QString *problem) {
    ULONG pid = 0;
    if (!GetNamedPipeServerProcessId(reinterpret_cast<HANDLE>(socket.socketDescriptor()), &pid)) {
        *problem = QStringLiteral("cannot tell which process listens: %1").arg(last_error());
        return std::nullopt;
    }
    const std::optional<QString> theirs = process_user(pid, problem);
    const std::optional<QString> ours = this_user(problem);
    if (!theirs || !ours)
        return std::nullopt;
    return *theirs == *ours;
}

int left_ms(const QDeadlineTimer &deadline) {
    return int(std::max<qint64>(deadline.remainingTime(), 0));
}

} // namespace

// A named pipe server.
struct PipeServer final : ControlServer::Impl {
    PipeServer(ControlServer *owner, Receiver receiver, std::chrono::milliseconds request_bound)
        : owner_(owner), receiver_(std::move(receiver)), request_bound_(request_bound) {}
    ~PipeServer() override { close(); }

    Listen listen(const QString &name) override;
    void close() override;
    void take_connections();
    void read_request(QLocalSocket *socket);

    ControlServer *owner_; // the connections' parent, so that closing leaves them be
    Receiver receiver_;
    std::chrono::milliseconds request_bound_;
    QLocalServer *server_ = nullptr;
    HANDLE instance_ = nullptr; // held while this instance listens
};

std::unique_ptr<ControlServer::Impl>
ControlServer::Impl::make(ControlServer *owner, Receiver receiver,
                          std::chrono::milliseconds request_bound) {
    return std::make_unique<PipeServer>(owner, std::move(receiver), request_bound);
}

ControlServer::Listen PipeServer::listen(const QString &name) {
    close();
    error_.clear();
    // Qt adds one more instance to a pipe of the same name rather than failing, so two
    // instances starting at once would both listen. A mutex of the session decides first.
    const std::wstring mutex = (QStringLiteral("Local\\") + name).toStdWString();
    instance_ = CreateMutexW(nullptr, FALSE, mutex.c_str());
    if (!instance_) {
        error_ = GetLastError() == ERROR_ACCESS_DENIED
                     ? QStringLiteral("another user holds the name %1; it was left alone").arg(name)
                     : QStringLiteral("cannot make the mutex %1: %2").arg(name, last_error());
        return Listen::failed;
    }
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(instance_);
        instance_ = nullptr;
        return Listen::taken;
    }
    server_ = new QLocalServer(owner_);
    // Only this user may open the pipe (its security descriptor names the user alone).
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) {
        error_ = server_->serverError() == QAbstractSocket::AddressInUseError ||
                         server_->serverError() == QAbstractSocket::SocketAccessError
                     ? QStringLiteral("the pipe %1 is held by another user's program (%2); it "
                                      "was left alone")
                           .arg(name, server_->errorString())
                     : QStringLiteral("cannot listen on the pipe %1: %2")
                           .arg(name, server_->errorString());
        close();
        return Listen::failed;
    }
    QObject::connect(server_, &QLocalServer::newConnection, owner_, [this] { take_connections(); });
    return Listen::listening;
}

void PipeServer::close() {
    if (server_) {
        server_->close();
        delete server_;
        server_ = nullptr;
    }
    if (instance_) {
        CloseHandle(instance_);
        instance_ = nullptr;
    }
}

void PipeServer::take_connections() {
    while (server_ && server_->hasPendingConnections()) {
        QLocalSocket *socket = server_->nextPendingConnection();
        socket->setParent(owner_); // answered even when the server closes meanwhile
        QObject::connect(socket, &QLocalSocket::readyRead, owner_,
                         [this, socket] { read_request(socket); });
        QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        // A client that never finishes its request does not hold a connection for good.
        QTimer::singleShot(request_bound_, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        read_request(socket);
    }
}

void PipeServer::read_request(QLocalSocket *socket) {
    if (!socket->canReadLine() && socket->bytesAvailable() < max_control_request)
        return; // more to come
    const QByteArray bytes = socket->read(max_control_request);
    const qsizetype end = bytes.indexOf('\n');
    const std::optional<ControlCommand> command =
        end >= 0 ? parse_control_request(QByteArrayView(bytes).first(end)) : std::nullopt;
    // Nothing more is read from it, also while the receiver turns an event loop of its own.
    QObject::disconnect(socket, &QLocalSocket::readyRead, owner_, nullptr);
    const QPointer<QLocalSocket> alive(socket);
    if (command && receiver_)
        receiver_(*command);
    if (!alive)
        return; // its bound ran out meanwhile
    const QByteArrayView answer = control_answer(command.has_value());
    socket->write(answer.data(), answer.size());
    socket->disconnectFromServer(); // once the answer is out
}

ControlResult send_control_command(const QString &name, ControlCommand command,
                                   std::chrono::milliseconds bound) {
    const QDeadlineTimer deadline(bound);
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(left_ms(deadline))) {
        switch (socket.error()) {
        case QLocalSocket::ServerNotFoundError:
            return {ControlReply::not_running, {}};
        case QLocalSocket::SocketTimeoutError:
            return {ControlReply::no_answer, {}};
        case QLocalSocket::SocketAccessError:
            return {ControlReply::failed,
                    QStringLiteral("the pipe %1 belongs to another user, so nothing was sent to it")
                        .arg(name)};
        default:
            return {ControlReply::failed, QStringLiteral("cannot connect to the pipe %1: %2")
                                              .arg(name, socket.errorString())};
        }
    }
    QString problem;
    const std::optional<bool> ours = listened_by_this_user(socket, &problem);
    if (!ours)
        return {ControlReply::failed, problem};
    if (!*ours)
        return {ControlReply::failed,
                QStringLiteral("a process of another user listens on the pipe %1, so nothing "
                               "was sent to it")
                    .arg(name)};
    const QByteArray request = control_word(command) + '\n';
    socket.write(request);
    // A wait that ends with the pipe still connected ran out of time; Qt's error code then
    // is not always the timeout's.
    const auto ended = [&socket](const QString &closed) {
        return socket.state() == QLocalSocket::ConnectedState
                   ? ControlResult{ControlReply::no_answer, {}}
                   : ControlResult{ControlReply::failed, closed};
    };
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(left_ms(deadline)))
            return ended(socket.errorString());
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= max_control_answer) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(left_ms(deadline)) &&
            socket.bytesAvailable() == 0)
            return ended(QStringLiteral("it closed the connection without an answer"));
        answer += socket.read(max_control_answer + 1 - answer.size());
    }
    return control_result(answer);
}

} // namespace quillmere
