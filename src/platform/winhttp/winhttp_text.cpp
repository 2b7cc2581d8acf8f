/*
 * Turns Windows error codes and UTF-16 text into the UTF-8 sentences a user reads when a request
 * fails. describe_failure picks a sentence by the error code, names the server in it and adds the
 * system's own wording, which system_message looks up and narrowed converts. For a refused
 * certificate the flag bits of the handshake are asked for the reason first, and the system's
 * wording stands in when they give none. Nothing is kept between calls.
 */
#include "platform/winhttp/winhttp_text.h"

#include "platform/transport_texts.h"

#include <winhttp.h>

namespace quillmere {

std::wstring widened(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered before
    // it.
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // The first call has no output buffer and only counts the UTF-16 units; the second fills a
    // string of just that length. As the input's size is given, no terminator is counted: "é", two
    // bytes, gives 1.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), length);
    return out;
}

std::string narrowed(std::wstring_view text) {
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    // For CP_UTF8 both default-character arguments have to be null, or the call fails.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), length, nullptr, nullptr);
    return out;
}

std::string system_message(DWORD error) {
    wchar_t *text = nullptr;
    // WinHTTP's codes have their texts in its own module, not the system's table.
    const bool own = error >= WINHTTP_ERROR_BASE && error <= WINHTTP_ERROR_LAST;
    // The function allocates the text itself, so the address of the pointer is passed where a
    // buffer would go. Inserts are ignored because no arguments are supplied for a %1 in a
    // message.
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                        (own ? FORMAT_MESSAGE_FROM_HMODULE : FORMAT_MESSAGE_FROM_SYSTEM);
    const DWORD length = FormatMessageW(flags, own ? GetModuleHandleW(L"winhttp.dll") : nullptr,
                                        error, 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::string out = length > 0 ? narrowed(std::wstring_view(text, length)) : std::string();
    // After a failed lookup the pointer is still null, which LocalFree accepts.
    LocalFree(text);
    // The trailing full stop goes along with the line break, since describe_failure puts the text
    // in parentheses.
    while (!out.empty() &&
           (out.back() == '\n' || out.back() == '\r' || out.back() == ' ' || out.back() == '.'))
        out.pop_back();
    return out.empty() ? "error " + std::to_string(error) : out;
}

namespace {

// Several bits can be set at once and only the first match is told: an unknown issuer hides an
// expired date. Empty when none of these bits is set.
std::string certificate_problem(DWORD flags) {
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA)
        return "it is issued by an authority this computer does not trust";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID)
        return "it is made out to another name";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID)
        return "it has expired or is not valid yet";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED)
        return "it has been revoked";
    if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CERT)
        return "it is not a valid certificate";
    return {};
}

} // namespace

std::string describe_failure(DWORD error, DWORD secure_flags, const std::string &where,
                             bool any_body) {
    const std::string more = " (" + system_message(error) + ")";
    // In the order a request meets them: its address, the name, the connection, TLS, the reply.
    switch (error) {
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
        return NOT_HTTPS_ADDRESS + more;
    case ERROR_WINHTTP_INVALID_URL:
        return MALFORMED_ADDRESS + more;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
        return "the name of the chat server " + where + " could not be resolved" + more +
               "; check the address and the network";
    case ERROR_WINHTTP_CANNOT_CONNECT:
        return "could not connect to " + where +
               "; no service answered there (check the address and port)" + more;
    case ERROR_WINHTTP_TIMEOUT:
        return "the connection to " + where + " timed out" + more;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED: {
        const std::string why = certificate_problem(secure_flags);
        // The general code alone does not prove a certificate problem, so without a flag the
        // sentence speaks of the connection only. The specific codes keep the certificate
        // sentence.
        if (why.empty() && error == ERROR_WINHTTP_SECURE_FAILURE)
            return "the secure connection to " + where + " could not be set up" + more;
        return "the certificate of " + where + " is not trusted (" +
               (why.empty() ? system_message(error) : why) + "); the connection was not used";
    }
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        // Wine reports every certificate it rejects this way, without the reason.
        return "the secure connection to " + where +
               " could not be set up: its certificate is not trusted here, or it speaks no "
               "TLS this computer accepts" +
               more + "; the connection was not used";
    case ERROR_WINHTTP_CONNECTION_ERROR:
        return lost_connection_text(where, any_body, more);
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
        return not_a_web_server_text(where, more);
    default:
        return "the request to " + where + " failed" + more;
    }
}

} // namespace quillmere
