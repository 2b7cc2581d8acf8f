#pragma once

#include "core/typing/run_status.h"
#include "gui/palette.h"

namespace quillmere {

// The colour a run's status is shown in, in the main window and the overlay.
inline const char *status_colour(RunStatus::Kind kind) {
    switch (kind) {
    case RunStatus::Kind::countdown:
    case RunStatus::Kind::thinking:
    case RunStatus::Kind::paused:
    case RunStatus::Kind::focus_lost:
        return palette::YELLOW;
    case RunStatus::Kind::typing:
    case RunStatus::Kind::mending:
    case RunStatus::Kind::done:
        return palette::GREEN;
    case RunStatus::Kind::stopped:
    case RunStatus::Kind::failed:
        break;
    }
    return palette::RED;
}

} // namespace quillmere
