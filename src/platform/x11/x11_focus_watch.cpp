// Which window has the keyboard focus: the window manager's _NET_ACTIVE_WINDOW, read again at
// each change of that root-window property, or where the window manager does not keep it, the
// X server's input focus, followed through the focus events of the focused window.
#include "platform/x11/wake_pipe.h"
#include "platform/x11/x11_backend.h"
#include "platform/x11/x11_errors.h"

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

class X11FocusWatch final : public FocusWatch {
public:
    // Null when the display cannot be reached.
    static std::shared_ptr<X11FocusWatch> open() {
        auto watch = std::shared_ptr<X11FocusWatch>(new X11FocusWatch);
        if (!watch->dpy_ || !watch->wake_.open())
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
        close_display(dpy_);
    }

    FocusedWindow focused() override {
        const std::lock_guard lock(mutex_);
        return current_;
    }

    void on_change(std::function<void()> changed) override {
        const std::lock_guard lock(mutex_);
        changed_ = std::move(changed);
    }

private:
    X11FocusWatch() : dpy_(open_display()) {}

    void start() {
        root_ = DefaultRootWindow(dpy_);
        active_ = XInternAtom(dpy_, "_NET_ACTIVE_WINDOW", False);
        net_name_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
        utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
        XSelectInput(dpy_, root_, PropertyChangeMask);
        current_ = read_focus();
        XFlush(dpy_);
        thread_ = std::thread([this] { run(); });
    }

    void run() {
        std::array<pollfd, 2> fds{
            {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_.read_end(), POLLIN, 0}}};
        for (;;) {
            bool changed = false;
            while (!connection_lost(dpy_) && XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                changed = changed || (ev.type == PropertyNotify && ev.xproperty.atom == active_) ||
                          ev.type == FocusIn || ev.type == FocusOut;
            }
            if (connection_lost(dpy_))
                return;
            if (changed)
                refresh();
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents && quitting_)
                return;
            if (fds[0].revents & (POLLERR | POLLHUP)) {
                XPending(dpy_); // lets Xlib mark the connection lost
                return;
            }
        }
    }

    void refresh() {
        FocusedWindow now = read_focus();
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

    Window parent_of(Window w) {
        Window root = None, parent = None, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy_, w, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        return parent;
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

    // The window with the input focus, taken up to its top-level window, for when the window
    // manager keeps no active window. Its focus events tell when to look again.
    Window input_focus() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            focus = root_;
        if (followed_ != focus) {
            if (followed_ != None && followed_ != root_)
                XSelectInput(dpy_, followed_, NoEventMask);
            XSelectInput(dpy_, focus,
                         focus == root_ ? PropertyChangeMask | FocusChangeMask : FocusChangeMask);
            followed_ = focus;
        }
        Window top = focus;
        for (Window up = focus; up != None && up != root_; up = parent_of(up))
            top = up;
        return top == root_ ? None : top;
    }

    FocusedWindow read_focus() {
        // A window may go away between two requests; its errors are recorded, not fatal.
        const ErrorTrap trap(dpy_);
        const std::optional<Window> active = active_window();
        const Window w = active ? *active : input_focus();
        FocusedWindow out{w, {}};
        for (Window up = w; up != None && up != root_ && out.title.empty(); up = parent_of(up))
            out.title = name_of(up);
        XSync(dpy_, False);
        return out;
    }

    Display *dpy_;
    WakePipe wake_;
    Window root_ = None;
    Atom active_ = None, net_name_ = None, utf8_ = None;
    Window followed_ = None; // watch thread only, once it has started
    std::mutex mutex_;
    FocusedWindow current_;
    std::function<void()> changed_;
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
