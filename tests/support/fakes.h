#pragma once

// Test doubles for the typing engine: a virtual clock, a scripted random source, a
// recording injector and a recording view.

#include "core/ports/clock.h"
#include "core/ports/focus_watch.h"
#include "core/ports/key_injector.h"
#include "core/ports/random.h"
#include "core/typing/run_view.h"
#include "gui/run_status_look.h" // header only: the colours the window gives each status

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace quillmere::testing {

// Sleep advances time at once and is recorded (a sleep cut short, as long as it lasted);
// actions scheduled with at() run when the virtual time first reaches their moment, as a user
// acting at that instant would.
class VirtualClock : public Clock {
public:
    double t = 1000.0;
    std::vector<double> sleeps;

    double now() override { return t; }
    void sleep(double seconds) override {
        sleeps.push_back(seconds);
        t += std::max(0.0, seconds);
        run_due();
    }
    // Runs the actions due meanwhile and ends at the first moment `woken` holds after one.
    bool sleep_unless(double seconds, const std::function<bool()> &woken) override {
        const double start = t, end = t + std::max(0.0, seconds);
        bool cut = woken();
        while (!cut && !actions_.empty() && actions_.begin()->first <= end + 1e-12) {
            t = std::max(t, actions_.begin()->first);
            run_due();
            cut = woken();
        }
        if (!cut) {
            t = end;
            run_due();
            cut = woken();
        }
        sleeps.push_back(t - start);
        return cut;
    }
    // Its waits look at their condition after every scheduled moment: nothing to wake.
    void wake() override {}
    void at(double when, std::function<void()> action) {
        actions_.emplace(when, std::move(action));
    }
    double total_slept() const {
        double sum = 0;
        for (double s : sleeps)
            sum += s;
        return sum;
    }

private:
    void run_due() {
        while (!actions_.empty() && actions_.begin()->first <= t + 1e-12) {
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
    }
    std::multimap<double, std::function<void()>> actions_;
};

// Every draw comes from a queue; an empty queue gives a fixed default.
class ScriptedRandom : public Random {
public:
    std::deque<double> reals;     // real()
    std::deque<double> fractions; // uniform(): position between the bounds, 0..1
    std::deque<std::int64_t> integers;
    std::deque<std::size_t> picks;
    double default_real = 0.999999; // fires only chances of 100 or more
    double default_fraction = 0.5;
    int real_draws = 0;

    double real() override {
        ++real_draws;
        return take(reals, default_real);
    }
    double uniform(double a, double b) override {
        return a + (b - a) * take(fractions, default_fraction);
    }
    std::int64_t integer(std::int64_t a, std::int64_t b) override {
        return std::clamp(take(integers, a), std::min(a, b), std::max(a, b));
    }
    char32_t pick(std::u32string_view letters) override {
        return letters[std::min(take(picks, std::size_t{0}), letters.size() - 1)];
    }

private:
    template <class T> static T take(std::deque<T> &queue, T fallback) {
        if (queue.empty())
            return fallback;
        T value = queue.front();
        queue.pop_front();
        return value;
    }
};

struct Keystroke {
    enum Kind { character, enter, tab, backspace, del, undo } kind;
    char32_t ch = 0;
    double at = 0;
    bool operator==(const Keystroke &o) const { return kind == o.kind && ch == o.ch; }
};

class RecordingInjector : public KeyInjector {
public:
    explicit RecordingInjector(Clock *clock = nullptr) : clock_(clock) {}
    std::vector<Keystroke> keys;
    std::u32string prepared;
    std::atomic<int> end_runs{0}; // read by tests while a worker may still end its run
    int fail_at = -1;             // index of the keystroke that fails
    std::function<void(const Keystroke &)> on_key;

    InjectResult prepare(std::u32string_view upcoming) override {
        prepared = upcoming;
        ++prepares;
        max_active = std::max(max_active.load(), ++active);
        return InjectResult::success();
    }
    InjectResult type_char(char32_t ch) override { return record({Keystroke::character, ch}); }
    InjectResult tap(NamedKey key) override {
        switch (key) {
        case NamedKey::Enter:
            return record({Keystroke::enter});
        case NamedKey::Tab:
            return record({Keystroke::tab});
        case NamedKey::Delete:
            return record({Keystroke::del});
        case NamedKey::Undo:
            return record({Keystroke::undo});
        case NamedKey::Backspace:
            break;
        }
        return record({Keystroke::backspace});
    }
    void end_run() override {
        --active;
        ++end_runs;
    }
    // Runs between prepare and end_run: more than one at a time means two workers.
    std::atomic<int> active{0}, max_active{0}, prepares{0};

    // What an editor shows after these keys: characters insert, Backspace deletes one; the
    // caret stays at the end, so Delete takes nothing, and nothing here is undone.
    std::u32string replay() const { return replay(keys); }
    static std::u32string replay(const std::vector<Keystroke> &keys) {
        std::u32string text;
        for (const auto &k : keys) {
            switch (k.kind) {
            case Keystroke::character:
                text.push_back(k.ch);
                break;
            case Keystroke::enter:
                text.push_back(U'\n');
                break;
            case Keystroke::tab:
                text.push_back(U'\t');
                break;
            case Keystroke::backspace:
                if (!text.empty())
                    text.pop_back();
                break;
            case Keystroke::del:
            case Keystroke::undo:
                break;
            }
        }
        return text;
    }
    int count(Keystroke::Kind kind) const {
        return static_cast<int>(std::count_if(keys.begin(), keys.end(),
                                              [&](const Keystroke &k) { return k.kind == kind; }));
    }

private:
    InjectResult record(Keystroke k) {
        if (fail_at == static_cast<int>(keys.size()))
            return InjectResult::lost("the X server connection was lost");
        k.at = clock_ ? clock_->now() : 0;
        keys.push_back(k);
        if (on_key)
            on_key(k);
        return InjectResult::success();
    }
    Clock *clock_;
};

// The focus as a test moves it; the change is told on the calling thread, as a backend tells it
// on its own.
class FakeFocusWatch : public FocusWatch {
public:
    FocusedWindow focused() override {
        const std::lock_guard lock(mutex_);
        return now_;
    }
    // What the look right before a keystroke finds, where it differs from the watch's view.
    FocusedWindow focused_now() override {
        const std::lock_guard lock(mutex_);
        return at_once_.value_or(now_);
    }
    void set_at_once(std::optional<FocusedWindow> at_once) {
        const std::lock_guard lock(mutex_);
        at_once_ = std::move(at_once);
    }
    void on_change(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }
    void focus(std::uint64_t id, std::string title) { focus(FocusedWindow{id, std::move(title)}); }
    // The focus on a window the watch cannot see.
    void unseen() { focus(FocusedWindow{0, {}, false}); }
    void focus(FocusedWindow now) {
        std::function<void()> changed;
        {
            const std::lock_guard lock(mutex_);
            now_ = std::move(now);
            changed = changed_;
        }
        if (changed)
            changed();
    }

private:
    std::mutex mutex_;
    FocusedWindow now_{1, "Target"};
    std::optional<FocusedWindow> at_once_;
    std::function<void()> changed_;
};

struct StatusReport {
    std::string text;
    std::string colour;
    double at;
};
struct ProgressReport {
    double pct, eta;
    double at;
};

class RecordingView : public RunView {
public:
    explicit RecordingView(Clock *clock = nullptr) : clock_(clock) {}
    std::vector<StatusReport> statuses;
    std::vector<ProgressReport> progresses;
    int finishes = 0;
    std::vector<std::string> order; // "status", "progress", "finished"
    std::string verdict;            // what the last status said of the check

    // As the window shows it: the text and the colour.
    void status(const RunStatus &status) override {
        verdict = status.verdict;
        statuses.push_back({status_text(status), status_colour(status.kind), when()});
        order.push_back("status");
    }
    void progress(double pct, double eta) override {
        progresses.push_back({pct, eta, when()});
        order.push_back("progress");
    }
    void finished() override {
        ++finishes;
        order.push_back("finished");
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto &s : statuses)
            out.push_back(s.text);
        return out;
    }

private:
    double when() const { return clock_ ? clock_->now() : 0; }
    Clock *clock_;
};

} // namespace quillmere::testing
