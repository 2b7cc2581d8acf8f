// Under Wine (bench/wine_typing_rate.sh): a run typed through SendInput into the window in
// front at a few speeds with randomness, typos, retypes and pauses off, and the rate it
// achieved against the speed asked for, timed from the first keystroke to the last.
//   bench_pacing_win.exe TITLE   TITLE: the window to type into, put in front first
#include "core/ports/clock.h"
#include "core/ports/random.h"
#include "core/settings/settings_record.h"
#include "core/typing/typing_run.h"
#include "platform/win/win_backend.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include <windows.h>

using namespace quillmere;

namespace {

// Passes every keystroke on and notes when the first and the last went out.
class TimedInjector final : public KeyInjector {
public:
    explicit TimedInjector(std::shared_ptr<KeyInjector> inner) : inner_(std::move(inner)) {}
    InjectResult prepare(std::u32string_view text) override { return inner_->prepare(text); }
    InjectResult type_char(char32_t ch) override { return noted(inner_->type_char(ch)); }
    InjectResult tap(NamedKey key) override { return noted(inner_->tap(key)); }
    void end_run() override { inner_->end_run(); }
    HeldKeys held_keys() override { return inner_->held_keys(); }

    long keys = 0;
    double first = 0, last = 0;

private:
    InjectResult noted(InjectResult result) {
        const double now =
            std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
                .count();
        if (keys++ == 0)
            first = now;
        last = now;
        return result;
    }
    std::shared_ptr<KeyInjector> inner_;
};

struct SilentView : RunView {
    void status(const RunStatus &) override {}
    void progress(double, double) override {}
    void finished() override {}
};

bool bring_to_front(HWND window) {
    for (int i = 0; i < 3000; ++i) {
        if (GetForegroundWindow() == window)
            return true;
        SetForegroundWindow(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

int wmain(int argc, wchar_t **argv) {
    if (argc < 2)
        return 2;
    HWND target = nullptr;
    for (int i = 0; i < 3000 && !(target = FindWindowW(nullptr, argv[1])); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!target || !bring_to_front(target)) {
        std::printf("(no window to type into)\n");
        return 1;
    }
    std::printf("SendInput into a Win32 window under Wine; randomness, typos, retypes, pauses 0\n");
    std::printf("  nominal c/s   characters   achieved c/s   achieved / nominal\n");
    for (const double speed : {15.0, 100.0, 200.0}) {
        auto settings = std::make_shared<SettingsRecord>();
        settings->set(SettingKey::speed, speed);
        for (SettingKey key :
             {SettingKey::randomness, SettingKey::typo_chance, SettingKey::word_retype,
              SettingKey::sentence_retype, SettingKey::pause_chance})
            settings->set(key, 0);
        // About four seconds of typing at each speed.
        const auto length = static_cast<std::size_t>(speed * 4);
        std::u32string text;
        for (std::size_t i = 0; i < length; ++i)
            text.push_back(U"abcdefghijklmnopqrstuvwxyz "[i % 27]);
        auto injector = std::make_shared<TimedInjector>(win::make_sendinput_injector());
        auto flags = std::make_shared<RunFlags>();
        flags->typing = true;
        TypingRun run({flags, settings, make_system_clock(), make_seeded_random(7), injector,
                       std::make_shared<SilentView>()});
        run._type_worker(RunRequest{text, {}, false});
        const double achieved =
            injector->keys > 1 ? (injector->keys - 1) / (injector->last - injector->first) : 0;
        std::printf("  %11.0f   %10ld   %12.1f   %18.3f\n", speed, injector->keys, achieved,
                    achieved / speed);
        std::fflush(stdout);
    }
    return 0;
}
