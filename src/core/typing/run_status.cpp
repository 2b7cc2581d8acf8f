/*
 * Turns a RunStatus into the status line's text by switching on its kind and reading the fields
 * that kind uses; verdict and guard_blind do not enter the text.
 */
#include "core/typing/run_status.h"

#include "core/typing/time_format.h"

namespace quillmere {

std::string status_text(const RunStatus &status) {
    switch (status.kind) {
    case RunStatus::Kind::countdown:
        return "Starting in " + std::to_string(status.seconds_left) + "…";
    case RunStatus::Kind::typing:
        return "Typing…";
    case RunStatus::Kind::mending:
        return "Mending…";
    case RunStatus::Kind::thinking:
        return "Thinking… (" + _fmt_time(status.pause_left) + ")";
    case RunStatus::Kind::paused:
        return "Paused";
    case RunStatus::Kind::focus_lost:
        // An empty title falls back to a general phrase, so the sentence stays complete.
        return "Paused — focus left " + (status.reason.empty()
                                             ? std::string("the window it was typing into")
                                             : status.reason);
    case RunStatus::Kind::done:
        return "✓ Done!";
    case RunStatus::Kind::stopped:
        return "Stopped";
    case RunStatus::Kind::failed:
        return "Stopped: " + status.reason;
    }
    // Reached only if kind holds a value outside the enumerators; the text is then empty.
    return {};
}

} // namespace quillmere
