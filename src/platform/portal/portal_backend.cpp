#include "platform/portal/portal_backend.h"

#include "core/typing/control_characters.h"

#include "platform/portal/portal_link.h"
#include "platform/portal/portal_logic.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <xkbcommon/xkbcommon.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <mutex>

namespace quillmere::portal {

// One entry of BindShortcuts' list and of its answer: an action's id and its properties.
struct Shortcut {
    QString id;
    QVariantMap properties;
};

} // namespace quillmere::portal

Q_DECLARE_METATYPE(quillmere::portal::Shortcut)

namespace quillmere::portal {

QDBusArgument &operator<<(QDBusArgument &argument, const Shortcut &shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Shortcut &shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

namespace {

constexpr const char *NAME = "Desktop portal (RemoteDesktop)";
constexpr uint KEYBOARD = 1;
constexpr uint PERSIST_UNTIL_REVOKED = 2;
constexpr uint KEY_RELEASED = 0, KEY_PRESSED = 1;
// Where neither the desktop's settings nor the environment name the layout.
constexpr const char *ASSUMED_LAYOUT = "us";

QString remote_desktop() {
    return QStringLiteral("org.freedesktop.portal.RemoteDesktop");
}
QString global_shortcuts() {
    return QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
}
QString session_interface() {
    return QStringLiteral("org.freedesktop.portal.Session");
}
QString properties_interface() {
    return QStringLiteral("org.freedesktop.DBus.Properties");
}

std::string text(const QString &s) {
    return s.toStdString();
}

// A session handle, which portals send as an object path or, in some interfaces, a string.
QString handle_of(const QVariant &value) {
    if (value.metaType() == QMetaType::fromType<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

bool portal_is_absent(const QDBusError &error) {
    return error.type() == QDBusError::ServiceUnknown ||
           error.name() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
}

bool portal_is_unreachable(const QDBusError &error) {
    switch (error.type()) {
    case QDBusError::Disconnected:
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return true;
    default:
        return portal_is_absent(error);
    }
}

std::atomic<unsigned> connection_count{0};

// What the backend, its injector and its hotkeys share: the thread the portal's signals
// arrive on, the connection, the session. Owned only from outside that thread (the backend,
// the injector, the hotkeys), so it is never destroyed on it; what runs there refers to it by
// plain pointer, and its destructor lets that finish first.
class Portal {
public:
    explicit Portal(PortalConfig config) : config(std::move(config)) {
        thread_.setObjectName(QStringLiteral("quillmere-portal"));
        host_.moveToThread(&thread_);
        thread_.start();
    }

    ~Portal() {
        // The link lives on the portal thread: it goes there, with every request still waiting,
        // and the host comes back to be destroyed here.
        QThread *here = QThread::currentThread();
        run_and_wait([this, here] {
            if (link_ && !session.isEmpty())
                link_->bus().send(QDBusMessage::createMethodCall(
                    portal_service(), session, session_interface(), QStringLiteral("Close")));
            delete link_;
            link_ = nullptr;
            host_.moveToThread(here);
        });
        thread_.quit();
        thread_.wait();
        if (!connection_name_.isEmpty())
            QDBusConnection::disconnectFromBus(connection_name_);
    }

    Portal(const Portal &) = delete;
    Portal &operator=(const Portal &) = delete;

    // Runs `fn` on the portal thread, later.
    void post(std::function<void()> fn) {
        QMetaObject::invokeMethod(&host_, std::move(fn), Qt::QueuedConnection);
    }
    // Runs `fn` on the portal thread, after whatever reached it before, and waits for it.
    void run_and_wait(std::function<void()> fn) {
        if (QThread::currentThread() == &thread_)
            fn();
        else
            QMetaObject::invokeMethod(&host_, std::move(fn), Qt::BlockingQueuedConnection);
    }

    // Portal thread: our own connection to the bus, and the link on it. Empty when connected,
    // else why not.
    QString connect_link() {
        connection_name_ = QStringLiteral("quillmere-portal-%1").arg(++connection_count);
        QDBusConnection connection = QDBusConnection::connectToBus(
            QString::fromStdString(config.bus_address), connection_name_);
        if (!connection.isConnected())
            return connection.lastError().message();
        bus = connection;
        link_ = new Link(connection);
        auto *watcher = new QDBusServiceWatcher(portal_service(), connection,
                                                QDBusServiceWatcher::WatchForUnregistration, link_);
        QObject::connect(watcher, &QDBusServiceWatcher::serviceUnregistered, link_,
                         [this] { end("the desktop portal has gone"); });
        return {};
    }
    Link *link() const { return link_; }

    // Any thread: the session is over, for this reason; the first reason stays.
    void end(std::string why) {
        std::lock_guard lock(mutex_);
        if (ended_.empty())
            ended_ = std::move(why);
    }
    std::string ended() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }

    const PortalConfig config;
    // Set on the portal thread before the open answers ready; read-only afterwards.
    QDBusConnection bus{QString()};
    QString session;
    uint shortcuts_version = 0;

private:
    QThread thread_;
    QObject host_; // the portal thread's context for posted work
    Link *link_ = nullptr;
    QString connection_name_;
    mutable std::mutex mutex_;
    std::string ended_;
};

// The open: the interface's properties, then CreateSession, SelectDevices and Start, each
// answered by its Request's Response; on the portal thread, within the consent bound.
class Opening : public std::enable_shared_from_this<Opening> {
public:
    Opening(Portal *portal, std::function<void(OpenResult)> answer)
        : portal_(portal), answer_(std::move(answer)) {}

    void start() {
        if (const QString problem = portal_->connect_link(); !problem.isEmpty()) {
            finish(OpenResult::unavailable("Quillmere cannot reach the session's message bus: " +
                                           text(problem)));
            return;
        }
        link_ = portal_->link();
        const auto limit = portal_->config.consent_limit;
        QTimer::singleShot(limit, link_, [weak = weak_from_this(), limit] {
            if (const auto self = weak.lock())
                self->finish(OpenResult::unavailable(
                    "No answer came within " +
                    std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) +
                    " seconds to the desktop's question whether Quillmere may type."));
        });
        link_->call(properties_interface(), QStringLiteral("GetAll"), {remote_desktop()},
                    [self = shared_from_this()](const QDBusMessage &reply) {
                        self->got_properties(reply);
                    });
    }

private:
    void got_properties(const QDBusMessage &reply) {
        const QVariantMap properties = reply.type() == QDBusMessage::ReplyMessage
                                           ? qdbus_cast<QVariantMap>(reply.arguments().value(0))
                                           : QVariantMap();
        if (reply.type() != QDBusMessage::ReplyMessage) {
            const QDBusError error(reply);
            if (portal_is_absent(error)) {
                finish(OpenResult::unavailable(
                    "No desktop portal (xdg-desktop-portal) answers on the session bus."));
                return;
            }
            if (portal_is_unreachable(error)) {
                finish(OpenResult::unavailable("The desktop portal did not answer: " +
                                               text(error.message())));
                return;
            }
        }
        if (!properties.contains(QStringLiteral("version"))) {
            finish(OpenResult::unavailable("The desktop portal offers no remote desktop "
                                           "interface, which typing this way needs."));
            return;
        }
        version_ = properties.value(QStringLiteral("version")).toUInt();
        const QVariant devices = properties.value(QStringLiteral("AvailableDeviceTypes"));
        if (devices.isValid() && !(devices.toUInt() & KEYBOARD)) {
            finish(OpenResult::unavailable(
                "The desktop portal's remote desktop offers no keyboard to control."));
            return;
        }
        // Whether hotkeys can be had too; a portal without them answers with an error.
        link_->call(properties_interface(), QStringLiteral("Get"),
                    {global_shortcuts(), QStringLiteral("version")},
                    [self = shared_from_this()](const QDBusMessage &shortcuts) {
                        if (shortcuts.type() == QDBusMessage::ReplyMessage)
                            self->portal_->shortcuts_version =
                                qvariant_cast<QDBusVariant>(shortcuts.arguments().value(0))
                                    .variant()
                                    .toUInt();
                        self->create_session();
                    });
    }

    void create_session() {
        asked_.start();
        link_->request(remote_desktop(), QStringLiteral("CreateSession"), {},
                       {{QStringLiteral("session_handle_token"), link_->next_token()}},
                       [self = shared_from_this()](const Answer &a) { self->created(a); });
    }

    void created(const Answer &a) {
        if (a.called && a.code == 0)
            portal_->session = handle_of(a.results.value(QStringLiteral("session_handle")));
        if (!answered(a))
            return;
        if (portal_->session.isEmpty()) {
            finish(OpenResult::unavailable("The desktop portal made no remote desktop session."));
            return;
        }
        Portal *portal = portal_;
        closed_listener_ =
            link_->listen(portal_->session, session_interface(), QStringLiteral("Closed"),
                          [portal](const QDBusMessage &) {
                              portal->end("the desktop ended Quillmere's remote desktop session");
                          });
        QVariantMap options{{QStringLiteral("types"), QVariant::fromValue(KEYBOARD)}};
        if (version_ >= 2) {
            // Asked once: the portal hands back a token that lets the next start skip the
            // question.
            options.insert(QStringLiteral("persist_mode"),
                           QVariant::fromValue(PERSIST_UNTIL_REVOKED));
            const std::filesystem::path &file = portal_->config.restore_token_file;
            if (const std::string token = file.empty() ? "" : read_restore_token(file);
                !token.empty())
                options.insert(QStringLiteral("restore_token"), QString::fromStdString(token));
        }
        asked_.start();
        link_->request(remote_desktop(), QStringLiteral("SelectDevices"),
                       {QVariant::fromValue(QDBusObjectPath(portal_->session))}, options,
                       [self = shared_from_this()](const Answer &selected) {
                           if (self->answered(selected))
                               self->start_session();
                       });
    }

    void start_session() {
        asked_.start();
        link_->request(remote_desktop(), QStringLiteral("Start"),
                       {QVariant::fromValue(QDBusObjectPath(portal_->session)), QString()}, {},
                       [self = shared_from_this()](const Answer &a) { self->started(a); });
    }

    void started(const Answer &a) {
        if (!answered(a))
            return;
        const QVariant devices = a.results.value(QStringLiteral("devices"));
        if (devices.isValid() && !(devices.toUInt() & KEYBOARD)) {
            finish(OpenResult::refused("The keyboard was not among what you shared with "
                                       "Quillmere, so it cannot type."));
            return;
        }
        // A token serves once: the one sent is spent, and the new one is for the next start.
        const std::filesystem::path &file = portal_->config.restore_token_file;
        if (version_ >= 2 && !file.empty())
            write_restore_token(file,
                                text(a.results.value(QStringLiteral("restore_token")).toString()));
        finish(OpenResult::ready());
    }

    // Whether the request went through; when not, the open ends with why, or starts over.
    bool answered(const Answer &a) {
        if (a.called && a.code == 2 && attempts_ < MAX_ATTEMPTS &&
            asked_.elapsed() < QUICK_END_MS) {
            again();
            return false;
        }
        if (!a.called)
            finish(OpenResult::unavailable("The desktop portal refused Quillmere's request: " +
                                           text(a.error.message())));
        else if (a.code == 1)
            finish(OpenResult::refused(
                "You declined to let Quillmere type into other applications. It asks again "
                "the next time it starts."));
        else if (a.code != 0)
            finish(OpenResult::unavailable(
                "The desktop portal ended Quillmere's request to type without an answer "
                "(response " +
                std::to_string(a.code) + ")."));
        return a.called && a.code == 0;
    }

    // A portal just started on demand may end its first requests at once (KDE's does while its
    // own connection to the compositor is not up yet). Faster than anyone could have answered a
    // question, so the session is asked for anew after a moment.
    void again() {
        ++attempts_;
        if (!portal_->session.isEmpty()) {
            link_->unlisten(closed_listener_);
            link_->bus().send(QDBusMessage::createMethodCall(
                portal_service(), portal_->session, session_interface(), QStringLiteral("Close")));
            portal_->session.clear();
        }
        // Held by the timer alone until the next request takes it.
        QTimer::singleShot(RETRY_PAUSE, link_, [self = shared_from_this()] {
            if (!self->finished_)
                self->create_session();
        });
    }

    void finish(OpenResult result) {
        if (finished_)
            return;
        finished_ = true;
        if (result.kind != OpenResult::Kind::ready && link_) {
            link_->forget_requests();
            if (!portal_->session.isEmpty())
                link_->bus().send(QDBusMessage::createMethodCall(portal_service(), portal_->session,
                                                                 session_interface(),
                                                                 QStringLiteral("Close")));
            portal_->end("the remote desktop session did not start");
        }
        // Let go of it here: it holds the backend, which must not end on this thread.
        std::exchange(answer_, nullptr)(std::move(result));
    }

    Portal *portal_;
    Link *link_ = nullptr;
    std::function<void(OpenResult)> answer_;
    uint version_ = 0;
    bool finished_ = false;
    static constexpr int MAX_ATTEMPTS = 4;
    static constexpr qint64 QUICK_END_MS = 1500;
    static constexpr std::chrono::milliseconds RETRY_PAUSE{500};
    int attempts_ = 1;
    int closed_listener_ = 0;
    QElapsedTimer asked_;
};

// Keystrokes as keysyms, pressed and released, through blocking calls from the typing worker.
// QtDBus serves a blocking call from any thread (its own thread reads the bus), so the worker
// needs no event loop; signals still arrive on the portal thread.
class PortalInjector final : public KeyInjector {
public:
    explicit PortalInjector(std::shared_ptr<Portal> portal)
        : portal_(std::move(portal)),
          // Both mutter and KWin look each keysym up in the active layout and drop the ones it
          // lacks (KWin's portal logs "Failed to convert keysym into keycode").
          layout_bound_(portal_->config.desktop.find("GNOME") != std::string::npos ||
                        portal_->config.desktop.find("KDE") != std::string::npos) {}

    InjectResult prepare(std::u32string_view upcoming) override {
        std::u32string cannot;
        for (char32_t ch : upcoming)
            if (xkb_utf32_to_keysym(ch) == XKB_KEY_NoSymbol && cannot.find(ch) == cannot.npos)
                cannot.push_back(ch);
        if (!cannot.empty())
            return InjectResult::unsupported(
                "no key symbol stands for " + code_point_name(cannot[0]), cannot);
        if (!layout_bound_)
            return InjectResult::success();
        // The desktop drops keysyms its layout lacks with no word to us: so the run must not
        // start at all.
        learn_layout();
        if (const std::u32string missing = coverage_->missing(upcoming); !missing.empty())
            return InjectResult::unsupported(portal_layout_limit(missing, assumed_), missing);
        return InjectResult::success();
    }

    InjectResult type_char(char32_t ch) override {
        const xkb_keysym_t keysym = xkb_utf32_to_keysym(ch);
        if (keysym == XKB_KEY_NoSymbol)
            return InjectResult::unsupported("no key symbol stands for " + code_point_name(ch),
                                             {ch});
        if (layout_bound_) {
            // A typo is no character of the text, and what mutter drops the core would erase
            // as if it had arrived.
            if (!coverage_)
                learn_layout();
            if (!coverage_->has(ch))
                return InjectResult::unsupported(
                    portal_layout_limit(std::u32string(1, ch), assumed_), {ch});
        }
        return press_and_release(keysym);
    }

    InjectResult tap(NamedKey key) override {
        if (key == NamedKey::Undo)
            return press_and_release(XKB_KEY_z, XKB_KEY_Control_L);
        return press_and_release(key == NamedKey::Enter    ? XKB_KEY_Return
                                 : key == NamedKey::Tab    ? XKB_KEY_Tab
                                 : key == NamedKey::Delete ? XKB_KEY_Delete
                                                           : XKB_KEY_BackSpace);
    }

    // Nothing borrowed, and every call was answered before the next.
    void end_run() override { coverage_.reset(); }

private:
    void learn_layout() {
        std::optional<LayoutName> name;
        // gsettings through QProcess, which wants a Qt thread.
        if (portal_->config.layout)
            portal_->run_and_wait([&] { name = portal_->config.layout(); });
        if (name)
            coverage_ = LayoutCoverage::compile(*name);
        assumed_.clear();
        if (!coverage_) {
            assumed_ = ASSUMED_LAYOUT;
            coverage_ = LayoutCoverage::compile({ASSUMED_LAYOUT, {}});
        }
        if (!coverage_) // no XKB data at all: nothing can be told apart
            coverage_ = LayoutCoverage();
    }

    InjectResult press_and_release(xkb_keysym_t keysym) {
        if (InjectResult r = notify(keysym, KEY_PRESSED); !r.sent())
            return r;
        return notify(keysym, KEY_RELEASED);
    }

    // A shortcut: the modifier goes up again whatever became of the key.
    InjectResult press_and_release(xkb_keysym_t keysym, xkb_keysym_t modifier) {
        if (InjectResult r = notify(modifier, KEY_PRESSED); !r.sent())
            return r;
        const InjectResult r = press_and_release(keysym);
        const InjectResult up = notify(modifier, KEY_RELEASED);
        return r.sent() ? up : r;
    }

    InjectResult notify(xkb_keysym_t keysym, uint state) {
        // No typing into nothing once the session is gone.
        if (const std::string why = portal_->ended(); !why.empty())
            return InjectResult::lost(why);
        QDBusMessage call =
            QDBusMessage::createMethodCall(portal_service(), portal_path(), remote_desktop(),
                                           QStringLiteral("NotifyKeyboardKeysym"));
        call.setArguments({QVariant::fromValue(QDBusObjectPath(portal_->session)), QVariantMap(),
                           static_cast<int>(keysym), state});
        const QDBusMessage reply = portal_->bus.call(
            call, QDBus::Block, static_cast<int>(portal_->config.call_limit.count()));
        if (reply.type() == QDBusMessage::ReplyMessage)
            return InjectResult::success();
        // A Closed signal sent before this error is on its way to the portal thread: once
        // that has handled what reached it, the session's end is known.
        portal_->run_and_wait([] {});
        if (const std::string why = portal_->ended(); !why.empty())
            return InjectResult::lost(why);
        const QDBusError error(reply);
        if (portal_is_unreachable(error))
            return InjectResult::lost("the desktop portal stopped answering (" +
                                      text(error.message()) + ")");
        return InjectResult::refused("the desktop portal refused the keystroke: " +
                                     text(error.message()));
    }

    std::shared_ptr<Portal> portal_;
    const bool layout_bound_;
    std::optional<LayoutCoverage> coverage_;
    std::string assumed_;
};

// What the hotkeys share with the signals on the portal thread.
struct ShortcutsState {
    std::mutex mutex;
    std::function<void(const std::string &, KeyEdge)> on_event; // under the mutex
    // Portal thread only.
    QString session;
    std::vector<int> listeners;
    bool gone = false;
};

HotkeyReport none_bound(const std::vector<HotkeyAction> &actions, const std::string &why) {
    HotkeyReport report;
    for (const HotkeyAction &a : actions)
        report.bindings.push_back({a.id, {}, why + " " + a.preferred_trigger});
    return report;
}

std::string shortcuts_problem(const Answer &a) {
    if (!a.called)
        return "The desktop could not bind (" + text(a.error.message()) + ")";
    if (a.code == 1)
        return "You declined the shortcut";
    return "The desktop did not bind";
}

// On the portal thread: a GlobalShortcuts session, the actions bound in it, their triggers.
void bind_shortcuts(Portal *portal, const std::shared_ptr<ShortcutsState> &state,
                    const std::vector<HotkeyAction> &actions,
                    std::function<void(HotkeyReport)> done) {
    Link *link = portal->link();
    if (!link) {
        done(none_bound(actions, "The desktop portal is gone, so it did not bind"));
        return;
    }
    const auto close = [link](const QString &session) {
        link->bus().send(QDBusMessage::createMethodCall(
            portal_service(), session, session_interface(), QStringLiteral("Close")));
    };
    link->request(
        global_shortcuts(), QStringLiteral("CreateSession"), {},
        {{QStringLiteral("session_handle_token"), link->next_token()}},
        [link, state, actions, done, close](const Answer &created) {
            const QString session =
                handle_of(created.results.value(QStringLiteral("session_handle")));
            if (state->gone) {
                if (!session.isEmpty())
                    close(session);
                return;
            }
            if (!created.called || created.code != 0 || session.isEmpty()) {
                done(none_bound(actions, shortcuts_problem(created)));
                return;
            }
            state->session = session;
            for (const auto &[member, edge] : {std::pair{"Activated", KeyEdge::press},
                                               std::pair{"Deactivated", KeyEdge::release}})
                state->listeners.push_back(
                    link->listen(portal_path(), global_shortcuts(), QString::fromLatin1(member),
                                 [state, edge = edge](const QDBusMessage &m) {
                                     if (handle_of(m.arguments().value(0)) != state->session)
                                         return;
                                     const std::string id = text(m.arguments().value(1).toString());
                                     std::lock_guard lock(state->mutex);
                                     if (state->on_event)
                                         state->on_event(id, edge);
                                 }));
            QList<Shortcut> wanted;
            for (const HotkeyAction &a : actions)
                wanted.push_back(
                    {QString::fromStdString(a.id),
                     {{QStringLiteral("description"), QString::fromStdString(a.description)},
                      {QStringLiteral("preferred_trigger"),
                       QString::fromStdString(a.preferred_trigger)}}});
            link->request(
                global_shortcuts(), QStringLiteral("BindShortcuts"),
                {QVariant::fromValue(QDBusObjectPath(session)), QVariant::fromValue(wanted),
                 QString()},
                {}, [state, actions, done](const Answer &bound) {
                    if (state->gone)
                        return;
                    if (!bound.called || bound.code != 0) {
                        done(none_bound(actions, shortcuts_problem(bound)));
                        return;
                    }
                    const auto given = qdbus_cast<QList<Shortcut>>(
                        bound.results.value(QStringLiteral("shortcuts")));
                    HotkeyReport report;
                    for (const HotkeyAction &a : actions) {
                        HotkeyBinding b{
                            a.id, {}, "The desktop did not bind " + a.preferred_trigger};
                        for (const Shortcut &s : given)
                            if (text(s.id) == a.id) {
                                b.trigger =
                                    text(s.properties.value(QStringLiteral("trigger_description"))
                                             .toString());
                                b.problem = b.trigger.empty()
                                                ? "No key is set for \"" + a.description +
                                                      "\" yet (set one in the desktop's "
                                                      "shortcut settings)"
                                                : "";
                            }
                        report.bindings.push_back(std::move(b));
                    }
                    done(std::move(report));
                });
        });
}

const char *const BIND_COMMANDS =
    "Bind F6 and F7 in your desktop's keyboard settings to the commands \"quillmere "
    "--toggle-pause\" and \"quillmere --stop\" (the README shows how on GNOME and KDE)";

// A key the desktop did not bind can still be had through the control commands.
HotkeyReport with_commands(HotkeyReport report) {
    for (const HotkeyBinding &b : report.bindings)
        if (b.trigger.empty()) {
            report.notice = std::string(BIND_COMMANDS) + ".";
            break;
        }
    return report;
}

class PortalHotkeys final : public Hotkeys {
public:
    explicit PortalHotkeys(std::shared_ptr<Portal> portal) : portal_(std::move(portal)) {}

    ~PortalHotkeys() override {
        {
            std::lock_guard lock(state_->mutex);
            state_->on_event = nullptr;
        }
        // Queued before anything the end of the portal itself queues.
        portal_->post([portal = portal_.get(), state = state_] {
            state->gone = true;
            Link *link = portal->link();
            if (!link)
                return;
            for (int id : state->listeners)
                link->unlisten(id);
            if (!state->session.isEmpty())
                link->bus().send(QDBusMessage::createMethodCall(portal_service(), state->session,
                                                                session_interface(),
                                                                QStringLiteral("Close")));
        });
    }

    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &, KeyEdge)> on_event) override {
        auto report = std::make_shared<std::promise<HotkeyReport>>();
        std::future<HotkeyReport> answer = report->get_future();
        bind_later(actions, std::move(on_event),
                   [report](HotkeyReport r) { report->set_value(std::move(r)); });
        // The portal thread's own bound answers first; this one covers a portal thread gone.
        if (answer.wait_for(portal_->config.shortcuts_limit + std::chrono::seconds(1)) !=
            std::future_status::ready)
            return none_bound(actions, "The desktop did not answer in time, so it did not bind");
        return answer.get();
    }

    void bind_later(const std::vector<HotkeyAction> &actions,
                    std::function<void(const std::string &, KeyEdge)> on_event,
                    std::function<void(HotkeyReport)> done) override {
        {
            std::lock_guard lock(state_->mutex);
            state_->on_event = std::move(on_event);
        }
        // The desktop may ask the user about the keys, so the answer can take a while; it
        // comes within a bound, once, and not after the hotkeys are gone.
        auto once = std::make_shared<std::function<void(HotkeyReport)>>(
            [state = state_, done = std::move(done)](HotkeyReport r) mutable {
                if (!done || state->gone)
                    return;
                std::exchange(done, nullptr)(with_commands(std::move(r)));
            });
        const auto limit = portal_->config.shortcuts_limit;
        portal_->post([portal = portal_.get(), state = state_, actions, once, limit] {
            if (Link *link = portal->link())
                QTimer::singleShot(limit, link, [once, actions] {
                    (*once)(none_bound(actions,
                                       "The desktop did not answer in time, so it did not bind"));
                });
            bind_shortcuts(portal, state, actions,
                           [once](HotkeyReport r) { (*once)(std::move(r)); });
        });
    }

private:
    std::shared_ptr<Portal> portal_;
    std::shared_ptr<ShortcutsState> state_ = std::make_shared<ShortcutsState>();
};

class PortalBackend final : public InputBackend {
public:
    explicit PortalBackend(PortalConfig config) : config_(std::move(config)) {}

    std::string name() const override { return NAME; }

    void open(std::function<void(OpenResult)> done) override {
        if (!QCoreApplication::instance()) {
            // Run from the command line (quillmere --version --verbose): no question to the
            // user there.
            done(OpenResult::unavailable("The desktop portal is asked only once Quillmere's "
                                         "window opens, since it may ask for your consent."));
            return;
        }
        static const bool registered = [] {
            qDBusRegisterMetaType<Shortcut>();
            qDBusRegisterMetaType<QList<Shortcut>>();
            return true;
        }();
        (void)registered;
        portal_ = std::make_shared<Portal>(config_);
        injector_ = std::make_shared<PortalInjector>(portal_);
        // The answer goes back to the calling thread, which the next candidate then opens on.
        auto *answerer = new QObject;
        auto answer = [answerer, done = std::move(done)](OpenResult r) mutable {
            QMetaObject::invokeMethod(
                answerer,
                [answerer, done = std::move(done), r = std::move(r)]() mutable {
                    answerer->deleteLater();
                    std::exchange(done, nullptr)(std::move(r));
                },
                Qt::QueuedConnection);
        };
        portal_->post([portal = portal_.get(), answer = std::move(answer)]() mutable {
            std::make_shared<Opening>(portal, std::move(answer))->start();
        });
    }

    std::shared_ptr<KeyInjector> injector() override { return injector_; }

    std::unique_ptr<Hotkeys> hotkeys() override {
        if (portal_ && portal_->shortcuts_version > 0)
            return std::make_unique<PortalHotkeys>(portal_);
        return unbound_hotkeys(
            "On Wayland no program can take F6 and F7 for itself, and this desktop offers no "
            "global shortcuts through its portal. " +
            std::string(BIND_COMMANDS) + "; until then use the Start and Stop buttons.");
    }

private:
    PortalConfig config_;
    std::shared_ptr<Portal> portal_;
    std::shared_ptr<KeyInjector> injector_;
};

std::string env_or_empty(const char *name) {
    const char *v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

} // namespace

std::shared_ptr<InputBackend> make_portal_backend(PortalConfig config) {
    return std::make_shared<PortalBackend>(std::move(config));
}

std::optional<LayoutName> current_desktop_layout() {
    // The most recently used source is the one in use; `sources` is the user's list.
    for (const QString &key : {QStringLiteral("mru-sources"), QStringLiteral("sources")}) {
        QProcess gsettings;
        gsettings.start(
            QStringLiteral("gsettings"),
            {QStringLiteral("get"), QStringLiteral("org.gnome.desktop.input-sources"), key});
        if (!gsettings.waitForFinished(2000)) {
            gsettings.kill();
            gsettings.waitForFinished(1000);
            break;
        }
        if (gsettings.exitStatus() != QProcess::NormalExit || gsettings.exitCode() != 0)
            break;
        if (auto name = first_xkb_source(gsettings.readAllStandardOutput().toStdString()))
            return name;
    }
    // KDE keeps its layouts in kxkbrc.
    const std::string config = env_or_empty("XDG_CONFIG_HOME").empty()
                                   ? env_or_empty("HOME") + "/.config"
                                   : env_or_empty("XDG_CONFIG_HOME");
    QFile kxkbrc(QString::fromStdString(config + "/kxkbrc"));
    if (kxkbrc.open(QIODevice::ReadOnly))
        if (auto name = first_kxkbrc_layout(kxkbrc.read(64 * 1024).toStdString()))
            return name;
    return first_env_layout(env_or_empty("XKB_DEFAULT_LAYOUT"),
                            env_or_empty("XKB_DEFAULT_VARIANT"));
}

BackendCandidate portal_candidate() {
    BackendCandidate c;
    c.id = "portal";
    c.name = NAME;
    c.unfit = [](const SessionFacts &facts) -> std::string {
        if (facts.wayland_display.empty())
            return "This is no Wayland session (WAYLAND_DISPLAY is not set).";
        if (facts.session_bus.empty())
            return "There is no session message bus (DBUS_SESSION_BUS_ADDRESS is not set), "
                   "which the desktop portal is reached through.";
        return {};
    };
    c.make = [](const SessionFacts &facts) -> std::shared_ptr<InputBackend> {
        PortalConfig config;
        config.bus_address = facts.session_bus;
        config.desktop = facts.desktop;
        config.restore_token_file =
            restore_token_file(env_or_empty("XDG_CONFIG_HOME"), env_or_empty("HOME"));
        config.layout = current_desktop_layout;
        return make_portal_backend(std::move(config));
    };
    return c;
}

} // namespace quillmere::portal
