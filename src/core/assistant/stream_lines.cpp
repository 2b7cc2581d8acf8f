/*
 * Turns the bytes of a streamed reply into text in three stages. LineSplitter collects bytes into
 * lines and hands them to a callback, read_stream_line() reads one line as an event and extracts
 * its piece of text, and PieceJoiner puts together characters whose surrogate halves came in
 * different pieces. The splitter and the joiner carry a remainder from call to call, so both need
 * their finish() after the last input, or that remainder is lost. Errors the service reports,
 * overlong lines and invalid UTF-8 are thrown as ChatFailure.
 */
#include "core/assistant/stream_lines.h"

#include "core/assistant/chat_failure.h"
#include "core/assistant/json_text.h"
#include "core/assistant/utf8.h"

#include <nlohmann/json.hpp>

namespace quillmere {

namespace {

using nlohmann::json;

constexpr std::string_view DATA_PREFIX = "data: ";

// `repaired`: the line went through json_text::readable, whose stand-ins are turned back.
std::string text_of(const json &string, bool repaired) {
    return repaired ? json_text::unprotect(string.get_ref<const std::string &>()).text
                    : string.get<std::string>();
}

std::string error_message(const json &error, bool repaired) {
    if (error.is_string())
        return text_of(error, repaired);
    if (error.is_object()) {
        const auto message = error.find("message");
        if (message != error.end() && message->is_string() &&
            !message->get_ref<const std::string &>().empty())
            return text_of(*message, repaired);
    }
    // With no usable message the whole value is shown, on one line and in ASCII; the replace
    // handler keeps dump from throwing on invalid UTF-8.
    return error.dump(-1, ' ', true, json::error_handler_t::replace);
}

[[noreturn]] void fail_in_stream(const std::string &message) {
    throw ChatFailure("the service reported an error while writing the reply: " + message);
}

} // namespace

StreamLine read_stream_line(std::string_view raw) {
    const auto text = utf8::strict_trimmed(raw);
    if (!text)
        throw ChatFailure("the reply contains a line that is not valid UTF-8 text");
    if (!text->starts_with(DATA_PREFIX))
        return {};
    const std::string_view rest = std::string_view(*text).substr(DATA_PREFIX.size());
    if (rest == "[DONE]")
        return {StreamLine::Kind::done, {}};

    // With exceptions off, a failed parse gives a discarded value. The line is tried as sent
    // first, and only a repaired one may go through unprotect(), which would misread a genuine
    // U+10FFFF in the others.
    json event = json::parse(rest, nullptr, false);
    const bool repaired = event.is_discarded();
    if (repaired) {
        // A half of a surrogate pair, or a number in a member nobody reads that no double
        // holds, must not cost the piece on the line.
        event = json::parse(json_text::readable(rest), nullptr, false);
    }
    if (event.is_discarded() || !event.is_object())
        return {};

    // Some services send "error": null on ordinary events; only a real value is a failure.
    const auto error = event.find("error");
    if (error != event.end() && !error->is_null())
        fail_in_stream(error_message(*error, repaired));

    // An event without choices goes on with this empty object and ends at the missing delta,
    // without a piece.
    json first = json::object();
    const auto choices = event.find("choices");
    if (choices != event.end()) {
        if (!choices->is_array() || choices->empty())
            return {};
        first = choices->front();
    }
    if (!first.is_object())
        return {};
    const auto finish = first.find("finish_reason");
    // Checked before the delta, so text in the same event is not returned; with other finish
    // reasons it still is.
    if (finish != first.end() && *finish == "error")
        fail_in_stream("the generation stopped with finish reason \"error\"");

    const auto delta = first.find("delta");
    if (delta == first.end())
        return {};
    if (!delta->is_object())
        return {};
    const auto content = delta->find("content");
    // A null content is what several services send alongside a role or a tool call.
    if (content == delta->end() || content->is_null())
        return {};
    // Only text can be shown and joined into the reply; anything else is a malformed line.
    if (!content->is_string())
        return {};
    if (!repaired)
        return {StreamLine::Kind::piece, content->get<std::string>()};
    json_text::Unprotected piece = json_text::unprotect(content->get_ref<const std::string &>());
    return {StreamLine::Kind::piece, std::move(piece.text), piece.lead_low, piece.trail_high};
}

std::string PieceJoiner::take(const StreamLine &line) {
    std::string out;
    if (line.piece.empty() && !line.lead_low && !line.trail_high)
        return out; // nothing arrived: a half held back waits on
    // A held 0xD83D and a leading 0xDE00 give 0x10000 + 0xF400 + 0x200 = U+1F600. If only one of
    // the two is there, the character cannot be completed and U+FFFD takes its place.
    if (high_ && line.lead_low)
        utf8::append(out, 0x10000 + ((char32_t(high_) - 0xD800) << 10) +
                              (char32_t(line.lead_low) - 0xDC00));
    else if (high_ || line.lead_low)
        utf8::append(out, 0xFFFD);
    out += line.piece;
    // Replaces the old half, which was used up above; 0 if this piece ends with a whole character.
    high_ = line.trail_high;
    return out;
}

std::string PieceJoiner::finish() {
    std::string out;
    if (high_)
        utf8::append(out, 0xFFFD);
    high_ = 0;
    return out;
}

void LineSplitter::check_length(std::size_t length) const {
    if (length > max_line_)
        throw ChatFailure("the reply contains a line longer than " +
                          std::to_string(max_line_ / (1024 * 1024)) +
                          " MiB; the service does not look like a chat-completions stream");
}

bool LineSplitter::feed(std::string_view bytes, const OnLine &on_line) {
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            // Checked before appending, so pending_ does not grow beyond max_line_ even if no line
            // break ever comes.
            check_length(pending_.size() + bytes.size());
            pending_.append(bytes);
            return true;
        }
        bool go_on = true;
        if (pending_.empty()) {
            check_length(end);
            go_on = on_line(bytes.substr(0, end));
        } else {
            check_length(pending_.size() + end);
            pending_.append(bytes.substr(0, end));
            // pending_ is emptied before the callback runs, so the line is not left behind if that
            // throws. A moved-from string has unspecified content, hence the clear().
            const std::string line = std::move(pending_);
            pending_.clear();
            go_on = on_line(line);
        }
        if (!go_on)
            return false;
        bytes.remove_prefix(end + 1);
    }
    return true;
}

bool LineSplitter::finish(const OnLine &on_line) {
    // A last line that came without a line break is still waiting in pending_.
    if (pending_.empty())
        return true;
    const std::string line = std::move(pending_);
    pending_.clear();
    return on_line(line);
}

} // namespace quillmere
