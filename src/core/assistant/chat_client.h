#pragma once

#include "core/assistant/chat_message.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmere {

class HttpsStream;

// Where and as whom to send; supplied by the user, never built in.
struct ChatService {
    std::string chat_server; // host[:port], or a full https:// URL (http:// for loopback)
    std::string api_token;
    std::string ca_file; // trust only this CA bundle (tests); empty: the system store
};

inline constexpr const char *USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/58.0.3029.110 Safari/537.36";

// A reply's text beyond this is no draft: the request ends as a failure there, so an endless
// stream cannot fill the memory. Real replies stay below a few hundred KiB.
inline constexpr std::size_t MAX_REPLY_TEXT = 4 * 1024 * 1024;
// The bytes of the stream, envelopes, comments and keep-alives included (a piece of a few
// characters travels in some 150 bytes), so that a stream of anything ends too.
inline constexpr std::size_t MAX_REPLY_BYTES = 64 * 1024 * 1024;

// What a request does to its window, one call per post, in the order they happen. Called
// on the request thread; an implementation hands each call to the UI thread.
class ChatEffects {
public:
    virtual ~ChatEffects() = default;
    // Whether nobody will see the effects any more (the window is gone): the request then
    // stops reading and closes its connection. Asked on the request thread.
    virtual bool abandoned() const { return false; }
    virtual void insert_piece(const std::string &piece) = 0; // at the end of the output box
    virtual void scroll_to_end() = 0;
    // The request failed: a plain description of why.
    virtual void show_error(const std::string &description) = 0;
    virtual void enable_generate() = 0;
    virtual void clear_instructions() = 0;
};

using StreamFactory = std::function<std::unique_ptr<HttpsStream>()>;

// The request's headers, in the order they are handed to the stream.
std::vector<std::string> chat_headers(const std::string &api_token);

// One whole request on the calling thread: send, stream the pieces, append the assistant
// turn on success, and always end with the closing updates. Never throws.
void run_chat_request(const ChatService &service, const std::string &model,
                      Conversation &conversation, HttpsStream &stream, ChatEffects &effects);

// Starts run_chat_request on a detached thread of its own and returns at once. The thread
// co-owns the conversation and the effects, so closing the window cannot pull them away.
void start_chat_request(ChatService service, std::string model,
                        std::shared_ptr<Conversation> conversation,
                        std::shared_ptr<ChatEffects> effects, StreamFactory make_stream);

} // namespace quillmere
