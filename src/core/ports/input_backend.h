#pragma once

#include "core/ports/focus_watch.h"
#include "core/ports/hotkeys.h"
#include "core/ports/key_injector.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmere {

// What the session says about how keystrokes can reach the user's applications.
struct SessionFacts {
    std::string display;         // DISPLAY
    std::string wayland_display; // WAYLAND_DISPLAY
    std::string session_type;    // XDG_SESSION_TYPE
    std::string desktop;         // XDG_CURRENT_DESKTOP
    std::string requested;       // QUILLMERE_BACKEND: the id of a backend to use, or empty
    // The session's message bus: DBUS_SESSION_BUS_ADDRESS, or the bus socket that the user's
    // session manager keeps in XDG_RUNTIME_DIR; empty when there is none.
    std::string session_bus;
};

SessionFacts session_facts_from_process();

struct OpenResult {
    enum class Kind { ready, refused, unavailable };
    Kind kind = Kind::ready;
    // Not ready: why, in plain words. Ready: what the user should know of its limits, or empty.
    std::string detail;

    static OpenResult ready(std::string notice = {}) { return {Kind::ready, std::move(notice)}; }
    static OpenResult unavailable(std::string why) { return {Kind::unavailable, std::move(why)}; }
    static OpenResult refused(std::string why) { return {Kind::refused, std::move(why)}; }
};

// A way of typing into other applications, with the hotkeys that go with it.
class InputBackend {
public:
    virtual ~InputBackend() = default;
    virtual std::string name() const = 0; // "X11", for the user
    // Gets ready; this may need the user's consent, so `done` is called once, later or at once,
    // on any thread.
    virtual void open(std::function<void(OpenResult)> done) = 0;
    // After a ready open: the injector for every run.
    virtual std::shared_ptr<KeyInjector> injector() = 0;
    // After a ready open: the hotkeys, or none where the backend has no way to bind keys.
    virtual std::unique_ptr<Hotkeys> hotkeys() = 0;
    // After a ready open: which window has the focus, or none where the backend cannot know.
    virtual std::shared_ptr<FocusWatch> focus_watch() { return nullptr; }
};

// One backend a build carries, with the test of whether it fits the session.
struct BackendCandidate {
    std::string id;   // "x11", matched against SessionFacts::requested
    std::string name; // for the user
    // Why it does not fit the session, or empty when it may.
    std::function<std::string(const SessionFacts &)> unfit;
    std::function<std::shared_ptr<InputBackend>(const SessionFacts &)> make;
};

struct PassedOver {
    std::string name;
    std::string reason;
};

struct BackendChoice {
    std::shared_ptr<InputBackend> backend; // null when none is ready
    std::string notice;                    // from the chosen one's open, or empty
    std::vector<PassedOver> passed_over;   // every other candidate, in order, and why
    // Plain words for the user when there is no backend; empty when there is one.
    std::string problem() const;
};

// Opens the candidates that fit the session in order (the requested one alone, if any) until
// one is ready, and calls `done` once with it and why each other one was passed over. `done`
// runs on whichever thread the last open answered on.
void open_input_backend(std::vector<BackendCandidate> candidates, const SessionFacts &facts,
                        std::function<void(BackendChoice)> done);

} // namespace quillmere
