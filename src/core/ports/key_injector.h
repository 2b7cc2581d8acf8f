#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quillmere {

// Delete takes the character after the caret; Undo is Ctrl+Z, which takes back the target's
// latest change (an autocorrection right after it).
enum class NamedKey { Enter, Tab, Backspace, Delete, Undo };

// How a call into a backend went.
enum class InjectKind {
    ok,          // sent
    skipped,     // nothing was sent because the run is stopping; not a failure
    retry,       // not sent, or sent where it did not land (a key went down meanwhile): the
                 // caller waits until the user lets go of the keys and calls again
    elsewhere,   // not sent: the focus is not in the window keystrokes are kept to; the caller
                 // holds until it is back and calls again
    unsupported, // this backend cannot produce the character(s)
    refused,     // the system refused the keystroke
    lost,        // the connection to the display or session is gone
};

struct InjectResult {
    InjectKind kind = InjectKind::ok;
    std::string detail;        // a plain description, for any kind but ok and skipped
    std::u32string characters; // unsupported: the characters concerned

    bool sent() const { return kind == InjectKind::ok; }
    bool failed() const {
        return kind == InjectKind::unsupported || kind == InjectKind::refused ||
               kind == InjectKind::lost;
    }

    static InjectResult success() { return {}; }
    static InjectResult stopping() { return {InjectKind::skipped, {}, {}}; }
    static InjectResult retry(std::string why) { return {InjectKind::retry, std::move(why), {}}; }
    static InjectResult elsewhere() { return {InjectKind::elsewhere, {}, {}}; }
    static InjectResult unsupported(std::string why, std::u32string characters = {}) {
        return {InjectKind::unsupported, std::move(why), std::move(characters)};
    }
    static InjectResult refused(std::string why) {
        return {InjectKind::refused, std::move(why), {}};
    }
    static InjectResult lost(std::string why) { return {InjectKind::lost, std::move(why), {}}; }
};

// Keys the user holds down right now that would change where or how a keystroke lands.
struct HeldKeys {
    bool modifier = false; // Ctrl, Alt, Super or Shift: a character would become a shortcut
    bool hotkey = false;   // a hotkey whose grab takes the keyboard while it is down
    bool any() const { return modifier || hotkey; }
};

// Synthetic keyboard input into whatever application has the focus. Called from the
// typing worker only, one call at a time. Line feeds, tabs and invalid code points never reach
// type_char: the core sends Enter and Tab for the first two and refuses the rest.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Told what lies ahead at the start of a run, so a backend can prepare keys for it. A
    // backend that cannot type some of it answers unsupported with those characters, before a
    // keystroke is sent.
    virtual InjectResult prepare(std::u32string_view upcoming) = 0;
    // Type one Unicode code point as itself.
    virtual InjectResult type_char(char32_t ch) = 0;
    // Press and release a named key.
    virtual InjectResult tap(NamedKey key) = 0;
    // The run is over: give back whatever the backend borrowed (remapped keys).
    virtual void end_run() = 0;
    // What the user holds down, where the backend can see it; the core waits before each
    // keystroke until nothing is held. One that cannot see it says nothing is.
    virtual HeldKeys held_keys() { return {}; }
    // Tells a backend whose calls can wait (for a key to come free) how to see that the run is
    // being stopped, so its waits end at once too.
    virtual void set_stop_check(std::function<bool()> stopping) { (void)stopping; }
    // Keystrokes from now on are for this window alone (an id as the focus watch names it; 0:
    // for wherever the focus is). A backend that can look at the focus and send in one step,
    // with no change of focus between the two, answers elsewhere while the focus is away from
    // it, and the run's focus guard then holds; it returns true. One that cannot returns false
    // and leaves the guard to the core.
    virtual bool keep_to_window(std::uint64_t window) {
        (void)window;
        return false;
    }
};

} // namespace quillmere
