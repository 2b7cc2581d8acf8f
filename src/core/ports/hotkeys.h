#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillmere {

// Something the user can do from any application with a key of their choice.
struct HotkeyAction {
    std::string id;                // "pause", "stop"
    std::string description;       // for a backend that lets the user pick the key
    std::string preferred_trigger; // "F6"
    std::string without;           // what to use instead when it cannot be bound
};

// What an action was bound to: the trigger as the user presses it, or why it was not bound.
struct HotkeyBinding {
    std::string id;
    std::string trigger; // empty when not bound
    std::string problem; // a plain description when not bound
};

struct HotkeyReport {
    std::vector<HotkeyBinding> bindings; // one per action, in the order given
    // What the user should know although keys were bound (for example that they work only in
    // some windows); empty when there is nothing.
    std::string notice;
    // The problems and notice in one text for the user; empty when all is well.
    std::string message(const std::vector<HotkeyAction> &actions) const;
    // The trigger bound for `id`, or empty.
    std::string trigger(const std::string &id) const;
};

enum class KeyEdge { press, release };

// System-wide hotkeys. Events run on the backend's own thread.
class Hotkeys {
public:
    virtual ~Hotkeys() = default;
    // Binds each action and reports what was bound; whatever was bound stays active until the
    // object is destroyed. A held key sends one press, then one release.
    virtual HotkeyReport
    bind(const std::vector<HotkeyAction> &actions,
         std::function<void(const std::string &id, KeyEdge edge)> on_event) = 0;
    // As bind(), with the report handed to `done` on any thread, now or later: a desktop that
    // may ask the user about the keys answers later rather than hold the caller up. `done` is
    // not called once the object is gone.
    virtual void bind_later(const std::vector<HotkeyAction> &actions,
                            std::function<void(const std::string &id, KeyEdge edge)> on_event,
                            std::function<void(HotkeyReport)> done) {
        done(bind(actions, std::move(on_event)));
    }
};

// The keys the actions would like, for a message: "F6 and F7".
std::string preferred_triggers(const std::vector<HotkeyAction> &actions);

// Hotkeys where the desktop gives a program no keys of its own: nothing is bound, and the report
// carries `notice` (where the user can bind the keys instead).
std::unique_ptr<Hotkeys> unbound_hotkeys(std::string notice);

} // namespace quillmere
