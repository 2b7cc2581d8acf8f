/*
 * Starts, pauses and stops typing runs, each on its own thread, and collects those threads
 * afterwards. Control reaches a worker through the shared atomic flags, followed by a wake of the
 * clock; its end comes back through a mutex-guarded Ended record. Finished threads are joined
 * lazily, by the next start() or set_injector(), or by shutdown().
 */
#include "core/typing/run_controller.h"

#include <chrono>

namespace quillmere {

// Built from the member deps_, which is declared before run_ and so already holds what the
// parameter was moved into.
RunController::RunController(RunDeps deps)
    : deps_(std::move(deps)), run_(std::make_shared<TypingRun>(deps_)) {}

RunController::~RunController() {
    if (!shut_down_)
        shutdown(10.0);
}

bool RunController::set_injector(std::shared_ptr<KeyInjector> injector,
                                 std::shared_ptr<FocusWatch> focus) {
    // Reaping first keeps a worker that has already finished from blocking the change.
    reap();
    if (!workers_.empty() || shut_down_)
        return false;
    deps_.injector = std::move(injector);
    deps_.focus = std::move(focus);
    run_ = std::make_shared<TypingRun>(deps_);
    return true;
}

void RunController::reap() {
    std::erase_if(workers_, [](Worker &w) {
        const std::lock_guard lock(w.ended->mutex);
        if (!w.ended->ended)
            return false;
        // Joining under the lock cannot deadlock: the worker sets ended while holding this mutex
        // and needs it no more after that.
        w.thread.join(); // it has returned or is about to
        return true;
    });
}

std::optional<ResumePoint> RunController::resume_point() const {
    if (deps_.flags->typing)
        return std::nullopt;
    return run_->resume_point();
}

bool RunController::start(RunRequest request) {
    RunFlags &flags = *deps_.flags;
    if (shut_down_ || flags.typing || !deps_.injector)
        return false;
    reap();
    flags.paused = false;
    flags.stop_flag = false;
    // Raised here rather than in the worker, so a second start() is refused even before the thread
    // runs.
    flags.typing = true;
    auto ended = std::make_shared<Ended>();
    // A worker whose last run still gives back its keys may be alive: the run's injector lock
    // makes this one wait for it before its first keystroke.
    flags.focus_held = false;
    flags.adopt_focus = false;
    // Captures shared pointers and the request but not this, so a detached worker can outlive the
    // controller.
    std::thread thread([run = run_, ended, request = std::move(request)] {
        run->_type_worker(request);
        const std::lock_guard lock(ended->mutex);
        ended->ended = true;
        ended->cv.notify_all();
    });
    workers_.push_back({std::move(thread), std::move(ended)});
    return true;
}

void RunController::stop() {
    // Set before the wake, so a woken wait finds the flag.
    deps_.flags->stop_flag = true;
    deps_.clock->wake();
}

std::optional<bool> RunController::toggle_pause() {
    const std::optional<bool> paused = quillmere::toggle_pause(*deps_.flags);
    if (paused)
        deps_.clock->wake();
    return paused;
}

bool RunController::shutdown(double limit) {
    shut_down_ = true;
    stop();
    // One deadline serves all workers, so several slow ones do not multiply the limit.
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(limit));
    bool all_ended = true;
    for (Worker &w : workers_) {
        std::unique_lock lock(w.ended->mutex);
        if (w.ended->cv.wait_until(lock, deadline, [&] { return w.ended->ended; })) {
            lock.unlock();
            w.thread.join();
        } else {
            all_ended = false;
            lock.unlock();
            w.thread.detach(); // it keeps what it shares alive; the process may end under it
        }
    }
    workers_.clear();
    return all_ended;
}

} // namespace quillmere
