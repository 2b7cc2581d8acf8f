#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::atspi {

// The moment by which a read must have its answer; each call gets what is left of it.
class Deadline {
public:
    explicit Deadline(double seconds)
        : end_(std::chrono::steady_clock::now() +
               std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                   std::chrono::duration<double>(seconds))) {}
    int ms_left() const;
    bool passed() const { return ms_left() <= 0; }

private:
    std::chrono::steady_clock::time_point end_;
};

// An accessible object: the application's bus name and the object's path there.
struct ObjectRef {
    QString service;
    QString path;
    bool operator==(const ObjectRef &) const = default;
    bool empty() const { return service.isEmpty() || path.isEmpty(); }
    std::string id() const { return (service + path).toStdString(); }
};

// Accessible states this code looks at (bit numbers of the bus's state set).
enum State : int {
    ACTIVE = 1,
    DEFUNCT = 6,
    FOCUSED = 12,
    SHOWING = 25,
    MANAGES_DESCENDANTS = 31,
};

inline const QString ACCESSIBLE = QStringLiteral("org.a11y.atspi.Accessible");
inline const QString TEXT = QStringLiteral("org.a11y.atspi.Text");
inline const QString APPLICATION = QStringLiteral("org.a11y.atspi.Application");
inline const QString REGISTRY = QStringLiteral("org.a11y.atspi.Registry");
inline const QString ROOT_PATH = QStringLiteral("/org/a11y/atspi/accessible/root");

// What a call on the accessibility bus gave: the reply's arguments, or why there are none.
struct Reply {
    enum class Kind { ok, timed_out, gone, error };
    Kind kind = Kind::error;
    QList<QVariant> values;
    QString why;
    bool ok() const { return kind == Kind::ok; }
};

// One blocking call, bounded by what is left of the deadline.
Reply call(const QDBusConnection &bus, const ObjectRef &object, const QString &interface,
           const QString &method, const QList<QVariant> &args, const Deadline &deadline);
// A property through org.freedesktop.DBus.Properties.Get, unwrapped.
Reply property(const QDBusConnection &bus, const ObjectRef &object, const QString &interface,
               const QString &name, const Deadline &deadline);

// Decoders for the bus's own types; empty or 0 on a value of another shape.
std::vector<ObjectRef> object_list(const QVariant &value); // a(so)
ObjectRef object_of(const QVariant &value);                // (so)
std::uint64_t state_bits(const QVariant &value);           // au, two 32-bit words

// The accessibility bus's address: AT_SPI_BUS_ADDRESS, else the launcher's on the session bus.
std::optional<QString> bus_address(const Deadline &deadline, QString &why);

// The switch on the session bus that applications read when they start (org.a11y.Status).
std::optional<bool> status_flag(const QString &name, const Deadline &deadline, QString &why);
bool set_status_flag(const QString &name, bool on, const Deadline &deadline, QString &why);

} // namespace quillmere::atspi
