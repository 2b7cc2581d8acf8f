#include "platform/wlr/wlr_backend.h"

#include "core/assistant/utf8.h"
#include "core/typing/control_characters.h"
#include "core/typing/text_ahead.h"
#include "platform/load/slowdown.h"
#include "platform/wlr/char_route.h"
#include "platform/wlr/input_method.h"
#include "platform/wlr/keymap_batch.h"

#include "input_method_v2_client.h"
#include "virtual_keyboard_v1_client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <unordered_set>

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillmere::wlr {

namespace {

using namespace std::chrono_literals;

// How far ahead of the cursor the next keymap is chosen from, and how far the cursor may skip
// to find a typed character (typos and retypes send characters that are not next in the text).
constexpr std::size_t LOOKAHEAD = 4096;
constexpr std::size_t RESYNC = 16;
// A seat that had no keyboard until ours hands the new one to its clients a little later;
// keys sent before they have it are lost.
constexpr auto NEW_KEYBOARD_WAIT = 2s;
constexpr std::uint32_t KEY_RELEASED = 0, KEY_PRESSED = 1;
constexpr std::uint32_t KEYMAP_FORMAT_XKB_V1 = 1;
// How long a run's start waits for the focused application to switch its text input on for our
// input method, on a quiet machine; an application with no text input takes all of it.
constexpr auto TEXT_INPUT_WAIT = 300ms;
// How long a commit waits, on a quiet machine, for the application to take the keys sent before
// it: one whose text input reports the text before its cursor as keys change it (GTK) shows
// when it has; of one that says nothing of keys (Chromium, which keeps keys and commits in
// order), a short while is all that can be given once that is known.
constexpr auto KEYS_TAKEN_WAIT = 500ms, UNSEEN_KEYS_WAIT = 150ms;
// How much of what was typed last is kept to recognise in such a report.
constexpr std::size_t TAIL = 64;

std::uint32_t now_ms() {
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// The compositor's globals this backend needs, and whether the seat has a keyboard.
struct Globals {
    wl_seat *seat = nullptr;
    zwp_virtual_keyboard_manager_v1 *manager = nullptr;
    zwp_input_method_manager_v2 *input_methods = nullptr;
    std::uint32_t capabilities = 0;
    bool capabilities_known = false;
};

void on_capabilities(void *data, wl_seat *, std::uint32_t caps) {
    auto *g = static_cast<Globals *>(data);
    g->capabilities = caps;
    g->capabilities_known = true;
}
void on_seat_name(void *, wl_seat *, const char *) {}
const wl_seat_listener SEAT_LISTENER{on_capabilities, on_seat_name};

void on_global(void *data, wl_registry *registry, std::uint32_t name, const char *interface,
               std::uint32_t) {
    auto *g = static_cast<Globals *>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !g->seat) {
        g->seat = static_cast<wl_seat *>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        wl_seat_add_listener(g->seat, &SEAT_LISTENER, g);
    } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        g->manager = static_cast<zwp_virtual_keyboard_manager_v1 *>(
            wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    } else if (std::strcmp(interface, zwp_input_method_manager_v2_interface.name) == 0) {
        g->input_methods = static_cast<zwp_input_method_manager_v2 *>(
            wl_registry_bind(registry, name, &zwp_input_method_manager_v2_interface, 1));
    }
}
void on_global_remove(void *, wl_registry *, std::uint32_t) {}
const wl_registry_listener REGISTRY_LISTENER{on_global, on_global_remove};

// The connection, its globals and the virtual keyboard; used by one thread at a time (the UI
// thread while opening, then the run's worker).
class Connection {
public:
    ~Connection() {
        input_method_.reset();
        if (globals_.input_methods)
            zwp_input_method_manager_v2_destroy(globals_.input_methods);
        if (keyboard_)
            zwp_virtual_keyboard_v1_destroy(keyboard_);
        if (globals_.manager)
            zwp_virtual_keyboard_manager_v1_destroy(globals_.manager);
        if (globals_.seat)
            wl_seat_destroy(globals_.seat);
        if (registry_)
            wl_registry_destroy(registry_);
        if (display_) {
            sync();
            wl_display_disconnect(display_);
        }
    }

    // Ready, or why not in plain words.
    OpenResult open(const std::string &display_name) {
        display_ = wl_display_connect(display_name.empty() ? nullptr : display_name.c_str());
        if (!display_)
            return OpenResult::unavailable("Cannot connect to the Wayland compositor (\"" +
                                           display_name + "\").");
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &REGISTRY_LISTENER, &globals_);
        // The globals, then the seat's first capabilities.
        if (wl_display_roundtrip(display_) < 0 || wl_display_roundtrip(display_) < 0)
            return OpenResult::unavailable("The Wayland compositor closed the connection.");
        if (!globals_.manager)
            return OpenResult::unavailable(
                "The compositor offers no virtual keyboards (zwp_virtual_keyboard_manager_v1), "
                "which typing into Wayland applications this way needs.");
        if (!globals_.seat)
            return OpenResult::unavailable("The compositor has no seat to type on.");
        const bool had_keyboard = globals_.capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
        keyboard_ = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals_.manager,
                                                                            globals_.seat);
        if (InjectResult r = upload(build_keymap({})); !r.sent())
            return r.kind == InjectKind::refused ? OpenResult::refused(r.detail)
                                                 : OpenResult::unavailable(r.detail);
        if (!had_keyboard)
            wait_for_keyboard_capability();
        probed_ = probe_input_method(display_, globals_.input_methods, globals_.seat);
        return OpenResult::ready(describe_input_method(probed_));
    }

    // Takes the seat's input method for a run, where the compositor has one, and gives the
    // focused application a moment to switch its text input on for it.
    void begin_input_method() {
        if (!globals_.input_methods || input_method_)
            return;
        input_method_ =
            std::make_unique<InputMethod>(display_, globals_.input_methods, globals_.seat);
        const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
            TEXT_INPUT_WAIT * read_slowdown());
        input_method_->settle(patience);
    }

    void end_input_method() { input_method_.reset(); }

    // As of the events read so far.
    InputMethodState input_method_state() const {
        return input_method_ ? input_method_->state() : probed_;
    }

    // Waits until the focused application has taken the keys sent so far: its text input shows
    // `expected` (what was typed last; unknown when `known` is false) before its cursor, or the
    // wait's bound has passed. Returns what it last showed there.
    std::u32string wait_for_keys(const std::u32string &expected, bool known) {
        InputMethod &im = *input_method_;
        const bool may_report = im.reports_text() && im.reports_keys.value_or(true);
        const auto patience = std::chrono::duration_cast<std::chrono::milliseconds>(
            (may_report ? KEYS_TAKEN_WAIT : UNSEEN_KEYS_WAIT) * read_slowdown());
        const unsigned reports = im.reports();
        bool taken = false;
        im.wait_until(
            [&] {
                taken = known && im.reports_text() && caught_up(im.before_cursor(), expected);
                return taken;
            },
            patience);
        if (taken)
            im.reports_keys = true;
        else if (im.reports() == reports)
            im.reports_keys = false;
        return im.before_cursor();
    }

    InjectResult commit_text(const std::string &utf8) {
        input_method_->commit(utf8);
        return flush();
    }

    InjectResult upload(KeymapBatch batch) {
        const int fd = memfd_create("quillmere-keymap", MFD_CLOEXEC);
        if (fd < 0)
            return InjectResult::refused("no memory file for the keymap");
        const std::string &text = batch.text;
        const std::size_t size = text.size() + 1; // with its terminating NUL, as xkbcommon reads it
        bool written = true;
        for (std::size_t done = 0; done < size && written;) {
            const ssize_t n = write(fd, text.c_str() + done, size - done);
            written = n > 0;
            done += written ? static_cast<std::size_t>(n) : 0;
        }
        if (!written) {
            close(fd);
            return InjectResult::refused("the keymap could not be written");
        }
        zwp_virtual_keyboard_v1_keymap(keyboard_, KEYMAP_FORMAT_XKB_V1, fd,
                                       static_cast<std::uint32_t>(size));
        close(fd); // the request carries its own copy
        zwp_virtual_keyboard_v1_modifiers(keyboard_, 0, 0, 0, 0);
        // Processed, or refused, before the first key read with it.
        if (wl_display_roundtrip(display_) < 0)
            return failure();
        batch_ = std::move(batch);
        return InjectResult::success();
    }

    const KeymapBatch &batch() const { return batch_; }

    // Returns once the compositor has handled every request sent so far: one that hangs up
    // earlier loses what it has not read yet.
    void sync() {
        if (display_ && wl_display_get_error(display_) == 0)
            wl_display_roundtrip(display_);
    }

    InjectResult press(std::uint32_t key) {
        const std::uint32_t t = now_ms();
        zwp_virtual_keyboard_v1_key(keyboard_, t, key, KEY_PRESSED);
        zwp_virtual_keyboard_v1_key(keyboard_, t, key, KEY_RELEASED);
        return flush();
    }

private:
    InjectResult flush() {
        // A full socket (a compositor busy elsewhere) takes the rest once it has room.
        while (wl_display_flush(display_) < 0) {
            if (errno != EAGAIN)
                return failure();
            pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
            poll(&p, 1, 100);
        }
        // Read what the compositor sent meanwhile, so its messages to us never pile up.
        if (wl_display_prepare_read(display_) == 0) {
            pollfd p{wl_display_get_fd(display_), POLLIN, 0};
            if (poll(&p, 1, 0) > 0)
                wl_display_read_events(display_);
            else
                wl_display_cancel_read(display_);
        }
        if (wl_display_dispatch_pending(display_) < 0)
            return failure();
        return InjectResult::success();
    }

    InjectResult failure() const {
        const int error = wl_display_get_error(display_);
        if (error == EPROTO) {
            const wl_interface *interface = nullptr;
            std::uint32_t id = 0;
            wl_display_get_protocol_error(display_, &interface, &id);
            if (interface == &zwp_virtual_keyboard_manager_v1_interface)
                return InjectResult::refused("the compositor does not let Quillmere use a "
                                             "virtual keyboard");
            return InjectResult::refused(std::string("the compositor refused a request (") +
                                         (interface ? interface->name : "?") + ")");
        }
        return InjectResult::lost("the connection to the Wayland compositor was lost");
    }

    void wait_for_keyboard_capability() {
        const auto deadline = std::chrono::steady_clock::now() + NEW_KEYBOARD_WAIT;
        while (!(globals_.capabilities & WL_SEAT_CAPABILITY_KEYBOARD) &&
               std::chrono::steady_clock::now() < deadline) {
            if (wl_display_roundtrip(display_) < 0)
                return;
            std::this_thread::sleep_for(10ms);
        }
        // Its clients bind the new keyboard once they hear of it: one more exchange with each
        // is out of our sight, so give them a moment.
        std::this_thread::sleep_for(100ms);
    }

    wl_display *display_ = nullptr;
    wl_registry *registry_ = nullptr;
    Globals globals_;
    zwp_virtual_keyboard_v1 *keyboard_ = nullptr;
    KeymapBatch batch_;
    std::unique_ptr<InputMethod> input_method_;
    InputMethodState probed_ = InputMethodState::absent;
};

// Names the characters and says why they have no route.
std::string cannot_type(const std::u32string &chars, InputMethodState im) {
    std::string names = code_point_name(chars[0]);
    if (chars.size() > 1)
        names += " and " + std::to_string(chars.size() - 1) + " more";
    const std::string why = describe_input_method(im);
    return names + (why.empty() ? ": no keymap can carry it" : ": " + why);
}

class VirtualKeyboardInjector final : public KeyInjector {
public:
    explicit VirtualKeyboardInjector(std::shared_ptr<Connection> connection)
        : connection_(std::move(connection)) {}

    // The focus is in the target by now: whether it has a text input on decides the route of
    // the characters a keymap cannot bring to every application.
    InjectResult prepare(std::u32string_view upcoming) override {
        upcoming_.reset(upcoming);
        tail_.clear();
        tail_known_ = true;
        keys_pending_ = false;
        connection_->begin_input_method();
        const InputMethodState im = connection_->input_method_state();
        std::u32string cannot;
        std::unordered_set<char32_t> seen;
        for (char32_t ch : upcoming_.text())
            if (ch != U'\n' && ch != U'\t' && seen.insert(ch).second &&
                route_for(ch, im) == Route::none)
                cannot.push_back(ch);
        if (!cannot.empty())
            return InjectResult::unsupported(cannot_type(cannot, im), cannot);
        const std::u32string keyed = by_keymap(upcoming_.text(), im);
        if (keyed.empty())
            return InjectResult::success();
        return connection_->upload(build_keymap(next_batch(keyed[0], keyed)));
    }

    InjectResult type_char(char32_t cp) override {
        upcoming_.typed(cp);
        const InputMethodState im = connection_->input_method_state();
        switch (route_for(cp, im)) {
        case Route::input_method: {
            if (keys_pending_) {
                std::u32string shown = connection_->wait_for_keys(tail_, tail_known_);
                if (!tail_known_) {
                    tail_ = std::move(shown);
                    tail_known_ = true;
                }
                keys_pending_ = false;
            }
            std::string text;
            utf8::append(text, cp);
            InjectResult r = connection_->commit_text(text);
            if (r.sent())
                note(cp);
            return r;
        }
        case Route::none:
            return InjectResult::unsupported(cannot_type({cp}, im), {cp});
        case Route::keymap:
            break;
        }
        if (!connection_->batch().holds(cp)) {
            if (InjectResult r = connection_->upload(
                    build_keymap(next_batch(cp, by_keymap(upcoming_.ahead(), im))));
                !r.sent())
                return r;
            if (!connection_->batch().holds(cp))
                return InjectResult::unsupported(cannot_type({cp}, im), {cp});
        }
        return keyed(connection_->press(connection_->batch().keys.at(cp)), cp);
    }

    InjectResult tap(NamedKey key) override {
        const KeymapBatch &b = connection_->batch();
        switch (key) {
        case NamedKey::Enter:
            return keyed(connection_->press(b.enter), U'\n');
        case NamedKey::Tab:
            return keyed(connection_->press(b.tab), U'\t');
        case NamedKey::Backspace:
            break;
        }
        InjectResult r = connection_->press(b.backspace);
        if (r.sent()) {
            keys_pending_ = true;
            if (tail_.empty())
                tail_known_ = false; // it erased what was there before the run
            else
                tail_.pop_back();
        }
        return r;
    }

    // Nothing borrowed but the input method, given back once the last keys and texts are in
    // the compositor's hands: the keymap is our keyboard's own.
    void end_run() override {
        connection_->sync();
        connection_->end_input_method();
    }

private:
    // What was typed last, as the target should show it before its cursor once it has taken
    // the keys; a commit of the input method waits for that, since a toolkit may insert the
    // commit ahead of keys still in its queue.
    void note(char32_t ch) {
        tail_.push_back(ch);
        if (tail_.size() > TAIL)
            tail_.erase(0, tail_.size() - TAIL);
    }
    InjectResult keyed(InjectResult r, char32_t ch) {
        if (r.sent()) {
            note(ch);
            keys_pending_ = true;
        }
        return r;
    }

    std::shared_ptr<Connection> connection_;
    TextAhead upcoming_{LOOKAHEAD, RESYNC};
    std::u32string tail_;
    bool tail_known_ = true, keys_pending_ = false;
};

class WlrBackend final : public InputBackend {
public:
    explicit WlrBackend(std::string display) : display_(std::move(display)) {}

    std::string name() const override { return "Wayland virtual keyboard"; }

    void open(std::function<void(OpenResult)> done) override {
        auto connection = std::make_shared<Connection>();
        OpenResult r = connection->open(display_);
        if (r.kind == OpenResult::Kind::ready)
            injector_ = std::make_shared<VirtualKeyboardInjector>(std::move(connection));
        done(std::move(r));
    }

    std::shared_ptr<KeyInjector> injector() override { return injector_; }

    std::unique_ptr<Hotkeys> hotkeys() override {
        return unbound_hotkeys(
            "On Wayland no program can take F6 and F7 for itself. Bind them in your desktop's "
            "keyboard settings to the commands \"quillmere --toggle-pause\" and \"quillmere "
            "--stop\" (the README shows how on sway, GNOME and KDE); until then use the Start and "
            "Stop buttons.");
    }

private:
    std::string display_;
    std::shared_ptr<KeyInjector> injector_;
};

} // namespace

BackendCandidate wlr_candidate() {
    BackendCandidate c;
    c.id = "wlr";
    c.name = "Wayland virtual keyboard";
    c.unfit = [](const SessionFacts &facts) -> std::string {
        if (facts.wayland_display.empty())
            return "This is no Wayland session (WAYLAND_DISPLAY is not set).";
        return {};
    };
    c.make = [](const SessionFacts &facts) -> std::shared_ptr<InputBackend> {
        return std::make_shared<WlrBackend>(facts.wayland_display);
    };
    return c;
}

} // namespace quillmere::wlr
