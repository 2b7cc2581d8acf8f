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

TEST_F(PipeChannel, EachCommandReachesTheReceiverOnceAndTheClientHearsOk) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    for (const ControlCommand command : {ControlCommand::toggle_pause, ControlCommand::stop,
                                         ControlCommand::start, ControlCommand::raise}) {
        received.clear();
        EXPECT_EQ(send(command).reply, ControlReply::ok) << control_word(command).constData();
        EXPECT_EQ(received, std::vector{command});
    }
}

TEST_F(PipeChannel, AnythingButAKnownWordIsAnsweredUnknownAndDoesNothing) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    for (const UnknownRequest &c : unknown_requests())
        EXPECT_EQ(while_serving([&] { return exchange(name, c.request); }), c.answer)
            << c.request.left(40).constData();
    EXPECT_TRUE(received.empty());
}

TEST_F(PipeChannel, ARequestNeverFinishedIsDroppedAfterTheBound) {
    server.emplace([this](ControlCommand command) { received.push_back(command); }, nullptr, 100ms);
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    EXPECT_EQ(while_serving([&] { return exchange(name, "stop"); }), "");
    EXPECT_TRUE(received.empty());
}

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

TEST_F(PipeChannel, ASecondInstanceLeavesTheNameToTheFirst) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    std::vector<ControlCommand> second_got;
    ControlServer second([&](ControlCommand command) { second_got.push_back(command); });
    EXPECT_EQ(second.listen(name), ControlServer::Listen::taken);
    for (int i = 0; i < 4; ++i) // whichever pipe instance a client would get
        EXPECT_EQ(send(ControlCommand::raise).reply, ControlReply::ok);
    EXPECT_EQ(received, std::vector<ControlCommand>(4, ControlCommand::raise));
    EXPECT_TRUE(second_got.empty());
}

TEST_F(PipeChannel, AnInstanceThatDoesNotAnswerIsReportedWithinTheBound) {
    // Listening, but its loop never turns: the connection is never answered.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(send_control_command(name, ControlCommand::stop, 200ms).reply,
              ControlReply::no_answer);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}

TEST(PipePlace, TheNameCarriesThisUsersIdentifier) {
    const ControlPlace place = control_socket_place();
    EXPECT_TRUE(place.problem.isEmpty()) << place.problem.toStdString();
    EXPECT_TRUE(place.path.startsWith(QStringLiteral("quillmere-control-S-1-5-")))
        << place.path.toStdString();
    EXPECT_EQ(control_socket_place().path, place.path); // the instance and a client agree
}

} // namespace
