/*
 * Starts a D-Bus daemon and a fake portal as child processes; either constructor returns only once
 * the child has printed its first line, and throws if that line does not come. The bus address
 * ties the two together: the test passes it to FakePortal, which hands it to the script and opens
 * a control connection of its own to the same bus. Steering and reading back both travel over that
 * connection as blocking calls. Build the bus before the fake and let it outlive the fake.
 */
#pragma once

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <atomic>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace quillmere::testing {

// In milliseconds, the unit that QProcess waits, QDeadlineTimer and D-Bus call timeouts share, so
// it is passed to them as it is.
constexpr int WAIT_MS = 30000; // for anything that should take a moment, even on a busy machine

// A message bus of the test's own: no service files, so no real portal can be started on it,
// and gone with the test.
class PrivateBus {
public:
    PrivateBus() {
        if (!dir_.isValid())
            throw std::runtime_error("no temporary directory");
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the bus configuration");
        // With unix:dir the daemon picks a fresh socket name inside the directory put in for %1,
        // so its real address is known only from what it prints. The policy lets any client own
        // names, send and receive.
        file.write(QStringLiteral("<busconfig><type>session</type>"
                                  "<listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                                  "<policy context=\"default\"><allow send_destination=\"*\"/>"
                                  "<allow receive_sender=\"*\"/>"
                                  "<allow own=\"*\"/></policy></busconfig>")
                       .arg(dir_.path())
                       .toUtf8());
        // Flushes the file before the daemon is started to read it.
        file.close();
        // With --nofork the daemon stays the direct child of daemon_, so terminate() reaches it.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                       QStringLiteral("--print-address")});
        const QDeadlineTimer deadline(WAIT_MS);
        // Output may arrive in parts, so the loop waits for a whole line; it ends early if the
        // process dies. Timeout and death both leave an empty address, which throws below.
        while (!daemon_.canReadLine() && !deadline.hasExpired() &&
               daemon_.state() != QProcess::NotRunning)
            daemon_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        address = QString::fromUtf8(daemon_.readLine()).trimmed();
        if (address.isEmpty())
            throw std::runtime_error("dbus-daemon did not start: " +
                                     daemon_.readAllStandardError().toStdString());
    }
    // Waits for the daemon to end before the members are destroyed.
    ~PrivateBus() {
        daemon_.terminate();
        daemon_.waitForFinished(WAIT_MS);
    }
    PrivateBus(const PrivateBus &) = delete;
    PrivateBus &operator=(const PrivateBus &) = delete;

    QString address;

private:
    // Declared before daemon_, so the directory with the socket and the configuration is removed
    // last.
    QTemporaryDir dir_;
    QProcess daemon_;
};

// tests/fixtures/portal/fake_portal.py on a bus, and a connection of the test's own that
// steers it and reads what it received.
class FakePortal {
public:
    FakePortal(const QString &address, QStringList options) {
        // Qt keeps connections by name and hands back the existing one for a name in use, so the
        // counter gives each fake a new name: fake-portal-control-1, then -2.
        static std::atomic<int> count{0};
        // Python errors go straight to the test's output, while standard output stays a pipe for
        // the "ready" line.
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{QStringLiteral(QUILLMERE_FAKE_PORTAL), address} + options);
        const QDeadlineTimer deadline(WAIT_MS);
        while (!process_.canReadLine() && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning)
            process_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
        if (process_.readLine().trimmed() != "ready")
            throw std::runtime_error("the fake portal did not start");
        name_ = QStringLiteral("fake-portal-control-%1").arg(++count);
        control_ = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(address, name_));
    }
    ~FakePortal() {
        stop();
        // Our reference goes first, because Qt closes the connection only when nobody holds it any
        // more.
        control_.reset();
        QDBusConnection::disconnectFromBus(name_);
    }
    FakePortal(const FakePortal &) = delete;
    FakePortal &operator=(const FakePortal &) = delete;

    // Ends it as a crash would, without a word to anyone.
    void stop() {
        // A test may have stopped it already; the destructor then has nothing left to do here.
        if (process_.state() == QProcess::NotRunning)
            return;
        // SIGKILL leaves the script no chance to clean up, and the wait makes sure it is gone on
        // return.
        process_.kill();
        process_.waitForFinished(WAIT_MS);
    }

    // Calls a method of its steering interface; the reply comes once it has done it.
    QDBusMessage steer(const QString &method, const QVariantList &arguments = {}) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("io.github.quillmere.FakePortal"), method);
        // The variants' types become the D-Bus types, so tests must write 2u where the script
        // takes an unsigned number.
        call.setArguments(arguments);
        // QDBus::Block does not run this thread's event loop while it waits.
        const QDBusMessage reply = control_->call(call, QDBus::Block, WAIT_MS);
        if (reply.type() != QDBusMessage::ReplyMessage)
            throw std::runtime_error("the fake portal failed " + method.toStdString() + ": " +
                                     reply.errorMessage().toStdString());
        return reply;
    }

    // Every keysym call it accepted: keysym and state (1 down, 0 up), in order.
    std::vector<std::pair<int, uint>> keysyms() {
        // Must be const: the const beginStructure and endStructure of QDBusArgument read, the
        // others write.
        const auto argument =
            steer(QStringLiteral("Keysyms")).arguments().value(0).value<QDBusArgument>();
        std::vector<std::pair<int, uint>> out;
        argument.beginArray();
        while (!argument.atEnd()) {
            int keysym = 0;
            uint state = 0;
            argument.beginStructure();
            argument >> keysym >> state;
            argument.endStructure();
            out.emplace_back(keysym, state);
        }
        argument.endArray();
        return out;
    }

    // The options of each SelectDevices, in order.
    std::vector<QVariantMap> select_options() {
        // An array of string-to-variant maps, one for each call.
        const auto argument =
            steer(QStringLiteral("SelectOptions")).arguments().value(0).value<QDBusArgument>();
        std::vector<QVariantMap> out;
        argument.beginArray();
        while (!argument.atEnd()) {
            QVariantMap options;
            argument >> options;
            out.push_back(options);
        }
        argument.endArray();
        return out;
    }

private:
    QProcess process_;
    QString name_;
    std::unique_ptr<QDBusConnection> control_;
};

} // namespace quillmere::testing
