// Which window is in front: GetForegroundWindow, followed through EVENT_SYSTEM_FOREGROUND on a
// thread of the watch's own, since an out-of-context event hook is called from its thread's
// message loop. A timer on that loop looks as well: Wine did not report a foreground change that
// another process made, and a missed change would leave the run's guard unaware.
#include "platform/win/win_backend.h"
#include "platform/win/win_text.h"

#include <future>
#include <mutex>
#include <thread>

namespace quillmere::win {

namespace {

constexpr UINT LOOK_MS = 100;

class WinFocusWatch final : public FocusWatch {
public:
    WinFocusWatch() {
        std::promise<DWORD> started;
        std::future<DWORD> thread_id = started.get_future();
        thread_ = std::thread([this, &started] { run(started); });
        thread_id_ = thread_id.get();
    }

    ~WinFocusWatch() override {
        if (thread_id_)
            PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    FocusedWindow focused() override {
        const std::lock_guard lock(mutex_);
        return last_;
    }

    FocusedWindow focused_now() override {
        const HWND front = GetForegroundWindow();
        return {window_id(front), window_title(front)};
    }

    void on_change(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }

private:
    static void CALLBACK on_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD) {
        if (current_)
            current_->refresh();
    }

    void run(std::promise<DWORD> &started) {
        // The queue exists once the thread has asked for a message, so WM_QUIT can reach it.
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        current_ = this;
        const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND,
                                                   nullptr, on_event, 0, 0, WINEVENT_OUTOFCONTEXT);
        refresh();
        const UINT_PTR timer = SetTimer(nullptr, 0, LOOK_MS, nullptr);
        // Without a hook the watch still answers focused_now(), and focused() as first seen.
        started.set_value(GetCurrentThreadId());
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_TIMER && msg.wParam == timer)
                refresh_if_moved();
            else
                DispatchMessageW(&msg);
        }
        if (timer)
            KillTimer(nullptr, timer);
        if (hook)
            UnhookWinEvent(hook);
        current_ = nullptr;
    }

    void refresh() {
        FocusedWindow now = focused_now();
        std::function<void()> changed;
        {
            const std::lock_guard lock(mutex_);
            last_ = std::move(now);
            changed = changed_;
        }
        if (changed)
            changed();
    }

    void refresh_if_moved() {
        const std::uint64_t front = window_id(GetForegroundWindow());
        bool moved = false;
        {
            const std::lock_guard lock(mutex_);
            moved = front != last_.id;
        }
        if (moved)
            refresh();
    }

    static thread_local WinFocusWatch *current_;
    std::mutex mutex_;
    FocusedWindow last_;
    std::function<void()> changed_;
    DWORD thread_id_ = 0;
    std::thread thread_;
};

thread_local WinFocusWatch *WinFocusWatch::current_ = nullptr;

} // namespace

std::shared_ptr<FocusWatch> make_win_focus_watch() {
    return std::make_shared<WinFocusWatch>();
}

} // namespace quillmere::win
