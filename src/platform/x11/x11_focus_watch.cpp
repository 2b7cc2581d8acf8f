// Which window has the keyboard focus. The window manager's _NET_ACTIVE_WINDOW names it, read
// again at each change of that root-window property; the X server's input focus says where
// keystrokes go, and the active window counts only while the input focus is inside it (the
// window manager updates the property a moment after it moves the focus). Where the window
// manager keeps no active window, the input focus alone, followed through the focused window's
// focus events.
#include "platform/x11/wake_pipe.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <optional>
#include <thread>

namespace quillmere::x11 {

namespace {

// Reads the focus on one display connection, used by one thread at a time.
class FocusReader {
public:
    explicit FocusReader(Display *dpy) : dpy_(dpy) {
        if (!dpy_)
            return;
        root_ = DefaultRootWindow(dpy_);
        active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        net_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    }
    ~FocusReader() { close_display(dpy_); }
    FocusReader(const FocusReader &) = delete;
    FocusReader &operator=(const FocusReader &) = delete;

    Display *display() const { return dpy_; }
    Window root() const { return root_; }
    Atom active_atom() const { return active_; }

    // The window with the input focus as the server has it now (None for none).
    Window input_focus() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        return focus == PointerRoot ? None : focus;
    }

    // The focused window, with `focus` the input focus just read.
    FocusedWindow read(Window focus) {
        // A window may go away between two requests; its errors are recorded, not fatal.
        const ErrorTrap trap(dpy_);
        const Window focus_top = top_level(dpy_, focus);
        const std::optional<Window> active = active_window();
        const Window w = active && *active != None && top_level(dpy_, *active) == focus_top
                             ? *active
                             : focus_top;
        FocusedWindow out{w, {}};
        for (Window up = w; up != None && up != root_ && out.title.empty();
             up = parent_of(dpy_, up))
            out.title = name_of(up);
        XSync(dpy_, False);
        return out;
    }

private:
    // The active window as the window manager keeps it, or nothing when it keeps none.
    std::optional<Window> active_window() {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        std::optional<Window> out;
        if (XGetWindowProperty(dpy_, root_, active_, 0, 1, False, XA_WINDOW, &type, &format, &count,
                               &after, &data) == Success &&
            type == XA_WINDOW && format == 32 && count == 1)
            out = *reinterpret_cast<Window *>(data);
        if (data)
            XFree(data);
        return out;
    }

    std::string name_of(Window w) {
        std::string name;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy_, w, net_name_, 0, 1024, False, utf8_, &type, &format, &count,
                               &after, &data) == Success &&
            type == utf8_ && format == 8 && data)
            name.assign(reinterpret_cast<char *>(data), count);
        if (data)
            XFree(data);
        if (!name.empty())
            return name;
        char *legacy = nullptr;
        if (XFetchName(dpy_, w, &legacy) && legacy) {
            name = legacy;
            XFree(legacy);
        }
        return name;
    }

    Display *dpy_;
    Window root_ = None;
    Atom active_ = None, net_name_ = None, utf8_ = None;
};

class X11FocusWatch final : public FocusWatch {
public:
    // Null when the display cannot be reached.
    static std::shared_ptr<X11FocusWatch> open() {
        auto watch = std::shared_ptr<X11FocusWatch>(new X11FocusWatch);
        if (!watch->events_.display() || !watch->wake_.open())
            return nullptr;
        watch->start();
        return watch;
    }

    ~X11FocusWatch() override {
        if (thread_.joinable()) {
            quitting_ = true;
            wake_.poke();
            thread_.join();
        }
    }

    FocusedWindow focused() override {
        const std::lock_guard lock(mutex_);
        return current_;
    }

    // A round trip before each keystroke: the event may still be on its way to the watch's
    // thread, or the thread not yet scheduled, when the focus has already moved.
    FocusedWindow focused_now() override {
        const std::lock_guard lock(asked_mutex_);
        // Its connection opens at the first question, in a run: start-up need not pay for one
        // more (some 80 KiB of Xlib and xcb buffers).
        if (!asked_)
            asked_.emplace(open_display());
        if (!asked_->display())
            return focused();
        const Window focus = asked_->input_focus();
        if (focus != asked_focus_ || !asked_seen_) {
            asked_window_ = asked_->read(focus);
            asked_focus_ = focus;
            asked_seen_ = true;
        }
        return asked_window_;
    }

    void on_change(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }

private:
    X11FocusWatch() : events_(open_display()) {}

    void start() {
        Display *dpy = events_.display();
        XSelectInput(dpy, events_.root(), PropertyChangeMask);
        current_ = events_.read(follow_input_focus());
        XFlush(dpy);
        thread_ = std::thread([this] { run(); });
    }

    void run() {
        Display *dpy = events_.display();
        std::array<pollfd, 2> fds{
            {{ConnectionNumber(dpy), POLLIN, 0}, {wake_.read_end(), POLLIN, 0}}};
        for (;;) {
            bool changed = false;
            while (!connection_lost(dpy) && XPending(dpy) > 0) {
                XEvent ev;
                XNextEvent(dpy, &ev);
                changed =
                    changed ||
                    (ev.type == PropertyNotify && ev.xproperty.atom == events_.active_atom()) ||
                    ev.type == FocusIn || ev.type == FocusOut;
            }
            if (connection_lost(dpy))
                return;
            // Reading the focus waits for replies, and Xlib queues the events that come
            // meanwhile: they are looked at before the thread sleeps.
            if (changed) {
                refresh();
                continue;
            }
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents && quitting_)
                return;
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                XPending(dpy); // lets Xlib mark the connection lost
                return;
            }
        }
    }

    // The input focus, with its focus events selected so a change wakes the thread where the
    // window manager keeps no active window.
    Window follow_input_focus() {
        Display *dpy = events_.display();
        const Window focus = events_.input_focus();
        const Window watched = focus == None ? events_.root() : focus;
        if (followed_ != watched) {
            const ErrorTrap trap(dpy);
            if (followed_ != None && followed_ != events_.root())
                XSelectInput(dpy, followed_, NoEventMask);
            XSelectInput(dpy, watched,
                         watched == events_.root() ? PropertyChangeMask | FocusChangeMask
                                                   : FocusChangeMask);
            XSync(dpy, False);
            followed_ = watched;
        }
        return focus;
    }

    void refresh() {
        FocusedWindow now = events_.read(follow_input_focus());
        std::function<void()> changed;
        {
            const std::lock_guard lock(mutex_);
            if (now.id == current_.id)
                return;
            current_ = std::move(now);
            changed = changed_;
        }
        if (changed)
            changed();
    }

    FocusReader events_; // the watch thread's, once it has started
    WakePipe wake_;
    Window followed_ = None;
    std::mutex mutex_;
    FocusedWindow current_;
    std::function<void()> changed_;
    // focused_now()'s connection, once asked, and what it last saw.
    std::mutex asked_mutex_;
    std::optional<FocusReader> asked_;
    Window asked_focus_ = None;
    bool asked_seen_ = false;
    FocusedWindow asked_window_;
    std::atomic<bool> quitting_{false};
    std::thread thread_;
};

} // namespace

std::shared_ptr<FocusWatch> make_x11_focus_watch(SessionKind kind) {
    // Under XWayland the X server sees only its own windows: a Wayland window taking the focus
    // would go unnoticed.
    if (kind != SessionKind::X11)
        return nullptr;
    return X11FocusWatch::open();
}

} // namespace quillmere::x11
