#pragma once

#include "platform/wlr/char_route.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

struct wl_display;
struct wl_seat;
struct zwp_input_method_manager_v2;
struct zwp_input_method_v2;

namespace quillmere::wlr {

// The seat's input method, held only while a run types (a user's own input method can take the
// seat at any other time). It follows whether the focused application has a text input on, and
// commits text to it. Events are read by whoever dispatches the display's queue.
class InputMethod {
public:
    InputMethod(wl_display *display, zwp_input_method_manager_v2 *manager, wl_seat *seat);
    ~InputMethod();
    InputMethod(const InputMethod &) = delete;
    InputMethod &operator=(const InputMethod &) = delete;

    // taken (another program's), active or inactive, as of the last done event read.
    InputMethodState state() const;

    // Waits until the compositor has answered; then, while the focused application may still be
    // switching its text input on in reply to our arrival (an exchange with it that the
    // compositor cannot see the end of), until it has or `patience` has passed.
    void settle(std::chrono::milliseconds patience);

    // Reads what comes until `done()` holds or `patience` has passed; false when the connection
    // failed.
    bool wait_until(const std::function<bool()> &done, std::chrono::milliseconds patience);

    // The text before the focused text input's cursor as it last reported it, and whether it
    // has reported any since it was switched on.
    const std::u32string &before_cursor() const { return before_cursor_; }
    bool reports_text() const { return reports_text_; }
    // How many such reports have come.
    unsigned reports() const { return reports_; }
    // Whether this text input reports the keys it takes, as far as seen since it was switched
    // on: unknown until one wait for keys has ended.
    std::optional<bool> reports_keys;

    // Inserts `utf8` at the focused text input's cursor, once the caller flushes the display.
    void commit(const std::string &utf8);

    // Called from the protocol listener.
    void on_event(int what);
    void on_surrounding_text(const char *text, std::uint32_t cursor);

private:
    wl_display *display_;
    zwp_input_method_v2 *object_ = nullptr;
    bool pending_active_ = false, active_ = false, unavailable_ = false;
    std::uint32_t done_ = 0;
    std::string pending_text_;
    bool pending_reported_ = false, reports_text_ = false;
    unsigned reports_ = 0;
    std::u32string before_cursor_;
};

// Whether the seat's input method is there for us, looked at once: absent, taken or inactive.
InputMethodState probe_input_method(wl_display *display, zwp_input_method_manager_v2 *manager,
                                    wl_seat *seat);

} // namespace quillmere::wlr
