#pragma once

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <map>
#include <tuple>

namespace quillmere::portal {

QString portal_service();
QString portal_path();

// How one portal request ended: the Response the portal sent (0 done, 1 the user cancelled,
// 2 ended otherwise), or the error of the call itself.
struct Answer {
    bool called = true; // false: the call failed and `error` says why
    uint code = 2;
    QVariantMap results;
    QDBusError error;
};

// Our end of the portal: a bus connection of its own (the portal ties a session to the bus name
// that made it, and a connection of our own closes our sessions when it goes), and a QObject on
// the backend's thread that the bus delivers the portal's signals to. Every method runs on that
// thread.
class Link : public QObject {
    Q_OBJECT
public:
    explicit Link(QDBusConnection bus);
    ~Link() override;

    QDBusConnection bus() const { return bus_; }

    // Calls `method` of `interface` at the portal's path and hands `done` the reply, or the
    // error, unless the link is gone by then.
    void call(const QString &interface, const QString &method, QVariantList arguments,
              std::function<void(const QDBusMessage &reply)> done);

    // Calls `method` of `interface` on the portal with `arguments` and then `options`, which gets
    // a handle_token, and calls `done` once with how the request ended; never after
    // forget_requests().
    void request(const QString &interface, const QString &method, QVariantList arguments,
                 QVariantMap options, std::function<void(const Answer &)> done);
    // Ends every request still waiting, at the portal too (a consent dialog goes away).
    void forget_requests();

    // `on_signal` for each signal `member` of `interface` from the portal at `path`, until
    // unlisten() with the number returned.
    int listen(const QString &path, const QString &interface, const QString &member,
               std::function<void(const QDBusMessage &)> on_signal);
    void unlisten(int id);

    // A token no other call of this process uses, for handle_token and session_handle_token.
    QString next_token();

private slots:
    void deliver(const QDBusMessage &message);

private:
    using Key = std::tuple<QString, QString, QString>; // path, interface, member
    struct Listener {
        Key key;
        std::function<void(const QDBusMessage &)> on_signal;
    };
    void subscribe(const Key &key);
    void unsubscribe(const Key &key);

    QDBusConnection bus_;
    std::map<int, Listener> listeners_;
    std::map<Key, int> subscribed_;   // how many listeners each bus subscription serves
    std::map<QString, int> requests_; // request path -> its listener
    int next_id_ = 1;
};

} // namespace quillmere::portal
