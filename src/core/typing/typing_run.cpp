#include "core/typing/typing_run.h"

#include "core/typing/grapheme.h"
#include "core/typing/pace_plan.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <stdexcept>

namespace quillmere {

namespace {

// A hold for the focus waits for a change, a stop or F6; this only bounds a single sleep.
constexpr double HOLD_STEP = 3600;

// The run looks at the target after these: a word or line ends, a quote that a word
// processor turns curly as it arrives, or punctuation, which ends a word for its corrections
// as a space does (a capital comes at "next," already, and an undo after the space would take
// back the space).
bool sets_off(char32_t ch) {
    static constexpr std::u32string_view MARKS = U"\"',.;:!?";
    return is_word_boundary(ch) || MARKS.find(ch) != std::u32string_view::npos;
}

} // namespace

struct TypingRun::RunState {
    std::u32string_view text;
    std::vector<bool> boundaries; // of `text`, see cluster_boundaries
    std::size_t typed_to = 0;     // text[0, typed_to) has been typed, retypes aside
    std::size_t held = 0;         // the target holds text[0, held) ...
    int junk = 0;                 // ... then this many characters that are not the text's
    std::u32string word_buf;
    std::u32string sentence_buf;
    long long words_done = 0;
    long long typed = 0;
    bool typing = false;   // the countdown is over
    double start_time = 0; // when typing began, less the time earlier runs of the text took
    double deadline = 0;   // runs at their own pace: when the text should be done, holds aside
    // Mends since the target last held what it should: a mend cut short to look again goes on
    // counting at the next checkpoint, so a place that never comes right is let be in the end.
    int mends = 0, mend_tries = 0; // all of them, and those that erase or type

    // Whether the last n characters typed can be erased without taking more with them.
    bool erasable_tail(std::size_t n) const {
        return n <= held && erasable(boundaries, held - n, held);
    }
    // Counts what the target holds now and did not before; what a mend typed again is not new.
    bool count_new() {
        if (held <= typed_to)
            return false;
        typed += static_cast<long long>(held - typed_to);
        typed_to = held;
        return true;
    }
};

TypingRun::TypingRun(RunDeps deps)
    : deps_(std::move(deps)), out_(deps_.injector, deps_.clock, deps_.random,
                                   [flags = deps_.flags] { return flags->stop_flag.load(); }),
      guard_(deps_.focus) {
    // The injector's own waits (for a spare key, for a held modifier) end on a stop too.
    if (deps_.injector) {
        deps_.injector->set_stop_check([flags = deps_.flags] { return flags->stop_flag.load(); });
        // Where the backend can, the focus is checked in the same step as each keystroke.
        guard_.tell([injector = deps_.injector](std::uint64_t window) {
            return injector->keep_to_window(window);
        });
    }
    // A change of focus ends the wait the run is in, so it holds before its next keystroke.
    if (deps_.focus)
        deps_.focus->on_change([clock = deps_.clock] { clock->wake(); });
    out_.set_gate([this] { return focus_gate(); });
}

void TypingRun::_set_status(const RunStatus &given) {
    // Only while the run goes: its end is reported after the flags say it is over, when the
    // next run (on another thread) may already be using this.
    using Kind = RunStatus::Kind;
    RunStatus status = given;
    status.guard_blind = status.kind == Kind::typing && guard_.blind();
    if (status.kind != Kind::focus_lost && status.kind != Kind::done &&
        status.kind != Kind::stopped && status.kind != Kind::failed)
        last_shown_ = status;
    deps_.view->status(status);
}

void TypingRun::_update_progress(double pct, double eta_sec) {
    deps_.view->progress(pct, eta_sec);
}

void TypingRun::_finish(const RunStatus &status) {
    guard_.disarm();
    deps_.flags->typing = false;
    deps_.flags->paused = false;
    // After the flags: an F6 that still saw the run going then posts its "Paused" before this
    // report, or finds the run over when its update runs, so it never stands over the end.
    _set_status(status);
    deps_.view->finished();
}

std::optional<ResumePoint> TypingRun::resume_point() const {
    const std::lock_guard lock(point_mutex_);
    return point_;
}

bool TypingRun::_aborted() {
    RunFlags &flags = *deps_.flags;
    if (flags.stop_flag)
        return true;
    const double held_from = deps_.clock->now();
    while (flags.paused) {
        if (flags.stop_flag)
            return true;
        deps_.clock->sleep_unless(0.05, [&flags] { return flags.stop_flag || !flags.paused; });
        restart_pacing();
    }
    held_total_ += deps_.clock->now() - held_from;
    return flags.stop_flag;
}

bool TypingRun::wait(double seconds, Wake wake) {
    const RunFlags &flags = *deps_.flags;
    return deps_.clock->sleep_unless(seconds, [this, &flags, wake] {
        return flags.stop_flag || guard_.away() || (wake == Wake::on_stop_or_pause && flags.paused);
    });
}

bool TypingRun::focus_gate() {
    if (!guard_.away_now())
        return true;
    RunFlags &flags = *deps_.flags;
    Clock &clock = *deps_.clock;
    const double held_from = clock.now();
    flags.adopt_focus = false;
    flags.focus_held = true;
    _set_status({RunStatus::Kind::focus_lost, 0, 0, guard_.title()});
    bool go = true;
    for (;;) {
        if (flags.adopt_focus) {
            guard_.adopt();
            break;
        }
        // Nothing more reaches the target: what a stop cut short, a resume completes.
        if (flags.stop_flag) {
            go = false;
            break;
        }
        if (guard_.away()) {
            clock.sleep_unless(
                HOLD_STEP, [&] { return flags.stop_flag || flags.adopt_focus || !guard_.away(); });
            continue;
        }
        // Back: the user may only be passing through, or the window still raising.
        if (clock.sleep_unless(FOCUS_SETTLE, [&] {
                return flags.stop_flag || flags.adopt_focus || guard_.away();
            }))
            continue;
        if (!guard_.away_now())
            break;
        // The change that takes it away again is still on its way to the watch.
        clock.sleep_unless(FOCUS_SETTLE, [&] { return flags.stop_flag || flags.adopt_focus; });
    }
    flags.focus_held = false;
    flags.adopt_focus = false;
    held_total_ += clock.now() - held_from;
    restart_pacing();
    if (go)
        _set_status(last_shown_);
    return go;
}

double TypingRun::_char_delay() {
    const double speed = speed_ > 0 ? speed_ : deps_.settings->get(SettingKey::speed);
    if (speed == 0)
        throw std::runtime_error("Speed is 0; set it above 0 to type");
    const double base = 1.0 / speed;
    const double jitter =
        base * static_cast<double>(deps_.settings->get_int(SettingKey::randomness)) / 100.0;
    return std::max(0.002, base + deps_.random->uniform(-jitter, jitter));
}

void TypingRun::pace_from(double sent_at) {
    const double delay = _char_delay();
    // The interval runs from when the key was due, so the time spent sending it, a late
    // wake-up or a busy X server do not add up over a run. Deliberate waits (typos, retypes,
    // pauses) restart the schedule instead. What is behind is made up by keys at no less than
    // half their delay, as a person speeds up a little, never in a burst; more than CATCH_UP
    // behind, the rest is dropped. Half a delay counts from when the send returned: a send
    // held up by a busy X server reaches it only then.
    constexpr double CATCH_UP = 0.5;
    const double now = deps_.clock->now();
    const double from = restart_ ? sent_at : std::max(last_due_, sent_at - CATCH_UP);
    restart_ = false;
    last_due_ = from + delay;
    const double left = std::max(last_due_, now + delay / 2) - now;
    if (left > 0)
        wait(left, Wake::on_stop_or_pause);
}

bool TypingRun::chance(SettingKey key) {
    const double c = deps_.settings->get(key);
    return c > 0 && deps_.random->real() < c / 100.0;
}

bool TypingRun::_thinking_pause(double duration) {
    Clock &clock = *deps_.clock;
    double end = clock.now() + duration;
    while (clock.now() < end) {
        if (deps_.flags->stop_flag)
            return true;
        if (guard_.away()) {
            // The pause stands still while the run holds for the focus.
            const double held_before = held_total_;
            if (!focus_gate())
                return true;
            end += held_total_ - held_before;
            continue;
        }
        const double remaining = std::max(0.0, end - clock.now());
        _set_status({RunStatus::Kind::thinking, 0, remaining});
        wait(std::min(1.0, remaining + 0.01), Wake::on_stop);
    }
    return false;
}

bool TypingRun::boundary_pause(const RunState &state) {
    if (state.words_done <= 0 || !chance(SettingKey::pause_chance))
        return false;
    const double lo = std::max<double>(1, deps_.settings->get_int(SettingKey::pause_min));
    const double hi = std::max<double>(lo, deps_.settings->get_int(SettingKey::pause_max));
    const bool stopped = _thinking_pause(deps_.random->uniform(lo, hi));
    restart_pacing();
    if (stopped)
        return true;
    _set_status({RunStatus::Kind::typing});
    return false;
}

bool TypingRun::maybe_typo(RunState &state, char32_t ch) {
    if (!is_letter(ch) || !chance(SettingKey::typo_chance))
        return false;
    const char32_t wrong = out_._nearby_key(ch);
    if (!stands_alone(state.text.substr(0, state.held), wrong))
        return false;
    if (!out_._type_char(wrong))
        return true;
    ++state.junk;
    wait(deps_.random->uniform(0.15, 0.55), Wake::on_stop_or_pause);
    // The wrong letter goes even when stopping, so the target holds a part of the text.
    erase(state, 1);
    wait(deps_.random->uniform(0.05, 0.25), Wake::on_stop_or_pause);
    restart_pacing();
    return true;
}

void TypingRun::erase(RunState &state, int n) {
    const RunFlags &flags = *deps_.flags;
    const int sent = out_._backspace(n, [&flags] { return flags.stop_flag.load(); });
    // An editor takes back the last character first: a typo's letter, then the text's.
    const int from_junk = std::min(sent, state.junk);
    state.junk -= from_junk;
    state.held -= static_cast<std::size_t>(sent - from_junk);
}

void TypingRun::type_own(RunState &state, char32_t ch) {
    if (out_._type_char(ch))
        ++state.held;
}

void TypingRun::retype(RunState &state, const std::u32string &chars, double before_lo,
                       double before_hi, double after_lo, double after_hi) {
    // A stop or pause before the erasure drops the retype; one during it leaves what stands
    // a part of the text, and a pause after it holds before the characters come back.
    if (wait(deps_.random->uniform(before_lo, before_hi), Wake::on_stop_or_pause))
        return;
    erase(state, static_cast<int>(chars.size()));
    wait(deps_.random->uniform(after_lo, after_hi), Wake::on_stop_or_pause);
    restart_pacing();
    for (char32_t c : chars) {
        if (_aborted())
            return;
        const double sent_at = deps_.clock->now();
        const std::size_t before = state.held;
        type_own(state, c);
        if (state.held == before)
            return;
        pace_from(sent_at);
    }
}

void TypingRun::word_step(RunState &state, char32_t ch) {
    // Up to two characters stay in the buffer and join the next word.
    if (!is_word_boundary(ch) || state.word_buf.size() <= 2)
        return;
    if (chance(SettingKey::word_retype) && state.erasable_tail(state.word_buf.size()))
        retype(state, state.word_buf, 0.2, 0.6, 0.3, 0.8);
    ++state.words_done;
    state.word_buf.clear();
}

void TypingRun::sentence_step(RunState &state, char32_t ch) {
    // A short sentence runs on into the next one.
    if (!is_sentence_end(ch) || state.sentence_buf.size() <= 15)
        return;
    if (chance(SettingKey::sentence_retype)) {
        const auto drawn = static_cast<std::size_t>(deps_.random->integer(15, 45));
        const std::size_t n = std::min(state.sentence_buf.size(), drawn);
        if (state.erasable_tail(n))
            retype(state, state.sentence_buf.substr(state.sentence_buf.size() - n), 0.3, 0.8, 0.5,
                   1.5);
    }
    state.sentence_buf.clear();
}

TypingRun::Outcome TypingRun::countdown() {
    for (int r = COUNTDOWN_STEPS; r >= 1; --r) {
        if (deps_.flags->stop_flag)
            return Outcome::stopped;
        _set_status({RunStatus::Kind::countdown, r});
        if (wait(1.0, Wake::on_stop))
            return Outcome::stopped;
    }
    return Outcome::done;
}

double TypingRun::time_remaining(const RunState &state, double elapsed) const {
    const auto left = static_cast<double>(state.text.size()) - static_cast<double>(state.typed);
    // At its own pace the run keeps to the end it was planned for, pushed back by its holds.
    if (speed_ > 0)
        return std::max(0.0, state.deadline + held_total_ - deps_.clock->now());
    return left * (elapsed / static_cast<double>(state.typed));
}

void TypingRun::steer(const RunState &state, const RunCost &rest) {
    // Chance (a run of typos, a retyped sentence) moves a run off its planned end; the pace of
    // what is left makes up for it, within STEER_LIMIT of the planned pace so that the end of a
    // run never turns into a burst or a crawl.
    const double left = state.deadline + held_total_ - deps_.clock->now() - rest.fixed;
    const auto randomness = static_cast<double>(deps_.settings->get_int(SettingKey::randomness));
    const double speed = rest.delays <= 0 ? planned_speed_
                         : left <= 0      ? FASTEST_SPEED
                                          : speed_for_delay(left / rest.delays, randomness);
    speed_ = std::clamp(speed, std::max(SLOWEST_SPEED, planned_speed_ / STEER_LIMIT),
                        std::min(FASTEST_SPEED, planned_speed_ * STEER_LIMIT));
}

TypingRun::Outcome TypingRun::type_text(RunState &state) {
    Clock &clock = *deps_.clock;
    const std::u32string_view text = state.text;
    const auto total = static_cast<long long>(text.size());
    const long long report_every = std::max(1LL, total / 200);
    restart_pacing();
    _set_status({RunStatus::Kind::typing});

    const std::size_t steer_from = state.held;
    // The index follows what the target holds: a mend may take some of it back, or find some
    // already there.
    for (std::size_t i = state.held; i < text.size(); i = state.held) {
        const char32_t ch = text[i];
        if (_aborted())
            return Outcome::stopped;
        if (const std::size_t k = (i - steer_from) / steer_step_;
            k < ahead_.size() && (i - steer_from) % steer_step_ == 0)
            steer(state, ahead_[k]);
        if (is_word_boundary(ch) && boundary_pause(state))
            return Outcome::stopped;
        // A stop or pause during a typo holds before the right letter.
        if (maybe_typo(state, ch) && _aborted())
            return Outcome::stopped;
        // A line's end is looked at before Enter too: in a word processor the next look is in
        // the next paragraph.
        if (ch == U'\n' && !check_arrival(state, false))
            return Outcome::stopped;
        if (state.held != i)
            continue;

        const double sent_at = clock.now();
        if (!out_._type_char(ch))
            return Outcome::stopped;
        ++state.held;
        const bool fresh = state.count_new();
        state.word_buf.push_back(ch);
        state.sentence_buf.push_back(ch);
        pace_from(sent_at);

        word_step(state, ch);
        sentence_step(state, ch);
        if (sets_off(ch) && !check_arrival(state, true))
            return Outcome::stopped;

        if (fresh && (state.typed % report_every == 0 || state.typed == total)) {
            const double elapsed = clock.now() - state.start_time;
            _update_progress(static_cast<double>(state.typed) / static_cast<double>(total) * 100.0,
                             time_remaining(state, elapsed));
        }
    }
    // The last look, where the text ends without a checkpoint of its own too.
    const bool boundary_last = !text.empty() && sets_off(text.back());
    if (!check_arrival(state, boundary_last))
        return Outcome::stopped;
    return state.held < text.size() ? type_text(state) : Outcome::done;
}

bool TypingRun::check_arrival(RunState &state, bool may_undo) {
    if (!check_ || !check_->active() || state.junk > 0)
        return true;
    using Kind = ArrivalCheck::Look::Kind;
    // A target whose undo showed nothing is not asked again at this place: it would take back
    // typing instead.
    bool undo_works = true;
    int settles = 0;
    // Where a mend's retype, cut short to look right after a character the target may
    // replace, goes on to.
    std::size_t due = 0;
    for (;;) {
        const ArrivalCheck::Look look =
            check_->look(state.text, state.held, {}, may_undo && undo_works);
        if (look.kind == Kind::untrusted)
            return true; // the rest of a cut retype is typed as the text is
        if (look.kind == Kind::fine) {
            state.held += look.plan.skip_ahead;
            state.count_new();
            if (state.held >= due) {
                state.mends = state.mend_tries = 0;
                return true;
            }
            _set_status({RunStatus::Kind::mending});
            bool set_off = false;
            if (!retype_to(state, due, set_off))
                return false;
            may_undo = set_off;
            _set_status({RunStatus::Kind::typing});
            continue;
        }
        // A busy target shows what it was sent a little late, or is still replacing it: a
        // field that changes while it is looked at is looked at again before it is mended.
        if (settles < ArrivalCheck::MAX_SETTLES) {
            ++settles;
            if (wait(ArrivalCheck::SETTLE_STEP, Wake::on_stop_or_pause)) {
                if (_aborted())
                    return false;
            } else if (check_->changed_since_look()) {
                continue;
            }
        }
        // Undos are not counted: one follows a retype or a checkpoint's first look at most.
        if (state.mend_tries == ArrivalCheck::MAX_TRIES) {
            state.mends = state.mend_tries = 0;
            check_->let_stand(state.held);
            return true;
        }
        _set_status({RunStatus::Kind::mending});
        check_->mended(look.plan, state.mends++ == 0);
        state.mend_tries += look.plan.undo ? 0 : 1;
        due = std::max(due, state.held);
        bool set_off = false;
        if (!mend(state, look.plan, look.from, set_off))
            return false;
        if (look.plan.undo) {
            undo_works = undo_shown();
            if (_aborted())
                return false;
        }
        // What the mend typed again may be replaced again, and is taken back the same way.
        may_undo = set_off;
        _set_status({RunStatus::Kind::typing});
    }
}

bool TypingRun::undo_shown() {
    Clock &clock = *deps_.clock;
    const double until = clock.now() + ArrivalCheck::UNDO_SETTLE;
    while (!check_->changed_since_look())
        if (clock.now() >= until || wait(ArrivalCheck::SETTLE_STEP, Wake::on_stop_or_pause))
            return false;
    return true;
}

bool TypingRun::mend(RunState &state, const MendPlan &plan, std::size_t from, bool &set_off) {
    const RunFlags &flags = *deps_.flags;
    restart_pacing();
    if (plan.undo) {
        // A backend without the shortcut leaves it to the erasure the next look plans.
        out_._tap(NamedKey::Undo);
        return !flags.stop_flag;
    }
    for (int k = 0; k < plan.delete_after; ++k) {
        if (_aborted())
            return false;
        const double sent_at = deps_.clock->now();
        if (!out_._tap(NamedKey::Delete))
            return !flags.stop_flag;
        pace_from(sent_at);
    }
    const std::size_t due = state.held;
    state.held = std::min(due, from + plan.keep);
    for (int k = 0; k < plan.erase; ++k) {
        // Cut by a stop: a resume takes back the rest first.
        if (_aborted() || out_._backspace(1) == 0) {
            state.junk = plan.erase - k;
            return false;
        }
    }
    if (!retype_to(state, due, set_off))
        return false;
    if (state.held == due) {
        state.held += plan.skip_ahead;
        state.count_new();
    }
    return true;
}

bool TypingRun::retype_to(RunState &state, std::size_t due, bool &set_off) {
    while (state.held < due) {
        const char32_t ch = state.text[state.held];
        if (_aborted())
            return false;
        const double sent_at = deps_.clock->now();
        const std::size_t before = state.held;
        type_own(state, ch);
        if (state.held == before)
            return false;
        pace_from(sent_at);
        // The target may indent the new line again, or replace what this character ends, as
        // it did when it was first typed: the next look sees to that, right after it.
        set_off = sets_off(ch);
        if (ch == U'\n' || set_off)
            break;
    }
    return true;
}

void TypingRun::_type_worker(const RunRequest &request) {
    std::unique_lock<std::mutex> injector_lock(injector_mutex_, std::defer_lock);
    RunStatus last{RunStatus::Kind::stopped};
    RunState state;
    state.text = request.text;
    state.held = state.typed_to = std::min(request.resume.from, request.text.size());
    state.typed = static_cast<long long>(state.held);
    state.junk = request.resume.erase_first;
    state.words_done = state.held > 0 ? 1 : 0;
    speed_ = request.speed;
    held_total_ = 0;
    guard_.disarm();
    check_.reset();
    bool done = false;
    try {
        if (countdown() == Outcome::done) {
            // The window focused now is the one the user put the focus in during the countdown.
            guard_.arm(request.focus_guard);
            state.typing = true;
            state.start_time = deps_.clock->now() - request.resume.elapsed;
            ahead_.clear();
            if (speed_ > 0) {
                const auto randomness =
                    static_cast<double>(deps_.settings->get_int(SettingKey::randomness));
                planned_speed_ = speed_;
                steer_step_ =
                    std::max<std::size_t>(1, (request.text.size() - state.held) / STEER_POINTS);
                ahead_ = costs_ahead(request.text, *deps_.settings, state.held, steer_step_);
                state.deadline = deps_.clock->now() +
                                 (ahead_.empty() ? 0.0 : ahead_[0].seconds_at(speed_, randomness));
            }
            injector_lock.lock();
            out_.prepare(std::u32string_view(request.text).substr(state.held));
            state.boundaries = cluster_boundaries(request.text);
            // What a stop left of a typo goes first, so the target holds a part of the text.
            erase(state, state.junk);
            if (request.read_back && deps_.read_back && state.junk == 0) {
                check_ = std::make_unique<ArrivalCheck>(deps_.read_back);
                check_->begin(state.held);
            }
            if (state.junk == 0 && type_text(state) == Outcome::done) {
                _update_progress(100, 0);
                last = {RunStatus::Kind::done};
                done = true;
            }
            if (check_)
                last.verdict = check_->verdict(done);
        }
    } catch (const std::exception &e) {
        last = {RunStatus::Kind::failed, 0, 0, e.what()};
    } catch (...) {
        last = {RunStatus::Kind::failed, 0, 0, "unexpected failure"};
    }
    {
        const std::lock_guard lock(point_mutex_);
        if (done)
            point_.reset();
        else
            point_ = ResumePoint{state.held, state.junk,
                                 state.typing ? deps_.clock->now() - state.start_time
                                              : request.resume.elapsed};
    }
    // The run is over once its last keystroke is out: F6 now starts a new run instead of
    // pausing this one. Remapped keys go back after that, once the target has read the last
    // characters.
    _finish(last);
    if (injector_lock.owns_lock())
        out_.end_run();
}

} // namespace quillmere
