#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace quillmere::testing {

// The Python stand-in for a chat service (tests/fixtures/chat/chat_server.py), on
// 127.0.0.1 with a certificate authority made for this run only, with a plain-HTTP port and
// a proxy that records what reaches it. It ends when we close its standard input.
class ChatTestServer {
public:
    explicit ChatTestServer(const std::string &script) {
        char pattern[] = "/tmp/quillmere-chat-XXXXXX";
        if (!mkdtemp(pattern))
            throw std::runtime_error("mkdtemp failed");
        dir = pattern;
        ca_file = dir + "/trusted-ca.pem";

        int to_child[2], from_child[2];
        if (pipe(to_child) != 0 || pipe(from_child) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, to_child[0], 0);
        posix_spawn_file_actions_adddup2(&actions, from_child[1], 1);
        posix_spawn_file_actions_addclose(&actions, to_child[1]);
        posix_spawn_file_actions_addclose(&actions, from_child[0]);
        std::string python = "python3";
        char *argv[] = {python.data(), const_cast<char *>(script.c_str()), dir.data(), nullptr};
        const int spawned = posix_spawnp(&pid_, "python3", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(to_child[0]);
        close(from_child[1]);
        if (spawned != 0)
            throw std::runtime_error("could not start python3");
        stdin_ = to_child[1];
        FILE *out = fdopen(from_child[0], "r");
        if (!out ||
            std::fscanf(out, "%d %d %d %d", &port, &stranger_port, &plain_port, &proxy_port) != 4)
            throw std::runtime_error("the test server did not start");
        std::fclose(out);
    }

    ~ChatTestServer() {
        close(stdin_);
        int status = 0;
        waitpid(pid_, &status, 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    ChatTestServer(const ChatTestServer &) = delete;
    ChatTestServer &operator=(const ChatTestServer &) = delete;

    std::string url(const std::string &path) const {
        return "https://127.0.0.1:" + std::to_string(port) + path;
    }

    // What the server received last, as JSON: request_line, headers [[name, value]...], body.
    std::string last_request() const { return read(dir + "/last_request.json"); }

    // Every byte clients have sent to the proxy.
    std::string proxy_received() const { return read(dir + "/proxy_received"); }

    std::string dir;
    std::string ca_file;
    int port = 0;
    int stranger_port = 0;
    int plain_port = 0; // plain HTTP
    int proxy_port = 0;

private:
    static std::string read(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    pid_t pid_ = -1;
    int stdin_ = -1;
};

} // namespace quillmere::testing
