// The requests and answers every control channel gives, whatever carries it: each system's
// channel test includes these after naming its fixture CHANNEL_FIXTURE, one with `server` (an
// optional ControlServer that records into `received`), `name` and `send`. QLocalServer is the
// silent peer.

TEST_F(CHANNEL_FIXTURE, EachCommandReachesTheReceiverOnceAndTheClientHearsOk) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening)
        << server->error_text().toStdString();
    for (const ControlCommand command : {ControlCommand::toggle_pause, ControlCommand::stop,
                                         ControlCommand::start, ControlCommand::raise}) {
        received.clear();
        EXPECT_EQ(send(command).reply, ControlReply::ok) << control_word(command).constData();
        EXPECT_EQ(received, std::vector{command});
    }
}

TEST_F(CHANNEL_FIXTURE, AnythingButAKnownWordIsAnsweredUnknownAndDoesNothing) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    for (const UnknownRequest &c : unknown_requests())
        EXPECT_EQ(while_serving([&] { return exchange(name, c.request); }), c.answer)
            << c.request.left(40).constData();
    EXPECT_TRUE(received.empty());
}

TEST_F(CHANNEL_FIXTURE, ARequestNeverFinishedIsDroppedAfterTheBound) {
    server.emplace([this](ControlCommand command) { received.push_back(command); }, nullptr, 100ms);
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    EXPECT_EQ(while_serving([&] { return exchange(name, "stop"); }), "");
    EXPECT_TRUE(received.empty());
}

TEST_F(CHANNEL_FIXTURE, ASecondInstanceLeavesTheNameToTheFirst) {
    ASSERT_EQ(server->listen(name), ControlServer::Listen::listening);
    std::vector<ControlCommand> second_got;
    ControlServer second([&](ControlCommand command) { second_got.push_back(command); });
    EXPECT_EQ(second.listen(name), ControlServer::Listen::taken);
    for (int i = 0; i < 4; ++i) // several clients: on Windows each gets a pipe instance of its own
        EXPECT_EQ(send(ControlCommand::raise).reply, ControlReply::ok);
    EXPECT_EQ(received, std::vector<ControlCommand>(4, ControlCommand::raise));
    EXPECT_TRUE(second_got.empty());
}

TEST_F(CHANNEL_FIXTURE, AnInstanceThatDoesNotAnswerIsReportedWithinTheBound) {
    // Listening, but its loop never turns: the connection is never answered.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(name));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(send_control_command(name, ControlCommand::stop, 200ms).reply,
              ControlReply::no_answer);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
}
