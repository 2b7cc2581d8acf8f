// The control channel over named pipes: the same requests and answers as over Unix sockets,
// a second instance that leaves the name to the first, and a pipe name of this user's own.
#include "app/control_channel.h"
#include "app/control_place.h"
#include "unit/control_peer.h"

#include <gtest/gtest.h>

#include <QLocalServer>

#include <windows.h>

using namespace quillmere;

namespace {

class PipeChannel : public ::testing::Test {
protected:
    static void SetUpTestSuite() { application(); }

    PipeChannel() {
        server.emplace([this](ControlCommand command) { received.push_back(command); });
    }

    ControlResult send(ControlCommand command) {
        return while_serving([&] { return send_control_command(name, command, 5s); });
    }

    // One name per test and process, so that nothing left by another test answers.
    const QString name = QStringLiteral("quillmere-test-%1-%2")
                             .arg(GetCurrentProcessId())
                             .arg(QString::fromUtf8(
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::vector<ControlCommand> received;
    std::optional<ControlServer> server;
};

#define CHANNEL_FIXTURE PipeChannel
#include "unit/control_channel_cases.h"
#undef CHANNEL_FIXTURE

TEST_F(PipeChannel, NotRunningBeforeListeningAndAfterClosing) {
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::ok);
    server->close();
    EXPECT_EQ(send(ControlCommand::stop).reply, ControlReply::not_running);
    // Closed, the name is free for the next instance.
    ControlServer next([](ControlCommand) {});
    EXPECT_EQ(next.listen(name), ControlServer::Listen::listening);
    EXPECT_EQ(received, std::vector{ControlCommand::stop});
}

TEST(PipePlace, TheNameCarriesThisUsersIdentifier) {
    const ControlPlace place = control_socket_place();
    EXPECT_TRUE(place.problem.isEmpty()) << place.problem.toStdString();
    EXPECT_TRUE(place.path.startsWith(QStringLiteral("quillmere-control-S-1-5-")))
        << place.path.toStdString();
    EXPECT_EQ(control_socket_place().path, place.path); // the instance and a client agree
}

} // namespace
