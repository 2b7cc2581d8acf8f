#pragma once

#include "core/ports/clock.h"
#include "core/ports/key_injector.h"
#include "core/ports/random.h"

#include <array>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

namespace quillmere {

// Neighbouring keys on a QWERTY keyboard, a to z.
extern const std::array<std::u32string_view, 26> NEARBY;

// The injector could not deliver a keystroke; the run ends with this description.
class InjectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool is_letter(char32_t ch);

// Turns characters of the text, typo letters and retyped characters into keystrokes, with the
// rules every backend shares: line feed is Enter, tab is Tab, a code point that is no
// character is refused, and nothing is sent while the user holds a modifier or a hotkey down.
class KeystrokeOutput {
public:
    // How long the user may hold a modifier down before the run gives up, and how often it looks.
    static constexpr double MODIFIER_WAIT_LIMIT = 30.0;
    static constexpr double MODIFIER_POLL = 0.01;
    // How often a keystroke is sent again that did not land (a key went down just then).
    static constexpr int MAX_RETRIES = 8;
    // How long a keystroke the backend found the focus away for waits before the gate is
    // asked again.
    static constexpr double ELSEWHERE_WAIT = 0.01;

    // `stopping` tells whether the run is being stopped, so a wait for held keys ends at once.
    KeystrokeOutput(std::shared_ptr<KeyInjector> injector, std::shared_ptr<Clock> clock,
                    std::shared_ptr<Random> random, std::function<bool()> stopping = {});

    // Whether it was sent: a keystroke the gate holds back is not.
    bool _type_char(char32_t ch);
    // With `hurry`, the pause after each press ends as soon as it holds. Returns how many were
    // sent: they end at the first one the gate holds back.
    int _backspace(int n, const std::function<bool()> &hurry = {});
    // A key of a mend (Delete, Undo); false when it was not sent, also where the backend has
    // no such key.
    bool _tap(NamedKey key);
    char32_t _nearby_key(char32_t ch);

    void prepare(std::u32string_view text);
    void end_run();
    // Asked before every keystroke, and may wait: false holds the keystroke back (the run is
    // stopping while the focus is away from its target).
    void set_gate(std::function<bool()> may_send) { gate_ = std::move(may_send); }

private:
    static void check(const InjectResult &result);
    // Waits until nothing is held, then makes the call, again while it asks to be retried.
    InjectResult deliver(const std::function<InjectResult()> &call);
    InjectResult wait_for_released_keys();
    bool stopping() const { return stopping_ && stopping_(); }

    std::shared_ptr<KeyInjector> injector_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Random> random_;
    std::function<bool()> stopping_;
    std::function<bool()> gate_;
};

} // namespace quillmere
