#include "platform/backends.h"
#include "platform/x11/grab_watch.h"
#include "platform/x11/keymap_lookup.h"
#include "platform/x11/session_check.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_keymap_reader.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace quillmere {

namespace {

using namespace x11;

struct HotkeyKey {
    KeySym keysym;
    const char *name;
    const char *advice; // what to do without the key
};
constexpr std::array<HotkeyKey, 2> HOTKEYS{{
    {XK_F6, "F6", "use the Start button (a run cannot be paused without F6)"},
    {XK_F7, "F7", "use the Stop button"},
}};

// Wakes the hotkey thread; a full pipe means a wake-up is pending already.
void poke(int fd) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &byte, 1);
}

class X11Hotkeys final : public Hotkeys {
public:
    ~X11Hotkeys() override {
        if (watch_) {
            set_current_grab_watch(nullptr);
            watch_->close();
        }
        if (thread_.joinable()) {
            quitting_ = true;
            poke(wake_[1]);
            thread_.join();
        }
        for (int fd : wake_)
            if (fd >= 0)
                close(fd);
        close_display(dpy_);
    }

    std::string start(std::function<void()> on_f6, std::function<void()> on_f7) override {
        if (thread_.joinable())
            return {};
        const SessionKind kind = classify_session(session_env_from_process());
        if (kind == SessionKind::NoX11)
            return hotkeys_problem(kind);
        dpy_ = open_display();
        if (!dpy_)
            return "Cannot connect to the X display, so F6 and F7 cannot be registered; use the "
                   "Start and Stop buttons.";
        if (pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0)
            return "F6 and F7 could not be registered (no wake-up pipe); use the Stop button.";
        callbacks_ = {std::move(on_f6), std::move(on_f7)};
        watch_ = std::make_shared<GrabWatch>([fd = wake_[1]] { poke(fd); });

        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
        detectable_repeat_ = supported;

        std::string problems = grab_all();
        XSelectInput(dpy_, DefaultRootWindow(dpy_), NoEventMask);
        thread_ = std::thread([this] {
            run();
            watch_->close();
        });
        set_current_grab_watch(watch_);
        if (problems.empty())
            problems = hotkeys_problem(kind);
        return problems;
    }

private:
    // Every combination of the lock-type modifiers, so NumLock, Caps Lock or Scroll Lock being
    // on does not stop the grab from matching.
    std::vector<unsigned> lock_combinations() const {
        const KeymapSnapshot map = read_keymap(dpy_);
        std::vector<unsigned> locks{LockMask};
        if (unsigned m = modifier_mask_of(map, XK_Num_Lock))
            locks.push_back(m);
        if (unsigned m = modifier_mask_of(map, XK_Scroll_Lock))
            locks.push_back(m);
        std::vector<unsigned> out;
        for (unsigned bits = 0; bits < (1u << locks.size()); ++bits) {
            unsigned mask = 0;
            for (std::size_t i = 0; i < locks.size(); ++i)
                if (bits & (1u << i))
                    mask |= locks[i];
            out.push_back(mask);
        }
        return out;
    }

    std::string grab_all() {
        const std::vector<unsigned> combos = lock_combinations();
        const Window root = DefaultRootWindow(dpy_);
        std::string problems;
        for (std::size_t i = 0; i < HOTKEYS.size(); ++i) {
            keycodes_[i] = XKeysymToKeycode(dpy_, HOTKEYS[i].keysym);
            std::string problem;
            const std::string name = HOTKEYS[i].name;
            if (!keycodes_[i]) {
                problem = "The keyboard has no " + name + " key";
            } else {
                ErrorTrap trap(dpy_);
                for (unsigned mods : combos)
                    XGrabKey(dpy_, keycodes_[i], mods, root, False, GrabModeAsync, GrabModeAsync);
                XSync(dpy_, False);
                if (trap.error_code() == BadAccess)
                    problem = name + " is already taken by another program";
                else if (trap.error_code() != 0)
                    problem = name + " could not be registered";
            }
            if (!problem.empty())
                problems += (problems.empty() ? "" : ". ") + problem + "; " + HOTKEYS[i].advice;
        }
        if (!problems.empty())
            problems += ".";
        return problems;
    }

    void run() {
        std::array<pollfd, 2> fds{{{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}}};
        std::uint64_t question = 0;
        for (;;) {
            while (!connection_lost(dpy_) && XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                handle(ev);
            }
            if (connection_lost(dpy_))
                return;
            if (question) {
                watch_->answered(question);
                question = 0;
            }
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents) {
                char bytes[64];
                while (read(wake_[0], bytes, sizeof bytes) > 0) {
                }
                if (quitting_)
                    return;
                // The injector asks whether a keystroke reached the grab. After this round
                // trip every event the server sent before it is in our queue; the loop above
                // reads them before the answer goes out.
                question = watch_->asked();
                XSync(dpy_, False);
                continue;
            }
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                // Let Xlib notice the broken connection so it is marked lost.
                XPending(dpy_);
                return;
            }
        }
    }

    void handle(XEvent &ev) {
        if (ev.type == MappingNotify) {
            XRefreshKeyboardMapping(&ev.xmapping);
            return;
        }
        if (ev.type != KeyPress && ev.type != KeyRelease)
            return;
        const bool hotkey =
            std::find(keycodes_.begin(), keycodes_.end(), ev.xkey.keycode) != keycodes_.end();
        if (!hotkey && ev.type == KeyPress) {
            // Only a grab of ours brings us other keys: one is held down right now.
            watch_->reached_grab(ev.xkey.keycode);
            return;
        }
        for (std::size_t i = 0; i < HOTKEYS.size(); ++i) {
            if (ev.xkey.keycode != keycodes_[i])
                continue;
            if (ev.type == KeyRelease) {
                down_[i] = false;
            } else if (!down_[i] || !detectable_repeat_) {
                // With detectable auto-repeat a held key sends presses without releases.
                down_[i] = true;
                watch_->grab_began();
                if (callbacks_[i])
                    callbacks_[i]();
            }
        }
    }

    Display *dpy_ = nullptr;
    std::array<int, 2> wake_{-1, -1};
    std::array<std::function<void()>, 2> callbacks_;
    std::array<KeyCode, 2> keycodes_{};
    std::array<bool, 2> down_{};
    bool detectable_repeat_ = false;
    std::shared_ptr<GrabWatch> watch_;
    std::atomic<bool> quitting_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<Hotkeys> make_hotkeys() {
    return std::make_unique<X11Hotkeys>();
}

} // namespace quillmere
