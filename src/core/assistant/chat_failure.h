#pragma once

#include <stdexcept>

namespace quillmere {

// Ends a request as a failure; what() is the description shown after "Failed:".
class ChatFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace quillmere
