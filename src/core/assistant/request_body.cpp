/*
 * Writes the JSON request by hand, as one line of pure ASCII. write_request_body() puts down the
 * fixed punctuation itself and sends the model, the roles and the contents through
 * append_json_string(), so a quotation mark or line break in a message cannot end a string early.
 * json_string() gives the same kind of literal on its own.
 */
#include "core/assistant/request_body.h"

#include "core/assistant/utf8.h"

namespace quillmere {

namespace {

void append_u_escape(std::string &out, unsigned unit) {
    static constexpr char HEX[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out.push_back(HEX[(unit >> shift) & 0xF]);
}

void append_json_string(std::string &out, std::string_view text) {
    out.push_back('"');
    // Conversation text comes from Qt or from a strictly checked reply, so it is valid;
    // the lenient decode only keeps a stray byte from producing broken JSON.
    for (const char32_t cp : utf8::decode_lenient(text)) {
        switch (cp) {
        case U'"':
            out += "\\\"";
            break;
        case U'\\':
            out += "\\\\";
            break;
        case U'\n':
            out += "\\n";
            break;
        case U'\r':
            out += "\\r";
            break;
        case U'\t':
            out += "\\t";
            break;
        case U'\b':
            out += "\\b";
            break;
        case U'\f':
            out += "\\f";
            break;
        default:
            if (cp >= 0x20 && cp <= 0x7E) {
                out.push_back(static_cast<char>(cp));
            } else if (cp > 0xFFFF) {
                const char32_t v = cp - 0x10000;
                append_u_escape(out, 0xD800 + (v >> 10));
                append_u_escape(out, 0xDC00 + (v & 0x3FF));
            } else {
                append_u_escape(out, cp);
            }
        }
    }
    out.push_back('"');
}

} // namespace

std::string json_string(std::string_view utf8_text) {
    std::string out;
    append_json_string(out, utf8_text);
    return out;
}

std::string write_request_body(std::string_view model, const Conversation &conversation) {
    std::string out = "{\"model\": ";
    append_json_string(out, model);
    out += ", \"messages\": [";
    bool first = true;
    for (const ChatMessage &message : conversation) {
        // The separator goes before every message but the first, so an empty conversation yields
        // "messages": [].
        if (!first)
            out += ", ";
        first = false;
        out += "{\"role\": ";
        append_json_string(out, message.role);
        out += ", \"content\": ";
        append_json_string(out, message.content);
        out += "}";
    }
    out += "], \"stream\": true}";
    return out;
}

} // namespace quillmere
