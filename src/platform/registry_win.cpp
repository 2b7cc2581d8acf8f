#include "platform/backends.h"
#include "platform/win/win_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    // Windows has one way for a program to type into others.
    return {win::win_candidate()};
}

} // namespace quillmere
