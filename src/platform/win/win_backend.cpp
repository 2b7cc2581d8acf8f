#include "platform/win/win_backend.h"

namespace quillmere::win {

namespace {

class WinBackend final : public InputBackend {
public:
    std::string name() const override { return "Windows"; }

    void open(std::function<void(OpenResult)> done) override {
        // SendInput needs no connection and no consent: every desktop program may use it.
        injector_ = make_sendinput_injector();
        done(OpenResult::ready());
    }

    std::shared_ptr<KeyInjector> injector() override { return injector_; }

    std::unique_ptr<Hotkeys> hotkeys() override { return make_win_hotkeys(); }

    std::shared_ptr<FocusWatch> focus_watch() override {
        // One for the process: its thread keeps the event hook.
        if (!focus_)
            focus_ = make_win_focus_watch();
        return focus_;
    }

private:
    std::shared_ptr<KeyInjector> injector_;
    std::shared_ptr<FocusWatch> focus_;
};

} // namespace

BackendCandidate win_candidate() {
    // Every Windows desktop session takes SendInput: nothing about the session can rule it out.
    return {"win", "Windows", [](const SessionFacts &) { return std::string(); },
            [](const SessionFacts &) -> std::shared_ptr<InputBackend> {
                return std::make_shared<WinBackend>();
            }};
}

} // namespace quillmere::win
