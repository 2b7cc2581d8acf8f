#include "platform/backends.h"

namespace quillmere {

// A Windows build without its input backend: the window says that nothing can be typed.
std::vector<BackendCandidate> input_backends() {
    return {};
}

} // namespace quillmere
