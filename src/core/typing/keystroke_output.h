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

// Turns characters of the text, typo letters and retyped characters into keystrokes.
class KeystrokeOutput {
public:
    KeystrokeOutput(std::shared_ptr<KeyInjector> injector, std::shared_ptr<Clock> clock,
                    std::shared_ptr<Random> random);

    void _type_char(char32_t ch);
    // With `hurry`, the pause after each press ends as soon as it holds.
    void _backspace(int n, const std::function<bool()> &hurry = {});
    char32_t _nearby_key(char32_t ch);

    void prepare(std::u32string_view text);
    void end_run();

private:
    static void check(const InjectResult &result);

    std::shared_ptr<KeyInjector> injector_;
    std::shared_ptr<Clock> clock_;
    std::shared_ptr<Random> random_;
};

} // namespace quillmere
