/*
 * Offers the X11 desktop to the registry as a candidate and ties the backend's parts together. The
 * candidate first judges the session facts, then builds an X11Backend from the display names and
 * session type among them. That backend creates one grab link and hands it to both the injector
 * and the hotkeys, which is how the injector can learn that a hotkey grab caught its keystroke.
 * injector() gives null until open() has succeeded.
 */
#include "platform/x11/x11_backend.h"

namespace quillmere::x11 {

namespace {

SessionEnv env_of(const SessionFacts &facts) {
    return {facts.display, facts.wayland_display, facts.session_type};
}

class X11Backend final : public InputBackend {
public:
    explicit X11Backend(SessionEnv env) : env_(std::move(env)) {}

    std::string name() const override { return "X11"; }

    void open(std::function<void(OpenResult)> done) override {
        // Nothing to ask anyone: the display answers at once.
        OpenedInjector opened = open_xtest_injector(kind(), env_.display, grab_);
        injector_ = std::move(opened.injector);
        done(injector_ ? OpenResult::ready(std::move(opened.problem))
                       : OpenResult::unavailable(std::move(opened.problem)));
    }

    std::shared_ptr<KeyInjector> injector() override { return injector_; }

    std::unique_ptr<Hotkeys> hotkeys() override { return make_x11_hotkeys(kind(), grab_); }

    std::shared_ptr<FocusWatch> focus_watch() override {
        // One for the process: its thread waits on a connection of its own.
        if (!focus_opened_) {
            // Set before the attempt, so a null result is kept too and a failed display is not
            // tried again.
            focus_opened_ = true;
            focus_ = make_x11_focus_watch(kind());
        }
        return focus_;
    }

private:
    SessionKind kind() const { return classify_session(env_); }

    SessionEnv env_;
    std::shared_ptr<GrabWatchLink> grab_ = std::make_shared<GrabWatchLink>();
    std::shared_ptr<KeyInjector> injector_;
    bool focus_opened_ = false;
    std::shared_ptr<FocusWatch> focus_;
};

} // namespace

BackendCandidate x11_candidate() {
    BackendCandidate c;
    c.id = "x11";
    c.name = "X11";
    c.unfit = [](const SessionFacts &facts) {
        const SessionKind kind = classify_session(env_of(facts));
        // Only NoX11 is turned away; an empty text means the session will do.
        return kind == SessionKind::NoX11 ? injector_problem(kind) : std::string();
    };
    c.make = [](const SessionFacts &facts) -> std::shared_ptr<InputBackend> {
        return std::make_shared<X11Backend>(env_of(facts));
    };
    return c;
}

} // namespace quillmere::x11
