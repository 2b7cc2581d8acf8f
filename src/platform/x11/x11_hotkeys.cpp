/*
 * Grabs global hotkeys on the root window and reports their presses and releases through a
 * callback. bind() sets up the display, wake pipe, watch and grabs on the caller's thread, then
 * starts a thread that alone uses the display until the destructor has joined it. That thread also
 * answers the injector, which asks through the shared GrabWatch whether a keystroke landed in a
 * grab: the question pokes the pipe, and the answer goes out once the events before it have been
 * handled.
 */
#include "platform/x11/grab_watch.h"
#include "platform/x11/keymap_lookup.h"
#include "platform/x11/session_check.h"
#include "platform/x11/wake_pipe.h"
#include "platform/x11/x11_backend.h"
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
#include <poll.h>

namespace quillmere::x11 {

namespace {

// One bound action and the key its grab holds.
struct Bound {
    std::string id;
    KeyCode keycode = 0; // 0 when not grabbed
    bool down = false;
};

class X11Hotkeys final : public Hotkeys {
public:
    X11Hotkeys(SessionKind kind, std::shared_ptr<GrabWatchLink> grab)
        : kind_(kind), grab_(std::move(grab)) {}

    ~X11Hotkeys() override {
        if (watch_) {
            // The link is emptied and the watch closed first, so that the injector finds no watch
            // whose thread is about to end.
            grab_->set(nullptr);
            watch_->close();
        }
        if (thread_.joinable()) {
            quitting_ = true;
            wake_.poke();
            thread_.join();
        }
        // Only after the join, since the thread reads from this connection until it ends; null
        // when bind() never opened one.
        close_display(dpy_);
    }

    HotkeyReport bind(const std::vector<HotkeyAction> &actions,
                      std::function<void(const std::string &id, KeyEdge edge)> on_event) override {
        HotkeyReport report;
        // Gives each action an empty binding, so the report matches the request in length and
        // order though nothing is grabbed.
        const auto none_bound = [&](const std::string &why) {
            for (const HotkeyAction &a : actions)
                report.bindings.push_back({a.id, {}, {}});
            report.notice = why;
            return report;
        };
        // The thread stays joinable even after its loop has ended, so a second call then binds
        // nothing and gives no notice.
        if (thread_.joinable() || actions.empty())
            return none_bound({});
        if (kind_ == SessionKind::NoX11)
            return none_bound(hotkeys_problem(kind_));
        dpy_ = open_display();
        if (!dpy_)
            return none_bound("Cannot connect to the X display, so " + preferred_triggers(actions) +
                              " cannot be registered; use the Start and Stop buttons.");
        if (!wake_.open())
            return none_bound(preferred_triggers(actions) +
                              " could not be registered (no wake-up pipe); use the Stop button.");
        on_event_ = std::move(on_event);
        // Made before the thread, which uses it without a null check. The callback holds just the
        // pipe's descriptor, no pointer to this object.
        watch_ = std::make_shared<GrabWatch>([fd = wake_.write_end()] { WakePipe::poke(fd); });

        Bool supported = False;
        XkbSetDetectableAutoRepeat(dpy_, True, &supported);
        // When false, handle() passes on every press, as a held key then comes as pairs of press
        // and release.
        detectable_repeat_ = supported;

        report.bindings = grab_all(actions);
        // The grabs deliver their keys without any mask on the root window.
        XSelectInput(dpy_, DefaultRootWindow(dpy_), NoEventMask);
        thread_ = std::thread([this] {
            run();
            // Whichever way run() ends, a lost connection included, nobody is left to answer
            // questions.
            watch_->close();
        });
        // Published once the thread has been started, so that a question finds someone to answer
        // it.
        grab_->set(watch_);
        report.notice = hotkeys_problem(kind_);
        return report;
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
        // Each number picks one subset of the locks: three locks give 0 to 7, where 0 is the plain
        // key and 5 (binary 101) joins the first and the third.
        for (unsigned bits = 0; bits < (1u << locks.size()); ++bits) {
            unsigned mask = 0;
            for (std::size_t i = 0; i < locks.size(); ++i)
                if (bits & (1u << i))
                    mask |= locks[i];
            out.push_back(mask);
        }
        return out;
    }

    std::vector<HotkeyBinding> grab_all(const std::vector<HotkeyAction> &actions) {
        const std::vector<unsigned> combos = lock_combinations();
        const Window root = DefaultRootWindow(dpy_);
        std::vector<HotkeyBinding> out;
        for (const HotkeyAction &action : actions) {
            const std::string &name = action.preferred_trigger;
            const KeySym keysym = XStringToKeysym(name.c_str());
            Bound b{action.id, keysym == NoSymbol ? KeyCode{0} : XKeysymToKeycode(dpy_, keysym)};
            std::string problem;
            if (!b.keycode) {
                problem = "The keyboard has no " + name + " key";
            } else {
                // Grab errors come back late: the XSync brings them in while the trap is alive,
                // and a trap for each action ties them to its key.
                ErrorTrap trap(dpy_);
                for (unsigned mods : combos)
                    XGrabKey(dpy_, b.keycode, mods, root, False, GrabModeAsync, GrabModeAsync);
                XSync(dpy_, False);
                if (trap.error_code() == BadAccess)
                    problem = name + " is already taken by another program";
                else if (trap.error_code() != 0)
                    problem = name + " could not be registered";
            }
            // A refused grab still counts as ours for the keys it brings: none.
            if (!problem.empty())
                b.keycode = 0;
            out.push_back({action.id, problem.empty() ? name : std::string(), problem});
            bound_.push_back(b);
        }
        return out;
    }

    void run() {
        std::array<pollfd, 2> fds{
            {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_.read_end(), POLLIN, 0}}};
        std::uint64_t question = 0;
        for (;;) {
            // Emptied before poll(), because events Xlib has already read into its queue no longer
            // make the socket readable.
            while (!connection_lost(dpy_) && XPending(dpy_) > 0) {
                XEvent ev;
                XNextEvent(dpy_, &ev);
                handle(ev);
            }
            if (connection_lost(dpy_))
                return;
            // The events that the XSync below queued have been handled by now; 0 means no question
            // is open.
            if (question) {
                watch_->answered(question);
                question = 0;
            }
            // After a signal interrupts poll(), both being zero sends the loop round again.
            fds[0].revents = fds[1].revents = 0;
            if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents) {
                // Drained before asked() is read: a poke for a later question then stays in the
                // pipe and wakes the next poll().
                wake_.drain();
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
            // Refreshes Xlib's own tables only; the grabs stay on the keycodes found in bind().
            XRefreshKeyboardMapping(&ev.xmapping);
            return;
        }
        if (ev.type != KeyPress && ev.type != KeyRelease)
            return;
        // Refused bindings have keycode 0 and are passed over. Of two actions on one key, the
        // first gets the events.
        const auto it = std::find_if(bound_.begin(), bound_.end(), [&](const Bound &b) {
            return b.keycode && b.keycode == ev.xkey.keycode;
        });
        if (it == bound_.end()) {
            // Only a grab of ours brings us other keys: one is held down right now.
            if (ev.type == KeyPress)
                watch_->reached_grab(ev.xkey.keycode);
            return;
        }
        if (ev.type == KeyRelease) {
            // Without detectable auto-repeat a held key sends releases too; each pairs with
            // the press before it.
            if (it->down && on_event_)
                on_event_(it->id, KeyEdge::release);
            it->down = false;
        } else if (!it->down || !detectable_repeat_) {
            // With detectable auto-repeat a held key sends presses without releases.
            it->down = true;
            watch_->grab_began();
            if (on_event_)
                on_event_(it->id, KeyEdge::press);
        }
    }

    Display *dpy_ = nullptr;
    WakePipe wake_;
    SessionKind kind_;
    std::shared_ptr<GrabWatchLink> grab_;
    // Runs on the hotkey thread, so it must not destroy this object: the destructor joins that
    // thread.
    std::function<void(const std::string &, KeyEdge)> on_event_;
    std::vector<Bound> bound_; // hotkey thread only, once it has started
    bool detectable_repeat_ = false;
    std::shared_ptr<GrabWatch> watch_;
    std::atomic<bool> quitting_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<Hotkeys> make_x11_hotkeys(SessionKind kind, std::shared_ptr<GrabWatchLink> grab) {
    return std::make_unique<X11Hotkeys>(kind, std::move(grab));
}

} // namespace quillmere::x11
