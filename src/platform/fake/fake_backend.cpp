/*
 * Stands in for a real input backend so that a test decides how opening ends, what binding reports
 * and when a hotkey fires. FakeBackend::open() answers at once or holds the callback until
 * answer(). The hotkeys it hands out pass everything to one shared FakeKeyboard, so a test that
 * keeps the keyboard can press keys after bind(). The keyboard's mutex guards all its state, and
 * bind() must come before a press can be delivered.
 */
#include "platform/fake/fake_backend.h"

#include <algorithm>
#include <utility>

namespace quillmere {

namespace {

class FakeHotkeys final : public Hotkeys {
public:
    explicit FakeHotkeys(std::shared_ptr<FakeKeyboard> keyboard) : keyboard_(std::move(keyboard)) {}
    // Clears the whole keyboard, not just what this object bound, so an older object has to go
    // before a newer one on the same keyboard binds.
    ~FakeHotkeys() override { keyboard_->unbind(); }
    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &, KeyEdge)> on_event) override {
        return keyboard_->bind(actions, std::move(on_event));
    }

private:
    std::shared_ptr<FakeKeyboard> keyboard_;
};

} // namespace

void FakeKeyboard::refuse(const std::string &id, std::string problem) {
    std::lock_guard lock(mutex_);
    refused_[id] = std::move(problem);
}

void FakeKeyboard::assign(const std::string &id, std::string trigger) {
    std::lock_guard lock(mutex_);
    assigned_[id] = std::move(trigger);
}

void FakeKeyboard::set_notice(std::string notice) {
    std::lock_guard lock(mutex_);
    notice_ = std::move(notice);
}

HotkeyReport FakeKeyboard::bind(const std::vector<HotkeyAction> &actions,
                                std::function<void(const std::string &, KeyEdge)> on_event) {
    std::lock_guard lock(mutex_);
    HotkeyReport report;
    report.notice = notice_;
    for (const HotkeyAction &a : actions) {
        // A refusal wins over an assigned trigger. The refused id never enters bound_, so send()
        // returns false for it.
        if (auto it = refused_.find(a.id); it != refused_.end()) {
            report.bindings.push_back({a.id, {}, it->second});
            continue;
        }
        const auto it = assigned_.find(a.id);
        report.bindings.push_back(
            {a.id, it != assigned_.end() ? it->second : a.preferred_trigger, {}});
        bound_.push_back(a.id);
    }
    on_event_ = std::move(on_event);
    return report;
}

void FakeKeyboard::unbind() {
    std::lock_guard lock(mutex_);
    bound_.clear();
    on_event_ = nullptr;
}

bool FakeKeyboard::bound(const std::string &id) {
    std::lock_guard lock(mutex_);
    return std::find(bound_.begin(), bound_.end(), id) != bound_.end();
}

bool FakeKeyboard::send(const std::string &id, KeyEdge edge) {
    // The handler is copied under the lock and called after its release: the mutex is not
    // recursive, so a handler that calls bound() or unbind() would otherwise deadlock.
    std::function<void(const std::string &, KeyEdge)> on_event;
    {
        std::lock_guard lock(mutex_);
        if (std::find(bound_.begin(), bound_.end(), id) == bound_.end() || !on_event_)
            return false;
        on_event = on_event_;
    }
    on_event(id, edge);
    return true;
}

FakeBackend::FakeBackend(std::shared_ptr<KeyInjector> injector, OpenResult outcome,
                         std::string name)
    : injector_(std::move(injector)), outcome_(std::move(outcome)), name_(std::move(name)) {}

void FakeBackend::open(std::function<void(OpenResult)> done) {
    ++opens;
    if (answer_later) {
        pending_ = std::move(done);
        return;
    }
    done(outcome_);
}

void FakeBackend::answer() {
    // Emptying pending_ before the call makes a second answer() do nothing and lets the callback
    // open the backend again.
    if (auto done = std::exchange(pending_, nullptr))
        done(outcome_);
}

std::unique_ptr<Hotkeys> FakeBackend::hotkeys() {
    if (!has_hotkeys)
        return nullptr;
    return std::make_unique<FakeHotkeys>(keyboard);
}

BackendCandidate fake_candidate(std::shared_ptr<FakeBackend> backend, std::string id,
                                std::string unfit) {
    BackendCandidate c;
    c.id = std::move(id);
    c.name = backend->name();
    c.unfit = [unfit = std::move(unfit)](const SessionFacts &) { return unfit; };
    // Every make() returns the same backend, so the test's own pointer sees what happens to it.
    c.make = [backend](const SessionFacts &) -> std::shared_ptr<InputBackend> { return backend; };
    return c;
}

} // namespace quillmere
