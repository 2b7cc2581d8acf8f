#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
// Longer than any answer: a client stops reading there.
inline constexpr qsizetype max_control_answer = 16;

// The running instance's end, on the thread that owns it (the UI thread in the app): the
// system's local IPC (a Unix socket; a named pipe on Windows) whose connections are taken and
// read as that thread's event loop finds them ready, each request handed to the receiver
// before the answer. Only this user's processes are served.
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

    // Listens on the name control_socket_place gives. A Unix socket: in a folder of this
    // user's alone, whatever stands at the path and is no live socket of this user (a socket
    // left by an instance that has gone, a file, a link, a folder, moved aside) is taken over,
    // so that the next start finds this instance; elsewhere only a socket left by an instance
    // of this user is, and anything else there makes the listening fail. A named pipe: open to
    // this user alone; one that another user holds makes the listening fail.
    Listen listen(const QString &name);
    // Stops listening (a Unix socket is removed if it is still the one bound here), so the
    // next start finds no instance. A request already taken is still answered.
    void close();
    QString error_text() const;

    // The system's side (control_channel.cpp on Unix, control_channel_win.cpp on Windows),
    // defined in control_server_impl.h.
    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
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

// The answer to a request that named a command (`known`) or did not, line feed included.
QByteArrayView control_answer(bool known);
// What an answer read up to its line feed (or max_control_answer bytes) means.
ControlResult control_result(QByteArrayView answer);

// Sends one command to the instance listening on `name` and waits for the answer, at most
// `bound` in all. Blocking, with no event loop or application object, so a control option
// needs no window. Only an instance of this user's is sent anything.
ControlResult send_control_command(const QString &name, ControlCommand command,
                                   std::chrono::milliseconds bound);

} // namespace quillmere
