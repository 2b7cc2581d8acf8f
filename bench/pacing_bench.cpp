// A 1,000-word text typed with the default settings: how long the run takes against the
// time its settings ask for (every delay, typo, retype and pause it drew), so drift from the
// engine's own overhead shows. The keystrokes go nowhere; time runs compressed so that the
// thinking pauses (minutes each) fit into seconds, and the figures are scaled back.
#include "core/ports/clock.h"
#include "core/ports/random.h"
#include "core/settings/settings_record.h"
#include "core/typing/typing_run.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

using namespace quillmere;

namespace {

class CompressedClock : public Clock {
public:
    explicit CompressedClock(double factor) : factor_(factor) {}
    double now() override {
        using namespace std::chrono;
        return duration<double>(steady_clock::now().time_since_epoch()).count() * factor_;
    }
    void sleep(double seconds) override {
        if (seconds <= 0)
            return;
        requested += seconds;
        std::this_thread::sleep_for(std::chrono::duration<double>(seconds / factor_));
    }
    // Nothing stops a benchmark run: the whole time is slept.
    bool sleep_unless(double seconds, const std::function<bool()> &woken) override {
        sleep(seconds);
        return woken();
    }
    void wake() override {}
    double requested = 0;

private:
    double factor_;
};

struct NullInjector : KeyInjector {
    InjectResult prepare(std::u32string_view) override { return InjectResult::success(); }
    InjectResult type_char(char32_t) override {
        ++keys;
        return InjectResult::success();
    }
    InjectResult tap(NamedKey) override {
        ++keys;
        return InjectResult::success();
    }
    void end_run() override {}
    long keys = 0;
};

struct SilentView : RunView {
    void status(const RunStatus &) override {}
    void progress(double, double) override {}
    void finished() override {}
};

} // namespace

int main(int argc, char **argv) {
    const double factor = argc > 1 ? std::atof(argv[1]) : 100.0;
    auto random = make_seeded_random(2024);
    std::u32string text;
    for (int w = 0; w < 1000; ++w) {
        const auto letters = random->integer(2, 9);
        for (std::int64_t i = 0; i < letters; ++i)
            text.push_back(random->pick(U"etaoinshrdlucmfwypvbgkjqxz"));
        text += (w % 12 == 11) ? U". " : (w % 60 == 59 ? U".\n" : U" ");
    }
    auto clock = std::make_shared<CompressedClock>(factor);
    auto injector = std::make_shared<NullInjector>();
    auto flags = std::make_shared<RunFlags>();
    flags->typing = true;
    TypingRun run({flags, std::make_shared<SettingsRecord>(), clock, make_seeded_random(7),
                   injector, std::make_shared<SilentView>()});
    const double start = clock->now();
    run._type_worker(text);
    const double elapsed = clock->now() - start;
    std::printf("1,000 words (%zu characters), default settings, time compressed %gx\n",
                text.size(), factor);
    std::printf("  keystrokes sent:                    %ld (text %zu)\n", injector->keys,
                text.size());
    std::printf("  time the settings asked for:        %.1f s (countdown included)\n",
                clock->requested);
    std::printf("  time the run took:                  %.1f s\n", elapsed);
    std::printf("  drift:                              %+.2f %%\n",
                (elapsed - clock->requested) / clock->requested * 100);
    std::printf("  (compression magnifies the engine's own overhead %gx; the drift at real "
                "speed is at most this)\n",
                factor);
}
