#pragma once

#include "core/ports/clock.h"
#include "core/ports/key_injector.h"
#include "core/ports/random.h"
#include "core/settings/settings_record.h"
#include "core/typing/keystroke_output.h"
#include "core/typing/run_flags.h"
#include "core/typing/run_view.h"

#include <memory>
#include <mutex>
#include <string>

namespace quillmere {

struct RunDeps {
    std::shared_ptr<RunFlags> flags;
    std::shared_ptr<const SettingsRecord> settings;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Random> random;
    std::shared_ptr<KeyInjector> injector;
    std::shared_ptr<RunView> view;
};

// One typing run from countdown to finish; _type_worker runs on the worker thread.
class TypingRun {
public:
    explicit TypingRun(RunDeps deps);

    void _type_worker(const std::u32string &text);
    bool _aborted();
    double _char_delay();
    // Clears the run flags, then reports the run's last status and the finish updates.
    void _finish(const RunStatus &status);
    void _set_status(const RunStatus &status);
    void _update_progress(double pct, double eta_sec);
    bool _thinking_pause(double duration);

private:
    struct RunState;
    enum class Outcome { done, stopped };

    // Every wait of a run ends at once on a stop; the ones a pause should cut, on a pause too.
    enum class Wake { on_stop, on_stop_or_pause };
    // Whether it was cut short.
    bool wait(double seconds, Wake wake);
    // Backspaces, quickly once a stop is asked for.
    void erase(int n);
    Outcome countdown();
    Outcome type_text(const std::u32string &text);
    bool chance(SettingKey key);
    // Sleeps so that the next keystroke comes one delay after the last one was due, but never
    // less than half a delay after `sent_at`.
    void pace_from(double sent_at);
    void restart_pacing() { restart_ = true; }
    bool boundary_pause(const RunState &state);
    // Whether a typo was typed and erased.
    bool maybe_typo(const RunState &state, char32_t ch);
    void retype(const std::u32string &chars, double before_lo, double before_hi, double after_lo,
                double after_hi);
    void word_step(RunState &state, char32_t ch);
    void sentence_step(RunState &state, char32_t ch);

    RunDeps deps_;
    KeystrokeOutput out_;
    // When the latest keystroke was due, and whether the schedule starts afresh at the next
    // one; the worker's alone.
    double last_due_ = 0;
    bool restart_ = true;
    // Held from prepare to end_run, so a run started while the last one still gives back its
    // keys waits for it: one thread at a time uses the injector.
    std::mutex injector_mutex_;
};

} // namespace quillmere
