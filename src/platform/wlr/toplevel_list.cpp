/*
 * Keeps a live table of the compositor's windows and answers from it which one is activated.
 * open() binds the manager and fills the table, then starts a reader thread that dispatches events
 * between questions. active_now() makes a round trip first, so the table has caught up with the
 * compositor before it is searched. Listener callbacks run on whichever thread dispatches; once
 * the reader runs, mutex_ covers both the dispatching and the table. The returned query shares
 * ownership of the list, which keeps the connection open.
 */
#include "platform/wlr/toplevel_list.h"

#include "platform/wlr/wayland_dispatch.h"

#include "foreign_toplevel_v1_client.h"

#include <wayland-client.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace quillmere::wlr {

namespace {

// How long one question may wait for the compositor before it counts as unanswered.
constexpr std::chrono::milliseconds ANSWER_WAIT{500};
constexpr std::uint32_t STATE_ACTIVATED = 2;

class ToplevelList {
public:
    // The reader is joined before anything is destroyed, as it uses the display and the table. The
    // proxies then go before the connection they belong to. The checks let this clean up after an
    // open() that stopped halfway.
    ~ToplevelList() {
        if (reader_.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = write(stop_, &one, sizeof one);
            reader_.join();
        }
        if (stop_ >= 0)
            close(stop_);
        for (auto &[handle, window] : windows_)
            zwlr_foreign_toplevel_handle_v1_destroy(handle);
        if (manager_)
            zwlr_foreign_toplevel_manager_v1_destroy(manager_);
        if (registry_)
            wl_registry_destroy(registry_);
        if (display_)
            wl_display_disconnect(display_);
    }

    // The manager is bound while the first round trip's events are handled, so its windows can
    // only arrive in the second. The reader starts last: until then this thread has the table to
    // itself and needs no lock.
    bool open(const std::string &name) {
        display_ = wl_display_connect(name.empty() ? nullptr : name.c_str());
        if (!display_)
            return false;
        registry_ = wl_display_get_registry(display_);
        wl_registry_add_listener(registry_, &REGISTRY_LISTENER, this);
        // The globals, then every window there and its state.
        if (wl_display_roundtrip(display_) < 0 || !manager_ || wl_display_roundtrip(display_) < 0)
            return false;
        stop_ = eventfd(0, EFD_CLOEXEC);
        if (stop_ < 0)
            return false;
        reader_ = std::thread([this] { read_on(); });
        return true;
    }

    // No value means the connection is gone; a value with id 0 means that no window is activated
    // or the answer came late. The lock is held throughout, so the reader waits while a question
    // is open.
    std::optional<ActiveWindow> active_now() {
        const std::lock_guard lock(mutex_);
        ActiveWindow active;
        switch (answered_now()) {
        case Answer::gone:
            return std::nullopt;
        case Answer::late:
            // A change of focus may be in what it has not sent yet: no window counts as active.
            return active;
        case Answer::given:
            break;
        }
        for (const auto &[handle, window] : windows_)
            if (window.activated) {
                active.id = window.id;
                active.title = window.title;
            }
        if (active.id != 0) {
            // Holds until another window shows the same title; ids are compared because the active
            // window would match itself.
            active.title_unique = true;
            for (const auto &[handle, window] : windows_)
                if (window.id != active.id && window.title == active.title)
                    active.title_unique = false;
        }
        return active;
    }

private:
    // Taken as each event comes, not at the done that completes a change: wlroots sends that
    // done only once its loop is idle, and a keystroke it reads before then already goes to the
    // newly focused window.
    struct Window {
        std::uint64_t id = 0;
        std::string title;
        bool activated = false;
    };

    // Between runs the news of every window's title goes on coming: read as it comes, since a
    // compositor hangs up on a client whose messages pile up unread.
    void read_on() {
        for (;;) {
            // Waits without the lock, so questions can be asked while the connection is quiet.
            pollfd p[2]{{wl_display_get_fd(display_), POLLIN, 0}, {stop_, POLLIN, 0}};
            if (poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents)
                return;
            const std::lock_guard lock(mutex_);
            // A question may have read the messages this poll saw while the lock was awaited. With
            // a wait of 0 that costs nothing; a longer one would hold up the next question.
            if (!dispatch_for(display_, std::chrono::milliseconds(0)))
                return;
        }
    }

    // A round trip bounded in time: everything the compositor sent before answering is read.
    enum class Answer { given, late, gone };
    Answer answered_now() {
        if (wl_display_get_error(display_) != 0)
            return Answer::gone;
        wl_callback *callback = wl_display_sync(display_);
        wl_callback_add_listener(callback, &SYNC_LISTENER, this);
        // Answers come in the order asked, so counting them is enough: if question 3 timed out
        // with answered_ at 2, question 4 wants 4 and is not satisfied by the late answer to 3.
        const std::uint64_t wanted = ++asked_;
        const auto deadline = std::chrono::steady_clock::now() + ANSWER_WAIT;
        while (answered_ < wanted) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            // An answer that comes later is counted then.
            if (left.count() <= 0)
                return Answer::late;
            if (!dispatch_for(display_, left))
                return Answer::gone;
        }
        return Answer::given;
    }

    static void on_global(void *data, wl_registry *registry, std::uint32_t name,
                          const char *interface, std::uint32_t version) {
        auto *self = static_cast<ToplevelList *>(data);
        if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0 ||
            self->manager_)
            return;
        // Capped at version 2, since HANDLE_LISTENER has no handler for the parent event that
        // version 3 adds.
        self->manager_ = static_cast<zwlr_foreign_toplevel_manager_v1 *>(
            wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface,
                             version < 2 ? version : 2));
        zwlr_foreign_toplevel_manager_v1_add_listener(self->manager_, &MANAGER_LISTENER, self);
    }
    static void on_global_remove(void *, wl_registry *, std::uint32_t) {}
    static constexpr wl_registry_listener REGISTRY_LISTENER{on_global, on_global_remove};

    static void on_toplevel(void *data, zwlr_foreign_toplevel_manager_v1 *,
                            zwlr_foreign_toplevel_handle_v1 *handle) {
        auto *self = static_cast<ToplevelList *>(data);
        // Ids start at 1, leaving 0 for no window, and are not reused, whereas a closed window's
        // handle address may be.
        self->windows_[handle].id = ++self->last_id_;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &HANDLE_LISTENER, self);
    }
    static void on_finished(void *data, zwlr_foreign_toplevel_manager_v1 *) {
        auto *self = static_cast<ToplevelList *>(data);
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        // Cleared so that the destructor does not destroy the manager a second time.
        self->manager_ = nullptr;
    }
    static constexpr zwlr_foreign_toplevel_manager_v1_listener MANAGER_LISTENER{on_toplevel,
                                                                                on_finished};

    static Window &window(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        return static_cast<ToplevelList *>(data)->windows_[handle];
    }
    static void on_title(void *data, zwlr_foreign_toplevel_handle_v1 *handle, const char *title) {
        window(data, handle).title = title;
    }
    static void on_app_id(void *, zwlr_foreign_toplevel_handle_v1 *, const char *) {}
    static void on_output(void *, zwlr_foreign_toplevel_handle_v1 *, wl_output *) {}
    // The array lists every state that holds now, so absence clears the flag: {0, 2} marks the
    // window activated, {0} or an empty array does not.
    static void on_state(void *data, zwlr_foreign_toplevel_handle_v1 *handle, wl_array *states) {
        bool activated = false;
        const auto *state = static_cast<const std::uint32_t *>(states->data);
        for (std::size_t i = 0; i < states->size / sizeof(std::uint32_t); ++i)
            activated = activated || state[i] == STATE_ACTIVATED;
        window(data, handle).activated = activated;
    }
    static void on_done(void *, zwlr_foreign_toplevel_handle_v1 *) {}
    static void on_closed(void *data, zwlr_foreign_toplevel_handle_v1 *handle) {
        // Out of the table before the handle is destroyed, or the destructor would destroy it
        // again.
        static_cast<ToplevelList *>(data)->windows_.erase(handle);
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
    }
    static constexpr zwlr_foreign_toplevel_handle_v1_listener HANDLE_LISTENER{
        on_title, on_app_id, on_output, on_output, on_state, on_done, on_closed};

    static void on_synced(void *data, wl_callback *callback, std::uint32_t) {
        ++static_cast<ToplevelList *>(data)->answered_;
        wl_callback_destroy(callback);
    }
    static constexpr wl_callback_listener SYNC_LISTENER{on_synced};

    std::mutex mutex_;
    wl_display *display_ = nullptr;
    wl_registry *registry_ = nullptr;
    zwlr_foreign_toplevel_manager_v1 *manager_ = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1 *, Window> windows_;
    std::uint64_t last_id_ = 0, asked_ = 0, answered_ = 0;
    int stop_ = -1;
    std::thread reader_;
};

} // namespace

ActiveWindowQuery make_active_window_query(const std::string &display) {
    auto list = std::make_shared<ToplevelList>();
    // Nothing else owns the list yet, so a failed open() disconnects on return.
    if (!list->open(display))
        return {};
    return [list] { return list->active_now(); };
}

} // namespace quillmere::wlr
