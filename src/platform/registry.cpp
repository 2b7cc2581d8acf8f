#include "platform/backends.h"
#include "platform/x11/x11_backend.h"

namespace quillmere {

std::vector<BackendCandidate> input_backends() {
    return {x11::x11_candidate()};
}

} // namespace quillmere
