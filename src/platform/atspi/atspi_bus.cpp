/*
 * Makes blocking D-Bus calls bounded by a deadline and decodes what comes back. Requests all pass
 * through call(), and reply_of() sorts the answer into a Reply that property(), bus_address() and
 * the status functions then unpack. The address and the status switch are asked for on the session
 * bus, while call() and property() use whichever connection the caller hands in. One Deadline
 * passed through several calls is shared by them, so a slow first call leaves less time for the
 * next.
 */
#include "platform/atspi/atspi_bus.h"

#include <QDBusArgument>
#include <QDBusError>
#include <QDBusVariant>

#include <algorithm>

namespace quillmere::atspi {

namespace {

const QString BUS_SERVICE = QStringLiteral("org.a11y.Bus");
const QString BUS_PATH = QStringLiteral("/org/a11y/bus");
const QString STATUS = QStringLiteral("org.a11y.Status");
const QString PROPERTIES = QStringLiteral("org.freedesktop.DBus.Properties");

Reply reply_of(const QDBusMessage &answer) {
    Reply reply;
    if (answer.type() == QDBusMessage::ReplyMessage) {
        reply.kind = Reply::Kind::ok;
        reply.values = answer.arguments();
        return reply;
    }
    const QString name = answer.errorName();
    reply.why = answer.errorMessage().isEmpty() ? name : answer.errorMessage();
    // These two kinds are kept apart from a plain error because a reader treats them differently:
    // AtspiReadBack gives up on a timeout or a lost bus, but looks for the field again after an
    // error.
    if (name == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
        name == QStringLiteral("org.freedesktop.DBus.Error.Timeout"))
        reply.kind = Reply::Kind::timed_out;
    else if (name == QStringLiteral("org.freedesktop.DBus.Error.Disconnected"))
        reply.kind = Reply::Kind::gone;
    else
        reply.kind = Reply::Kind::error;
    return reply;
}

// Get and Set share this route, so args must begin with the interface that owns the property and
// then the property's name.
Reply session_status_call(const QString &method, const QList<QVariant> &args,
                          const Deadline &deadline) {
    return call(QDBusConnection::sessionBus(), {BUS_SERVICE, BUS_PATH}, PROPERTIES, method, args,
                deadline);
}

} // namespace

int Deadline::ms_left() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end_ - std::chrono::steady_clock::now());
    // The lower bound matters because Qt takes a timeout of -1 as its own default, which would
    // outlast the deadline. Fractions are cut off, so 0.9 ms left counts as 0 and the deadline as
    // passed.
    return static_cast<int>(std::clamp<long long>(left.count(), 0, 600'000));
}

Reply call(const QDBusConnection &bus, const ObjectRef &object, const QString &interface,
           const QString &method, const QList<QVariant> &args, const Deadline &deadline) {
    if (!bus.isConnected())
        return {Reply::Kind::gone, {}, QStringLiteral("the bus is not connected")};
    const int ms = deadline.ms_left();
    // Once the time is spent nothing is sent, so a loop of calls on one deadline runs out without
    // waiting again.
    if (ms <= 0)
        return {Reply::Kind::timed_out, {}, QStringLiteral("no time left")};
    QDBusMessage message =
        QDBusMessage::createMethodCall(object.service, object.path, interface, method);
    message.setArguments(args);
    // Never the GUI-blocking mode: this runs off the UI thread and must not run its events.
    return reply_of(bus.call(message, QDBus::Block, ms));
}

Reply property(const QDBusConnection &bus, const ObjectRef &object, const QString &interface,
               const QString &name, const Deadline &deadline) {
    Reply reply = call(bus, object, PROPERTIES, QStringLiteral("Get"), {interface, name}, deadline);
    // Get wraps its result in a variant, which is replaced in place. A failed reply passes through
    // with its kind and reason, and an empty one stays empty, so callers check both.
    if (reply.ok() && !reply.values.isEmpty())
        reply.values[0] = qvariant_cast<QDBusVariant>(reply.values[0]).variant();
    return reply;
}

namespace {

// Consumes one structure and leaves the argument at the next, which is what moves object_list()
// forward. The const reference selects the reading overloads of beginStructure() and
// endStructure(); the non-const ones write.
ObjectRef read_ref(const QDBusArgument &argument) {
    ObjectRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

std::optional<QDBusArgument> argument_of(const QVariant &value, QDBusArgument::ElementType type) {
    if (value.userType() != qMetaTypeId<QDBusArgument>())
        return std::nullopt;
    auto argument = qvariant_cast<QDBusArgument>(value);
    if (argument.currentType() != type)
        return std::nullopt;
    return argument;
}

} // namespace

std::vector<ObjectRef> object_list(const QVariant &value) {
    std::vector<ObjectRef> list;
    const std::optional<QDBusArgument> argument = argument_of(value, QDBusArgument::ArrayType);
    if (!argument)
        return list;
    argument->beginArray();
    while (!argument->atEnd())
        list.push_back(read_ref(*argument));
    argument->endArray();
    return list;
}

ObjectRef object_of(const QVariant &value) {
    const std::optional<QDBusArgument> argument = argument_of(value, QDBusArgument::StructureType);
    return argument ? read_ref(*argument) : ObjectRef{};
}

std::uint64_t state_bits(const QVariant &value) {
    QList<uint> words;
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        qvariant_cast<QDBusArgument>(value) >> words;
    else
        words = value.value<QList<uint>>();
    std::uint64_t bits = 0;
    // The first word fills bits 0 to 31, the second 32 to 63: {2, 1} gives 2 + 4294967296, so
    // ACTIVE (bit 1) is set. Widening comes before the shift because a 32-bit value cannot be
    // shifted by 32, and a third word would need a shift of 64. Missing words leave their bits 0.
    for (qsizetype i = 0; i < std::min<qsizetype>(words.size(), 2); ++i)
        bits |= std::uint64_t{words[i]} << (32 * i);
    return bits;
}

std::optional<QString> bus_address(const Deadline &deadline, QString &why) {
    const QString fixed = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    // A set variable wins without any call, so it works even with no session bus.
    if (!fixed.isEmpty())
        return fixed;
    if (!QDBusConnection::sessionBus().isConnected()) {
        why = QStringLiteral("there is no session bus");
        return std::nullopt;
    }
    // BUS_SERVICE is passed twice because the launcher's interface has the same name as its
    // service.
    const Reply reply = call(QDBusConnection::sessionBus(), {BUS_SERVICE, BUS_PATH}, BUS_SERVICE,
                             QStringLiteral("GetAddress"), {}, deadline);
    if (!reply.ok() || reply.values.isEmpty() || reply.values[0].toString().isEmpty()) {
        why = QStringLiteral("the desktop runs no accessibility bus (%1)").arg(reply.why);
        return std::nullopt;
    }
    return reply.values[0].toString();
}

// No value means the switch could not be read, which callers must keep apart from false, a switch
// that is off.
std::optional<bool> status_flag(const QString &name, const Deadline &deadline, QString &why) {
    if (!QDBusConnection::sessionBus().isConnected()) {
        why = QStringLiteral("there is no session bus");
        return std::nullopt;
    }
    Reply reply = session_status_call(QStringLiteral("Get"), {STATUS, name}, deadline);
    if (!reply.ok() || reply.values.isEmpty()) {
        why = QStringLiteral("the desktop runs no accessibility bus (%1)").arg(reply.why);
        return std::nullopt;
    }
    return qvariant_cast<QDBusVariant>(reply.values[0]).variant().toBool();
}

bool set_status_flag(const QString &name, bool on, const Deadline &deadline, QString &why) {
    // Set expects a variant as its third argument; a bare bool would go out with another
    // signature.
    const Reply reply = session_status_call(
        QStringLiteral("Set"), {STATUS, name, QVariant::fromValue(QDBusVariant(on))}, deadline);
    if (!reply.ok())
        why = QStringLiteral("the accessibility bus refused to be switched %1 (%2)")
                  .arg(on ? QStringLiteral("on") : QStringLiteral("off"), reply.why);
    return reply.ok();
}

} // namespace quillmere::atspi
