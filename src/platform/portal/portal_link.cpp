/*
 * Carries method calls and signals between this process and the desktop portal over one bus
 * connection. A plain call yields one reply; a request goes on to wait for a Response signal on a
 * path of its own, so it is built from a call plus a listener and stays in requests_ until it is
 * answered, fails or is forgotten. Listeners with the same path, interface and member share one
 * counted bus subscription, and incoming signals pass through deliver, which hands them to the
 * listeners whose key matches.
 */
#include "platform/portal/portal_link.h"

#include "platform/portal/portal_logic.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QRandomGenerator>

#include <atomic>
#include <vector>

namespace quillmere::portal {

namespace {

QString request_interface() {
    return QStringLiteral("org.freedesktop.portal.Request");
}

// Shared by every Link in the process, so two links never produce the same counter part; atomic
// because links may live on different threads.
std::atomic<unsigned> token_count{0};

} // namespace

QString portal_service() {
    return QStringLiteral("org.freedesktop.portal.Desktop");
}

QString portal_path() {
    return QStringLiteral("/org/freedesktop/portal/desktop");
}

Link::Link(QDBusConnection bus) : bus_(std::move(bus)) {}

// Requests go first, while the bus and the listener tables still work. The loop then drops
// whatever subscriptions other listeners left, once per key whatever its count.
Link::~Link() {
    forget_requests();
    for (const auto &[key, count] : subscribed_)
        bus_.disconnect(portal_service(), std::get<0>(key), std::get<1>(key), std::get<2>(key),
                        this, SLOT(deliver(QDBusMessage)));
}

QString Link::next_token() {
    // Unguessable as well as unique, so no other client can answer in our name.
    return QStringLiteral("quillmere%1_%2")
        .arg(++token_count)
        .arg(QRandomGenerator::global()->generate());
}

// done runs once the call finishes, with either a reply or an error message, so the callback has
// to check the type. The watcher is a child of this Link: destroying the Link drops calls still
// pending without running done.
void Link::call(const QString &interface, const QString &method, QVariantList arguments,
                std::function<void(const QDBusMessage &)> done) {
    QDBusMessage message =
        QDBusMessage::createMethodCall(portal_service(), portal_path(), interface, method);
    message.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(bus_.asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [done = std::move(done)](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                done(w->reply());
            });
}

// done runs at most once: with the Response, or with called set to false when the call itself
// fails. After forget_requests it does not run at all. Having an entry in requests_ is what marks
// a request as still open, so both callbacks look there before acting.
void Link::request(const QString &interface, const QString &method, QVariantList arguments,
                   QVariantMap options, std::function<void(const Answer &)> done) {
    const QString token = next_token();
    options.insert(QStringLiteral("handle_token"), token);
    const QString expected =
        QString::fromStdString(request_path(bus_.baseService().toStdString(), token.toStdString()));

    // Finds its entry by the path the signal came from, not by the expected one, so the same
    // closure also serves a request moved to another handle below. The entry is removed before
    // done runs, which leaves done free to start a new request.
    auto on_response = [this, done](const QDBusMessage &message) {
        const auto it = requests_.find(message.path());
        if (it == requests_.end())
            return;
        unlisten(it->second);
        requests_.erase(it);
        Answer answer;
        answer.code = message.arguments().value(0).toUInt();
        answer.results = qdbus_cast<QVariantMap>(message.arguments().value(1));
        done(answer);
    };
    // Listening first: the portal may send the Response before its reply to the call.
    requests_[expected] =
        listen(expected, request_interface(), QStringLiteral("Response"), on_response);

    arguments << options;
    call(interface, method, arguments,
         [this, expected, done, on_response](const QDBusMessage &reply) {
             const auto it = requests_.find(expected);
             if (it == requests_.end())
                 return; // answered already, or forgotten
             if (reply.type() != QDBusMessage::ReplyMessage) {
                 unlisten(it->second);
                 requests_.erase(it);
                 Answer failed;
                 failed.called = false;
                 failed.error = QDBusError(reply);
                 done(failed);
                 return;
             }
             const QString handle =
                 qvariant_cast<QDBusObjectPath>(reply.arguments().value(0)).path();
             if (handle.isEmpty() || handle == expected)
                 return;
             // A portal older than handle_token chose a path of its own. Listening there only
             // now leaves a moment in which its Response is missed, which such a portal does not
             // let anyone avoid; the bound on the whole exchange covers it.
             unlisten(it->second);
             requests_.erase(it);
             requests_[handle] =
                 listen(handle, request_interface(), QStringLiteral("Response"), on_response);
         });
}

// Clearing the table is what silences late replies: a call still in flight finds no entry and
// returns without running done. Close is sent without waiting for an answer.
void Link::forget_requests() {
    for (const auto &[path, id] : std::map<QString, int>(requests_)) {
        unlisten(id);
        bus_.send(QDBusMessage::createMethodCall(portal_service(), path, request_interface(),
                                                 QStringLiteral("Close")));
    }
    requests_.clear();
}

// The returned id is what unlisten takes. Several listeners may use the same key, each with its
// own id.
int Link::listen(const QString &path, const QString &interface, const QString &member,
                 std::function<void(const QDBusMessage &)> on_signal) {
    const int id = next_id_++;
    Key key{path, interface, member};
    subscribe(key);
    listeners_[id] = {std::move(key), std::move(on_signal)};
    return id;
}

// An unknown or already ended id is ignored, so ending a listener twice does not lower the shared
// count twice.
void Link::unlisten(int id) {
    const auto it = listeners_.find(id);
    if (it == listeners_.end())
        return;
    unsubscribe(it->second.key);
    listeners_.erase(it);
}

// A new key starts at zero, so only its first listener connects. With two listeners on one key the
// count goes 0, 1, 2 with one connect; ending them gives 1, which keeps the subscription, then 0,
// which disconnects.
void Link::subscribe(const Key &key) {
    if (subscribed_[key]++ == 0)
        bus_.connect(portal_service(), std::get<0>(key), std::get<1>(key), std::get<2>(key), this,
                     SLOT(deliver(QDBusMessage)));
}

void Link::unsubscribe(const Key &key) {
    const auto it = subscribed_.find(key);
    if (it == subscribed_.end() || --it->second > 0)
        return;
    bus_.disconnect(portal_service(), std::get<0>(key), std::get<1>(key), std::get<2>(key), this,
                    SLOT(deliver(QDBusMessage)));
    subscribed_.erase(it);
}

// The ids are collected before any callback runs, so a listener added during delivery does not get
// this message, and one ended by an earlier callback is skipped by the second lookup.
void Link::deliver(const QDBusMessage &message) {
    const Key key{message.path(), message.interface(), message.member()};
    // A listener may end itself or others while it runs.
    std::vector<int> ids;
    for (const auto &[id, listener] : listeners_)
        if (listener.key == key)
            ids.push_back(id);
    for (int id : ids)
        if (const auto it = listeners_.find(id); it != listeners_.end()) {
            // Copied because the callback may unlisten itself, as a request's Response handler
            // does; that erases the stored function while it would still be running.
            const auto on_signal = it->second.on_signal;
            on_signal(message);
        }
}

} // namespace quillmere::portal
