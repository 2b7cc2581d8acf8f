#pragma once

#include "core/typing/typing_run.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace quillmere {

// Owns the run flags, the typing run and one worker thread per run. Who writes the flags:
// `typing` is set by start() and cleared by the worker's finish path; `paused` is cleared by
// start() and flipped by toggle_pause(); `stop_flag` is cleared by start() and set by stop()
// and shutdown(). Every thread may read them.
class RunController {
public:
    explicit RunController(RunDeps deps);
    // Shuts down, if shutdown() has not been called.
    ~RunController();
    RunController(const RunController &) = delete;
    RunController &operator=(const RunController &) = delete;

    const std::shared_ptr<RunFlags> &flags() const { return deps_.flags; }

    // UI thread: the injector for the runs to come, and the backend's focus watch (null when
    // it cannot know the focus), once the input backend is ready. False (and nothing changes)
    // while a worker is alive: it uses the ones it started with.
    bool set_injector(std::shared_ptr<KeyInjector> injector,
                      std::shared_ptr<FocusWatch> focus = nullptr);
    bool can_watch_focus() const { return run_->can_watch_focus(); }

    // UI thread: starts a run on a worker thread of its own. False while a run is going, and
    // after shutdown.
    bool start(RunRequest request);
    bool start(std::u32string text) { return start(RunRequest{std::move(text)}); }
    // Where the last run left its text when it did not type all of it, once it has ended.
    std::optional<ResumePoint> resume_point() const;
    // Any thread: ends the run at once, whatever it is waiting for.
    void stop();
    // Any thread: pauses or resumes a run that is going and returns whether it is now paused;
    // nothing when no run is going. A run holding because the focus left its target goes on
    // into the window focused now.
    std::optional<bool> toggle_pause();

    // The end of the process: stops the run and waits up to `limit` seconds for every worker
    // to end; each gives back what it borrowed from the injector on its way out. Returns
    // whether all ended. One that did not is left to itself, never raced for the injector; the
    // next start gives its keys back.
    bool shutdown(double limit);

private:
    // Shared with its thread, which may outlive the controller when it does not end in time.
    struct Ended {
        std::mutex mutex;
        std::condition_variable cv;
        bool ended = false;
    };
    struct Worker {
        std::thread thread;
        std::shared_ptr<Ended> ended;
    };
    // Joins the workers that have ended.
    void reap();

    RunDeps deps_;
    std::shared_ptr<TypingRun> run_;
    std::vector<Worker> workers_; // UI thread only
    bool shut_down_ = false;
};

} // namespace quillmere
