#pragma once

#include "core/ports/active_window.h"
#include "core/ports/focus_watch.h"

#include <memory>

namespace quillmere::atspi {

// Which window has the focus, from the accessibility bus's focus events (window activate and
// deactivate, an object's focus gained), for sessions whose input backend cannot know it. Its
// thread listens on a connection of its own; a window whose application is not on the bus is
// not known. `compositor`, where the compositor lends its active window, says at once whether
// the focus has moved. None where the desktop runs no accessibility bus (asked within a second).
std::shared_ptr<FocusWatch> make_atspi_focus_watch(ActiveWindowQuery compositor = {});

} // namespace quillmere::atspi
