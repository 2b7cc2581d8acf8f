// Keystrokes through SendInput: characters as KEYEVENTF_UNICODE units, Enter, Tab and Backspace
// as virtual keys, each keystroke in one call so nothing the user types can come between its
// events.
#include "platform/win/key_events.h"
#include "platform/win/keystroke_order.h"
#include "platform/win/send_outcome.h"
#include "platform/win/win_backend.h"
#include "platform/win/win_inputs.h"
#include "platform/win/win_text.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include <windows.h>

namespace quillmere::win {

namespace {

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

class SendInputInjector final : public KeyInjector {
public:
    SendInputInjector() : own_level_(own_integrity().value_or(INTEGRITY_MEDIUM)) {}

    InjectResult prepare(std::u32string_view) override {
        // Every character is a unit or a pair of them: no keymap to prepare.
        return InjectResult::success();
    }

    InjectResult type_char(char32_t ch) override {
        const std::vector<KeyEvent> events = events_for_char(ch);
        if (events.empty())
            return InjectResult::unsupported("no key produces this value", {ch});
        return send(events);
    }

    InjectResult tap(NamedKey key) override { return send(events_for_key(key)); }

    void end_run() override {}

    HeldKeys held_keys() override {
        HeldKeys held;
        for (int vk : {VK_SHIFT, VK_CONTROL, VK_MENU, VK_LWIN, VK_RWIN})
            held.modifier = held.modifier || (GetAsyncKeyState(vk) & 0x8000) != 0;
        return held;
    }

    void set_stop_check(std::function<bool()> stopping) override {
        stopping_ = std::move(stopping);
    }

    bool keep_to_window(std::uint64_t window) override {
        kept_ = window;
        return true;
    }

private:
    InjectResult send(const std::vector<KeyEvent> &events) {
        HWND front = GetForegroundWindow();
        // The focus is looked at right before the call. Windows has no grab to hold it still
        // between the look and SendInput, so a change in those microseconds still takes the
        // keystroke; the watch's hook then makes the run hold before the next one.
        if (const std::uint64_t kept = kept_; kept && window_id(front) != kept)
            return InjectResult::elsewhere();
        if (!front)
            return InjectResult::retry("no window has the keyboard focus");
        if (InjectResult r = check_reach(front); !r.sent())
            return r;
        bool settled = false;
        if (order_.must_settle(events)) {
            settled = settle(front);
            if (!settled)
                return InjectResult::retry(
                    "the window in front did not take its keystrokes in time");
            // The focus may have moved during the wait.
            if (const std::uint64_t kept = kept_; kept && window_id(GetForegroundWindow()) != kept)
                return InjectResult::elsewhere();
        }
        std::vector<INPUT> inputs = inputs_of(events);
        SetLastError(0);
        const UINT sent = SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
        const DWORD error = GetLastError();
        if (sent > 0)
            order_.sent(events, settled);
        if (sent > 0 && sent < inputs.size()) {
            // Nothing stays pressed: the keys that went down are let up.
            std::vector<INPUT> ups = inputs_of(releases_owed(events, sent));
            SendInput(static_cast<UINT>(ups.size()), ups.data(), sizeof(INPUT));
        }
        return send_outcome(sent, static_cast<unsigned>(inputs.size()), error);
    }

    // Whether Windows lets our keystrokes into the window in front; asked again only when
    // another window comes to the front.
    InjectResult check_reach(HWND front) {
        if (front != reach_window_) {
            reach_window_ = front;
            reach_ = reach_of(own_level_, integrity_of_window(front));
        }
        // A window whose level cannot be read (another user's) may still take keystrokes.
        return reach_ == Reach::shielded ? shielded_target(window_title(front))
                                         : InjectResult::success();
    }

    // Waits until the thread of `front` has taken the keystrokes sent before; false when it did
    // not answer within the bound.
    bool settle(HWND front);

    std::uint32_t own_level_;
    std::atomic<std::uint64_t> kept_{0};
    std::function<bool()> stopping_;
    HWND reach_window_ = nullptr;
    Reach reach_ = Reach::reaches;
    KeystrokeOrder order_;
    SettleBound bound_;
};

bool SendInputInjector::settle(HWND front) {
    // A posted message wakes the target's loop for a turn, in which it hands over what it holds;
    // the round trip returns once its thread is running that loop.
    PostMessageW(front, WM_NULL, 0, 0);
    const double start = seconds_now();
    const double bound = bound_.bound();
    DWORD_PTR answer = 0;
    const bool answered = SendMessageTimeoutW(front, WM_NULL, 0, 0, SMTO_ABORTIFHUNG,
                                              static_cast<UINT>(bound * 1000), &answer) != 0;
    bound_.took(answered ? seconds_now() - start : bound);
    if (!answered)
        return false;
    // No stop check during the quiet time: it is at most half a second.
    Sleep(static_cast<DWORD>(bound_.quiet() * 1000));
    return true;
}

} // namespace

std::shared_ptr<KeyInjector> make_sendinput_injector() {
    return std::make_shared<SendInputInjector>();
}

} // namespace quillmere::win
