#pragma once

#include <string>
#include <vector>

namespace quillmere {

// One turn of a conversation. Text is UTF-8.
struct ChatMessage {
    std::string role; // "user" or "assistant"
    std::string content;

    bool operator==(const ChatMessage &) const = default;
};

// Oldest first. Shared between one assistant window and its running request; the Generate
// button keeps the two from using it at the same time.
using Conversation = std::vector<ChatMessage>;

} // namespace quillmere
