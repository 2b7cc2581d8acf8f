#include "platform/backends.h"
#include "platform/transport_texts.h"

#include "core/assistant/service_address.h"

#include <curl/curl.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <exception>
#include <mutex>

namespace quillmere {

namespace {

// An error body is only read for the service's message; a few KiB hold any real one.
constexpr std::size_t MAX_ERROR_BODY = 64 * 1024;

struct EasyDeleter {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
struct UrlDeleter {
    void operator()(CURLU *url) const { curl_url_cleanup(url); }
};

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State shared with the callbacks of one transfer.
struct Transfer {
    CURL *handle = nullptr;
    const std::function<bool(std::string_view)> *on_bytes = nullptr;
    const std::function<bool()> *abandoned = nullptr;
    long status = 0;
    std::string reason;
    bool status_known = false;
    bool error_status = false;
    std::string error_body;
    bool stopped = false;      // the reader asked to stop: not a failure
    bool any_body = false;     // some body bytes arrived
    std::exception_ptr thrown; // from the reader; rethrown after curl has unwound
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// Every status line resets what we know, so interim (1xx) answers and a proxy's CONNECT
// reply do not count as the final status.
std::size_t on_header(char *data, std::size_t size, std::size_t count, void *user) {
    auto &transfer = *static_cast<Transfer *>(user);
    const std::string_view line(data, size * count);
    if (line.starts_with("HTTP/")) {
        transfer.status = 0;
        transfer.reason.clear();
        const auto space = line.find(' ');
        if (space != std::string_view::npos) {
            std::string_view rest = line.substr(space + 1);
            const auto code_end = rest.find(' ');
            std::string_view code = rest.substr(0, code_end);
            while (!code.empty() && (code.back() == '\r' || code.back() == '\n'))
                code.remove_suffix(1);
            std::from_chars(code.data(), code.data() + code.size(), transfer.status);
            if (code_end != std::string_view::npos) {
                std::string_view reason = rest.substr(code_end + 1);
                while (!reason.empty() &&
                       (reason.back() == '\r' || reason.back() == '\n' || reason.back() == ' '))
                    reason.remove_suffix(1);
                transfer.reason = std::string(reason);
            }
        }
    }
    return size * count;
}

std::size_t on_body(char *data, std::size_t size, std::size_t count, void *user) {
    auto &transfer = *static_cast<Transfer *>(user);
    const std::size_t length = size * count;
    if (!transfer.status_known) {
        long code = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &code);
        if (code != 0)
            transfer.status = code;
        transfer.error_status = !is_success(transfer.status);
        transfer.status_known = true;
    }
    transfer.any_body = true;
    if (transfer.error_status) {
        const std::size_t room = MAX_ERROR_BODY - transfer.error_body.size();
        transfer.error_body.append(data, std::min(room, length));
        return transfer.error_body.size() < MAX_ERROR_BODY ? length : 0;
    }
    // Exceptions must not cross libcurl's C frames: keep it and stop the transfer.
    try {
        if (!(*transfer.on_bytes)(std::string_view(data, length))) {
            transfer.stopped = true;
            return 0;
        }
    } catch (...) {
        transfer.thrown = std::current_exception();
        return 0;
    }
    return length;
}

// libcurl calls this about once a second while nothing arrives, and more often while bytes
// flow, so a request whose window is gone ends soon even on a silent connection.
int on_progress(void *user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto &transfer = *static_cast<Transfer *>(user);
    if (!*transfer.abandoned || !(*transfer.abandoned)())
        return 0;
    transfer.stopped = true;
    return 1;
}

std::string host_of(const std::string &url) {
    std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
    if (!parsed || curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        return "the chat server";
    std::string out;
    char *host = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        out = host;
        curl_free(host);
    }
    char *port = nullptr;
    if (curl_url_get(parsed.get(), CURLUPART_PORT, &port, 0) == CURLUE_OK) {
        out += ':';
        out += port;
        curl_free(port);
    }
    return out.empty() ? std::string("the chat server") : out;
}

std::string describe(CURLcode code, const Transfer &transfer, const std::string &url,
                     const char *detail) {
    const std::string host = host_of(url);
    const std::string more = detail[0] ? std::string(" (") + detail + ")" : std::string();
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return "the name of the chat server " + host + " could not be resolved" + more +
               "; check the address and the network";
    case CURLE_COULDNT_RESOLVE_PROXY:
        return "the proxy's name could not be resolved" + more;
    case CURLE_COULDNT_CONNECT: {
        long os_error = 0;
        curl_easy_getinfo(transfer.handle, CURLINFO_OS_ERRNO, &os_error);
        if (os_error == ECONNREFUSED)
            return "the connection to " + host +
                   " was refused; no service is listening there (check the address and port)";
        return "could not connect to " + host + more;
    }
    case CURLE_PEER_FAILED_VERIFICATION:
        return "the certificate of " + host + " is not trusted" + more +
               "; the connection was not used";
    case CURLE_SSL_CACERT_BADFILE:
        return "the trusted certificates could not be read" + more;
    case CURLE_SSL_CONNECT_ERROR:
        return "the secure connection to " + host + " could not be set up" + more;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_HTTP2_STREAM:
        return lost_connection_text(host, transfer.any_body, more);
    case CURLE_WEIRD_SERVER_REPLY:
        return not_a_web_server_text(host, more);
    case CURLE_UNSUPPORTED_PROTOCOL:
        return NOT_HTTPS_ADDRESS + more;
    case CURLE_URL_MALFORMAT:
        return MALFORMED_ADDRESS + more;
    default:
        return std::string(curl_easy_strerror(code)) + more;
    }
}

class CurlHttpsStream : public HttpsStream {
public:
    void post(const HttpsRequest &request,
              const std::function<bool(std::string_view)> &on_bytes) override {
        global_init();
        std::unique_ptr<CURL, EasyDeleter> handle(curl_easy_init());
        if (!handle)
            throw StreamError("the HTTPS client could not start");
        CURL *h = handle.get();

        // Only our headers: an empty value drops the ones libcurl would add itself, and
        // "Expect: 100-continue" would also stall the upload waiting for an interim reply.
        std::unique_ptr<curl_slist, ListDeleter> headers;
        const auto add = [&](const std::string &line) {
            curl_slist *grown = curl_slist_append(headers.get(), line.c_str());
            if (!grown)
                throw StreamError("out of memory building the request");
            (void)headers.release();
            headers.reset(grown);
        };
        for (const std::string &line : request.headers)
            add(line);
        add("Accept:");
        add("Expect:");

        Transfer transfer;
        transfer.handle = h;
        transfer.on_bytes = &on_bytes;
        transfer.abandoned = &request.abandoned;
        char detail[CURL_ERROR_SIZE] = {};

        curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        if (may_use_proxy(request.url)) {
            // A proxy only ever relays the TLS connection it opens for us with CONNECT; our
            // headers, the token's among them, go to the server alone.
            curl_easy_setopt(h, CURLOPT_HTTPPROXYTUNNEL, 1L);
            curl_easy_setopt(h, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
        } else {
            // An empty proxy overrides http_proxy, all_proxy and the rest of the environment.
            curl_easy_setopt(h, CURLOPT_PROXY, "");
        }
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!request.ca_file.empty()) {
            curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
            curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
        }
        // The request waits as long as the connection stays open. Zero would mean
        // libcurl's own five-minute connect limit, so ask for one longer than any wait.
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, LONG_MAX / 1000);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(h, CURLOPT_ERRORBUFFER, detail);
        curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
        curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

        const CURLcode code = curl_easy_perform(h);
        if (transfer.thrown)
            std::rethrow_exception(transfer.thrown);
        if (transfer.stopped)
            return;

        if (!transfer.status_known) {
            long status = 0;
            curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            if (status != 0)
                transfer.status = status;
        }
        // An error status explains more than a connection that closed after it.
        if (transfer.status != 0 && !is_success(transfer.status))
            throw HttpStatusError(static_cast<int>(transfer.status), transfer.reason,
                                  std::move(transfer.error_body));
        if (code != CURLE_OK)
            throw StreamError(describe(code, transfer, request.url, detail));
    }
};

} // namespace

std::unique_ptr<HttpsStream> make_https_stream() {
    return std::make_unique<CurlHttpsStream>();
}

} // namespace quillmere
