/*
 * Checks the local socket through which a new start of the program passes a command to the
 * instance already running, the choice of the folder for that socket, and the command line that
 * selects the command. The fixture's server notes each command in received, and clients run inside
 * while_serving so that the server can answer while they wait. Several tests first put something
 * else at the socket's path and check whether it is taken over or left alone. That depends on who
 * may write in the folder. They work in temporary folders and need a Unix system.
 */
#include "app/command_line.h"
#include "app/control_channel.h"
#include "app/control_place_unix.h"
#include "unit/control_peer.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// A socket file as a crashed instance leaves it: bound, then closed without removing it.
void leave_stale_socket(const QString &path) {
    // The file appears with bind() and stays after close(), because only unlink() removes it.
    // Nothing listens on it, so a client that connects is refused.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray encoded = path.toLocal8Bit();
    // Strictly less, so that at least one zero byte of the cleared address remains to end the
    // path.
    ASSERT_LT(size_t(encoded.size()), sizeof addr.sun_path);
    std::copy(encoded.begin(), encoded.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr), 0);
    ::close(fd);
}

// Each test gets its own folder and a server that is not listening yet, since the tests choose the
// path themselves.
class ControlChannel : public ::testing::Test {
protected:
    // Runs once, before any fixture is built, because Qt's local sockets need the application
    // object for their events.
    static void SetUpTestSuite() { application(); }

    ControlChannel() {
        server.emplace([this](ControlCommand command) { received.push_back(command); });
    }

    // The server lives in this process, so it needs the chance to accept and answer while the
    // client waits for its reply.
    ControlResult send(ControlCommand command) {
        return while_serving([&] { return send_control_command(name, command, 5s); });
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // server closes while its folder and the vector its receiver writes to still exist. name is
    // built from dir and has to follow it.
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("quillmere-control"));
    std::vector<ControlCommand> received;
    // Optional so that a test can put in another receiver with emplace() or run the destructor
    // early with reset().
    std::optional<ControlServer> server;
};

// The included cases are compiled for this fixture by way of the macro, which is undefined again
// so that nothing below can depend on it.
#define CHANNEL_FIXTURE ControlChannel
#include "unit/control_channel_cases.h"
#undef CHANNEL_FIXTURE

TEST_F(ControlChannel, TheAnswerLeavesOnlyOnceTheReceiverHasActed) {
    // exchange() stores the client's descriptor here while the receiver may be reading it, hence
    // the atomic.
    std::atomic<qintptr> client{-1};
    int answer_waiting = -1; // what the client could already read when the receiver ran
    // FIONREAD gives the number of bytes ready to be read on the client's end. At this moment the
    // receiver is still running, so an answer that was sent too early would be counted.
    server.emplace([&](ControlCommand command) {
        received.push_back(command);
        ::ioctl(int(client.load()), FIONREAD, &answer_waiting);
    });
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    EXPECT_EQ(while_serving([&] { return exchange(name, "stop\n", &client); }), "ok\n");
    EXPECT_EQ(received, std::vector{ControlCommand::stop});
    // It started at -1, so 0 shows both that the query worked and that no answer had arrived yet.
    EXPECT_EQ(answer_waiting, 0);
}

// A missing file and a socket with nobody behind it mean the same to the client: no instance is
// running. Neither is reported as a failure.
TEST_F(ControlChannel, WithoutAnInstanceTheClientSaysNotRunningAndAStaleSocketIsTakenOver) {
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);
    leave_stale_socket(name);
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);

    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::ok);
    EXPECT_EQ(received, std::vector{ControlCommand::stop});
    // Only its owner may connect.
    struct stat st {};
    ASSERT_EQ(::stat(name.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// What a crash, a copy or a mistake may leave where the socket goes.
struct Leftover {
    // Shown as the trace of a failing row. make() puts the object at path and uses dir for
    // whatever a link should point at.
    const char *what;
    std::function<void(const QByteArray &path, const QTemporaryDir &dir)> make;
};

// The rows, and a socket left by a gone instance for a link to point at, in `dir`.
std::vector<Leftover> leftovers(const QTemporaryDir &dir, QByteArray *stale_path) {
    const QByteArray stale = QFile::encodeName(dir.filePath(QStringLiteral("stale")));
    leave_stale_socket(QString::fromLocal8Bit(stale));
    *stale_path = stale;
    // The rows keep copies of this lambda and of stale, because they are called after this
    // function has returned.
    const auto file_at = [](const QString &path) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    };
    return {
        {"a regular file", [=](const QByteArray &path,
                               const QTemporaryDir &) { file_at(QString::fromLocal8Bit(path)); }},
        {"a link to a socket left by a gone instance",
         [=](const QByteArray &path, const QTemporaryDir &) {
             ASSERT_EQ(::symlink(stale.constData(), path.constData()), 0);
         }},
        {"a link to a regular file",
         [=](const QByteArray &path, const QTemporaryDir &dir) {
             file_at(dir.filePath(QStringLiteral("file")));
             ASSERT_EQ(
                 ::symlink(QFile::encodeName(dir.filePath(QStringLiteral("file"))).constData(),
                           path.constData()),
                 0);
         }},
        {"a link to nothing",
         [](const QByteArray &path, const QTemporaryDir &) {
             // Opening or calling stat() on such a link fails as if nothing were there, yet the
             // name is in use and bind() would refuse it.
             ASSERT_EQ(::symlink("/nonexistent/quillmere", path.constData()), 0);
         }},
        {"a named pipe",
         [](const QByteArray &path, const QTemporaryDir &) {
             ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
         }},
        {"a directory",
         [=](const QByteArray &path, const QTemporaryDir &) {
             ASSERT_EQ(::mkdir(path.constData(), 0700), 0);
             // Something inside keeps the folder from being removed by a plain rmdir() and lets
             // the test see whether the contents survive.
             file_at(QString::fromLocal8Bit(path + "/inside"));
         }},
    };
}

// In a folder of this user's alone (as the runtime directory is), nobody else can have put
// anything at the path: whatever is there is taken over, and the next start finds this instance.
TEST_F(ControlChannel, InAnOwnFolderWhateverIsNoLiveSocketIsTakenOver) {
    const QByteArray path = QFile::encodeName(name);
    QByteArray stale;
    // Each round puts one object at the path, starts the server over it, proves that it can be
    // reached and closes it again.
    for (const Leftover &c : leftovers(dir, &stale)) {
        SCOPED_TRACE(c.what);
        c.make(path, dir);
        // The command finds no instance there rather than failing on it.
        EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);
        ASSERT_EQ(server->listen(name), ControlServer::Listen::listening)
            << server->error_text().toStdString();
        EXPECT_EQ(send(ControlCommand::raise).reply, ControlReply::ok);
        // A live server is not a leftover: the second one must report the path as taken and leave
        // the first in place.
        ControlServer second([](ControlCommand) {});
        EXPECT_EQ(second.listen(name), ControlServer::Listen::taken);
        // Removes the socket, so that the next row finds the path free.
        server->close();
    }
    // One raise for each of the six rows; a row added to leftovers() changes this number. The stop
    // commands went out before the server was listening and so left no trace.
    EXPECT_EQ(received, std::vector<ControlCommand>(6, ControlCommand::raise));
    // A link's target stays; a folder is moved aside with what it holds.
    struct stat st {};
    EXPECT_EQ(::lstat(stale.constData(), &st), 0) << "a link's target was removed";
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("file"))));
    // Only the row with the directory leaves a moved folder, because the other kinds are not
    // directories.
    const QStringList moved =
        QDir(dir.path()).entryList({QStringLiteral("quillmere-control.moved-*")}, QDir::Dirs);
    ASSERT_EQ(moved.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(moved[0] + QStringLiteral("/inside"))));
}

// Where others may write, what is not this user's socket may be another's: it is left alone.
TEST_F(ControlChannel, InASharedFolderAnythingButThisUsersSocketIsLeftAlone) {
    const QString shared = dir.filePath(QStringLiteral("shared"));
    ASSERT_EQ(::mkdir(QFile::encodeName(shared).constData(), 0700), 0);
    // A separate chmod() because the umask takes bits away from the mode given to mkdir(). 01777
    // is what a shared temporary directory normally has: anyone may write, and the sticky bit
    // keeps users from removing each other's files.
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 01777), 0);
    const QString at = shared + QStringLiteral("/quillmere-control");
    const QByteArray path = QFile::encodeName(at);
    QByteArray stale;
    // The targets of the links are made in dir, outside the shared folder, so only the object at
    // the path itself is put to the test.
    for (const Leftover &c : leftovers(dir, &stale)) {
        SCOPED_TRACE(c.what);
        c.make(path, dir);
        struct stat before {};
        // lstat() describes a link itself, not its target, so a replaced link would be noticed.
        ASSERT_EQ(::lstat(path.constData(), &before), 0);
        EXPECT_EQ(server->listen(at), ControlServer::Listen::failed);
        // The message has to name the path, since the user is the one who must clear it.
        EXPECT_TRUE(server->error_text().contains(at)) << server->error_text().toStdString();
        EXPECT_TRUE(server->error_text().contains(QStringLiteral("left alone")))
            << server->error_text().toStdString();
        server->close();
        struct stat after {};
        ASSERT_EQ(::lstat(path.constData(), &after), 0);
        // The same inode with the same mode means that the object itself stayed, not that a
        // similar one took its place.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        // Clears the path for the next row. The directory has a file in it and needs the recursive
        // removal, while unlink() takes a link without touching its target.
        if (S_ISDIR(after.st_mode))
            QDir(at).removeRecursively();
        else
            ::unlink(path.constData());
    }
    // A socket left by a gone instance of this user is still taken over there.
    leave_stale_socket(at);
    EXPECT_EQ(server->listen(at), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    // This test sends no command, so the receiver must not have been called.
    EXPECT_TRUE(received.empty());
}

TEST_F(ControlChannel, APathLongerThanASocketAddressHoldsFailsAndIsNotCut) {
    const QString base = dir.path() + QLatin1Char('/');
    // Pads the folder's path with x to exactly the length asked for. It counts characters, which
    // equal bytes as long as the temporary path is plain ASCII.
    const auto path_of = [&](int length) {
        return base + QString(length - int(base.size()), QLatin1Char('x'));
    };
    sockaddr_un addr{};
    // On Linux sun_path has 108 bytes, so the longest path has 107.
    const int longest = int(sizeof addr.sun_path) - 1; // and the terminating zero
    // With a longer folder path the padding would come out as zero or negative.
    ASSERT_LT(base.size(), longest);

    EXPECT_EQ(server->listen(path_of(longest)), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    // The client has to accept the same longest path as the server, or an instance could listen
    // where no command reaches it.
    EXPECT_EQ(while_serving([&] {
                  return send_control_command(path_of(longest), ControlCommand::raise, 5s);
              }).reply,
              ControlReply::ok);
    // Removes the socket, so that the listing at the end finds an empty folder.
    server->close();

    // One byte too many. A path cut to fit would be a different name, possibly somebody else's, so
    // both sides refuse it and say how long it is.
    const QString too_long = path_of(longest + 1);
    EXPECT_EQ(server->listen(too_long), ControlServer::Listen::failed);
    EXPECT_TRUE(server->error_text().contains(QStringLiteral("bytes long")))
        << server->error_text().toStdString();
    const ControlResult result = send_control_command(too_long, ControlCommand::stop, 1s);
    // The client reports failed and not not_running, because it could not even try to connect.
    EXPECT_EQ(result.reply, ControlReply::failed);
    EXPECT_TRUE(result.detail.contains(QStringLiteral("bytes long")))
        << result.detail.toStdString();
    // Nothing was made at the path cut to fit, nor at the path itself.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
              QStringList());
    EXPECT_EQ(received, std::vector{ControlCommand::raise});
}

TEST_F(ControlChannel, ClosingRemovesTheSocketOnlyWhileItIsTheOneBoundHere) {
    const QByteArray path = name.toLocal8Bit();
    struct stat st {};
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    server->close();
    // lstat() has to fail here, which shows that the name is gone and not just that nobody
    // answers.
    EXPECT_NE(::lstat(path.constData(), &st), 0) << "close() left the socket";
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);

    // Another took the name meanwhile: its socket stays.
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    // Plays an instance that removed this socket and bound its own under the same name while this
    // server was still open.
    ASSERT_EQ(::unlink(path.constData()), 0);
    leave_stale_socket(name);
    ASSERT_EQ(::lstat(path.constData(), &st), 0);
    // The path is the same for both sockets, so only the inode number tells them apart.
    const ino_t other = st.st_ino;
    server->close();
    ASSERT_EQ(::lstat(path.constData(), &st), 0) << "close() removed another's socket";
    EXPECT_EQ(st.st_ino, other);

    // The destructor closes.
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening); // the stale one taken over
    // No close() comes before it, so the destructor itself has to remove the socket.
    server.reset();
    EXPECT_NE(::lstat(path.constData(), &st), 0) << "the destructor left the socket";
}

// The socket's folder is the user's alone, whatever another user put in the temporary
// directory first.
TEST(ControlSocketPlace, TheRuntimeDirectoryOrAFolderOfTheUsersOwn) {
    const uid_t me = ::geteuid();
    const QString uid = QString::number(me);
    // One state of the three candidate folders and the place that must be chosen from it.
    struct Row {
        const char *what;
        std::function<void(const QString &base)> make; // in a fresh base folder
        QString runtime;                               // relative to the base; "" for none
        QString place; // the socket's path relative to the base, "" for none
        mode_t folder_mode = 0700;
    };
    // mkdir() is subject to the umask, so the exact mode is set afterwards. The helper returns
    // nothing, as GoogleTest's ASSERT macros require.
    const auto folder = [](const QString &path, mode_t mode) {
        ASSERT_EQ(::mkdir(QFile::encodeName(path).constData(), 0700), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
    };
    // The usual state: a private runtime directory, a temporary directory open to everybody and a
    // home directory. Rows that need something else change it from here.
    const auto standard = [&](const QString &base) {
        folder(base + QStringLiteral("/run"), 0700);
        folder(base + QStringLiteral("/tmp"), 01777);
        folder(base + QStringLiteral("/home"), 0755);
    };
    // A regular file already has the name that the folder would get, so no folder can be made
    // there.
    const auto file_in_place = [&](const QString &base) {
        standard(base);
        QFile f(base + QStringLiteral("/tmp/quillmere-") + uid);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    // The user id is part of the name, so that users who share a temporary directory do not
    // collide.
    const QString in_temp = QStringLiteral("tmp/quillmere-") + uid + QStringLiteral("/control");
    const QString in_home = QStringLiteral("home/.cache/quillmere/control");
    // The rows go through the candidates in order: the runtime directory if it is absolute, exists
    // and is closed to others, then a folder in the temporary directory, then one under .cache in
    // the home directory. "-" stands for a relative runtime path.
    const std::vector<Row> rows = {
        {"the runtime directory", standard, QStringLiteral("run"),
         QStringLiteral("run/quillmere-control")},
        {"no runtime directory", standard, QString(), in_temp},
        {"a relative runtime directory", standard, QStringLiteral("-"), in_temp},
        {"a runtime directory that does not exist", standard, QStringLiteral("gone"), in_temp},
        {"a runtime directory others may write in",
         [&](const QString &base) {
             standard(base);
             ASSERT_EQ(::chmod(QFile::encodeName(base + QStringLiteral("/run")).constData(), 0777),
                       0);
         },
         QStringLiteral("run"), in_temp},
        {"an own folder in the temporary directory that others may enter",
         [&](const QString &base) {
             standard(base);
             // The folder belongs to this user, so it is used, but the mode check at the end
             // demands 0700 and it therefore has to be tightened.
             folder(base + QStringLiteral("/tmp/quillmere-") + uid, 0755);
         },
         QString(), in_temp},
        {"a link in the folder's place",
         [&](const QString &base) {
             standard(base);
             // The link leads to a private folder of this very user and is still passed over: what
             // counts is the object at the name, not where it points.
             ASSERT_EQ(
                 ::symlink(
                     QFile::encodeName(base + QStringLiteral("/run")).constData(),
                     QFile::encodeName(base + QStringLiteral("/tmp/quillmere-") + uid).constData()),
                 0);
         },
         QString(), in_home},
        {"a file in the folder's place", file_in_place, QString(), in_home},
        {"nowhere to make a folder",
         [&](const QString &base) {
             file_in_place(base);
             // A file named .cache blocks the last candidate as well, which leaves an empty path
             // and an explanation.
             QFile g(base + QStringLiteral("/home/.cache"));
             ASSERT_TRUE(g.open(QIODevice::WriteOnly));
         },
         QString(), QString()},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.what);
        QTemporaryDir base;
        r.make(base.path());
        // Turns the row's short form into a real argument: empty stays empty, "-" becomes the
        // relative path run/user, and other names are placed under the fresh base folder.
        const QString runtime = r.runtime.isEmpty()                ? QString()
                                : r.runtime == QStringLiteral("-") ? QStringLiteral("run/user")
                                                                   : base.filePath(r.runtime);
        const ControlPlace place =
            control_socket_place(runtime, base.filePath(QStringLiteral("tmp")),
                                 base.filePath(QStringLiteral("home")), me);
        if (r.place.isEmpty()) {
            EXPECT_TRUE(place.path.isEmpty()) << place.path.toStdString();
            // The explanation has to name the last place that was tried.
            EXPECT_TRUE(place.problem.contains(base.filePath(QStringLiteral("home/.cache"))))
                << place.problem.toStdString();
            continue;
        }
        EXPECT_EQ(place.path, base.filePath(r.place)) << place.problem.toStdString();
        struct stat st {};
        // Looks at the folder that holds the socket, without following a link, so a link in its
        // place would not pass as a directory.
        ASSERT_EQ(::lstat(QFile::encodeName(QFileInfo(place.path).path()).constData(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_uid, me);
        // The runtime directory was set up by the row itself, so its mode proves nothing. The
        // other folders must be closed to everyone else.
        if (!r.place.startsWith(QStringLiteral("run/"))) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
}

// Another user made the folder's name first: the home directory's folder is used instead,
// and the instance there is reached.
TEST_F(ControlChannel, AFolderAnotherUserTookFirstIsPassedOver) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make a folder that another user owns";
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    const QString home = dir.filePath(QStringLiteral("home"));
    ASSERT_TRUE(QDir().mkpath(temp));
    ASSERT_TRUE(QDir().mkpath(home));
    // The name the code would pick for user id 0, which is the id passed below.
    const QString squatted = temp + QStringLiteral("/quillmere-0");
    ASSERT_EQ(::mkdir(QFile::encodeName(squatted).constData(), 0777), 0);
    // Hands the folder to a different user id, so it exists as a directory but is not this user's
    // own.
    ASSERT_EQ(::chown(QFile::encodeName(squatted).constData(), 65534, 65534), 0);
    const ControlPlace place = control_socket_place(QString(), temp, home, 0);
    ASSERT_EQ(place.path, home + QStringLiteral("/.cache/quillmere/control"))
        << place.problem.toStdString();
    // Server and client both use the chosen path, which shows that the fallback folder works and
    // not only that it is named.
    ASSERT_EQ(server->listen(place.path), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    EXPECT_EQ(while_serving([&] {
                  return send_control_command(place.path, ControlCommand::stop, 5s);
              }).reply,
              ControlReply::ok);
    EXPECT_EQ(received, std::vector{ControlCommand::stop});
}

TEST(CommandLineOptions, EachOptionAndEveryMistake) {
    using Kind = CommandLine::Kind;
    // In the rows for open, help, version and wrong the command stays at raise, so a mistake such
    // as --stop=now can never carry a stop along.
    const struct {
        QStringList arguments;
        Kind kind;
        ControlCommand command;
        bool verbose = false;
    } cases[] = {
        {{}, Kind::open, ControlCommand::raise},
        {{QStringLiteral("--toggle-pause")}, Kind::send, ControlCommand::toggle_pause},
        {{QStringLiteral("--stop")}, Kind::send, ControlCommand::stop},
        {{QStringLiteral("--start")}, Kind::send, ControlCommand::start},
        {{QStringLiteral("--help")}, Kind::help, ControlCommand::raise},
        {{QStringLiteral("-h")}, Kind::help, ControlCommand::raise},
        {{QStringLiteral("--pause")}, Kind::wrong, ControlCommand::raise},
        {{QStringLiteral("--stop=now")}, Kind::wrong, ControlCommand::raise},
        {{QStringLiteral("stop")}, Kind::wrong, ControlCommand::raise},
        {{QStringLiteral("--stop"), QStringLiteral("--start")}, Kind::wrong, ControlCommand::raise},
        {{QStringLiteral("--version")}, Kind::version, ControlCommand::raise},
        {{QStringLiteral("--version"), QStringLiteral("--verbose")},
         Kind::version,
         ControlCommand::raise,
         true},
        {{QStringLiteral("--verbose"), QStringLiteral("--version")},
         Kind::version,
         ControlCommand::raise,
         true},
        {{QStringLiteral("--verbose")}, Kind::wrong, ControlCommand::raise},
    };
    for (const auto &c : cases) {
        const CommandLine line = parse_command_line(c.arguments);
        const std::string shown = c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(line.kind, c.kind) << shown;
        EXPECT_EQ(line.command, c.command) << shown;
        // An explanation is present exactly when the line was wrong.
        EXPECT_EQ(line.problem.isEmpty(), c.kind != Kind::wrong) << shown;
        // --verbose counts only together with --version, before or after it; by itself it is a
        // mistake and the flag stays false.
        EXPECT_EQ(line.verbose, c.verbose) << shown;
    }
}

} // namespace
