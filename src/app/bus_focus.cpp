/*
 * Decides by asking the backend itself: one that returns no focus watch is wrapped in a decorator,
 * which forwards its other overridden calls and hands out the bus's watch instead. Callers keep
 * using the same InputBackend interface.
 */
#include "app/bus_focus.h"

#include "platform/backends.h"

namespace quillmere {

namespace {

// The chosen backend as it is, but for the focus watch.
class WatchedBackend final : public InputBackend {
public:
    WatchedBackend(std::shared_ptr<InputBackend> inner, std::shared_ptr<FocusWatch> watch)
        : inner_(std::move(inner)), watch_(std::move(watch)) {}
    std::string name() const override { return inner_->name(); }
    void open(std::function<void(OpenResult)> done) override { inner_->open(std::move(done)); }
    std::shared_ptr<KeyInjector> injector() override { return inner_->injector(); }
    std::unique_ptr<Hotkeys> hotkeys() override { return inner_->hotkeys(); }
    // The inner backend is not asked again; each call shares the one watch given at construction.
    std::shared_ptr<FocusWatch> focus_watch() override { return watch_; }

private:
    std::shared_ptr<InputBackend> inner_;
    std::shared_ptr<FocusWatch> watch_;
};

} // namespace

BackendChoice with_bus_focus_watch(BackendChoice choice, const SessionFacts &facts) {
    // A choice without a backend passes through, so callers may still get a null one back.
    if (!choice.backend || choice.backend->focus_watch())
        return choice;
    // When no bus watch can be made, the backend stays unwrapped and its focus_watch() stays null.
    if (std::shared_ptr<FocusWatch> watch = make_bus_focus_watch(facts))
        choice.backend =
            std::make_shared<WatchedBackend>(std::move(choice.backend), std::move(watch));
    return choice;
}

} // namespace quillmere
