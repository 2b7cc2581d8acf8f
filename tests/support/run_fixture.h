#pragma once

#include "core/typing/typing_run.h"
#include "support/fakes.h"

#include <memory>
#include <string>

namespace quillmere::testing {

// A typing run wired to fakes: no randomness in the pace and the given chances (in per
// cent), all off unless a test turns them on.
struct RunFixture {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::shared_ptr<RecordingInjector> injector = std::make_shared<RecordingInjector>(clock.get());
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>(clock.get());
    std::shared_ptr<RunFlags> flags = std::make_shared<RunFlags>();
    std::shared_ptr<SettingsRecord> settings = std::make_shared<SettingsRecord>();
    // Window 1, "Target", has the focus unless a test moves it.
    std::shared_ptr<FakeFocusWatch> focus = std::make_shared<FakeFocusWatch>();
    TypingRun run{{flags, settings, clock, random, injector, view, focus}};

    explicit RunFixture(double speed = 10, double typo = 0, double word = 0, double sentence = 0,
                        double pause = 0) {
        settings->set(SettingKey::typo_chance, typo);
        settings->set(SettingKey::word_retype, word);
        settings->set(SettingKey::sentence_retype, sentence);
        settings->set(SettingKey::pause_chance, pause);
        settings->set(SettingKey::randomness, 0);
        settings->set(SettingKey::speed, speed);
    }
    // Start as the Start button does, then run the worker to its end.
    void start(const std::u32string &text) { start(RunRequest{text}); }
    void start(const RunRequest &request) {
        flags->typing = true;
        flags->paused = false;
        flags->stop_flag = false;
        run._type_worker(request);
    }
};

} // namespace quillmere::testing
