#include "platform/atspi/atspi_focus_watch.h"

#include "platform/atspi/atspi_bus.h"
#include "platform/atspi/focus_book.h"
#include "platform/atspi/focus_check.h"

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QStringList>
#include <QThread>

#include <atomic>
#include <map>
#include <mutex>

namespace quillmere::atspi {

namespace {

// A window's tree is climbed no higher than this from a focused object.
constexpr int MAX_DEPTH = 64;
// What one event may cost to resolve (its window and title) before it is taken as it is.
constexpr double EVENT_SECONDS = 0.5;

const QString OBJECT_EVENTS = QStringLiteral("org.a11y.atspi.Event.Object");
const QString WINDOW_EVENTS = QStringLiteral("org.a11y.atspi.Event.Window");

std::atomic<unsigned> watch_count{0};
// How long a keystroke may wait for the target's window to say whether it is still active; a
// loaded machine's GTK took over 50 ms now and then.
constexpr double PROBE_SECONDS = 0.25;

// Lives on the watch's thread: receives the events and keeps the book.
class Listener : public QObject {
    Q_OBJECT
public:
    std::mutex mutex;
    FocusBook book;
    std::function<void()> changed;

    void start(const QString &address, const QString &name) {
        bus_ = QDBusConnection::connectToBus(address, name);
        if (!bus_.isConnected())
            return;
        bus_.connect({}, {}, OBJECT_EVENTS, QStringLiteral("StateChanged"), this,
                     SLOT(state_changed(QDBusMessage)));
        for (const QString &member : {QStringLiteral("Activate"), QStringLiteral("Deactivate")})
            bus_.connect({}, {}, WINDOW_EVENTS, member, this, SLOT(window_event(QDBusMessage)));
        // Applications send only the events someone has asked the registry for.
        for (const char *event :
             {"object:state-changed:focused", "window:activate", "window:deactivate"})
            register_event(QString::fromLatin1(event));
        seed();
    }

public slots:
    void state_changed(const QDBusMessage &message) {
        const QList<QVariant> args = message.arguments();
        if (args.size() < 2 || args[0].toString() != QStringLiteral("focused") ||
            args[1].toInt() != 1)
            return;
        const Deadline deadline(EVENT_SECONDS);
        const ObjectRef window = window_of({message.service(), message.path()}, deadline);
        note({FocusEvent::Kind::focused, message.service().toStdString(), window.path.toStdString(),
              window.empty() ? std::string() : title_of(window, deadline)});
    }

    void window_event(const QDBusMessage &message) {
        const bool on = message.member() == QStringLiteral("Activate");
        const ObjectRef window{message.service(), message.path()};
        windows_[window.service][window.path] = window.path;
        note({on ? FocusEvent::Kind::activated : FocusEvent::Kind::deactivated,
              window.service.toStdString(), window.path.toStdString(),
              on ? title_of(window, Deadline(EVENT_SECONDS)) : std::string()});
    }

    // From any thread: whether a window said to be active still says so.
    Probe still_active(const FocusBook::Place &place) {
        const Reply state = call(
            bus_, {QString::fromStdString(place.application), QString::fromStdString(place.window)},
            ACCESSIBLE, QStringLiteral("GetState"), {}, Deadline(PROBE_SECONDS));
        if (!state.ok() || state.values.isEmpty())
            return Probe::unanswered;
        return ((state_bits(state.values[0]) >> ACTIVE) & 1U) ? Probe::active : Probe::inactive;
    }

private:
    void note(const FocusEvent &event) {
        std::function<void()> tell;
        {
            const std::lock_guard lock(mutex);
            if (book.note(event))
                tell = changed;
        }
        if (tell)
            tell();
    }

    void register_event(const QString &event) {
        const ObjectRef registry{REGISTRY, QStringLiteral("/org/a11y/atspi/registry")};
        const Reply reply = call(bus_, registry, REGISTRY, QStringLiteral("RegisterEvent"),
                                 {event, QStringList(), QString()}, Deadline(2.0));
        // Registries before 2.42 take the event alone.
        if (!reply.ok())
            call(bus_, registry, REGISTRY, QStringLiteral("RegisterEvent"), {event}, Deadline(2.0));
    }

    // The focus may already be somewhere when the watch starts: the active window there.
    void seed() {
        const Deadline deadline(5.0);
        const Reply apps = call(bus_, {REGISTRY, ROOT_PATH}, ACCESSIBLE,
                                QStringLiteral("GetChildren"), {}, deadline);
        if (!apps.ok() || apps.values.isEmpty())
            return;
        for (const ObjectRef &app : object_list(apps.values[0])) {
            if (app.service == bus_.baseService())
                continue;
            const Reply children =
                call(bus_, app, ACCESSIBLE, QStringLiteral("GetChildren"), {}, deadline);
            if (!children.ok() || children.values.isEmpty())
                continue;
            for (const ObjectRef &window : object_list(children.values[0])) {
                const Reply state =
                    call(bus_, window, ACCESSIBLE, QStringLiteral("GetState"), {}, deadline);
                if (state.ok() && !state.values.isEmpty() &&
                    ((state_bits(state.values[0]) >> ACTIVE) & 1U))
                    note({FocusEvent::Kind::activated, window.service.toStdString(),
                          window.path.toStdString(), title_of(window, deadline)});
            }
        }
    }

    // The top-level window an object is in: the ancestor whose parent is the application.
    ObjectRef window_of(const ObjectRef &object, const Deadline &deadline) {
        auto &known = windows_[object.service];
        ObjectRef at = object;
        std::vector<QString> climbed;
        for (int depth = 0; depth < MAX_DEPTH && !deadline.passed(); ++depth) {
            if (const auto found = known.find(at.path); found != known.end()) {
                for (const QString &path : climbed)
                    known[path] = found->second;
                return {object.service, found->second};
            }
            const Reply parent =
                atspi::property(bus_, at, ACCESSIBLE, QStringLiteral("Parent"), deadline);
            if (!parent.ok() || parent.values.isEmpty())
                return {};
            const ObjectRef up = object_of(parent.values[0]);
            climbed.push_back(at.path);
            if (up.empty() || up.path == ROOT_PATH) {
                for (const QString &path : climbed)
                    known[path] = at.path;
                return at;
            }
            at = {object.service, up.path};
        }
        return {};
    }

    std::string title_of(const ObjectRef &window, const Deadline &deadline) {
        const Reply name =
            atspi::property(bus_, window, ACCESSIBLE, QStringLiteral("Name"), deadline);
        return name.ok() && !name.values.isEmpty() ? name.values[0].toString().toStdString()
                                                   : std::string();
    }

    QDBusConnection bus_{QString()};
    // Each application's objects and the window each is in, as climbed once.
    std::map<QString, std::map<QString, QString>> windows_;
};

class AtspiFocusWatch final : public FocusWatch {
public:
    AtspiFocusWatch(QString address, ActiveWindowQuery compositor)
        : name_(QStringLiteral("quillmere-atspi-focus-%1").arg(++watch_count)),
          compositor_(std::move(compositor)) {
        thread_.setObjectName(QStringLiteral("quillmere-atspi-focus"));
        listener_.moveToThread(&thread_);
        thread_.start();
        QMetaObject::invokeMethod(
            &listener_, [this, address] { listener_.start(address, name_); }, Qt::QueuedConnection);
    }
    ~AtspiFocusWatch() override {
        // The listener comes back to this thread to be destroyed here, after what runs there.
        QThread *here = QThread::currentThread();
        QMetaObject::invokeMethod(
            &listener_, [this, here] { listener_.moveToThread(here); },
            Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
        QDBusConnection::disconnectFromBus(name_);
    }
    AtspiFocusWatch(const AtspiFocusWatch &) = delete;
    AtspiFocusWatch &operator=(const AtspiFocusWatch &) = delete;

    FocusedWindow focused() override {
        const std::lock_guard lock(listener_.mutex);
        return listener_.book.focused();
    }
    // The bus tells of a change of focus 20 to 100 ms late: right before a keystroke the
    // compositor, or else the window itself, is asked whether it is still the active one, so that
    // nothing goes out in that gap to where the focus went.
    FocusedWindow focused_now() override {
        FocusedWindow seen;
        FocusBook::Place place;
        {
            const std::lock_guard lock(listener_.mutex);
            seen = listener_.book.focused();
            place = listener_.book.place();
        }
        const std::optional<ActiveWindow> active =
            seen.known && compositor_ ? compositor_() : std::nullopt;
        const std::lock_guard lock(pairing_mutex_);
        return focused_at_once(seen, place, active, pairing_,
                               [&] { return listener_.still_active(place); });
    }
    void on_change(std::function<void()> changed) override {
        const std::lock_guard lock(listener_.mutex);
        listener_.changed = std::move(changed);
    }

private:
    const QString name_;
    QThread thread_;
    Listener listener_;
    const ActiveWindowQuery compositor_;
    std::mutex pairing_mutex_;
    WindowPairing pairing_;
};

} // namespace

std::shared_ptr<FocusWatch> make_atspi_focus_watch(ActiveWindowQuery compositor) {
    QString why;
    const std::optional<QString> address = bus_address(Deadline(1.0), why);
    if (!address)
        return nullptr;
    return std::make_shared<AtspiFocusWatch>(*address, std::move(compositor));
}

} // namespace quillmere::atspi

#include "atspi_focus_watch.moc"
