#pragma once

#include "core/ports/input_backend.h"

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillmere {

// The keys behind fake hotkeys: a test presses them, and says what binding reports.
class FakeKeyboard {
public:
    // bind() reports `id` as not bound, for this reason.
    void refuse(const std::string &id, std::string problem);
    // bind() reports `id` bound to `trigger` instead of the key it asked for.
    void assign(const std::string &id, std::string trigger);
    void set_notice(std::string notice);

    // A press or release of the key bound to `id`, delivered on the calling thread as a backend
    // delivers it on its own; false when nothing is bound to it.
    bool press(const std::string &id) { return send(id, KeyEdge::press); }
    bool release(const std::string &id) { return send(id, KeyEdge::release); }
    bool bound(const std::string &id);

    // For the fake hotkeys.
    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &, KeyEdge)> on_event);
    void unbind();

private:
    bool send(const std::string &id, KeyEdge edge);

    std::mutex mutex_;
    std::map<std::string, std::string> refused_, assigned_;
    std::string notice_;
    std::vector<std::string> bound_;
    std::function<void(const std::string &, KeyEdge)> on_event_;
};

// An input backend around any injector, for tests.
class FakeBackend final : public InputBackend {
public:
    explicit FakeBackend(std::shared_ptr<KeyInjector> injector,
                         OpenResult outcome = OpenResult::ready(), std::string name = "Fake");

    // With answer_later, open() keeps its outcome until answer(), as a backend that asks for
    // the user's consent does.
    bool answer_later = false;
    void answer();
    int opens = 0;
    std::shared_ptr<FakeKeyboard> keyboard = std::make_shared<FakeKeyboard>();
    bool has_hotkeys = true;
    std::shared_ptr<FocusWatch> focus; // none: the backend cannot know the focus

    std::string name() const override { return name_; }
    void open(std::function<void(OpenResult)> done) override;
    std::shared_ptr<KeyInjector> injector() override { return injector_; }
    std::unique_ptr<Hotkeys> hotkeys() override;
    std::shared_ptr<FocusWatch> focus_watch() override { return focus; }

private:
    std::shared_ptr<KeyInjector> injector_;
    OpenResult outcome_;
    std::string name_;
    std::function<void(OpenResult)> pending_;
};

// The backend as a registry entry; `unfit`, when not empty, is why it does not fit.
BackendCandidate fake_candidate(std::shared_ptr<FakeBackend> backend, std::string id = "fake",
                                std::string unfit = {});

} // namespace quillmere
