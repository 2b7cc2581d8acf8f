/*
 * Carries one chat request from its headers and body to the closing window updates. Incoming bytes
 * are cut into lines, lines are read into pieces, and a piece is added to the reply and shown as
 * it arrives. Failures along that path travel as exceptions to run_chat_request, which shows them
 * as one description with the token masked. The conversation grows only once the whole reply is
 * in, so a failed request leaves it unchanged even when part of the text was already shown.
 */
#include "core/assistant/chat_client.h"

#include "core/assistant/chat_failure.h"
#include "core/assistant/failure_description.h"
#include "core/assistant/request_body.h"
#include "core/assistant/service_address.h"
#include "core/assistant/stream_lines.h"
#include "core/ports/https_stream.h"

#include <algorithm>
#include <optional>
#include <thread>

namespace quillmere {

namespace {

std::string mebibytes(std::size_t bytes) {
    // Whole division: 4194304 bytes gives "4 MiB", and a remainder would be dropped.
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
}

HttpsRequest build_request(const ChatService &service, const std::string &model,
                           const Conversation &conversation) {
    HttpsRequest request;
    request.url = chat_endpoint_url(service.chat_server);
    if (service.api_token.empty())
        throw ChatFailure("no api token is set");
    // The token goes verbatim into a header line, which a line break would split in two. The
    // parameter is unsigned because bytes from 0x80 up would be negative where char is signed, and
    // so be refused as below 0x20.
    if (std::any_of(service.api_token.begin(), service.api_token.end(),
                    [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
        throw ChatFailure("the api token contains line breaks or control characters");
    request.headers = chat_headers(service.api_token);
    request.body = write_request_body(model, conversation);
    request.ca_file = service.ca_file;
    return request;
}

// Steps from sending to the assistant turn; any exception leaves the conversation alone.
void stream_reply(const ChatService &service, const std::string &model, Conversation &conversation,
                  HttpsStream &stream, ChatEffects &effects) {
    HttpsRequest request = build_request(service, model, conversation);
    request.abandoned = [&effects] { return effects.abandoned(); };
    std::string reply;
    LineSplitter splitter;
    PieceJoiner joiner;
    bool done = false;
    std::size_t received = 0;
    const auto add_to_reply = [&](const std::string &piece) {
        // Subtracting keeps the sum from overflowing, and cannot wrap because the reply never
        // exceeds the limit. With 4194300 bytes held, a piece of 4 still fits and one of 5 throws
        // before it is added or shown.
        if (piece.size() > MAX_REPLY_TEXT - reply.size())
            throw ChatFailure("the reply grew past " + mebibytes(MAX_REPLY_TEXT) +
                              " of text, far more than any draft; the rest was not read");
        reply += piece;
        effects.insert_piece(piece);
        effects.scroll_to_end();
    };
    const LineSplitter::OnLine on_line = [&](std::string_view raw) {
        const StreamLine line = read_stream_line(raw);
        if (line.kind == StreamLine::Kind::done) {
            done = true;
            return false;
        }
        if (line.kind == StreamLine::Kind::piece)
            add_to_reply(joiner.take(line));
        return true;
    };
    stream.post(request, [&](std::string_view bytes) {
        if (effects.abandoned())
            return false;
        received += bytes.size();
        if (received > MAX_REPLY_BYTES)
            throw ChatFailure("the reply went on past " + mebibytes(MAX_REPLY_BYTES) +
                              " without ending; the rest was not read");
        return splitter.feed(bytes, on_line);
    });
    // Nobody is left to show the rest to, or to hold the conversation.
    if (effects.abandoned())
        return;
    // After "[DONE]" whatever is left in the splitter is ignored. A body that simply ends is
    // accepted too, and its unterminated last line is read here.
    if (!done)
        splitter.finish(on_line);
    // Text the joiner still holds back belongs to the reply and counts towards the same limit.
    if (const std::string rest = joiner.finish(); !rest.empty())
        add_to_reply(rest);
    conversation.push_back({"assistant", std::move(reply)});
}

} // namespace

std::vector<std::string> chat_headers(const std::string &api_token) {
    // The line splitter reads the body as plain text, so the service is asked not to compress it.
    return {
        "Authorization: Bearer " + api_token,
        "Content-Type: application/json",
        std::string("User-Agent: ") + USER_AGENT,
        "Accept-Encoding: identity",
        "Connection: close",
    };
}

void run_chat_request(const ChatService &service, const std::string &model,
                      Conversation &conversation, HttpsStream &stream, ChatEffects &effects) {
    std::optional<std::string> failure;
    try {
        stream_reply(service, model, conversation, stream, effects);
    } catch (const HttpStatusError &error) {
        failure = "the chat service answered " +
                  describe_status(error.status, error.reason, error.body, service.api_token);
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = "an unexpected error ended the request";
    }
    if (failure)
        effects.show_error(shown_failure(*failure, service.api_token));
    // Generate comes back only after the request's last use of the conversation, since the button
    // is what keeps a second request from using it meanwhile. These two updates follow success,
    // failure and abandonment alike.
    effects.enable_generate();
    effects.clear_instructions();
}

void start_chat_request(ChatService service, std::string model,
                        std::shared_ptr<Conversation> conversation,
                        std::shared_ptr<ChatEffects> effects, StreamFactory make_stream) {
    std::thread([service = std::move(service), model = std::move(model),
                 conversation = std::move(conversation), effects = std::move(effects),
                 make_stream = std::move(make_stream)] {
        std::unique_ptr<HttpsStream> stream;
        // The factory runs on the new thread, so a slow first load does not hold up the caller. An
        // exception leaving the thread would end the program; it is swallowed here and handled
        // like a null stream.
        try {
            stream = make_stream();
        } catch (...) {
        }
        if (!stream) {
            effects->show_error("no HTTPS client is available");
            effects->enable_generate();
            effects->clear_instructions();
            return;
        }
        run_chat_request(service, model, *conversation, *stream, *effects);
    }).detach();
}

} // namespace quillmere
