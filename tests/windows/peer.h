#pragma once

// The Linux-side peer of the HTTPS client's tests (net_peer.py): its ports and the files it
// and the tests leave each other in a shared folder, reached from Wine through drive Z:.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace quillmere::test {

struct PeerPorts {
    int http = 0;
    int https = 0;
    int https_untrusted = 0;
    int proxy = 0;
};

std::filesystem::path peer_dir();
const PeerPorts &peer_ports();

std::string http_url(const std::string &path);
std::string https_url(const std::string &path, const std::string &host = "127.0.0.1");

bool peer_file_exists(const std::string &name);
std::string read_peer_file(const std::string &name); // empty when it is not there
void write_peer_file(const std::string &name);

// Polls until done() holds or bound has passed; says whether it held.
bool wait_until(const std::function<bool()> &done,
                std::chrono::milliseconds bound = std::chrono::seconds(20));

// A name no other test uses, for the files of one request.
std::string fresh_tag(const std::string &stem);

} // namespace quillmere::test
