#include "platform/winhttp/https_stream_winhttp.h"

#include "platform/transport_texts.h"
#include "platform/winhttp/proxy_route.h"
#include "platform/winhttp/winhttp_text.h"

#include <windows.h>

#include <winhttp.h> // after windows.h, whose types it uses

#include <algorithm>
#include <vector>

namespace quillmere {

namespace {

// An error body is only read for the service's message; a few KiB hold any real one.
constexpr std::size_t MAX_ERROR_BODY = 64 * 1024;
constexpr DWORD READ_PIECE = 64 * 1024;

struct HandleCloser {
    void operator()(HINTERNET handle) const { WinHttpCloseHandle(handle); }
};
using Handle = std::unique_ptr<void, HandleCloser>;

struct Target {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring path; // with the query
    std::string shown; // host:port, for messages
};

Target parse(const std::string &url) {
    const std::wstring wide = widened(url);
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof(parts);
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (wide.empty() || !WinHttpCrackUrl(wide.c_str(), 0, 0, &parts)) {
        if (GetLastError() == ERROR_WINHTTP_UNRECOGNIZED_SCHEME)
            throw StreamError(NOT_HTTPS_ADDRESS);
        throw StreamError(MALFORMED_ADDRESS);
    }
    if (parts.nScheme != INTERNET_SCHEME_HTTPS && parts.nScheme != INTERNET_SCHEME_HTTP)
        throw StreamError(NOT_HTTPS_ADDRESS);
    Target target;
    target.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
    target.host.assign(parts.lpszHostName, parts.dwHostNameLength);
    target.port = parts.nPort;
    target.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.path.empty())
        target.path = L"/";
    if (target.host.empty())
        throw StreamError(MALFORMED_ADDRESS);
    target.shown = narrowed(target.host) + ':' + std::to_string(target.port);
    return target;
}

// Wine's WinHTTP sends a proxy the request's own headers in its CONNECT.
bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

// The system's proxy settings as Windows 8.1 and later read them (the user's own too), else
// the machine-wide WinHTTP setting of older systems; a direct route never looks at either.
Handle open_session(ProxyRoute route) {
    HINTERNET session = nullptr;
    const auto open = [](DWORD access) {
        return WinHttpOpen(nullptr, access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    };
    if (route == ProxyRoute::direct) {
        session = open(WINHTTP_ACCESS_TYPE_NO_PROXY);
    } else {
        session = open(WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY);
        if (!session && GetLastError() == ERROR_INVALID_PARAMETER)
            session = open(WINHTTP_ACCESS_TYPE_DEFAULT_PROXY);
    }
    if (!session)
        throw StreamError("the HTTPS client could not start (" + system_message(GetLastError()) +
                          ")");
    return Handle(session);
}

// What a failed TLS handshake reports through the status callback, kept for the message.
void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE && context != 0 && info &&
        length >= sizeof(DWORD))
        *reinterpret_cast<DWORD *>(context) |= *static_cast<const DWORD *>(info);
}

void set_flag_option(HINTERNET handle, DWORD option, DWORD value) {
    if (!WinHttpSetOption(handle, option, &value, sizeof(value)))
        throw StreamError("the HTTPS client could not be set up (" +
                          system_message(GetLastError()) + ")");
}

std::wstring header_block(const std::vector<std::string> &headers) {
    std::wstring block;
    for (const std::string &line : headers) {
        // A line break would smuggle a header of its own into the request.
        if (line.find_first_of("\r\n") != std::string::npos)
            throw StreamError("a request header holds a line break");
        block += widened(line);
        block += L"\r\n";
    }
    return block;
}

struct Reply {
    DWORD status = 0;
    std::string reason;
};

Reply reply_of(HINTERNET request) {
    Reply reply;
    DWORD size = sizeof(reply.status);
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &reply.status, &size,
                        WINHTTP_NO_HEADER_INDEX);
    size = 0;
    WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
    if (GetLastError() == ERROR_INSUFFICIENT_BUFFER && size > 0) {
        std::wstring text(size / sizeof(wchar_t), L'\0');
        if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_TEXT, WINHTTP_HEADER_NAME_BY_INDEX,
                                text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
            text.resize(size / sizeof(wchar_t));
            reply.reason = narrowed(text);
        }
    }
    return reply;
}

class WinHttpStream : public HttpsStream {
public:
    void post(const HttpsRequest &request,
              const std::function<bool(std::string_view)> &on_bytes) override {
        // WinHTTP has no per-request trust: checking the chain ourselves would mean a first
        // handshake with the unknown-authority check off, and a slip there sends the token to
        // an unchecked server. A private authority belongs in the system store.
        if (!request.ca_file.empty())
            throw StreamError("a certificate file of its own is not supported by the Windows "
                              "HTTPS client; it trusts the system's certificate store");
        const Target target = parse(request.url);
        const std::wstring scheme = target.secure ? L"https" : L"http";
        const Handle session =
            open_session(proxy_route(narrowed(scheme), narrowed(target.host), !under_wine()));
        // Zero is no limit: the request waits as long as the connection stays open, as a
        // model may think for minutes before its first word.
        WinHttpSetTimeouts(session.get(), 0, 0, 0, 0);

        const Handle connection(WinHttpConnect(session.get(), target.host.c_str(), target.port, 0));
        if (!connection)
            throw StreamError(describe_failure(GetLastError(), 0, target.shown, false));
        const Handle handle(WinHttpOpenRequest(
            connection.get(), L"POST", target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
            WINHTTP_DEFAULT_ACCEPT_TYPES, target.secure ? WINHTTP_FLAG_SECURE : 0));
        if (!handle)
            throw StreamError(describe_failure(GetLastError(), 0, target.shown, false));
        HINTERNET h = handle.get();

        // No redirects (the token would follow them), no cookies, no automatic logon.
        set_flag_option(h, WINHTTP_OPTION_DISABLE_FEATURE,
                        WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES |
                            WINHTTP_DISABLE_AUTHENTICATION);
        DWORD secure_flags = 0;
        DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure_flags);
        WinHttpSetOption(h, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof(context));
        WinHttpSetStatusCallback(h, on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

        const std::wstring headers = header_block(request.headers);
        if (!headers.empty() &&
            !WinHttpAddRequestHeaders(h, headers.c_str(), static_cast<DWORD>(headers.size()),
                                      WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE))
            throw StreamError("a request header was refused (" + system_message(GetLastError()) +
                              ")");

        const auto body_size = static_cast<DWORD>(request.body.size());
        if (!WinHttpSendRequest(h, WINHTTP_NO_ADDITIONAL_HEADERS, 0,
                                const_cast<char *>(request.body.data()), body_size, body_size, 0) ||
            !WinHttpReceiveResponse(h, nullptr))
            throw StreamError(describe_failure(GetLastError(), secure_flags, target.shown, false));

        const Reply reply = reply_of(h);
        const bool error_status = reply.status < 200 || reply.status > 299;
        std::string error_body;
        std::vector<char> buffer;
        bool any_body = false;
        while (!error_status || error_body.size() < MAX_ERROR_BODY) {
            // Nobody reads the reply any more (its window is gone): the handles close here.
            // Checked between pieces only; a server that stays silent holds the request until
            // it sends or closes.
            if (request.abandoned && request.abandoned())
                return;
            // Blocks until some of the body is here, then takes only that: each piece goes
            // on as it arrives.
            DWORD available = 0;
            DWORD got = 0;
            bool fine = WinHttpQueryDataAvailable(h, &available) != FALSE;
            if (fine && available > 0) {
                buffer.resize(std::min(available, READ_PIECE));
                fine = WinHttpReadData(h, buffer.data(), static_cast<DWORD>(buffer.size()), &got) !=
                       FALSE;
            }
            if (!fine) {
                // An error status explains more than a connection that closed after it.
                if (error_status)
                    break;
                throw StreamError(
                    describe_failure(GetLastError(), secure_flags, target.shown, any_body));
            }
            if (got == 0)
                break;
            any_body = true;
            const std::string_view piece(buffer.data(), got);
            if (error_status)
                error_body.append(piece.substr(0, MAX_ERROR_BODY - error_body.size()));
            else if (!on_bytes(piece))
                return; // the handles close with the connection, unread
        }
        if (error_status)
            throw HttpStatusError(static_cast<int>(reply.status), reply.reason,
                                  std::move(error_body));
    }
};

} // namespace

std::unique_ptr<HttpsStream> make_winhttp_stream() {
    return std::make_unique<WinHttpStream>();
}

} // namespace quillmere
