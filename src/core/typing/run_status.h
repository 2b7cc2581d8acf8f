#pragma once

#include <string>

namespace quillmere {

// What a run reports about itself; the window turns it into a text and a colour.
struct RunStatus {
    enum class Kind {
        countdown,
        typing,
        mending, // typing what puts the target's text right
        thinking,
        paused,
        focus_lost,
        done,
        stopped,
        failed
    };
    Kind kind = Kind::typing;
    int seconds_left = 0;    // countdown: whole seconds before the first keystroke
    double pause_left = 0;   // thinking: seconds of the pause still to go
    std::string reason = {}; // failed: a plain description; focus_lost: the window's title
    // done, stopped, failed: what the check of the target found, when the run checked it
    std::string verdict = {};
    // typing: the focus guard was asked for but is off for this run, the target's window being
    // one the focus watch cannot see (its application is not on the accessibility bus)
    bool guard_blind = false;

    bool operator==(const RunStatus &) const = default;
};

// The status line's text: "Starting in 3…", "Typing…", "Mending…", "Thinking… (1 m 5 s)", "Paused",
// "Paused — focus left Notes", "✓ Done!", "Stopped", "Stopped: " and the reason.
std::string status_text(const RunStatus &status);

} // namespace quillmere
