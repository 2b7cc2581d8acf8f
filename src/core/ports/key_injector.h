#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace quillmere {

enum class NamedKey { Enter, Tab, Backspace };

struct InjectResult {
    bool ok = true;
    std::string error;    // a plain description when !ok
    bool skipped = false; // ok, but nothing was sent: the run is stopping

    static InjectResult success() { return {}; }
    static InjectResult failure(std::string why) { return {false, std::move(why)}; }
    static InjectResult stopping() { return {true, {}, true}; }
};

// Synthetic keyboard input into whatever application has the focus. Called from the
// typing worker only, one call at a time.
class KeyInjector {
public:
    virtual ~KeyInjector() = default;
    // Told what lies ahead at the start of a run, so a backend can prepare keys for it.
    virtual InjectResult prepare(std::u32string_view upcoming) = 0;
    // Type one Unicode code point as itself.
    virtual InjectResult type_char(char32_t ch) = 0;
    // Press and release a named key.
    virtual InjectResult tap(NamedKey key) = 0;
    // The run is over: give back whatever the backend borrowed (remapped keys).
    virtual void end_run() = 0;
    // Tells a backend whose calls can wait (for a key to come free, for a held modifier) how
    // to see that the run is being stopped, so its waits end at once too.
    virtual void set_stop_check(std::function<bool()> stopping) { (void)stopping; }
};

// What the session offers: a working injector, or none with the reason in plain words.
struct InjectorChoice {
    std::shared_ptr<KeyInjector> injector;
    std::string problem; // empty when all is well; otherwise shown to the user at start-up
};

} // namespace quillmere
