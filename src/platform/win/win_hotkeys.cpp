// F6 and F7 through RegisterHotKey on a thread of their own: the keys belong to the thread that
// registered them, and WM_HOTKEY reaches it through its message loop. Windows reports the
// press only; the release is found by polling the key's state on a short timer.
#include "platform/win/hotkey_edges.h"
#include "platform/win/send_outcome.h"
#include "platform/win/win_backend.h"

#include <chrono>
#include <future>
#include <thread>

#include <windows.h>

namespace quillmere::win {

namespace {

// How often a held hotkey is looked at, and how long a hold may last before it counts as
// released anyway (a key state that never shows the release must not keep the timer going).
constexpr UINT RELEASE_POLL_MS = 20;
constexpr double MAX_HOLD = 30.0;

double seconds_now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool under_wine() {
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

class WinHotkeys final : public Hotkeys {
public:
    ~WinHotkeys() override {
        if (!thread_.joinable())
            return;
        PostThreadMessageW(thread_id_, WM_QUIT, 0, 0);
        thread_.join();
    }

    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &id, KeyEdge edge)> on_event) override {
        HotkeyReport report;
        if (thread_.joinable() || actions.empty()) {
            for (const HotkeyAction &a : actions)
                report.bindings.push_back({a.id, {}, {}});
            return report;
        }
        actions_ = actions;
        on_event_ = std::move(on_event);
        std::promise<std::vector<HotkeyBinding>> bound;
        std::future<std::vector<HotkeyBinding>> bindings = bound.get_future();
        thread_ = std::thread([this, &bound] { run(bound); });
        report.bindings = bindings.get();
        if (under_wine())
            report.notice = "Under Wine, " + preferred_triggers(actions) +
                            " work only while a window of a Windows program has the focus.";
        return report;
    }

private:
    void run(std::promise<std::vector<HotkeyBinding>> &bound) {
        MSG msg;
        PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
        thread_id_ = GetCurrentThreadId();
        std::vector<HotkeyBinding> bindings;
        for (std::size_t i = 0; i < actions_.size(); ++i) {
            const std::string &name = actions_[i].preferred_trigger;
            const std::uint16_t vk = function_key_code(name);
            std::string problem;
            if (!vk) {
                problem = "Windows has no key named " + name;
            } else if (!RegisterHotKey(nullptr, static_cast<int>(i + 1), MOD_NOREPEAT, vk)) {
                problem = GetLastError() == HOTKEY_TAKEN_ERROR
                              ? name + " is already taken by another program"
                              : name + " could not be registered";
            }
            keys_.push_back(problem.empty() ? vk : 0);
            bindings.push_back({actions_[i].id, problem.empty() ? name : std::string(), problem});
        }
        bound.set_value(std::move(bindings));

        HotkeyEdges edges(MAX_HOLD);
        UINT_PTR timer = 0;
        const auto down = [this](int index) {
            return (GetAsyncKeyState(keys_[static_cast<std::size_t>(index)]) & 0x8000) != 0;
        };
        while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
            if (msg.message == WM_HOTKEY && msg.wParam >= 1 && msg.wParam <= keys_.size()) {
                const int index = static_cast<int>(msg.wParam) - 1;
                if (edges.pressed(index, seconds_now())) {
                    emit(index, KeyEdge::press);
                    if (!timer)
                        timer = SetTimer(nullptr, 0, RELEASE_POLL_MS, nullptr);
                }
            } else if (msg.message == WM_TIMER && msg.wParam == timer) {
                for (int index : edges.released(down, seconds_now()))
                    emit(index, KeyEdge::release);
                if (!edges.holding()) {
                    KillTimer(nullptr, timer);
                    timer = 0;
                }
            }
        }
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i])
                UnregisterHotKey(nullptr, static_cast<int>(i + 1));
    }

    void emit(int index, KeyEdge edge) {
        if (on_event_)
            on_event_(actions_[static_cast<std::size_t>(index)].id, edge);
    }

    std::vector<HotkeyAction> actions_;
    std::function<void(const std::string &, KeyEdge)> on_event_;
    std::vector<std::uint16_t> keys_; // hotkey thread only; 0 where not registered
    DWORD thread_id_ = 0;
    std::thread thread_;
};

} // namespace

std::unique_ptr<Hotkeys> make_win_hotkeys() {
    return std::make_unique<WinHotkeys>();
}

} // namespace quillmere::win
