#include "platform/x11/x11_backend.h"

#include "core/typing/control_characters.h"
#include "core/typing/text_ahead.h"
#include "platform/load/slowdown.h"
#include "platform/x11/grab_watch.h"
#include "platform/x11/keymap_lookup.h"
#include "platform/x11/layout_keys.h"
#include "platform/x11/session_check.h"
#include "platform/x11/spare_plan.h"
#include "platform/x11/spare_record.h"
#include "platform/x11/spare_record_file.h"
#include "platform/x11/x11_errors.h"
#include "platform/x11/x11_keymap_reader.h"
#include "platform/x11/x11_windows.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include <csignal>
#include <unistd.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace quillmere::x11 {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A target re-reads the mapping lazily after MappingNotify, and a busy one late: a spare key level
// is not remapped again until it has been left alone this long, or the target could read the newer
// character. 200 ms proved too short for a browser on a loaded desktop.
constexpr auto MIN_SPARE_AGE = 1500ms;
// A browser reads a new mapping some time after MappingNotify and meanwhile takes key events with
// the old one: a level just remapped is not typed on before this.
constexpr auto SPARE_SETTLE = 400ms;
// Giving a key back is a remap too: the last characters must have been read with our mapping
// first. A browser on a loaded desktop lost the last ones when they went back after 300 ms, and
// once in six runs after 1.5 s; the run has reported its end by then, so waiting costs nothing.
// Not scaled with the load like the waits above: the app gives its run's worker 10 s to end when
// it quits, and a longer drain would leave the keys mapped.
constexpr auto DRAIN = 5s;
// How often a wait for a spare key looks whether the run is being stopped.
constexpr auto NAP_STEP = 10ms;
// What a remap is worth in waiting, when choosing whether to wait for more spare levels to come
// free so that one remap holds more: each makes every client re-read the mapping (tens of
// milliseconds of a window manager's CPU) and the run waits SPARE_SETTLE after it.
constexpr auto REMAP_COST = 1s;
// How far ahead of the cursor the next batch of spare characters is chosen from (far enough for
// a batch to fill every key: with eight levels a key, 256 characters of a text in several
// scripts hold fewer distinct ones than the keys do, and 2,000 such characters took 8 remaps
// instead of 5), and how far the cursor may skip to find a typed character (typos and retypes
// send characters that are not next in the text).
constexpr std::size_t LOOKAHEAD = 1024;
constexpr std::size_t RESYNC = 16;
// How long the hotkey thread may take to say whether a keystroke reached its grab; it answers
// within a round trip unless the machine is stalled.
constexpr std::chrono::milliseconds GRAB_ANSWER_LIMIT = 250ms;

class XTestKeyInjector final : public KeyInjector {
public:
    XTestKeyInjector(Display *dpy, int xkb_event_base, std::shared_ptr<GrabWatchLink> grab)
        : dpy_(dpy), xkb_event_(xkb_event_base), grab_(std::move(grab)) {
        XkbSelectEvents(dpy_, XkbUseCoreKbd, XkbMapNotifyMask | XkbNewKeyboardNotifyMask,
                        XkbMapNotifyMask | XkbNewKeyboardNotifyMask);
        if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
            record_path_ = spare_record_path(runtime, DisplayString(dpy_));
        refresh();
        recover_spares();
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
        if (!any_spare_mapped()) {
            recover_spares();
            reset_pool();
        }
        upcoming_.reset(upcoming);
        const std::u32string missing = missing_in(upcoming_.text());
        if (!missing.empty() && spares_.empty())
            return InjectResult::unsupported(
                "the keyboard layout has no key for " + code_point_name(missing.front()) +
                    (missing.size() > 1 ? " and " + std::to_string(missing.size() - 1) + " more"
                                        : "") +
                    ", and every key code is in use, so none can be mapped for it",
                missing);
        const KeyboardState state = read_keyboard_state(dpy_);
        // A keyboard's own level-five shift gives eight levels from the start; not with Caps Lock.
        if (eight_levels_unsafe(state))
            narrow_to_four_levels();
        if (!missing.empty())
            widen_to_eight_levels(missing, state);
        pinned_ = pinned_characters(upcoming_.text(), missing, levels() * spares_.size() / 2);
        // Map the first characters the layout lacks now, so the run starts without remaps.
        const std::u32string wanted = missing_ahead(state, 0);
        if (!wanted.empty()) {
            if (InjectResult r = map_batch(wanted); !r.sent())
                return r;
        }
        return check();
    }

    HeldKeys held_keys() override {
        if (lost())
            return {}; // the next call says the connection is gone
        pump_events();
        if (stale_)
            refresh();
        return query_held_keys();
    }

    InjectResult type_char(char32_t cp) override {
        if (lost())
            return lost_failure();
        pump_events();
        if (stale_)
            refresh();
        // Sent again after a retry: the cursor has passed it already.
        if (std::exchange(retrying_, 0) != cp)
            upcoming_.typed(cp);
        const KeyboardState state = read_keyboard_state(dpy_);
        if (eight_levels_unsafe(state))
            narrow_to_four_levels();
        std::optional<KeyStroke> stroke = find_key(map_, state, cp);
        bool waited = false;
        if (!stroke) {
            if (InjectResult r = map_batch(cp + missing_ahead(state, cp)); !r.sent())
                return r;
            waited = true; // the remap may have waited for a spare key to come free
        }
        waited = settle(cp, state) || waited;
        if (stopping())
            return InjectResult::stopping(); // a wait above was cut short
        if (waited) {
            // Keys may have been pressed, and Caps Lock changed, meanwhile: check again.
            if (query_held_keys().any()) {
                retrying_ = cp;
                return InjectResult::retry("a key went down while a spare key was mapped");
            }
            const KeyboardState now = read_keyboard_state(dpy_);
            if (eight_levels_unsafe(now)) {
                retrying_ = cp;
                return InjectResult::retry("Caps Lock went on while spare keys had eight levels");
            }
            stroke = find_key_on(map_, now, cp, spare_holding(cp, now));
            if (!stroke)
                return InjectResult::unsupported(
                    "no key could be made to type " + code_point_name(cp), {cp});
        }
        InjectResult r = send(*stroke, cp);
        if (r.kind == InjectKind::retry || r.kind == InjectKind::elsewhere)
            retrying_ = cp;
        return r;
    }

    InjectResult tap(NamedKey key) override {
        if (lost())
            return lost_failure();
        pump_events();
        if (stale_)
            refresh();
        const Keysym wanted = key == NamedKey::Enter ? XK_Return
                              : key == NamedKey::Tab ? XK_Tab
                                                     : XK_BackSpace;
        const KeyCode kc = XKeysymToKeycode(dpy_, wanted);
        if (!kc)
            return InjectResult::unsupported("the keyboard has no key for this action");
        return send({kc, 0}, 0);
    }

    void set_stop_check(std::function<bool()> stopping) override {
        stopping_ = std::move(stopping);
    }

    void end_run() override {
        if (!lost())
            restore_spares();
    }

    bool keep_to_window(std::uint64_t window) override {
        kept_ = static_cast<Window>(window);
        kept_top_ = None;
        kept_focus_ = None;
        return true;
    }

private:
    // Holds every other client's requests while alive, so that no one moves the focus between
    // looking at it and sending a keystroke: XTest delivers its events before the next request
    // is read, to the focus of that moment.
    class ServerGrab {
    public:
        ServerGrab(Display *dpy, bool on) : dpy_(on ? dpy : nullptr) {
            if (dpy_)
                XGrabServer(dpy_);
        }
        ~ServerGrab() {
            if (dpy_) {
                XUngrabServer(dpy_);
                XFlush(dpy_);
            }
        }
        ServerGrab(const ServerGrab &) = delete;
        ServerGrab &operator=(const ServerGrab &) = delete;

    private:
        Display *dpy_;
    };

    // Whether the input focus is inside the window keystrokes are kept to; asked under the
    // server grab. Only a focus not seen before costs more than the one round trip.
    bool focus_in_kept_window() {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(dpy_, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return false;
        if (focus == kept_focus_)
            return true;
        // A window may go away meanwhile: its errors are recorded, and it counts as elsewhere.
        const ErrorTrap trap(dpy_);
        if (kept_top_ == None)
            kept_top_ = top_level(dpy_, kept_);
        if (kept_top_ == None || top_level(dpy_, focus) != kept_top_)
            return false;
        kept_focus_ = focus;
        return true;
    }

    struct Spare {
        Keycode keycode = 0;
        SpareKey held;               // what each level holds now, and when it was last used
        std::vector<Keysym> keysyms; // as mapped, NoSymbol for a free level
        std::array<Clock::time_point, MAX_SPARE_LEVELS> mapped_at{};
    };

    bool stopping() const { return stopping_ && stopping_(); }
    // A wait for the target, for the desktop's load now; the load is read at most once a second.
    Clock::duration scaled(std::chrono::milliseconds wait) const {
        if (const auto now = Clock::now(); now - slowdown_at_ >= 1s) {
            slowdown_at_ = now;
            slowdown_ = read_slowdown();
        }
        return std::chrono::duration_cast<Clock::duration>(wait * slowdown_);
    }
    // Sleeps until `until` in short steps; false when the run began stopping meanwhile.
    bool nap_until(Clock::time_point until) const {
        for (auto now = Clock::now(); now < until; now = Clock::now()) {
            if (stopping())
                return false;
            std::this_thread::sleep_for(std::min<Clock::duration>(until - now, NAP_STEP));
        }
        return !stopping();
    }

    bool lost() const { return connection_lost(dpy_); }
    static InjectResult lost_failure() {
        return InjectResult::lost("the connection to the X display was lost");
    }

    InjectResult check() {
        XSync(dpy_, False);
        if (lost())
            return lost_failure();
        return InjectResult::success();
    }

    void refresh() {
        map_ = read_keymap(dpy_);
        // Still ours only while it holds what was put there (a layout switch replaces it).
        if (level5_key_ && !keys_still_ours({0, {level5_entry()}}, map_).empty()) {
            map_.level5_key = level5_key_;
            map_.level5_mask = level5_mask_;
        }
        modifier_keycodes_ = held_modifier_candidates(map_);
        hotkey_keycodes_.clear();
        for (KeySym ks : {XK_F6, XK_F7})
            if (const KeyCode kc = XKeysymToKeycode(dpy_, ks))
                hotkey_keycodes_.push_back(kc);
        stale_ = false;
    }

    void reset_pool() {
        spares_.clear();
        // Four levels a key where AltGr can reach them: each remap then holds twice as much;
        // eight where the keyboard has a level-five shift too.
        four_level_type_ = four_level_spare_type(map_).value_or(-1);
        eight_level_type_ = eight_level_spare_type(map_).value_or(-1);
        for (Keycode kc : unused_keycodes(map_))
            spares_.push_back({kc, {}, {}, {}});
    }

    // When the text needs more levels than the spare keys have, one of them is made a level-five
    // shift (numlock_level_five), so the others have eight levels: a text of several scripts
    // then takes a few remaps instead of dozens. Given back with the spare keys.
    void widen_to_eight_levels(std::u32string_view missing, const KeyboardState &state) {
        if (eight_level_type_ >= 0 || four_level_type_ < 0 || level5_key_)
            return;
        const unsigned modifier = numlock_level_five(map_);
        // With Num Lock on, the eight-level keys reach four levels only; with Caps Lock on they
        // are not used at all (eight_levels_unsafe).
        if (!modifier || (state.locked_mods & (modifier | LOCK_MASK)))
            return;
        std::unordered_set<char32_t> keys_needed;
        std::size_t need = 0;
        for (char32_t cp : missing) {
            const std::array<char32_t, 2> forms = case_forms(cp);
            if (keys_needed.insert(forms[0]).second)
                need += forms[1] ? 2 : 1;
        }
        if (need <= levels() * spares_.size())
            return;
        const auto free = std::find_if(spares_.rbegin(), spares_.rend(),
                                       [](const Spare &s) { return !holds_any(s); });
        if (free == spares_.rend() || spares_.size() < 2)
            return;
        const Keycode kc = free->keycode;
        SpareRecord record = current_record();
        record.entries.push_back({kc, {XK_VoidSymbol}});
        write_record(record);
        bool bound = false;
        {
            ErrorTrap trap(dpy_);
            bound = bind_level_five(dpy_, kc, modifier);
            XSync(dpy_, False);
            bound = bound && trap.error_code() == 0;
        }
        if (lost() || !bound)
            return;
        level5_key_ = kc;
        level5_mask_ = modifier;
        spares_.erase(std::next(free).base());
        pump_events();
        refresh();
        eight_level_type_ = eight_level_spare_type(map_).value_or(-1);
    }

    // GTK and Qt read the eight-level types otherwise than the server does while Caps Lock is on
    // (in Qt some levels come out as those of the other half): eight levels only without it.
    bool eight_levels_unsafe(const KeyboardState &state) const {
        return eight_level_type_ >= 0 && (state.locked_mods & LOCK_MASK);
    }
    // Caps Lock is on with eight levels a key: every spare key, the level-five key too, is given
    // back in one remap (none when nothing is mapped yet) and the run goes on with four. What each
    // level was last used for is kept, so none is remapped before a late target has read it.
    void narrow_to_four_levels() {
        clear_keys(keys_still_ours(current_record(), map_));
        const auto now = Clock::now();
        for (Spare &s : spares_) {
            s.held.ch = {};
            s.held.pair = {};
            s.keysyms.clear();
        }
        if (level5_key_) {
            Spare freed{level5_key_, {}, {}, {}};
            freed.held.last_used.fill(now);
            freed.mapped_at.fill(now);
            spares_.push_back(freed);
        }
        level5_key_ = 0;
        level5_mask_ = 0;
        eight_level_type_ = -1;
        if (!record_path_.empty())
            std::remove(record_path_.c_str()); // nothing is mapped now
    }

    static bool holds_any(const Spare &s) {
        return std::any_of(s.held.ch.begin(), s.held.ch.end(), [](char32_t c) { return c != 0; });
    }
    // Levels a spare key has: 4 where the keyboard has a level-three shift, 8 with level five.
    std::size_t levels() const {
        return eight_level_type_ >= 0 ? 8 : four_level_type_ >= 0 ? 4 : 2;
    }
    int wide_type() const { return eight_level_type_ >= 0 ? eight_level_type_ : four_level_type_; }
    // The levels a keystroke reaches with the locks now in force (Num Lock on keeps levels 1-4
    // of eight out of reach).
    unsigned reachable(const KeyboardState &state) const {
        if (levels() == 2)
            return 0x3;
        return reachable_levels(map_, wide_type(), state.locked_mods);
    }
    bool any_spare_mapped() const {
        return level5_key_ || std::any_of(spares_.begin(), spares_.end(), holds_any);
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

    // One round trip, so it also brings in any error for requests sent before it.
    HeldKeys query_held_keys() {
        char keys[32];
        XQueryKeymap(dpy_, keys);
        const auto down = [&](Keycode kc) { return (keys[kc / 8] >> (kc % 8)) & 1; };
        return {std::any_of(modifier_keycodes_.begin(), modifier_keycodes_.end(), down),
                std::any_of(hotkey_keycodes_.begin(), hotkey_keycodes_.end(), down)};
    }

    // Whether the keystroke just sent went to the F6/F7 grab instead of the target. Only asked
    // when a hotkey is down after sending, which is rare.
    bool went_to_grab(Keycode kc) const {
        const std::shared_ptr<GrabWatch> watch = grab_->get();
        return watch && watch->took(kc, GRAB_ANSWER_LIMIT);
    }

    // `cp`: the character the stroke types, 0 for a named key.
    InjectResult send(const KeyStroke &stroke, char32_t cp) {
        const ModifierKeys mk = modifier_keys(map_);
        std::vector<Keycode> held;
        if (stroke.mods & SHIFT_MASK)
            held.push_back(mk.shift);
        if (mk.level3_mask && (stroke.mods & mk.level3_mask))
            held.push_back(mk.level3);
        if (mk.level5_mask && (stroke.mods & mk.level5_mask))
            held.push_back(mk.level5);
        int error = 0;
        HeldKeys after;
        {
            const ServerGrab grab(dpy_, kept_ != None);
            if (kept_ != None && !focus_in_kept_window()) {
                if (lost())
                    return lost_failure();
                return InjectResult::elsewhere();
            }
            ErrorTrap trap(dpy_);
            for (Keycode kc : held)
                XTestFakeKeyEvent(dpy_, kc, True, CurrentTime);
            XTestFakeKeyEvent(dpy_, stroke.keycode, True, CurrentTime);
            XTestFakeKeyEvent(dpy_, stroke.keycode, False, CurrentTime);
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                XTestFakeKeyEvent(dpy_, *it, False, CurrentTime);
            after = query_held_keys();
            error = trap.error_code();
        }
        if (lost())
            return lost_failure();
        touch(stroke.keycode, cp);
        if (error)
            return InjectResult::refused("the X server refused the keystroke");
        // F6 or F7 went down between the check before sending and the keystroke: then the
        // keystroke went to their grab, and is sent again once the hotkey is let go.
        if (after.hotkey && went_to_grab(stroke.keycode))
            return InjectResult::retry("the keystroke went to the hotkey's grab");
        return InjectResult::success();
    }

    void touch(Keycode kc, char32_t cp) {
        for (Spare &s : spares_) {
            if (s.keycode != kc)
                continue;
            for (std::size_t l = 0; l < levels(); ++l)
                if (cp && s.held.ch[l] == cp)
                    s.held.last_used[l] = Clock::now();
            last_spare_use_ = Clock::now();
        }
    }

    // The spare key and level holding `cp` within reach of a keystroke, or none.
    std::optional<std::pair<const Spare *, std::size_t>>
    spare_level_of(char32_t cp, const KeyboardState &state) const {
        const unsigned reach = reachable(state);
        for (const Spare &s : spares_)
            for (std::size_t l = 0; l < levels(); ++l)
                if (s.held.ch[l] == cp && ((reach >> l) & 1u))
                    return std::pair{&s, l};
        return std::nullopt;
    }
    Keycode spare_holding(char32_t cp, const KeyboardState &state) const {
        const auto at = spare_level_of(cp, state);
        return at ? at->first->keycode : 0;
    }

    // The distinct characters of `text` that the layout has no key for, in the current state.
    std::u32string missing_in(std::u32string_view text) const {
        const KeyboardState state = read_keyboard_state(dpy_);
        std::unordered_set<char32_t> seen;
        std::u32string out;
        for (char32_t cp : text) {
            if (cp == U'\n' || cp == U'\t' || is_untypable(cp) || !seen.insert(cp).second)
                continue;
            if (!find_key(map_, state, cp))
                out.push_back(cp);
        }
        return out;
    }

    // Waits until the spare level holding `cp` has had time to be read; whether it waited.
    bool settle(char32_t cp, const KeyboardState &state) const {
        const auto at = spare_level_of(cp, state);
        if (!at)
            return false;
        const auto until = at->first->mapped_at[at->second] + scaled(SPARE_SETTLE);
        if (Clock::now() >= until)
            return false;
        nap_until(until);
        return true;
    }

    // Distinct characters ahead that neither the layout nor a spare key yields, other than
    // `except`, in the order they come.
    std::u32string missing_ahead(const KeyboardState &state, char32_t except) const {
        std::u32string out;
        std::unordered_set<char32_t> seen{except};
        for (char32_t cp : upcoming_.ahead()) {
            if (out.size() + 1 >= levels() * spares_.size())
                break;
            if (cp == U'\n' || cp == U'\t' || !seen.insert(cp).second || is_untypable(cp) ||
                spare_holding(cp, state) || find_key(map_, state, cp))
                continue;
            out.push_back(cp);
        }
        return out;
    }

    // A free level gets no symbol; a pair's forms are those case_forms gave.
    std::vector<Keysym> keysyms_of(const SpareChange &c) const {
        std::vector<Keysym> out;
        for (std::size_t l = 0; l < levels(); ++l)
            out.push_back(c.ch[l] ? keysym_for(c.ch[l]) : 0);
        return out;
    }

    // Maps `wanted` (the character due now first) onto spare keys in one remap.
    InjectResult map_batch(std::u32string_view wanted) {
        std::vector<SpareKey> held;
        for (const Spare &s : spares_)
            held.push_back(s.held);
        const SparePlan plan =
            plan_spares(held, levels(), wanted, upcoming_.ahead(), pinned_, Clock::now(),
                        scaled(MIN_SPARE_AGE), REMAP_COST, reachable(read_keyboard_state(dpy_)));
        if (plan.changes.empty())
            return InjectResult::unsupported("the keyboard layout has no key for " +
                                                 code_point_name(wanted.front()) +
                                                 " and no spare key is free",
                                             std::u32string(1, wanted.front()));
        if (plan.wait > Clock::duration::zero() && !nap_until(Clock::now() + plan.wait))
            return InjectResult::stopping();
        std::vector<SpareMapping> keys;
        for (const SpareChange &c : plan.changes)
            keys.push_back({spares_[c.key].keycode, keysyms_of(c)});
        // Before the remap, with the old and the new meaning of each key: whichever stands when
        // the process dies is given back at the next start.
        SpareRecord record = current_record();
        for (const SpareMapping &k : keys)
            record.entries.push_back({k.keycode, k.levels});
        write_record(record);
        bool mapped = false;
        {
            ErrorTrap trap(dpy_);
            mapped = map_spare_keys(dpy_, keys, wide_type());
            XSync(dpy_, False);
            mapped = mapped && trap.error_code() == 0;
        }
        if (lost())
            return lost_failure();
        if (!mapped)
            return InjectResult::refused("the X server refused to remap a spare key");
        const auto now = Clock::now();
        for (std::size_t i = 0; i < plan.changes.size(); ++i) {
            Spare &spare = spares_[plan.changes[i].key];
            for (std::size_t l = 0; l < levels(); ++l)
                if (spare.held.ch[l] != plan.changes[i].ch[l])
                    spare.held.last_used[l] = spare.mapped_at[l] = now;
            spare.held.ch = plan.changes[i].ch;
            spare.held.pair = plan.changes[i].pair;
            spare.keysyms = keys[i].levels;
        }
        last_spare_use_ = now;
        pump_events();
        refresh();
        return InjectResult::success();
    }

    void restore_spares() {
        if (!any_spare_mapped())
            return;
        const auto until = last_spare_use_ + DRAIN;
        if (Clock::now() < until)
            std::this_thread::sleep_for(until - Clock::now());
        pump_events();
        refresh();
        // A layout switch during the run may have given a key a meaning of its own.
        clear_keys(keys_still_ours(current_record(), map_));
        for (Spare &s : spares_)
            s = {s.keycode, {}, {}, {}};
        level5_key_ = 0;
        level5_mask_ = 0;
        eight_level_type_ = eight_level_spare_type(map_).value_or(-1);
        if (!record_path_.empty())
            std::remove(record_path_.c_str());
    }

    void clear_keys(const std::vector<Keycode> &keys) {
        if (keys.empty())
            return;
        {
            ErrorTrap trap(dpy_);
            clear_spare_keys(dpy_, keys);
            XSync(dpy_, False);
        }
        pump_events();
        refresh();
    }

    SpareRecord current_record() const {
        SpareRecord record{static_cast<long>(::getpid()), {}};
        for (const Spare &s : spares_)
            if (holds_any(s))
                record.entries.push_back({s.keycode, s.keysyms});
        if (level5_key_)
            record.entries.push_back(level5_entry());
        return record;
    }

    SpareEntry level5_entry() const { return {level5_key_, {XK_VoidSymbol}}; }

    void write_record(const SpareRecord &record) const {
        if (!record_path_.empty())
            write_spare_record_file(record_path_, format_spare_record(record));
    }

    // Gives back what a process that died mid-run left mapped, unless it is still running.
    void recover_spares() {
        if (record_path_.empty())
            return;
        const std::optional<std::string> text = read_spare_record_file(record_path_);
        const std::optional<SpareRecord> record = text ? parse_spare_record(*text) : std::nullopt;
        if (record && record->pid != ::getpid() && ::kill(static_cast<pid_t>(record->pid), 0) == 0)
            return;
        // Only keys the layout itself leaves empty can have been spare keys.
        if (record && !record->entries.empty())
            if (const std::optional<std::vector<Keycode>> layout =
                    layout_keycodes(server_rules_names(dpy_)))
                clear_keys(keys_left_behind(*record, map_, *layout));
        std::remove(record_path_.c_str());
    }

    Display *dpy_;
    int xkb_event_;
    KeymapSnapshot map_;
    // Keys a person may be holding that would change where or how a keystroke lands.
    std::vector<Keycode> modifier_keycodes_;
    std::vector<Keycode> hotkey_keycodes_; // F6 and F7, whose grab takes the keyboard
    bool stale_ = true;
    std::function<bool()> stopping_; // whether the run is being stopped
    std::shared_ptr<GrabWatchLink> grab_;
    char32_t retrying_ = 0; // the character whose last call asked to be retried
    std::vector<Spare> spares_;
    int four_level_type_ = -1;  // the key type four-level spare keys get; -1: two levels
    int eight_level_type_ = -1; // the same for eight levels; -1: four at most
    Keycode level5_key_ = 0;    // the spare key made a level-five shift for the run, 0: none
    unsigned level5_mask_ = 0;  // the modifier it holds while down
    TextAhead upcoming_{LOOKAHEAD, RESYNC};
    std::u32string pinned_;   // recurring characters kept on their keys for the run
    std::string record_path_; // where the remapped keys are noted, empty when nowhere
    Clock::time_point last_spare_use_{};
    // The window keystrokes are kept to (None: anywhere), its top-level window once looked up,
    // and the last input focus found inside it.
    Window kept_ = None, kept_top_ = None, kept_focus_ = None;
    mutable Clock::time_point slowdown_at_{};
    mutable double slowdown_ = 1;
};

} // namespace

OpenedInjector open_xtest_injector(SessionKind kind, const std::string &display,
                                   std::shared_ptr<GrabWatchLink> grab) {
    Display *dpy = open_display();
    if (!dpy)
        return {nullptr, "Cannot connect to the X display \"" + display +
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
    return {std::make_shared<XTestKeyInjector>(dpy, xkb_event, std::move(grab)),
            injector_problem(kind)};
}

} // namespace quillmere::x11
