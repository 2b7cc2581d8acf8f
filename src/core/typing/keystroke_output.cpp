#include "core/typing/keystroke_output.h"

#include "core/typing/control_characters.h"

#include <QChar>

namespace quillmere {

using namespace std::string_view_literals;

const std::array<std::u32string_view, 26> NEARBY{
    U"sqwz"sv,  U"vghn"sv, U"xdfv"sv,  U"sfecx"sv, U"wrds"sv,  U"dgrcv"sv, U"fhtvb"sv,
    U"gjybn"sv, U"uokj"sv, U"hkunm"sv, U"jlim"sv,  U"kop"sv,   U"njk"sv,   U"bmhj"sv,
    U"iplk"sv,  U"ol"sv,   U"wa"sv,    U"eftd"sv,  U"adwxe"sv, U"rgyfh"sv, U"yhjik"sv,
    U"cfgb"sv,  U"qeas"sv, U"zsdc"sv,  U"thuj"sv,  U"asx"sv,
};

bool is_letter(char32_t ch) {
    switch (QChar::category(ch)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
        return true;
    default:
        return false;
    }
}

KeystrokeOutput::KeystrokeOutput(std::shared_ptr<KeyInjector> injector,
                                 std::shared_ptr<Clock> clock, std::shared_ptr<Random> random,
                                 std::function<bool()> stopping)
    : injector_(std::move(injector)), clock_(std::move(clock)), random_(std::move(random)),
      stopping_(std::move(stopping)) {}

void KeystrokeOutput::check(const InjectResult &result) {
    // Skipped: the run is stopping and its loop sees that next.
    if (result.kind == InjectKind::ok || result.kind == InjectKind::skipped)
        return;
    throw InjectError(result.detail.empty() ? "a keystroke could not be sent" : result.detail);
}

InjectResult KeystrokeOutput::wait_for_released_keys() {
    // A held Ctrl, Alt, Super or Shift would turn a character into a shortcut; while a hotkey
    // is down its grab may take the keyboard, and a keystroke would go to it, not the target.
    double deadline = -1;
    for (;;) {
        const HeldKeys held = injector_->held_keys();
        if (!held.any())
            return InjectResult::success();
        if (stopping())
            return InjectResult::stopping();
        const double now = clock_->now();
        if (deadline < 0)
            deadline = now + MODIFIER_WAIT_LIMIT;
        else if (now >= deadline)
            return InjectResult::refused(
                held.modifier
                    ? "a modifier key (Ctrl, Alt, Super or Shift) stayed held down, so the "
                      "keystroke was not sent"
                    : "a hotkey stayed held down, so the keystroke was not sent");
        clock_->sleep_unless(MODIFIER_POLL, [this] { return stopping(); });
    }
}

InjectResult KeystrokeOutput::deliver(const std::function<InjectResult()> &call) {
    for (int retries = 0;;) {
        if (gate_ && !gate_())
            return InjectResult::stopping();
        if (InjectResult r = wait_for_released_keys(); r.kind != InjectKind::ok)
            return r;
        InjectResult r = call();
        if (r.kind == InjectKind::elsewhere) {
            // The focus moved just before the keystroke: the gate holds once the watch has
            // seen the change, which may take a moment. Not a failed attempt.
            clock_->sleep_unless(ELSEWHERE_WAIT, [this] { return stopping(); });
            if (stopping())
                return InjectResult::stopping();
            continue;
        }
        if (r.kind != InjectKind::retry)
            return r;
        if (retries++ == MAX_RETRIES)
            return InjectResult::refused(r.detail.empty() ? "a keystroke did not land" : r.detail);
    }
}

bool KeystrokeOutput::_type_char(char32_t ch) {
    if (is_untypable(ch) && ch != U'\n' && ch != U'\t')
        throw InjectError(code_point_name(ch) + " is not a character");
    InjectResult r = deliver([this, ch] {
        return ch == U'\n'   ? injector_->tap(NamedKey::Enter)
               : ch == U'\t' ? injector_->tap(NamedKey::Tab)
                             : injector_->type_char(ch);
    });
    check(r);
    return r.sent();
}

int KeystrokeOutput::_backspace(int n, const std::function<bool()> &hurry) {
    for (int i = 0; i < n; ++i) {
        const InjectResult r = deliver([this] { return injector_->tap(NamedKey::Backspace); });
        check(r);
        if (!r.sent())
            return i;
        const double pause = random_->uniform(0.02, 0.06);
        if (hurry)
            clock_->sleep_unless(pause, hurry);
        else
            clock_->sleep(pause);
    }
    return n;
}

bool KeystrokeOutput::_tap(NamedKey key) {
    const InjectResult r = deliver([this, key] { return injector_->tap(key); });
    if (r.kind == InjectKind::unsupported)
        return false;
    check(r);
    return r.sent();
}

char32_t KeystrokeOutput::_nearby_key(char32_t ch) {
    static constexpr std::u32string_view ALPHABET = U"abcdefghijklmnopqrstuvwxyz";
    // U+0130 lowers to two code points (i and a combining dot), which is no key.
    const char32_t lower = ch == U'\u0130' ? ch : QChar::toLower(ch);
    if (lower >= U'a' && lower <= U'z') {
        const char32_t wrong = random_->pick(NEARBY[lower - U'a']);
        return QChar::isUpper(ch) ? QChar::toUpper(wrong) : wrong;
    }
    return random_->pick(ALPHABET);
}

void KeystrokeOutput::prepare(std::u32string_view text) {
    // Characters the backend cannot type end the run here, before the first keystroke.
    check(injector_->prepare(text));
}

void KeystrokeOutput::end_run() {
    injector_->end_run();
}

} // namespace quillmere
