#pragma once

#include "core/ports/https_stream.h"

#include <memory>

namespace quillmere {

// HTTPS through WinHTTP rather than libcurl: Windows' own TLS (Schannel), certificate store
// and proxy settings, with nothing to cross-build or ship. Certificates are always checked
// against the system store; a request naming its own ca_file is refused. Besides Host and
// Content-Length, WinHTTP always adds "Connection: Keep-Alive", which speaks of the
// connection only. Under Wine a streamed piece is handed on once the next one has begun.
std::unique_ptr<HttpsStream> make_winhttp_stream();

} // namespace quillmere
