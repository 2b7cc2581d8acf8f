// What checking the target costs a run: the same text, the same settings, typed through the X11
// injector into the focused field with the check off and on, in turns, with the real reader
// on the accessibility bus. Prints each run's typing time, the ratio on ÷ off, and the share
// of the typing thread's CPU spent reading the target back. Figures only.
//   bench_read_back RUNS   (the field focused, under an accessibility bus)
#include "core/ports/clock.h"
#include "core/ports/input_backend.h"
#include "core/ports/random.h"
#include "core/settings/settings_record.h"
#include "core/typing/typing_run.h"
#include "platform/backends.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

using namespace quillmere;

namespace {

// CPU time that the calling thread has used, in seconds. Time spent asleep or blocked does not
// count, so waits between keystrokes leave it unchanged. Two readings can only be subtracted if
// both come from the same thread.
double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Sums the CPU of all threads in the process, so it also catches work done for a run on other
// threads, which thread_cpu() cannot see.
double process_cpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double wall() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// The real reader, with the CPU its calls take on the calling thread added up.
class TimedReadBack : public ReadBack {
public:
    explicit TimedReadBack(std::shared_ptr<ReadBack> inner) : inner_(std::move(inner)) {}
    // Only CPU is added up: while the inner reader blocks waiting for an answer the sum stands
    // still, so a slow reply shows in a run's seconds and not here. The result goes back
    // unchanged.
    ReadResult read(long before, long after, double timeout) override {
        const double start = thread_cpu();
        ReadResult got = inner_->read(before, after, timeout);
        cpu += thread_cpu() - start;
        ++reads;
        return got;
    }
    BusState bus_state() override { return inner_->bus_state(); }
    bool enable_bus(std::string &why) override { return inner_->enable_bus(why); }
    void restore_bus() override { inner_->restore_bus(); }
    double cpu = 0;
    int reads = 0;

private:
    std::shared_ptr<ReadBack> inner_;
};

// The moment typing began (after the countdown) and the verdict at the end.
struct TimingView : RunView {
    void status(const RunStatus &s) override {
        // Zero means not set yet, so only the first typing status fixes the three starting points.
        // Later ones, for example after a pause, must not move them, or the run would look shorter
        // than it was.
        if (s.kind == RunStatus::Kind::typing && typing_from == 0) {
            typing_from = wall();
            cpu_from = thread_cpu();
            process_from = process_cpu();
        }
        // A status without a verdict leaves the last one in place.
        if (!s.verdict.empty())
            verdict = s.verdict;
    }
    void progress(double, double) override {}
    void finished() override {}
    double typing_from = 0, cpu_from = 0, process_from = 0;
    std::string verdict;
};

// One run's results, all times in seconds; main multiplies the CPU figures by 1000 to print
// milliseconds. The field read_cpu is counted from the reset before the run, the other times from
// the first typing status.
struct Figures {
    double seconds = 0, cpu = 0, process = 0, read_cpu = 0;
    int reads = 0;
    std::string verdict;
};

// Gives the injector of the first x11 candidate that opens as ready, or null if there is none.
std::shared_ptr<KeyInjector> open_x11() {
    for (BackendCandidate &candidate : input_backends()) {
        if (candidate.id != "x11")
            continue;
        std::shared_ptr<InputBackend> backend = candidate.make(session_facts_from_process());
        QEventLoop loop;
        bool ready = false, opened = false;
        // The callback writes to locals by reference, so this function must not leave before it
        // has run. The flag opened tells a callback that has already come from one still due:
        // quit() on a loop that is not running has no effect, so an exec() after an immediate
        // answer would never return.
        backend->open([&](OpenResult result) {
            ready = result.kind == OpenResult::Kind::ready;
            opened = true;
            loop.quit();
        });
        // The X11 backend answers at once, before a loop would run.
        if (!opened)
            loop.exec();
        if (ready)
            return backend->injector();
    }
    return nullptr;
}

Figures one_run(const std::shared_ptr<KeyInjector> &injector,
                const std::shared_ptr<TimedReadBack> &reader, const std::u32string &text,
                bool check) {
    auto settings = std::make_shared<SettingsRecord>();
    // With the random extras at zero the nominal time follows from the speed alone: main's 4 lines
    // of 62 characters are 248, and 248 / 40 is 6.2 s.
    settings->set(SettingKey::speed, 40);
    settings->set(SettingKey::randomness, 0);
    for (auto key : {SettingKey::typo_chance, SettingKey::word_retype, SettingKey::sentence_retype,
                     SettingKey::pause_chance})
        settings->set(key, 0);
    auto flags = std::make_shared<RunFlags>();
    flags->typing = true;
    auto view = std::make_shared<TimingView>();
    TypingRun run({flags, settings, make_system_clock(), make_seeded_random(7), injector, view,
                   nullptr, reader});
    // The reader is shared by all runs, so its sums must start from zero here, or each run would
    // include the reads of those before.
    reader->cpu = 0;
    reader->reads = 0;
    RunRequest request{text};
    request.focus_guard = false;
    request.read_back = check;
    // Runs on this thread and returns when the run is over, so the differences below can be taken
    // straight after it.
    run._type_worker(request);
    Figures f;
    f.seconds = wall() - view->typing_from;
    f.cpu = thread_cpu() - view->cpu_from;
    f.process = process_cpu() - view->process_from;
    f.read_cpu = reader->cpu;
    f.reads = reader->reads;
    f.verdict = view->verdict;
    return f;
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    // A count of 0 or text that is no number becomes 1, which keeps the vectors below from being
    // empty; median relies on that.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2;
    const std::shared_ptr<KeyInjector> injector = open_x11();
    if (!injector) {
        std::printf("(no X11 injector here: nothing measured)\n");
        return 0;
    }
    auto reader = std::make_shared<TimedReadBack>(make_read_back());
    std::u32string text;
    for (int line = 0; line < 4; ++line)
        text += U"the quick brown fox jumps over the lazy dog, again and again.\n";
    std::vector<Figures> off, on;
    // Taking turns spreads a slow change in the machine's load over both sides.
    for (int i = 0; i < runs; ++i) {
        off.push_back(one_run(injector, reader, text, false));
        on.push_back(one_run(injector, reader, text, true));
    }
    // Sorts its own copy, so the lists keep their run order for the lines printed per run. An even
    // count gives the upper of the two middle values: with the default 2 runs, the larger one.
    // Each field is sorted separately, so medians of different fields can come from different
    // runs.
    const auto median = [](std::vector<Figures> v, double Figures::*field) {
        std::sort(v.begin(), v.end(), [&](auto &a, auto &b) { return a.*field < b.*field; });
        return v[v.size() / 2].*field;
    };
    std::printf("%zu characters at 40 chars/sec into the focused field, %d runs each way\n",
                text.size(), runs);
    for (int i = 0; i < runs; ++i)
        std::printf("  run %d: off %.2f s, on %.2f s (%d reads; %s)\n", i + 1, off[i].seconds,
                    on[i].seconds, on[i].reads, on[i].verdict.c_str());
    const double t_off = median(off, &Figures::seconds), t_on = median(on, &Figures::seconds);
    std::printf("  typing time, median:            off %.2f s, on %.2f s, on ÷ off %.3f\n", t_off,
                t_on, t_on / t_off);
    // The share printed below divides one median by another, and is set to 0 when no CPU was
    // measured, to avoid dividing by zero.
    const double cpu_on = median(on, &Figures::cpu), read_on = median(on, &Figures::read_cpu);
    std::printf("  typing thread CPU, median:      off %.1f ms, on %.1f ms\n",
                median(off, &Figures::cpu) * 1000, cpu_on * 1000);
    std::printf("  reads' share of it (check on):  %.1f %% (%.1f ms)\n",
                cpu_on > 0 ? read_on / cpu_on * 100 : 0.0, read_on * 1000);
    std::printf("  whole process CPU, median:      off %.1f ms, on %.1f ms (D-Bus thread "
                "included)\n",
                median(off, &Figures::process) * 1000, median(on, &Figures::process) * 1000);
    return 0;
}
