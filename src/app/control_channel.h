#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sys/types.h>

class QSocketNotifier;
struct sockaddr_un;
struct stat;

namespace quillmere {

// What another process may ask the running instance: what F6, F7 and Start do there, and to
// bring its main window to the front.
enum class ControlCommand { toggle_pause, stop, start, raise };

// A request is one of these words and a line feed; the answer is "ok" or "unknown" and a line
// feed, sent once the instance has acted.
QByteArray control_word(ControlCommand command);
// The command a request line (without its line feed) names; nothing for any other bytes.
std::optional<ControlCommand> parse_control_request(QByteArrayView line);

// The longest request the server reads, line feed included; anything longer is refused unread.
inline constexpr qsizetype max_control_request = 32;

// The running instance's end, on the thread that owns it (the UI thread in the app): a Unix
// socket whose connections are taken and read as that thread's event loop finds them ready,
// each request handed to the receiver before the answer. Only this user's processes are served.
class ControlServer : public QObject {
    Q_OBJECT
public:
    using Receiver = std::function<void(ControlCommand)>;
    enum class Listen {
        listening,
        taken, // another instance answers on the name; it was left alone
        failed,
    };

    // A connection that has not sent a whole request within request_bound is dropped.
    explicit ControlServer(Receiver receiver, QObject *parent = nullptr,
                           std::chrono::milliseconds request_bound = std::chrono::seconds(3));
    ~ControlServer() override;

    // Listens on the socket path (see control_socket_place). In a folder of this user's alone,
    // whatever stands at the path and is no live socket of this user (a socket left by an
    // instance that has gone, a file, a link, a folder, moved aside) is taken over, so that
    // the next start finds this instance. Elsewhere only a socket left by an instance of this
    // user is; anything else there is left alone and the listening fails.
    Listen listen(const QString &path);
    // Stops listening and removes the socket, if it is still the one bound here, so the next
    // start finds no instance. A request already taken is still answered.
    void close();
    QString error_text() const { return error_; }

private:
    struct Connection; // one taken connection and what it has sent so far
    // Nothing when the path was bound by another process meanwhile.
    std::optional<Listen> bind_and_listen(const QString &path, const QByteArray &encoded,
                                          const sockaddr_un &address);
    // Removes what lstat showed at the path (a folder is moved aside) if it is still there;
    // false, with error_ set, when it cannot go.
    bool clear_the_way(const QString &path, const struct stat &seen);
    void take_connections();
    void read_request(quint64 id);
    void drop(quint64 id);

    Receiver receiver_;
    std::chrono::milliseconds request_bound_;
    int listener_ = -1;
    QSocketNotifier *listener_notifier_ = nullptr;
    QByteArray path_; // the socket file while listening, and which file it is
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::map<quint64, std::unique_ptr<Connection>> connections_;
    quint64 next_connection_ = 0;
    QString error_;
};

enum class ControlReply {
    ok,          // the instance acted
    unknown,     // it did not know the request, and did nothing
    not_running, // no instance listens on the name
    no_answer,   // connected, but no answer within the bound
    failed,      // anything else; see the detail
};

struct ControlResult {
    ControlReply reply;
    QString detail; // what went wrong, for `failed`
};

// Sends one command to the socket at `path` and waits for the answer, at most `bound` in all.
// Blocking, with no event loop or application object, so a control option needs no window.
// Only a socket file of this user's, with a process of this user's listening, is sent anything.
ControlResult send_control_command(const QString &path, ControlCommand command,
                                   std::chrono::milliseconds bound);

} // namespace quillmere
