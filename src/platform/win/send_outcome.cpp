/*
 * Turns the event counts, error codes and integrity levels reported by Windows into results and
 * messages for the user. The functions keep no state and make no system calls, so the caller must
 * fetch the error code itself.
 */
#include "platform/win/send_outcome.h"

namespace quillmere::win {

InjectResult send_outcome(unsigned sent, unsigned asked, std::uint32_t last_error) {
    // The counts are judged before the error code, which matters only when no event went in.
    if (sent >= asked)
        return InjectResult::success();
    if (sent > 0)
        return InjectResult::refused("Windows took only " + std::to_string(sent) + " of the " +
                                     std::to_string(asked) +
                                     " key events of a keystroke, so the run stops before "
                                     "anything more goes astray");
    if (last_error == ACCESS_DENIED_ERROR)
        return InjectResult::refused(
            "Windows refused the keystrokes (access denied): the window in front runs with "
            "higher rights than Quillmere, or the screen is locked; nothing was typed");
    // A code of 0 tells the user nothing, so the message then leaves it out.
    return InjectResult::refused(
        "Windows refused the keystrokes: another program is blocking keyboard input" +
        (last_error ? " (error " + std::to_string(last_error) + ")" : std::string()) +
        "; nothing was typed");
}

Reach reach_of(std::uint32_t own, std::optional<std::uint32_t> target) {
    // An unreadable level stays a separate answer, leaving the caller to decide whether to try.
    if (!target)
        return Reach::unknown;
    // Equal levels reach each other: from 0x2000, a target at 0x2000 is reached and one at 0x3000
    // is shielded.
    return *target > own ? Reach::shielded : Reach::reaches;
}

InjectResult shielded_target(const std::string &title) {
    const std::string named = title.empty() ? "The window in front" : "\"" + title + "\"";
    return InjectResult::refused(
        named +
        " runs with higher rights than Quillmere (as administrator, for example), and Windows "
        "keeps other programs' keystrokes away from it, so nothing was typed there. Start "
        "Quillmere as administrator to type into it.");
}

} // namespace quillmere::win
