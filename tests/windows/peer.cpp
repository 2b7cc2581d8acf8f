/*
 * Locates the peer through a folder named by an environment variable and turns that folder into
 * ports, URLs and small marker files. The ports are read from a file there, and the URL builders
 * and file helpers rest on those two lookups. A missing folder name or an unreadable ports file
 * throws, so a run without a peer stops with a message.
 */
#include "peer.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace quillmere::test {

std::filesystem::path peer_dir() {
    const char *dir = std::getenv("QUILLMERE_PEER_DIR");
    if (!dir || !*dir)
        throw std::runtime_error("QUILLMERE_PEER_DIR is not set; run tests/windows/run-tests.sh");
    return dir;
}

const PeerPorts &peer_ports() {
    // Read on first use and kept; if the lambda throws, the next call tries the file again.
    static const PeerPorts ports = [] {
        PeerPorts read;
        std::ifstream in(peer_dir() / "ports");
        if (!(in >> read.http >> read.https >> read.https_untrusted >> read.proxy))
            throw std::runtime_error("the peer wrote no ports");
        return read;
    }();
    return ports;
}

std::string http_url(const std::string &path) {
    return "http://127.0.0.1:" + std::to_string(peer_ports().http) + path;
}

std::string https_url(const std::string &path, const std::string &host) {
    return "https://" + host + ":" + std::to_string(peer_ports().https) + path;
}

bool peer_file_exists(const std::string &name) {
    return std::filesystem::exists(peer_dir() / name);
}

std::string read_peer_file(const std::string &name) {
    std::ifstream in(peer_dir() / name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void write_peer_file(const std::string &name) {
    std::ofstream(peer_dir() / name).put('\n');
}

bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        // Tested only after done() has failed, so done() runs at least once, even with a zero
        // bound.
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

std::string fresh_tag(const std::string &stem) {
    static int count = 0;
    return stem + "-" + std::to_string(++count);
}

} // namespace quillmere::test
