#include "core/typing/run_controller.h"
#include "support/fakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

// Notes how many keystrokes there were when the keys were given back.
class ExitInjector : public RecordingInjector {
public:
    using RecordingInjector::RecordingInjector;
    std::atomic<long> keys_at_end_run{-1};
    void end_run() override {
        keys_at_end_run = static_cast<long>(keys.size());
        RecordingInjector::end_run();
    }
};

struct Controlled {
    std::shared_ptr<VirtualClock> clock = std::make_shared<VirtualClock>();
    std::shared_ptr<ScriptedRandom> random = std::make_shared<ScriptedRandom>();
    std::shared_ptr<ExitInjector> injector = std::make_shared<ExitInjector>(clock.get());
    std::shared_ptr<RecordingView> view = std::make_shared<RecordingView>(clock.get());
    std::shared_ptr<RunFlags> flags = std::make_shared<RunFlags>();
    std::shared_ptr<SettingsRecord> settings = std::make_shared<SettingsRecord>();
    std::unique_ptr<RunController> runs;

    Controlled() {
        settings->set(SettingKey::randomness, 0);
        settings->set(SettingKey::speed, 20);
        for (auto key :
             {SettingKey::typo_chance, SettingKey::word_retype, SettingKey::pause_chance})
            settings->set(key, 0);
        settings->set(SettingKey::sentence_retype, 100); // every sentence tail is typed twice
        runs = std::make_unique<RunController>(
            RunDeps{flags, settings, clock, random, injector, view});
    }

    // The worker's first keystroke holds it until release is set.
    std::atomic<bool> release{false}, held{false};
    void hold_first_key() {
        injector->on_key = [this](const Keystroke &) {
            if (held.exchange(true))
                return;
            while (!release)
                std::this_thread::yield();
        };
    }
};

// Real time, bounded: how long a real thread may take to reach a point.
template <class F> bool within_seconds(double seconds, F &&done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::yield();
    }
    return true;
}

const std::u32string SENTENCE = U"The quick brown fox jumps over the lazy dog once more. Then";

} // namespace

// Closing the window in the middle of a sentence retype: the worker stops, ends, and only then
// are the keys given back; nothing is typed after that, and the target holds a prefix.
TEST(RunController, ExitDuringARetypeStopsTheWorkerBeforeTheKeysGoBack) {
    Controlled c;
    std::promise<void> erasing;
    std::atomic<bool> seen{false};
    c.injector->on_key = [&](const Keystroke &k) {
        if (k.kind != Keystroke::backspace || seen.exchange(true))
            return;
        erasing.set_value();
        // Held in the retype's erasure until the exit has asked the run to stop.
        while (!c.flags->stop_flag)
            std::this_thread::yield();
    };
    ASSERT_TRUE(c.runs->start(SENTENCE));
    ASSERT_EQ(erasing.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);

    EXPECT_TRUE(c.runs->shutdown(5.0));
    // The worker has ended: what it did is all there is.
    const auto keys = static_cast<long>(c.injector->keys.size());
    EXPECT_EQ(c.injector->end_runs, 1);
    EXPECT_EQ(c.injector->keys_at_end_run, keys) << "a keystroke came after the keys went back";
    EXPECT_FALSE(c.flags->typing);
    const std::u32string typed = c.injector->replay();
    EXPECT_EQ(SENTENCE.substr(0, typed.size()), typed);
    EXPECT_LT(typed.size(), SENTENCE.size());
    EXPECT_EQ(c.view->texts().back(), "Stopped");
    // No run starts once the process is ending.
    EXPECT_FALSE(c.runs->start(U"x"));
}

// A worker that does not end within the bound is left alone: its keys are not given back
// under it. When it ends later, it gives them back itself.
TEST(RunController, AWorkerThatDoesNotEndInTimeIsNotRaced) {
    Controlled c;
    c.hold_first_key();
    ASSERT_TRUE(c.runs->start(SENTENCE));
    ASSERT_TRUE(within_seconds(30, [&] { return c.held.load(); }));
    EXPECT_FALSE(c.runs->shutdown(0.05));
    EXPECT_EQ(c.injector->keys_at_end_run, -1) << "the keys went back under a running worker";
    c.release = true;
    EXPECT_TRUE(within_seconds(30, [&] { return c.injector->keys_at_end_run >= 0; }));
}

// F6 pauses and resumes only a run that is going; Start refuses a second run.
TEST(RunController, PauseOnlyWhileARunIsGoingAndOneRunAtATime) {
    Controlled c;
    EXPECT_EQ(c.runs->toggle_pause(), std::nullopt);
    c.hold_first_key();
    ASSERT_TRUE(c.runs->start(SENTENCE));
    EXPECT_FALSE(c.runs->start(U"second"));
    ASSERT_TRUE(within_seconds(30, [&] { return c.held.load(); }));
    EXPECT_EQ(c.runs->toggle_pause(), true);
    EXPECT_TRUE(c.flags->paused);
    EXPECT_EQ(c.runs->toggle_pause(), false);
    EXPECT_FALSE(c.flags->paused);
    c.release = true;
    EXPECT_TRUE(within_seconds(30, [&] { return !c.flags->typing.load(); }));
    EXPECT_EQ(c.injector->replay(), SENTENCE);
    // The next run starts once the last has ended, with the flags cleared.
    c.flags->stop_flag = true;
    EXPECT_TRUE(c.runs->start(U"ok"));
    EXPECT_FALSE(c.flags->stop_flag);
    EXPECT_TRUE(c.runs->shutdown(5.0));
}
