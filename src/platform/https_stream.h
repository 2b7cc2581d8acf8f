#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere {

struct HttpsRequest {
    std::string url;                  // full URL, https:// (http:// only for loopback)
    std::vector<std::string> headers; // "Name: value", sent exactly as given
    std::string body;
    std::string ca_file; // extra trust anchor (tests); empty means the system store
};

// A failure of the transport or an error status, with a description a user can act on.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// POST a request and hand the response body to on_bytes as it arrives (any split).
// on_bytes returns false to stop reading. Throws StreamError on any failure.
class HttpsStream {
public:
    virtual ~HttpsStream() = default;
    virtual void post(const HttpsRequest &request,
                      const std::function<bool(std::string_view)> &on_bytes) = 0;
};

std::unique_ptr<HttpsStream> make_https_stream();

} // namespace quillmere
