/*
 * Words the failures of a chat request for the user. A status error becomes the code, a reason,
 * the service's own message if one can be found in the body, and advice for a few codes;
 * shown_failure then prepares that text, or any other failure's, for the dialog. Text from outside
 * passes through clip, which masks the token, limits the length and removes control characters.
 */
#include "core/assistant/failure_description.h"

#include "core/assistant/secret_mask.h"
#include "core/assistant/utf8.h"

#include <nlohmann/json.hpp>

#include <array>
#include <utility>

namespace quillmere {

namespace {

using nlohmann::json;

constexpr std::size_t MAX_MESSAGE = 400;
// A whole description: the service's message and our own words around it.
constexpr std::size_t MAX_DESCRIPTION = 2000;

// Stands in when the response carried no reason phrase, as in HTTP/2. An unlisted code gives an
// empty view.
std::string_view standard_reason(int status) {
    static constexpr std::array<std::pair<int, std::string_view>, 17> REASONS{{
        {400, "Bad Request"},
        {401, "Unauthorized"},
        {402, "Payment Required"},
        {403, "Forbidden"},
        {404, "Not Found"},
        {405, "Method Not Allowed"},
        {408, "Request Timeout"},
        {409, "Conflict"},
        {413, "Content Too Large"},
        {422, "Unprocessable Content"},
        {429, "Too Many Requests"},
        {500, "Internal Server Error"},
        {501, "Not Implemented"},
        {502, "Bad Gateway"},
        {503, "Service Unavailable"},
        {504, "Gateway Timeout"},
        {529, "Site Overloaded"},
    }};
    for (const auto &[code, text] : REASONS)
        if (code == status)
            return text;
    return {};
}

// The secret is masked in the whole text first: a cut could break it where the mask would
// no longer find it.
std::string clip(std::string_view text, std::string_view secret,
                 std::size_t max_chars = MAX_MESSAGE) {
    // Keep whole characters and drop control characters that would garble a dialog.
    std::string out;
    // Decoding first makes the limit count code points, so a cut cannot split a UTF-8 sequence.
    // Control characters become spaces and line feeds stay: "\r\n Bad\tkey \n" turns into " \n Bad
    // key \n", and the trimming below leaves "Bad key".
    for (const char32_t cp :
         mask_and_cut(utf8::decode_lenient(text), utf8::decode_lenient(secret), max_chars))
        utf8::append(out, (cp < 0x20 && cp != U'\n') || cp == 0x7F ? U' ' : cp);
    const auto first = out.find_first_not_of(" \n");
    if (first == std::string::npos)
        return {};
    out.erase(0, first);
    out.erase(out.find_last_not_of(" \n") + 1);
    return out;
}

std::string text_member(const json &object, const char *name) {
    const auto it = object.find(name);
    // The type is checked because get would throw on a number or null; those count as absent, like
    // an empty string.
    if (it != object.end() && it->is_string())
        return it->get<std::string>();
    return {};
}

std::string hint(int status) {
    switch (status) {
    case 401:
    case 403:
        return "Check the api token in the assistant's service settings.";
    case 404:
        return "Check the chat server address in the assistant's service settings.";
    case 429:
        return "The service is limiting requests; wait a moment and try again.";
    default:
        return {};
    }
}

} // namespace

std::string service_message(std::string_view body, std::string_view secret) {
    // With exceptions off, a body that is not JSON comes back as discarded and is tried as plain
    // text below. In an object, "error" is asked before "message" and "detail":
    // {"error":{"code":5},"detail":"x"} has no message inside the error, so the search goes on and
    // gives "x".
    const json parsed = json::parse(body, nullptr, false);
    if (!parsed.is_discarded()) {
        if (!parsed.is_object())
            return {};
        const auto error = parsed.find("error");
        if (error != parsed.end()) {
            if (error->is_string())
                return clip(error->get_ref<const std::string &>(), secret);
            if (error->is_object()) {
                if (auto message = text_member(*error, "message"); !message.empty())
                    return clip(message, secret);
            }
        }
        for (const char *name : {"message", "detail"})
            if (auto message = text_member(parsed, name); !message.empty())
                return clip(message, secret);
        return {};
    }
    // Plain text is worth showing; an HTML error page is not.
    std::string_view text = body.substr(0, body.find('\n'));
    // Just the first line is looked at, and a single '<' in it is enough to drop the message.
    if (text.find('<') != std::string_view::npos)
        return {};
    return clip(text, secret);
}

std::string describe_status(int status, std::string_view reason, std::string_view body,
                            std::string_view secret) {
    // Status 404 with no reason and the body {"error":"no such model"} gives "404 Not Found: no
    // such model" and the address advice on a second line. Status 418 with neither reason nor body
    // gives just "418".
    std::string out = std::to_string(status);
    const std::string_view phrase = reason.empty() ? standard_reason(status) : reason;
    // Appended piece by piece: GCC 12 at -O3 warns falsely on "literal" + string here.
    if (!phrase.empty())
        out.append(" ").append(clip(phrase, secret));
    if (const std::string message = service_message(body, secret); !message.empty())
        out.append(": ").append(message);
    if (const std::string advice = hint(status); !advice.empty())
        out.append("\n").append(advice);
    return out;
}

std::string shown_failure(std::string_view description, std::string_view secret) {
    // Masks again because exception texts arrive here without having passed through clip. The
    // larger limit leaves room for a clipped reason, a clipped message and the advice, whose line
    // break survives.
    return clip(description, secret, MAX_DESCRIPTION);
}

} // namespace quillmere
