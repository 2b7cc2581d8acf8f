#pragma once

#include "core/ports/input_backend.h"

namespace quillmere {

// Where the chosen input backend cannot know the focus (the Wayland virtual keyboard, the
// portal), the accessibility bus's focus watch stands in for it, so the focus guard works there
// too; elsewhere the choice is left as it is.
BackendChoice with_bus_focus_watch(BackendChoice choice, const SessionFacts &facts);

} // namespace quillmere
