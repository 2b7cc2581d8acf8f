#include "app/control_channel.h"
#include "app/control_server_impl.h"

#include "app/control_place_unix.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace quillmere {

namespace {

// How many connections wait to be taken before a further one has to try again.
constexpr int listen_backlog = 16;

using Clock = std::chrono::steady_clock;

QString system_error(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    Descriptor(Descriptor &&other) noexcept : fd_(other.release()) {}
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    Descriptor &operator=(Descriptor &&) = delete;
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_); // not again on EINTR: on Linux the descriptor is gone either way
    }
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

// The address of a socket file; nothing, with the reason, when it has none. The path is never
// cut to fit: that would be another file.
std::optional<sockaddr_un> socket_address(const QString &path, const QByteArray &encoded,
                                          QString *why) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A relative path would be bound wherever the process happens to be.
    if (!path.startsWith(QLatin1Char('/')) || encoded.contains('\0')) {
        *why = QStringLiteral("\"%1\" is no socket path").arg(path);
        return std::nullopt;
    }
    if (size_t(encoded.size()) >= sizeof address.sun_path) {
        *why = QStringLiteral("the socket path %1 is %2 bytes long, and a Unix socket's address "
                              "holds at most %3")
                   .arg(path)
                   .arg(encoded.size())
                   .arg(sizeof address.sun_path - 1);
        return std::nullopt;
    }
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    return address;
}

// Who is at the other end: the user of the process that connected, or (for a client) of the
// one that listens.
std::optional<uid_t> peer_user(int fd) {
    ucred credentials{};
    socklen_t size = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 ||
        size != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

enum class Reach {
    connected,
    no_file, // nothing at the path
    refused, // a file, but nobody listens on it
    busy,    // a listener, whose queue stayed full until the deadline
    error,   // anything else; see the error number
};

struct Connecting {
    Reach reach;
    Descriptor fd;
    int error = 0;
};

// Connects a non-blocking socket to the address. A Unix socket connects at once or not at
// all; a listener with a full queue is tried again until the deadline.
Connecting connect_to(const sockaddr_un &address, Clock::time_point deadline) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0)
        return {Reach::error, Descriptor(), errno};
    for (;;) {
        if (::connect(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            return {Reach::connected, std::move(fd)};
        const int error = errno;
        switch (error) {
        case EINTR:
            continue;
        case EISCONN:
            return {Reach::connected, std::move(fd)};
        case ENOENT:
            return {Reach::no_file, Descriptor(), error};
        case ECONNREFUSED:
            return {Reach::refused, Descriptor(), error};
        case EAGAIN: {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return {Reach::busy, Descriptor(), error};
            ::poll(nullptr, 0, int(std::min<std::chrono::milliseconds::rep>(left.count(), 10)));
            continue;
        }
        default:
            return {Reach::error, Descriptor(), error};
        }
    }
}

enum class Wait { ready, timed_out, error };

// Waits until the descriptor is ready for the events (or has failed), at most to the deadline.
Wait wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        using Rep = std::chrono::milliseconds::rep;
        const Rep left = std::clamp<Rep>(
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count(), 0,
            INT_MAX);
        pollfd watched{fd, events, 0};
        const int found = ::poll(&watched, 1, int(left));
        if (found > 0)
            return Wait::ready; // or failed: the next call on it tells
        if (found < 0 && errno != EINTR)
            return Wait::error;
        if (found == 0 && Clock::now() >= deadline)
            return Wait::timed_out;
    }
}

QString file_kind(const struct stat &st) {
    return S_ISSOCK(st.st_mode)  ? QStringLiteral("a socket")
           : S_ISLNK(st.st_mode) ? QStringLiteral("a symbolic link")
           : S_ISREG(st.st_mode) ? QStringLiteral("a regular file")
           : S_ISDIR(st.st_mode) ? QStringLiteral("a directory")
                                 : QStringLiteral("a special file");
}

// What stands at a path that is not this user's socket, to say why it was left alone; nothing
// for this user's socket.
std::optional<QString> foreign_file(const QString &path, const struct stat &st) {
    if (S_ISSOCK(st.st_mode)) {
        if (st.st_uid == ::geteuid())
            return std::nullopt;
        return QStringLiteral("%1 is a socket of another user (uid %2); it was left alone")
            .arg(path)
            .arg(st.st_uid);
    }
    return QStringLiteral("%1 is %2, not a socket; it was left alone").arg(path, file_kind(st));
}

} // namespace

// A Unix socket server.
struct UnixServer final : ControlServer::Impl {
    struct Connection {
        int fd = -1;
        QSocketNotifier *notifier = nullptr;
        QByteArray bytes; // what it has sent so far
    };

    UnixServer(ControlServer *owner, Receiver receiver, std::chrono::milliseconds request_bound)
        : owner_(owner), receiver_(std::move(receiver)), request_bound_(request_bound) {}
    ~UnixServer() override {
        close();
        for (auto &[id, connection] : connections_) {
            delete connection->notifier;
            ::close(connection->fd);
        }
    }

    Listen listen(const QString &path) override;
    void close() override;

    // Nothing when another process bound the path meanwhile.
    std::optional<Listen> bind_and_listen(const QString &path, const QByteArray &encoded,
                                          const sockaddr_un &address);
    // Removes what lstat showed at the path (a folder is moved aside) if it is still there;
    // false, with error_ set, when it cannot go.
    bool clear_the_way(const QString &path, const struct stat &seen);
    void take_connections();
    void read_request(quint64 id);
    void drop(quint64 id);

    ControlServer *owner_; // the notifiers' and timers' parent
    Receiver receiver_;
    std::chrono::milliseconds request_bound_;
    int listener_ = -1;
    QSocketNotifier *listener_notifier_ = nullptr;
    QByteArray path_; // the socket file while listening, and which file it is
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::map<quint64, std::unique_ptr<Connection>> connections_;
    quint64 next_connection_ = 0;
};

std::unique_ptr<ControlServer::Impl>
ControlServer::Impl::make(ControlServer *owner, Receiver receiver,
                          std::chrono::milliseconds request_bound) {
    return std::make_unique<UnixServer>(owner, std::move(receiver), request_bound);
}

ControlServer::Listen UnixServer::listen(const QString &path) {
    close();
    error_.clear();
    const QByteArray encoded = QFile::encodeName(path);
    const std::optional<sockaddr_un> address = socket_address(path, encoded, &error_);
    if (!address)
        return Listen::failed;
    // Nobody else can put anything there: whatever is in the way is this user's own leftover.
    const bool own_folder = !not_private_folder(QFileInfo(path).absolutePath(), ::geteuid());
    // Another instance may bind the path between the look at it and the bind: then look again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        struct stat st {};
        if (::lstat(encoded.constData(), &st) != 0) {
            if (errno != ENOENT) {
                error_ = QStringLiteral("cannot look at %1: %2").arg(path, system_error(errno));
                return Listen::failed;
            }
        } else if (!S_ISSOCK(st.st_mode)) {
            // A file, a link, a folder: nobody listens there, and bind would not replace it.
            if (!own_folder) {
                error_ = *foreign_file(path, st);
                return Listen::failed;
            }
            if (!clear_the_way(path, st))
                return Listen::failed;
        } else {
            // Not waiting: a listener that answers, even slowly, keeps the name.
            Connecting probe = connect_to(*address, Clock::now());
            switch (probe.reach) {
            case Reach::connected: {
                const std::optional<uid_t> owner = peer_user(probe.fd.get());
                if (owner && *owner == ::geteuid())
                    return Listen::taken;
                error_ = owner ? QStringLiteral("a process of another user (uid %1) listens on %2")
                                     .arg(*owner)
                                     .arg(path)
                               : QStringLiteral("cannot tell who listens on %1: %2")
                                     .arg(path, system_error(errno));
                return Listen::failed;
            }
            case Reach::busy:
                // Listening with a full queue: someone holds it but is slow, and keeps it.
                if (st.st_uid == ::geteuid())
                    return Listen::taken;
                error_ = *foreign_file(path, st);
                return Listen::failed;
            case Reach::refused:
                // Nobody listens: a socket left by an instance that has gone is taken over.
                if (st.st_uid != ::geteuid() && !own_folder) {
                    error_ = *foreign_file(path, st);
                    return Listen::failed;
                }
                if (!clear_the_way(path, st))
                    return Listen::failed;
                break;
            case Reach::no_file:
                break; // removed meanwhile
            case Reach::error:
                error_ =
                    QStringLiteral("cannot connect to %1: %2").arg(path, system_error(probe.error));
                return Listen::failed;
            }
        }
        if (const std::optional<Listen> listening = bind_and_listen(path, encoded, *address))
            return *listening;
    }
    error_ = QStringLiteral("%1 was taken again each time this instance removed it").arg(path);
    return Listen::failed;
}

bool UnixServer::clear_the_way(const QString &path, const struct stat &seen) {
    const QByteArray encoded = QFile::encodeName(path);
    // Only what was looked at: another instance may have bound a socket there since.
    struct stat now {};
    if (::lstat(encoded.constData(), &now) != 0 || now.st_dev != seen.st_dev ||
        now.st_ino != seen.st_ino)
        return true; // the next look decides
    if (S_ISDIR(now.st_mode)) {
        // A folder may hold something of the user's: it is moved aside, not removed.
        const QByteArray aside =
            encoded + ".moved-" + QByteArray::number(QDateTime::currentSecsSinceEpoch());
        if (::rename(encoded.constData(), aside.constData()) == 0) {
            std::fprintf(stderr,
                         "Quillmere: the folder %s stood where the control socket goes; "
                         "it was moved to %s\n",
                         encoded.constData(), aside.constData());
            return true;
        }
    } else if (::unlink(encoded.constData()) == 0 || errno == ENOENT) {
        return true;
    }
    error_ = QStringLiteral("cannot clear %1 (%2) out of the control socket's way: %3")
                 .arg(path, file_kind(now), system_error(errno));
    return false;
}

std::optional<ControlServer::Listen> UnixServer::bind_and_listen(const QString &path,
                                                                 const QByteArray &encoded,
                                                                 const sockaddr_un &address) {
    Descriptor fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (fd.get() < 0) {
        error_ = QStringLiteral("cannot make a socket: %1").arg(system_error(errno));
        return Listen::failed;
    }
    // Owner only from the start, also in the shared temporary directory: Linux gives the file
    // that bind makes the socket's own mode, less the umask.
    if (::fchmod(fd.get(), S_IRWXU) != 0) {
        error_ = QStringLiteral("cannot make the socket owner-only: %1").arg(system_error(errno));
        return Listen::failed;
    }
    if (::bind(fd.get(), reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        if (errno == EADDRINUSE)
            return std::nullopt;
        error_ = QStringLiteral("cannot bind %1: %2").arg(path, system_error(errno));
        return Listen::failed;
    }
    // Which file is ours, so that closing removes that one only. Nobody can connect before
    // listen(), so the mode can still be mended here where fchmod did not reach the file.
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0 || !S_ISSOCK(st.st_mode)) {
        error_ = QStringLiteral("the socket %1 went as soon as it was made").arg(path);
        return Listen::failed;
    }
    const auto remove_ours = [&] {
        struct stat now {};
        if (::lstat(encoded.constData(), &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlink(encoded.constData());
    };
    if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0 && ::chmod(encoded.constData(), S_IRWXU) != 0) {
        error_ = QStringLiteral("cannot make %1 owner-only: %2").arg(path, system_error(errno));
        remove_ours();
        return Listen::failed;
    }
    if (::listen(fd.get(), listen_backlog) != 0) {
        error_ = QStringLiteral("cannot listen on %1: %2").arg(path, system_error(errno));
        remove_ours();
        return Listen::failed;
    }
    listener_ = fd.release();
    path_ = encoded;
    device_ = st.st_dev;
    inode_ = st.st_ino;
    listener_notifier_ = new QSocketNotifier(listener_, QSocketNotifier::Read, owner_);
    QObject::connect(listener_notifier_, &QSocketNotifier::activated, owner_,
                     [this] { take_connections(); });
    return Listen::listening;
}

void UnixServer::close() {
    if (listener_ < 0)
        return;
    delete listener_notifier_;
    listener_notifier_ = nullptr;
    // Removed only while it is still the file bound here (never one that replaced it), and
    // before the descriptor goes, while that file cannot be another's yet.
    struct stat st {};
    if (::lstat(path_.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_dev == device_ &&
        st.st_ino == inode_)
        ::unlink(path_.constData());
    ::close(listener_);
    listener_ = -1;
    path_.clear();
}

void UnixServer::take_connections() {
    while (listener_ >= 0) {
        const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK && listener_notifier_) {
                // Out of descriptors, say: the connection stays queued; look again in a while
                // rather than at once, over and over.
                listener_notifier_->setEnabled(false);
                QSocketNotifier *notifier = listener_notifier_;
                QTimer::singleShot(100, notifier, [notifier] { notifier->setEnabled(true); });
            }
            return;
        }
        // The socket is owner only; still, where it lies in the shared temporary directory,
        // only this user's processes are served.
        const std::optional<uid_t> peer = peer_user(fd);
        if (!peer || *peer != ::geteuid()) {
            ::close(fd);
            continue;
        }
        const quint64 id = next_connection_++;
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, owner_);
        QObject::connect(connection->notifier, &QSocketNotifier::activated, owner_,
                         [this, id] { read_request(id); });
        connections_.emplace(id, std::move(connection));
        // A client that never finishes its request does not hold a connection for good.
        QTimer::singleShot(request_bound_, owner_, [this, id] { drop(id); });
    }
}

void UnixServer::read_request(quint64 id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    Connection &connection = *found->second;
    bool ended = false; // by the client, or by an error
    while (!connection.bytes.contains('\n') && connection.bytes.size() < max_control_request) {
        char buffer[max_control_request + 1];
        const ssize_t got = ::recv(connection.fd, buffer,
                                   size_t(max_control_request + 1 - connection.bytes.size()), 0);
        if (got > 0) {
            connection.bytes.append(buffer, got);
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return; // more to come
        ended = true;
        break;
    }
    const qsizetype end = connection.bytes.indexOf('\n');
    if (ended && end < 0) {
        drop(id); // gone before a whole request
        return;
    }
    const std::optional<ControlCommand> command =
        end >= 0 && end < max_control_request
            ? parse_control_request(QByteArrayView(connection.bytes).first(end))
            : std::nullopt;
    // Nothing more is read from it, also while the receiver turns an event loop of its own.
    connection.notifier->setEnabled(false);
    const QPointer<ControlServer> alive(owner_);
    if (command && receiver_)
        receiver_(*command);
    if (!alive)
        return;
    const auto still = connections_.find(id);
    if (still == connections_.end())
        return; // its bound ran out meanwhile
    const QByteArrayView answer = control_answer(command.has_value());
    // One short answer into an empty buffer; a client that has gone raises no SIGPIPE.
    while (::send(still->second->fd, answer.data(), size_t(answer.size()), MSG_NOSIGNAL) < 0 &&
           errno == EINTR) {
    }
    drop(id); // once the answer is out
}

void UnixServer::drop(quint64 id) {
    const auto found = connections_.find(id);
    if (found == connections_.end())
        return;
    const std::unique_ptr<Connection> connection = std::move(found->second);
    connections_.erase(found);
    // Maybe from its own signal: out of the event loop's sight now, deleted once back there.
    connection->notifier->setEnabled(false);
    connection->notifier->deleteLater();
    ::close(connection->fd);
}

ControlResult send_control_command(const QString &path, ControlCommand command,
                                   std::chrono::milliseconds bound) {
    const Clock::time_point deadline = Clock::now() + bound;
    const QByteArray encoded = QFile::encodeName(path);
    QString why;
    const std::optional<sockaddr_un> address = socket_address(path, encoded, &why);
    if (!address)
        return {ControlReply::failed, why};
    // Looked at before use: a link or a file there is no instance (the next one to start takes
    // the place over), and a socket of another user is sent nothing.
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0)
        return errno == ENOENT
                   ? ControlResult{ControlReply::not_running, {}}
                   : ControlResult{
                         ControlReply::failed,
                         QStringLiteral("cannot look at %1: %2").arg(path, system_error(errno))};
    if (!S_ISSOCK(st.st_mode))
        return {ControlReply::not_running, {}};
    if (st.st_uid != ::geteuid())
        return {ControlReply::failed,
                QStringLiteral("the socket %1 belongs to another user (uid %2), so nothing was "
                               "sent to it")
                    .arg(path)
                    .arg(st.st_uid)};

    const Connecting connecting = connect_to(*address, deadline);
    switch (connecting.reach) {
    case Reach::connected:
        break;
    case Reach::no_file:
    case Reach::refused:
        return {ControlReply::not_running, {}};
    case Reach::busy:
        return {ControlReply::no_answer, {}};
    case Reach::error:
        return {
            ControlReply::failed,
            QStringLiteral("cannot connect to %1: %2").arg(path, system_error(connecting.error))};
    }
    const int fd = connecting.fd.get();
    // The file is this user's; the process listening on it must be too.
    const std::optional<uid_t> owner = peer_user(fd);
    if (!owner)
        return {ControlReply::failed,
                QStringLiteral("cannot tell who listens on %1: %2").arg(path, system_error(errno))};
    if (*owner != ::geteuid())
        return {ControlReply::failed,
                QStringLiteral("a process of another user (uid %1) listens on %2, so nothing "
                               "was sent to it")
                    .arg(*owner)
                    .arg(path)};
    const auto broken = [](int error) {
        return error == EPIPE || error == ECONNRESET
                   ? ControlResult{ControlReply::failed,
                                   QStringLiteral("it closed the connection without an answer")}
                   : ControlResult{ControlReply::failed, system_error(error)};
    };

    // After a send or receive that did not go through: nothing when it is to be tried again
    // (interrupted, or the socket is ready once more), else how the exchange ended.
    const auto try_again = [&](short events) -> std::optional<ControlResult> {
        const int error = errno;
        if (error == EINTR)
            return std::nullopt;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return broken(error);
        switch (wait_for(fd, events, deadline)) {
        case Wait::ready:
            return std::nullopt;
        case Wait::timed_out:
            return ControlResult{ControlReply::no_answer, {}};
        case Wait::error:
            return broken(errno);
        }
        return std::nullopt;
    };

    const QByteArray request = control_word(command) + '\n';
    qsizetype sent = 0;
    while (sent < request.size()) {
        const ssize_t put =
            ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (put >= 0)
            sent += put;
        else if (std::optional<ControlResult> ended = try_again(POLLOUT))
            return *ended;
    }

    QByteArray answer;
    while (!answer.contains('\n') && answer.size() <= max_control_answer) {
        char buffer[max_control_answer + 1];
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got > 0)
            answer.append(buffer, got);
        else if (got == 0)
            return broken(ECONNRESET);
        else if (std::optional<ControlResult> ended = try_again(POLLIN))
            return *ended;
    }
    return control_result(answer);
}

} // namespace quillmere
