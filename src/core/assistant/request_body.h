#pragma once

#include "core/assistant/chat_message.h"

#include <string>
#include <string_view>

namespace quillmere {

// A JSON string literal in pure ASCII: quotation mark and backslash escaped, the five
// short escapes, \u with lower-case hex for everything else outside blank..tilde, and
// surrogate pairs above U+FFFF. The solidus stays as it is.
std::string json_string(std::string_view utf8_text);

// The chat-completions body on one line, members in a fixed order, ", " and ": " as
// separators: {"model": ..., "messages": [...], "stream": true}.
std::string write_request_body(std::string_view model, const Conversation &conversation);

} // namespace quillmere
