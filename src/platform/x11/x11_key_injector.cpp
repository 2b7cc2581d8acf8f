#include "platform/key_injector.h"
#include "platform/x11/keymap_lookup.h"
#include "platform/x11/session_check.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_keymap_reader.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <thread>
#include <unordered_set>
#include <vector>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillmere {

namespace {

using namespace x11;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A target re-reads the mapping lazily after MappingNotify; a spare key is not remapped again
// until it has been left alone this long, or the target could read the newer character. 100 ms
// proved too short for a busy xterm when every letter needs a spare (a Cyrillic group active).
constexpr auto MIN_SPARE_AGE = 200ms;
// Before the borrowed keys are given back, so the last characters are read with our mapping.
constexpr auto DRAIN = 300ms;
constexpr auto MODIFIER_POLL = 10ms;
constexpr auto MODIFIER_WAIT_LIMIT = 30s;

std::string code_point_name(char32_t cp) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(cp));
    return buf;
}

class XTestKeyInjector final : public KeyInjector {
public:
    XTestKeyInjector(Display *dpy, int xkb_event_base) : dpy_(dpy), xkb_event_(xkb_event_base) {
        XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        refresh();
        reset_pool();
    }

    ~XTestKeyInjector() override {
        if (!lost())
            restore_spares();
        close_display(dpy_);
    }

    InjectResult prepare(std::u32string_view upcoming) override {
        if (lost())
            return lost_failure();
        pump_events();
        refresh();
        if (std::none_of(spares_.begin(), spares_.end(), [](auto &s) { return s.ch != 0; }))
            reset_pool();
        // Map the first characters the layout lacks now, so the run starts without remaps.
        const KeyboardState state = read_keyboard_state(dpy_);
        std::unordered_set<char32_t> seen;
        std::size_t mapped = 0;
        for (char32_t cp : upcoming) {
            if (mapped >= spares_.size())
                break;
            if (cp == U'\n' || cp == U'\t' || !seen.insert(cp).second)
                continue;
            if (!valid(cp) || find_key(map_, state, cp))
                continue;
            KeyStroke stroke;
            if (InjectResult r = map_spare(cp, stroke); !r.ok)
                return r;
            ++mapped;
        }
        return check();
    }

    InjectResult type_char(char32_t cp) override {
        if (lost())
            return lost_failure();
        if (!valid(cp))
            return InjectResult::failure(code_point_name(cp) + " is not a character");
        pump_events();
        if (InjectResult r = wait_for_released_modifiers(); !r.ok)
            return r;
        if (stale_)
            refresh();
        const KeyboardState state = read_keyboard_state(dpy_);
        std::optional<KeyStroke> stroke = find_key(map_, state, cp);
        if (!stroke) {
            KeyStroke spare;
            if (InjectResult r = map_spare(cp, spare); !r.ok)
                return r;
            stroke = spare;
        }
        return send(*stroke);
    }

    InjectResult tap(NamedKey key) override {
        if (lost())
            return lost_failure();
        pump_events();
        if (InjectResult r = wait_for_released_modifiers(); !r.ok)
            return r;
        if (stale_)
            refresh();
        const Keysym wanted = key == NamedKey::Enter ? XK_Return
                              : key == NamedKey::Tab ? XK_Tab
                                                     : XK_BackSpace;
        const KeyCode kc = XKeysymToKeycode(dpy_, wanted);
        if (!kc)
            return InjectResult::failure("the keyboard has no key for this action");
        return send({kc, 0});
    }

    void end_run() override {
        if (!lost())
            restore_spares();
    }

private:
    struct Spare {
        Keycode keycode = 0;
        char32_t ch = 0; // what it is mapped to now, 0 when free
        Keysym keysym = 0;
        Clock::time_point last_used{};
    };

    static bool valid(char32_t cp) {
        return cp != 0 && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    }

    bool lost() const { return connection_lost(dpy_); }
    static InjectResult lost_failure() {
        return InjectResult::failure("the connection to the X display was lost");
    }

    InjectResult check() {
        XSync(dpy_, False);
        if (lost())
            return lost_failure();
        return InjectResult::success();
    }

    void refresh() {
        map_ = read_keymap(dpy_);
        stale_ = false;
    }

    void reset_pool() {
        spares_.clear();
        for (Keycode kc : unused_keycodes(map_))
            spares_.push_back({kc, 0, {}, {}});
    }

    void pump_events() {
        while (XPending(dpy_) > 0) {
            XEvent ev;
            XNextEvent(dpy_, &ev);
            if (ev.type == MappingNotify) {
                XRefreshKeyboardMapping(&ev.xmapping);
                stale_ = true;
            } else if (ev.type == xkb_event_) {
                stale_ = true;
            }
        }
    }

    // A held Ctrl, Alt, Super or Shift would turn a character into a shortcut.
    InjectResult wait_for_released_modifiers() {
        const auto deadline = Clock::now() + MODIFIER_WAIT_LIMIT;
        const std::vector<Keycode> watched = held_modifier_candidates(map_);
        for (;;) {
            char keys[32];
            XQueryKeymap(dpy_, keys);
            if (lost())
                return lost_failure();
            const bool held = std::any_of(watched.begin(), watched.end(), [&](Keycode kc) {
                return (keys[kc / 8] >> (kc % 8)) & 1;
            });
            if (!held)
                return InjectResult::success();
            if (Clock::now() > deadline)
                return InjectResult::failure(
                    "a modifier key (Ctrl, Alt, Super or Shift) stayed held down, so the "
                    "keystroke was not sent");
            std::this_thread::sleep_for(MODIFIER_POLL);
        }
    }

    InjectResult send(const KeyStroke &stroke) {
        const ModifierKeys mk = modifier_keys(map_);
        std::vector<Keycode> held;
        if (stroke.mods & SHIFT_MASK)
            held.push_back(mk.shift);
        if (mk.level3_mask && (stroke.mods & mk.level3_mask))
            held.push_back(mk.level3);
        int error = 0;
        {
            ErrorTrap trap(dpy_);
            for (Keycode kc : held)
                XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
            XTestFakeKeyEvent(dpy_, stroke.keycode, True, CurrentTime);
            XTestFakeKeyEvent(dpy_, stroke.keycode, False, CurrentTime);
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                XTestFakeKeyEvent(dpy_, *it, False, CurrentTime);
            XSync(dpy_, False);
            error = trap.error_code();
        }
        if (lost())
            return lost_failure();
        touch(stroke.keycode);
        if (error)
            return InjectResult::failure("the X server refused the keystroke");
        return InjectResult::success();
    }

    void touch(Keycode kc) {
        for (Spare &s : spares_) {
            if (s.keycode == kc) {
                s.last_used = Clock::now();
                last_spare_use_ = s.last_used;
            }
        }
    }

    InjectResult map_spare(char32_t cp, KeyStroke &out) {
        std::vector<Clock::time_point> ages;
        for (const Spare &s : spares_)
            ages.push_back(s.last_used);
        const std::optional<SpareChoice> choice = choose_spare(ages, Clock::now(), MIN_SPARE_AGE);
        if (!choice)
            return InjectResult::failure("the keyboard layout has no key for " +
                                         code_point_name(cp) + " and no spare key is free");
        if (choice->wait > Clock::duration::zero())
            std::this_thread::sleep_for(choice->wait);
        Spare &spare = spares_[choice->slot];
        const std::array<Keysym, 2> levels = spare_keysyms(cp);
        bool mapped = false;
        {
            ErrorTrap trap(dpy_);
            mapped = map_spare_key(dpy_, spare.keycode, levels);
            XSync(dpy_, False);
            mapped = mapped && trap.error_code() == 0;
        }
        if (lost())
            return lost_failure();
        if (!mapped)
            return InjectResult::failure("the X server refused to remap a spare key");
        spare.ch = cp;
        spare.keysym = levels[0];
        spare.last_used = Clock::now();
        last_spare_use_ = spare.last_used;
        pump_events();
        refresh();
        const std::optional<KeyStroke> stroke =
            find_key_on(map_, read_keyboard_state(dpy_), cp, spare.keycode);
        if (!stroke)
            return InjectResult::failure("no key could be made to type " + code_point_name(cp));
        out = *stroke;
        return InjectResult::success();
    }

    void restore_spares() {
        if (std::none_of(spares_.begin(), spares_.end(), [](auto &s) { return s.ch != 0; }))
            return;
        const auto until = last_spare_use_ + DRAIN;
        if (Clock::now() < until)
            std::this_thread::sleep_for(until - Clock::now());
        pump_events();
        refresh();
        ErrorTrap trap(dpy_);
        for (Spare &s : spares_) {
            if (!s.ch)
                continue;
            // A layout switch during the run may have given the key a meaning of its own.
            const Key *key = map_.key(s.keycode);
            const bool still_ours = key && !key->groups.empty() && !key->groups[0].levels.empty() &&
                                    key->groups[0].levels[0] == s.keysym;
            if (still_ours)
                clear_spare_key(dpy_, s.keycode);
            s.ch = 0;
            s.last_used = {};
        }
        XSync(dpy_, False);
        pump_events();
        refresh();
    }

    Display *dpy_;
    int xkb_event_;
    KeymapSnapshot map_;
    bool stale_ = true;
    std::vector<Spare> spares_;
    Clock::time_point last_spare_use_{};
};

} // namespace

InjectorChoice make_key_injector() {
    const SessionEnv env = session_env_from_process();
    const SessionKind kind = classify_session(env);
    if (kind == SessionKind::NoX11)
        return {nullptr, injector_problem(kind)};
    Display *dpy = open_display();
    if (!dpy)
        return {nullptr, "Cannot connect to the X display \"" + env.display +
                             "\", so no application can receive keystrokes from Quillmere."};
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        close_display(dpy);
        return {nullptr, "The X server lacks the XTEST extension, so Quillmere cannot send "
                         "keystrokes."};
    }
    int opcode = 0, xkb_event = 0, xkb_error = 0, xkb_major = XkbMajorVersion,
        xkb_minor = XkbMinorVersion;
    if (!XkbQueryExtension(dpy, &opcode, &xkb_event, &xkb_error, &xkb_major, &xkb_minor)) {
        close_display(dpy);
        return {nullptr, "The X server lacks the XKEYBOARD extension, so Quillmere cannot "
                         "read the keyboard layout."};
    }
    return {std::make_shared<XTestKeyInjector>(dpy, xkb_event), injector_problem(kind)};
}

} // namespace quillmere
