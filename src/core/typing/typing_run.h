#pragma once

#include "core/ports/clock.h"
#include "core/ports/focus_watch.h"
#include "core/ports/key_injector.h"
#include "core/ports/random.h"
#include "core/ports/read_back.h"
#include "core/settings/settings_record.h"
#include "core/typing/arrival_check.h"
#include "core/typing/focus_guard.h"
#include "core/typing/keystroke_output.h"
#include "core/typing/pace_plan.h"
#include "core/typing/run_flags.h"
#include "core/typing/run_view.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmere {

inline bool is_word_boundary(char32_t ch) {
    return ch == U' ' || ch == U'\n' || ch == U'\t';
}
inline bool is_sentence_end(char32_t ch) {
    return ch == U'.' || ch == U'!' || ch == U'?' || ch == U'\n';
}

struct RunDeps {
    std::shared_ptr<RunFlags> flags;
    std::shared_ptr<const SettingsRecord> settings;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<Random> random;
    std::shared_ptr<KeyInjector> injector;
    std::shared_ptr<RunView> view;
    // Which window has the focus; null where the backend cannot know.
    std::shared_ptr<FocusWatch> focus = nullptr;
    // What the focused field holds; null where nothing can read it.
    std::shared_ptr<ReadBack> read_back = nullptr;
};

// Where a run that did not finish left the target: it holds the text's first `from`
// characters, then `erase_first` characters that are not the text's (a typo whose erasure the
// stop cut). `elapsed`, the seconds spent typing so far, carries the time-remaining estimate on.
struct ResumePoint {
    std::size_t from = 0;
    int erase_first = 0;
    double elapsed = 0;
    bool operator==(const ResumePoint &) const = default;
};

// What one run is to do.
struct RunRequest {
    std::u32string text;
    ResumePoint resume = {}; // where to go on from; a fresh run starts at nothing typed
    // Hold every keystroke while the focus is away from the window focused when the countdown
    // ended.
    bool focus_guard = true;
    // Above 0: characters per second to use instead of the speed setting (finish by a time).
    double speed = 0;
    // Read the target back as the text goes in, and mend what did not arrive as typed.
    bool read_back = false;
};

// One typing run from countdown to finish; _type_worker runs on the worker thread.
class TypingRun {
public:
    // How long the focus must stay back on the target before typing goes on.
    static constexpr double FOCUS_SETTLE = 0.5;
    // At its own pace, a run looks this many times whether it keeps to its planned end, and
    // moves its pace by at most this factor to keep to it.
    static constexpr std::size_t STEER_POINTS = 100;
    static constexpr double STEER_LIMIT = 2.0;

    explicit TypingRun(RunDeps deps);

    void _type_worker(const RunRequest &request);
    void _type_worker(const std::u32string &text) { _type_worker(RunRequest{text}); }
    bool _aborted();
    double _char_delay();
    // Clears the run flags, then reports the run's last status and the finish updates.
    void _finish(const RunStatus &status);
    void _set_status(const RunStatus &status);
    void _update_progress(double pct, double eta_sec);
    bool _thinking_pause(double duration);

    // Where the last run left its text, when it did not type all of it; any thread.
    std::optional<ResumePoint> resume_point() const;
    bool can_watch_focus() const { return guard_.can_watch(); }

private:
    struct RunState;
    enum class Outcome { done, stopped };

    // Every wait of a run ends at once on a stop, and when the focus leaves the target; the
    // ones a pause should cut, on a pause too.
    enum class Wake { on_stop, on_stop_or_pause };
    // Whether it was cut short.
    bool wait(double seconds, Wake wake);
    // Before every keystroke: holds while the focus is away from the target, and until it has
    // been back for FOCUS_SETTLE; false when the run stops meanwhile.
    bool focus_gate();
    // Backspaces, quickly once a stop is asked for; what they took from the target.
    void erase(RunState &state, int n);
    // Types one character of the text, or of a retype.
    void type_own(RunState &state, char32_t ch);
    Outcome countdown();
    Outcome type_text(RunState &state);
    bool chance(SettingKey key);
    // Sleeps so that the next keystroke comes one delay after the last one was due, but never
    // less than half a delay after `sent_at`.
    void pace_from(double sent_at);
    void restart_pacing() { restart_ = true; }
    bool boundary_pause(const RunState &state);
    // Whether a typo was typed and erased.
    bool maybe_typo(RunState &state, char32_t ch);
    void retype(RunState &state, const std::u32string &chars, double before_lo, double before_hi,
                double after_lo, double after_hi);
    void word_step(RunState &state, char32_t ch);
    void sentence_step(RunState &state, char32_t ch);
    double time_remaining(const RunState &state, double elapsed) const;
    // At a checkpoint: reads the target and mends it until it holds what it should, at most
    // ArrivalCheck::MAX_TRIES times; `may_undo` when the last keystroke may have set off a
    // replacement. False when the run stopped meanwhile.
    bool check_arrival(RunState &state, bool may_undo);
    // The keystrokes of one mend counted from `from` in the text; false when they were cut.
    // `set_off` tells whether the last of them was a character the target may replace.
    bool mend(RunState &state, const MendPlan &plan, std::size_t from, bool &set_off);
    // Types the text again up to `due`, or up to and with the next character the target may
    // replace or a line feed; false when it was cut.
    bool retype_to(RunState &state, std::size_t due, bool &set_off);
    // After an undo: whether the field showed its effect within ArrivalCheck::UNDO_SETTLE.
    bool undo_shown();
    // At its own pace: sets the speed so that what is left, `rest` on average, ends at the
    // run's planned end.
    void steer(const RunState &state, const RunCost &rest);

    RunDeps deps_;
    KeystrokeOutput out_;
    FocusGuard guard_;
    // When the latest keystroke was due, and whether the schedule starts afresh at the next
    // one; the worker's alone.
    double last_due_ = 0;
    bool restart_ = true;
    double speed_ = 0;         // the run's own pace, or 0 for the speed setting
    double planned_speed_ = 0; // that pace as planned, which steering keeps near
    // At its own pace: the cost of the text from every steer_step_-th character on, from where
    // the run began.
    std::vector<RunCost> ahead_;
    std::size_t steer_step_ = 1;
    double held_total_ = 0;               // seconds this run has held, by F6 or for the focus
    RunStatus last_shown_{};              // what the status showed before the focus went away
    std::unique_ptr<ArrivalCheck> check_; // this run's, when it reads the target back
    // Held from prepare to end_run, so a run started while the last one still gives back its
    // keys waits for it: one thread at a time uses the injector.
    std::mutex injector_mutex_;
    mutable std::mutex point_mutex_;
    std::optional<ResumePoint> point_;
};

} // namespace quillmere
