#pragma once

// What the control channel's tests on every system share: a peer on another thread while the
// server's loop turns, a raw exchange through Qt's local sockets, the requests that are no
// command.
#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

namespace quillmere {

using namespace std::chrono_literals;

// The application object the server's loop needs, made once for the process.
inline void application() {
    static int argc = 1;
    static char name[] = "control_channel_test";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

// The server answers from this thread's event loop, so whatever talks to it runs on another
// thread while the loop turns; the loop ends when it is done (or, for a hang, after 10 s).
template <class Work> auto while_serving(Work work) {
    QEventLoop loop;
    std::optional<decltype(work())> out;
    std::thread peer([&] {
        out = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    loop.exec();
    peer.join();
    return *out;
}

// Sends raw bytes and reads until the server closes the connection; shows the server the
// connection's descriptor meanwhile.
inline QByteArray exchange(const QString &name, const QByteArray &bytes,
                           std::atomic<qintptr> *descriptor = nullptr) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(5000))
        return "(no connection)";
    if (descriptor)
        *descriptor = socket.socketDescriptor();
    socket.write(bytes);
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
    }
    QByteArray got;
    const QDeadlineTimer deadline(5s);
    while (socket.state() == QLocalSocket::ConnectedState && !deadline.hasExpired()) {
        socket.waitForReadyRead(int(deadline.remainingTime()));
        if (socket.isReadable())
            got += socket.readAll();
    }
    return got;
}

struct UnknownRequest {
    QByteArray request, answer;
};

// Bytes that name no command, and what the server answers to them.
inline std::vector<UnknownRequest> unknown_requests() {
    return {
        {"hello\n", "unknown\n"},
        {"\n", "unknown\n"},
        {"STOP\n", "unknown\n"},
        {"stop \n", "unknown\n"},
        {"stop\r\n", "unknown\n"},
        {"toggle_pause\n", "unknown\n"},
        {"raise" + QByteArray(40, ' ') + "\n", "unknown\n"},
        {QByteArray(1000, 'x'), "unknown\n"}, // refused without waiting for a line feed
    };
}

} // namespace quillmere
