#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillmere {

struct HttpsRequest {
    std::string url;                  // full URL, https:// (http:// only for loopback)
    std::vector<std::string> headers; // "Name: value", sent exactly as given
    std::string body;
    std::string ca_file; // trust only the CAs in this file (tests); empty: the system store
    // Asked now and then while the transfer runs, also while no byte arrives (at least once a
    // second); true ends it at once, as on_bytes returning false does. May be empty.
    std::function<bool()> abandoned;
};

// A failure of the transport or an error status, with a description a user can act on.
class StreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The server answered with a status outside 200..299. The body is kept (up to a limit) so
// the caller can show the service's own explanation.
class HttpStatusError : public StreamError {
public:
    HttpStatusError(int status, std::string reason, std::string body)
        : StreamError("the server answered " + std::to_string(status) +
                      (reason.empty() ? std::string() : " " + reason)),
          status(status), reason(std::move(reason)), body(std::move(body)) {}

    int status;
    std::string reason; // reason phrase of the status line, possibly empty
    std::string body;
};

// POST a request and hand the response body to on_bytes as it arrives (any split).
// Only the given headers go out, plus Host and Content-Length; no others. Only an https://
// request may go through a proxy from the environment, and then only through a CONNECT
// tunnel that carries the TLS connection; a plain http:// one always goes straight. on_bytes
// returns false to stop reading; an exception it throws ends the request and is rethrown
// from post. Throws StreamError on any failure, HttpStatusError for an error status.
class HttpsStream {
public:
    virtual ~HttpsStream() = default;
    virtual void post(const HttpsRequest &request,
                      const std::function<bool(std::string_view)> &on_bytes) = 0;
};

} // namespace quillmere
