/*
 * Follows the seat's input method over Wayland and commits text through it. The listener functions
 * pass each event to the InputMethod given as user data, where activation and surrounding text
 * wait as pending values until a done event applies them. What the getters return therefore
 * changes only while the display's queue is dispatched, as settle and wait_until do.
 */
#include "platform/wlr/input_method.h"

#include "core/assistant/utf8.h"
#include "platform/wlr/wayland_dispatch.h"

#include "input_method_v2_client.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace quillmere::wlr {

namespace {

enum Event { ACTIVATE, DEACTIVATE, DONE, UNAVAILABLE };

void on_activate(void *data, zwp_input_method_v2 *) {
    static_cast<InputMethod *>(data)->on_event(ACTIVATE);
}
void on_deactivate(void *data, zwp_input_method_v2 *) {
    static_cast<InputMethod *>(data)->on_event(DEACTIVATE);
}
void on_surrounding_text(void *data, zwp_input_method_v2 *, const char *text, std::uint32_t cursor,
                         std::uint32_t) {
    static_cast<InputMethod *>(data)->on_surrounding_text(text, cursor);
}
// Ignored, but the slot needs a function: libwayland aborts on an event whose handler is null.
void on_text_change_cause(void *, zwp_input_method_v2 *, std::uint32_t) {}
void on_content_type(void *, zwp_input_method_v2 *, std::uint32_t, std::uint32_t) {}
void on_done(void *data, zwp_input_method_v2 *) {
    static_cast<InputMethod *>(data)->on_event(DONE);
}
void on_unavailable(void *data, zwp_input_method_v2 *) {
    static_cast<InputMethod *>(data)->on_event(UNAVAILABLE);
}
const zwp_input_method_v2_listener LISTENER{
    on_activate,     on_deactivate, on_surrounding_text, on_text_change_cause,
    on_content_type, on_done,       on_unavailable};

} // namespace

// Whether the seat was free comes later as an event, so state() reads inactive until the queue has
// been dispatched.
InputMethod::InputMethod(wl_display *display, zwp_input_method_manager_v2 *manager, wl_seat *seat)
    : display_(display), object_(zwp_input_method_manager_v2_get_input_method(manager, seat)) {
    zwp_input_method_v2_add_listener(object_, &LISTENER, this);
}

InputMethod::~InputMethod() {
    zwp_input_method_v2_destroy(object_);
    wl_display_flush(display_);
}

InputMethodState InputMethod::state() const {
    if (unavailable_)
        return InputMethodState::taken;
    return active_ ? InputMethodState::active : InputMethodState::inactive;
}

void InputMethod::on_event(int what) {
    switch (what) {
    case ACTIVATE:
        pending_active_ = true;
        // What an earlier text input reported says nothing about the new one, so it is forgotten
        // at once, before the done event.
        reports_text_ = false;
        reports_keys.reset();
        before_cursor_.clear();
        break;
    case DEACTIVATE:
        pending_active_ = false;
        break;
    case DONE:
        active_ = pending_active_;
        if (pending_reported_) {
            before_cursor_ = utf8::decode_lenient(pending_text_);
            reports_text_ = true;
            pending_reported_ = false;
            ++reports_;
        }
        ++done_;
        break;
    case UNAVAILABLE:
        unavailable_ = true;
        break;
    }
}

// A cursor past the end is cut to the text's length. For "abc" and a cursor of 2, "ab" is kept.
void InputMethod::on_surrounding_text(const char *text, std::uint32_t cursor) {
    // The cursor is a byte offset into the text.
    pending_text_.assign(text, std::min<std::size_t>(cursor, std::strlen(text)));
    pending_reported_ = true;
}

void InputMethod::settle(std::chrono::milliseconds patience) {
    // The round trip brings in the unavailable event, if there is one; before it, a taken seat
    // would look inactive.
    if (wl_display_roundtrip(display_) < 0 || unavailable_)
        return;
    wait_until([this] { return active_ || unavailable_; }, patience);
}

bool InputMethod::wait_until(const std::function<bool()> &done,
                             std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        // Worked out anew each round, since a dispatch may end early on an unrelated event.
        // Running out of time also returns true, so a caller has to test its condition again.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return true;
        if (!dispatch_for(display_, left))
            return false;
    }
    return true;
}

void InputMethod::commit(const std::string &utf8) {
    zwp_input_method_v2_commit_string(object_, utf8.c_str());
    // The serial is the number of done events read so far, by which the compositor tells which
    // state the commit answers.
    zwp_input_method_v2_commit(object_, done_);
}

InputMethodState probe_input_method(wl_display *display, zwp_input_method_manager_v2 *manager,
                                    wl_seat *seat) {
    if (!manager || !seat)
        return InputMethodState::absent;
    // Holds the seat for one round trip and gives it up on return, which is why an active state is
    // reported as inactive.
    InputMethod probe(display, manager, seat);
    wl_display_roundtrip(display);
    return probe.state() == InputMethodState::taken ? InputMethodState::taken
                                                    : InputMethodState::inactive;
}

} // namespace quillmere::wlr
