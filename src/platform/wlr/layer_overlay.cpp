/*
 * Shows a status picture at the top right of an output through the layer shell, on a Wayland
 * connection of its own, and lets the user drag it. open connects and binds the globals, then
 * watch ties the socket to Qt's event loop. present draws into shared memory and commits at once,
 * or leaves the picture pending until the compositor has configured a new surface. Static listener
 * functions pass events to the LayerOverlay given as user data. A missing global or a lost
 * connection fills problem_, after which present does nothing.
 */
#include "platform/wlr/layer_overlay.h"

#include "platform/wlr/overlay_place.h"

#include "layer_shell_v1_client.h"
#include "relative_pointer_v1_client.h"

#include <QSocketNotifier>

#include <wayland-client.h>
#include <wayland-cursor.h>

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace quillmere::wlr {

namespace {

// With these two anchors the top and right margins alone decide where the surface sits.
constexpr std::uint32_t ANCHOR_TOP_RIGHT =
    ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
constexpr char NAMESPACE[] = "quillmere-status";

// A Wayland object of ours, destroyed with its holder.
template <auto Destroy> struct Destroyer {
    // The destroy function is part of the type, so the deleter has no pointer to store.
    template <typename T> void operator()(T *object) const { Destroy(object); }
};
template <typename T, auto Destroy> using Owned = std::unique_ptr<T, Destroyer<Destroy>>;

// Its destroy request came with version 3; before that the object only goes on our side.
void destroy_shell(zwlr_layer_shell_v1 *shell) {
    if (zwlr_layer_shell_v1_get_version(shell) >= ZWLR_LAYER_SHELL_V1_DESTROY_SINCE_VERSION)
        zwlr_layer_shell_v1_destroy(shell);
    else
        wl_proxy_destroy(reinterpret_cast<wl_proxy *>(shell));
}

// Hands the compositor what is still unsent first.
void hang_up(wl_display *display) {
    // Disconnecting drops whatever is still in the send buffer, such as the destroy requests of
    // the members that went before.
    wl_display_flush(display);
    wl_display_disconnect(display);
}

// A picture in shared memory; the compositor holds it from its commit until it says release.
struct ShmBuffer {
    wl_buffer *buffer = nullptr;
    void *data = nullptr;
    std::size_t size = 0;
    int width = 0, height = 0;
    // Set at the commit and cleared by the release event. While it is true the compositor may be
    // reading the pixels, so nothing may be drawn into them.
    bool busy = false;

    // The buffer's listener holds this object's address, so the two go together. The tests cover a
    // buffer that free_buffer gave up on halfway.
    ~ShmBuffer() {
        if (buffer)
            wl_buffer_destroy(buffer);
        if (data)
            munmap(data, size);
    }
};

void on_buffer_release(void *data, wl_buffer *) {
    static_cast<ShmBuffer *>(data)->busy = false;
}
const wl_buffer_listener BUFFER_LISTENER{on_buffer_release};

// An output's size in surface pixels: the current mode, turned and scaled as it is shown.
struct Output {
    wl_output *proxy = nullptr;
    std::uint32_t name = 0;
    int mode_width = 0, mode_height = 0, scale = 1, transform = WL_OUTPUT_TRANSFORM_NORMAL;

    ~Output() {
        if (proxy)
            wl_output_destroy(proxy);
    }
    // A 3840x2160 mode at scale 2, turned by 90 degrees, gives 1080x1920.
    OutputSize size() const {
        // The protocol numbers the quarter turns 0 to 3 and their flipped forms 4 to 7, so an odd
        // number means width and height change places.
        const bool turned = transform % 2 == 1; // 90 and 270, flipped or not
        // Keeps a scale of zero from becoming a division by zero.
        const int s = std::max(1, scale);
        return {(turned ? mode_height : mode_width) / s, (turned ? mode_width : mode_height) / s};
    }
};

void on_output_geometry(void *data, wl_output *, std::int32_t, std::int32_t, std::int32_t,
                        std::int32_t, std::int32_t, const char *, const char *,
                        std::int32_t transform) {
    static_cast<Output *>(data)->transform = transform;
}
void on_output_mode(void *data, wl_output *, std::uint32_t flags, std::int32_t width,
                    std::int32_t height, std::int32_t) {
    // An output may announce modes it is not using, and those must not overwrite its size.
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    auto *o = static_cast<Output *>(data);
    o->mode_width = width;
    o->mode_height = height;
}
// The other handlers store their values as they come, so there is nothing left to apply.
void on_output_done(void *, wl_output *) {}
void on_output_scale(void *data, wl_output *, std::int32_t factor) {
    static_cast<Output *>(data)->scale = factor;
}
// Bound at version 2: the events after scale are never sent.
const wl_output_listener OUTPUT_LISTENER = [] {
    wl_output_listener l{};
    l.geometry = on_output_geometry;
    l.mode = on_output_mode;
    l.done = on_output_done;
    l.scale = on_output_scale;
    return l;
}();

class LayerOverlay final : public OverlaySurface {
public:
    // The members go in the reverse of their order, the connection last.
    ~LayerOverlay() override { hide(); }

    // Connects and looks for the globals; empty when the overlay can be shown this way.
    std::string open(const std::string &display_name) {
        // For a null name libwayland goes by the environment, WAYLAND_DISPLAY first.
        display_.reset(wl_display_connect(display_name.empty() ? nullptr : display_name.c_str()));
        if (!display_)
            return problem_ = "Cannot connect to the Wayland compositor (\"" + display_name +
                              "\") for the status overlay.";
        registry_.reset(wl_display_get_registry(display_.get()));
        wl_registry_add_listener(registry_.get(), &REGISTRY_LISTENER, this);
        // The globals, then what the outputs and the seat say of themselves.
        if (wl_display_roundtrip(display_.get()) < 0 || wl_display_roundtrip(display_.get()) < 0)
            return problem_ = "The Wayland compositor closed the connection.";
        if (!shell_)
            return problem_ = "The compositor offers no layer shell (zwlr_layer_shell_v1): the "
                              "status overlay is a popup of the main window instead, drawn near "
                              "its top right corner and only where the compositor shows it.";
        if (!compositor_ || !shm_)
            return problem_ = "The compositor offers no surfaces in shared memory (wl_compositor, "
                              "wl_shm) for the status overlay.";
        return {};
    }

    // Reads the compositor's messages on the UI thread as they come.
    void watch() {
        // As the notifier is also the connection's context, the handler ends with it. It is
        // declared after display_ and so is destroyed before the socket closes.
        notifier_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_.get()),
                                                      QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(),
                         [this] { dispatch(); });
    }

    bool available() override { return problem_.empty(); }
    std::string problem() const override { return problem_; }

    void present(int width, int height, int from_right, int from_top, OverlayArea move_area,
                 const std::function<void(const OverlayPixels &)> &paint) override {
        // A negative size would wrap to a huge one in the casts to unsigned.
        if (!available() || width <= 0 || height <= 0)
            return;
        move_area_ = move_area;
        // The place passed in counts only when a surface is created. Later calls leave the overlay
        // where the user has dragged it and change just its size.
        if (!layer_surface_)
            create_surface(width, height, {from_right, from_top});
        else if (width != width_ || height != height_)
            zwlr_layer_surface_v1_set_size(layer_surface_.get(), static_cast<std::uint32_t>(width),
                                           static_cast<std::uint32_t>(height));
        width_ = width;
        height_ = height;
        // This also clears pending_. When no memory can be had, the new picture is dropped and
        // nothing is committed.
        ShmBuffer *buffer = free_buffer(width, height);
        if (!buffer) {
            flush();
            return;
        }
        // Four bytes a pixel with no padding, the same stride free_buffer tells the compositor.
        paint({static_cast<std::uint32_t *>(buffer->data), width, height, width * 4});
        pending_ = buffer;
        place_margins();
        // Attaching a buffer before the first configure is a protocol error, so until then the
        // picture waits in pending_ for configured() to commit it.
        if (configured_)
            commit_picture();
        else
            wl_surface_commit(
                surface_.get()); // the first commit has no buffer: it asks for a configure
        flush();
    }

    // Also run by the destructor and when the compositor closes the surface, perhaps with nothing
    // showing: each step holds for null members too. The buffers stay for the next present.
    void hide() override {
        drag_.release();
        pending_ = nullptr;
        configured_ = false;
        entered_ = nullptr;
        // The role object has to go before the surface it gives the role to.
        layer_surface_.reset();
        surface_.reset();
        flush();
    }

private:
    void create_surface(int width, int height, OverlayPlace place) {
        place_ = place;
        surface_.reset(wl_compositor_create_surface(compositor_.get()));
        // Its enter event tells which output the compositor chose, which the margins depend on.
        wl_surface_add_listener(surface_.get(), &SURFACE_LISTENER, this);
        // No output named: the compositor puts it where the user is.
        layer_surface_.reset(zwlr_layer_shell_v1_get_layer_surface(
            shell_.get(), surface_.get(), nullptr, ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, NAMESPACE));
        zwlr_layer_surface_v1 *layer = layer_surface_.get();
        zwlr_layer_surface_v1_add_listener(layer, &LAYER_SURFACE_LISTENER, this);
        zwlr_layer_surface_v1_set_anchor(layer, ANCHOR_TOP_RIGHT);
        // Placed against the output's edges, as a window on the screen would be, not pushed
        // aside by a panel's reserved room.
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        // The overlay never takes the keyboard focus, so keys go on reaching the application the
        // user works in.
        zwlr_layer_surface_v1_set_keyboard_interactivity(
            layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
        // The surface is not stretched between opposite edges, so both sizes must be given. Like
        // the settings above, they take effect with the commit that present makes.
        zwlr_layer_surface_v1_set_size(layer, static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height));
    }

    // A buffer of this size that the compositor does not hold; one more when both are held.
    ShmBuffer *free_buffer(int width, int height) {
        pending_ = nullptr; // a picture not handed over yet is drawn again
        // Idle buffers of another size are freed here. Busy ones of the old size are kept until a
        // later call finds them released.
        std::erase_if(buffers_, [&](const std::unique_ptr<ShmBuffer> &b) {
            return !b->busy && (b->width != width || b->height != height);
        });
        // After the erase an idle buffer is sure to have the right size.
        for (auto &b : buffers_)
            if (!b->busy)
                return b.get();
        auto b = std::make_unique<ShmBuffer>();
        b->width = width;
        b->height = height;
        // Multiplied as size_t, so the product cannot overflow an int on the way: 300 by 100
        // pixels take 120000 bytes.
        b->size = static_cast<std::size_t>(width) * 4 * static_cast<std::size_t>(height);
        const int fd = memfd_create("quillmere-overlay", MFD_CLOEXEC);
        if (fd < 0)
            return nullptr;
        // A new memfd is empty, and touching a mapping beyond the end of its file raises SIGBUS,
        // so it gets its length first.
        if (ftruncate(fd, static_cast<off_t>(b->size)) < 0) {
            close(fd);
            return nullptr;
        }
        void *data = mmap(nullptr, b->size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (data == MAP_FAILED) {
            close(fd);
            return nullptr;
        }
        // Stored only once the mapping has succeeded: the destructor unmaps any address that is
        // not null, and MAP_FAILED is not null.
        b->data = data;
        wl_shm_pool *pool = wl_shm_create_pool(shm_.get(), fd, static_cast<std::int32_t>(b->size));
        b->buffer =
            wl_shm_pool_create_buffer(pool, 0, width, height, width * 4, WL_SHM_FORMAT_ARGB8888);
        wl_shm_pool_destroy(pool); // the buffer keeps the memory
        // The queued request carries a duplicate of the descriptor, and the mapping lasts without
        // it.
        close(fd);
        // The vector holds pointers, so this address stays good when buffers_ grows.
        wl_buffer_add_listener(b->buffer, &BUFFER_LISTENER, b.get());
        buffers_.push_back(std::move(b));
        return buffers_.back().get();
    }

    // Gives a zero size when no output has told its mode yet.
    OutputSize output_size() const {
        if (entered_)
            return entered_->size();
        // Not on an output yet: the only one, as a rule.
        for (const auto &o : outputs_)
            if (o->mode_width > 0)
                return o->size();
        return {};
    }

    // Margins take effect with the surface's next commit, which is left to the caller. place_
    // stays as it was asked for, while margins_ holds what layer_margins makes of it for this
    // output.
    void place_margins() {
        margins_ = layer_margins(place_, width_, height_, output_size());
        zwlr_layer_surface_v1_set_margin(layer_surface_.get(), margins_.top, margins_.right, 0, 0);
    }

    // Needs a picture in pending_ and a configured surface; both callers see to that.
    void commit_picture() {
        wl_surface *surface = surface_.get();
        wl_surface_attach(surface, pending_->buffer, 0, 0);
        // damage_buffer exists from surface version 4 on. The older request counts in surface
        // pixels, which are the same numbers here because the buffer scale is left at 1.
        if (wl_surface_get_version(surface) >= WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION)
            wl_surface_damage_buffer(surface, 0, 0, pending_->width, pending_->height);
        else
            wl_surface_damage(surface, 0, 0, pending_->width, pending_->height);
        wl_surface_commit(surface);
        // From here until its release event free_buffer passes this buffer over.
        pending_->busy = true;
        pending_ = nullptr;
    }

    void dispatch() {
        wl_display *display = display_.get();
        // prepare_read refuses while events are still queued. The read is then left out, and the
        // queued ones are handled below.
        if (wl_display_prepare_read(display) == 0 && wl_display_read_events(display) < 0)
            return lost();
        if (wl_display_dispatch_pending(display) < 0)
            return lost();
        // The handlers may have queued answers, such as an ack for a configure.
        flush();
    }

    void flush() {
        // EAGAIN means the socket is full: the rest stays queued for a later flush. The display is
        // null when open could not connect, and the destructor still comes through here.
        if (display_ && wl_display_flush(display_.get()) < 0 && errno != EAGAIN)
            lost();
    }

    void lost() {
        // A closed socket stays readable, so the notifier would otherwise fire without end. There
        // is none yet while open runs.
        if (notifier_)
            notifier_->setEnabled(false);
        if (problem_.empty())
            problem_ = "The connection to the Wayland compositor for the status overlay was lost.";
    }

    void configured(zwlr_layer_surface_v1 *surface, std::uint32_t serial) {
        // A configure meant for a surface that has since been replaced must not mark the new one
        // as ready.
        if (surface != layer_surface_.get())
            return;
        // The ack has to come before the commit that answers the configure.
        zwlr_layer_surface_v1_ack_configure(surface, serial);
        configured_ = true;
        // Without a waiting picture the commit carries only the ack, and the surface keeps the
        // buffer it has.
        if (pending_)
            commit_picture();
        else
            wl_surface_commit(surface_.get());
    }

    void entered(wl_output *output) {
        for (const auto &o : outputs_)
            if (o->proxy == output)
                entered_ = o.get();
        // Until now the margins may have been worked out for another output's size.
        if (layer_surface_ && configured_) {
            place_margins();
            wl_surface_commit(surface_.get());
        }
    }

    void seat_capabilities(std::uint32_t caps) {
        const bool has_pointer = caps & WL_SEAT_CAPABILITY_POINTER;
        if (has_pointer && !pointer_) {
            pointer_.reset(wl_seat_get_pointer(seat_.get()));
            wl_pointer_add_listener(pointer_.get(), &POINTER_LISTENER, this);
            // The capabilities arrive in open's second round trip, when the list of globals has
            // been read, so the manager is known by now. Without it the overlay still shows but
            // cannot be dragged, since only relative motion moves it.
            if (relative_manager_) {
                relative_pointer_.reset(zwp_relative_pointer_manager_v1_get_relative_pointer(
                    relative_manager_.get(), pointer_.get()));
                zwp_relative_pointer_v1_add_listener(relative_pointer_.get(), &RELATIVE_LISTENER,
                                                     this);
            }
        } else if (!has_pointer && pointer_) {
            // The relative pointer is made from the pointer and goes first. The drag ends too, as
            // no button release will come from a pointer that is gone.
            relative_pointer_.reset();
            pointer_.reset();
            drag_.release();
        }
    }

    // The move cursor over the handle, the ordinary one elsewhere, from the user's cursor theme;
    // where the theme has neither, the compositor's stays.
    void show_cursor(double x, double y) {
        const Cursor want = move_area_.contains(x, y) ? Cursor::move : Cursor::plain;
        // Motion events come in great numbers; only a change of cursor sends anything.
        if (want == cursor_ || !pointer_)
            return;
        if (!cursor_theme_) {
            const char *size = std::getenv("XCURSOR_SIZE");
            // An XCURSOR_SIZE that is unset, zero, negative or not a number ends in the default of
            // 24.
            const int pixels = size ? std::atoi(size) : 0;
            cursor_theme_.reset(wl_cursor_theme_load(std::getenv("XCURSOR_THEME"),
                                                     pixels > 0 ? pixels : 24, shm_.get()));
            cursor_surface_.reset(wl_compositor_create_surface(compositor_.get()));
        }
        // The names themes know these by, older first.
        static constexpr std::array<const char *, 3> MOVE{"fleur", "move", "all-scroll"};
        static constexpr std::array<const char *, 3> PLAIN{"left_ptr", "default", "arrow"};
        wl_cursor *cursor = nullptr;
        // The first name the theme knows wins, and the rest are passed over.
        for (const char *name : want == Cursor::move ? MOVE : PLAIN)
            if (!cursor && cursor_theme_)
                cursor = wl_cursor_theme_get_cursor(cursor_theme_.get(), name);
        // Noted even when nothing was found, so that a theme without this cursor is not searched
        // again at every motion.
        cursor_ = want;
        if (!cursor || cursor->image_count == 0)
            return;
        // Only the first image is used, so an animated cursor stands still.
        wl_cursor_image *image = cursor->images[0];
        wl_surface *surface = cursor_surface_.get();
        // The image's buffer belongs to the theme and must not be destroyed here.
        wl_surface_attach(surface, wl_cursor_image_get_buffer(image), 0, 0);
        wl_surface_damage(surface, 0, 0, static_cast<std::int32_t>(image->width),
                          static_cast<std::int32_t>(image->height));
        wl_surface_commit(surface);
        // The compositor heeds this request only with the serial of the latest enter.
        wl_pointer_set_cursor(pointer_.get(), enter_serial_, surface,
                              static_cast<std::int32_t>(image->hotspot_x),
                              static_cast<std::int32_t>(image->hotspot_y));
        flush();
    }

    void pointer_button(std::uint32_t button, std::uint32_t state) {
        if (button != BTN_LEFT)
            return;
        // The drag starts from the margins last set, which tell where the overlay was put. A
        // release is heeded wherever the pointer is, so the drag ends with its button.
        if (state == WL_POINTER_BUTTON_STATE_PRESSED && over_ && layer_surface_)
            drag_.press(shown_place(margins_, width_));
        else if (state == WL_POINTER_BUTTON_STATE_RELEASED)
            drag_.release();
    }

    // The distances come from the relative pointer. Positions on the surface would shift as the
    // surface itself moves under the pointer.
    void pointer_moved(double dx, double dy) {
        const std::optional<OverlayPlace> place = drag_.motion(dx, dy);
        if (!place || !layer_surface_)
            return;
        place_ = *place;
        const LayerMargins before = margins_;
        place_margins();
        // Motion that leaves the margins as they were needs no commit.
        if (margins_ != before && configured_) {
            wl_surface_commit(surface_.get());
            flush();
        }
    }

    static void on_global(void *data, wl_registry *registry, std::uint32_t name,
                          const char *interface, std::uint32_t version) {
        auto *self = static_cast<LayerOverlay *>(data);
        const auto bind = [&](const wl_interface *i, std::uint32_t most) {
            // Asking for more than the compositor offers is a protocol error, and more than `most`
            // could bring events the listeners have no function for. A seat offered at version 8
            // is bound at 5.
            return wl_registry_bind(registry, name, i, std::min(version, most));
        };
        // The first global of a kind is kept and later ones are ignored, so with several seats
        // only the first counts.
        const auto wanted = [&](const wl_interface &i, const auto &held) {
            return std::strcmp(interface, i.name) == 0 && !held;
        };
        if (wanted(wl_compositor_interface, self->compositor_)) {
            self->compositor_.reset(
                static_cast<wl_compositor *>(bind(&wl_compositor_interface, 4)));
        } else if (wanted(wl_shm_interface, self->shm_)) {
            self->shm_.reset(static_cast<wl_shm *>(bind(&wl_shm_interface, 1)));
        } else if (wanted(zwlr_layer_shell_v1_interface, self->shell_)) {
            self->shell_.reset(
                static_cast<zwlr_layer_shell_v1 *>(bind(&zwlr_layer_shell_v1_interface, 4)));
        } else if (wanted(zwp_relative_pointer_manager_v1_interface, self->relative_manager_)) {
            self->relative_manager_.reset(static_cast<zwp_relative_pointer_manager_v1 *>(
                bind(&zwp_relative_pointer_manager_v1_interface, 1)));
        } else if (wanted(wl_seat_interface, self->seat_)) {
            self->seat_.reset(static_cast<wl_seat *>(bind(&wl_seat_interface, 5)));
            wl_seat_add_listener(self->seat_.get(), &SEAT_LISTENER, self);
        } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto o = std::make_unique<Output>();
            // The registry announces a removal by this number alone.
            o->name = name;
            o->proxy = static_cast<wl_output *>(bind(&wl_output_interface, 2));
            // The listener keeps the Output's address, which stays the same when outputs_ grows
            // because the vector holds pointers.
            wl_output_add_listener(o->proxy, &OUTPUT_LISTENER, o.get());
            self->outputs_.push_back(std::move(o));
        }
    }
    static void on_global_remove(void *data, wl_registry *, std::uint32_t name) {
        auto *self = static_cast<LayerOverlay *>(data);
        std::erase_if(self->outputs_, [&](const std::unique_ptr<Output> &o) {
            if (o->name != name)
                return false;
            // Cleared before the erase frees the Output it points to. output_size then falls back
            // to another one.
            if (self->entered_ == o.get())
                self->entered_ = nullptr;
            return true;
        });
    }
    // libwayland keeps a pointer to the listener, not a copy, so it needs static storage, as do
    // the others below.
    static constexpr wl_registry_listener REGISTRY_LISTENER{on_global, on_global_remove};

    static void on_seat_capabilities(void *data, wl_seat *, std::uint32_t caps) {
        static_cast<LayerOverlay *>(data)->seat_capabilities(caps);
    }
    static void on_seat_name(void *, wl_seat *, const char *) {}
    static constexpr wl_seat_listener SEAT_LISTENER{on_seat_capabilities, on_seat_name};

    // The size the compositor sends along is not used: the overlay keeps the size present was
    // given.
    static void on_configure(void *data, zwlr_layer_surface_v1 *surface, std::uint32_t serial,
                             std::uint32_t, std::uint32_t) {
        static_cast<LayerOverlay *>(data)->configured(surface, serial);
    }
    static void on_closed(void *data, zwlr_layer_surface_v1 *surface) {
        // Its output went away: the next picture makes a fresh one.
        auto *self = static_cast<LayerOverlay *>(data);
        // A late event for an earlier surface must not hide the present one.
        if (surface == self->layer_surface_.get())
            self->hide();
    }
    static constexpr zwlr_layer_surface_v1_listener LAYER_SURFACE_LISTENER{on_configure, on_closed};

    static void on_enter(void *data, wl_surface *, wl_output *output) {
        static_cast<LayerOverlay *>(data)->entered(output);
    }
    // entered_ keeps the last output entered until the next enter, a hide or the output's removal.
    static void on_leave(void *, wl_surface *, wl_output *) {}
    static constexpr wl_surface_listener SURFACE_LISTENER{on_enter, on_leave};

    static void on_pointer_enter(void *data, wl_pointer *, std::uint32_t serial,
                                 wl_surface *surface, wl_fixed_t x, wl_fixed_t y) {
        auto *self = static_cast<LayerOverlay *>(data);
        // The surface can be null when it was destroyed on our side while the event was under way.
        self->over_ = surface && surface == self->surface_.get();
        self->enter_serial_ = serial;
        self->cursor_ = Cursor::unset; // each enter wants its own
        if (self->over_)
            self->show_cursor(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void on_pointer_leave(void *data, wl_pointer *, std::uint32_t, wl_surface *) {
        static_cast<LayerOverlay *>(data)->over_ = false;
    }
    static void on_pointer_motion(void *data, wl_pointer *, std::uint32_t, wl_fixed_t x,
                                  wl_fixed_t y) {
        auto *self = static_cast<LayerOverlay *>(data);
        // While dragging, the cursor stays what it was at the press.
        if (self->over_ && !self->drag_.dragging())
            self->show_cursor(wl_fixed_to_double(x), wl_fixed_to_double(y));
    }
    static void on_pointer_button(void *data, wl_pointer *, std::uint32_t, std::uint32_t,
                                  std::uint32_t button, std::uint32_t state) {
        static_cast<LayerOverlay *>(data)->pointer_button(button, state);
    }
    // Scrolling does nothing here, but at version 5 these events are sent, and each needs a
    // function in the listener.
    static void on_pointer_axis(void *, wl_pointer *, std::uint32_t, std::uint32_t, wl_fixed_t) {}
    static void on_pointer_frame(void *, wl_pointer *) {}
    static void on_pointer_axis_source(void *, wl_pointer *, std::uint32_t) {}
    static void on_pointer_axis_stop(void *, wl_pointer *, std::uint32_t, std::uint32_t) {}
    static void on_pointer_axis_discrete(void *, wl_pointer *, std::uint32_t, std::int32_t) {}
    // Bound at version 5 at most: the later events are never sent.
    static inline const wl_pointer_listener POINTER_LISTENER = [] {
        wl_pointer_listener l{};
        l.enter = on_pointer_enter;
        l.leave = on_pointer_leave;
        l.motion = on_pointer_motion;
        l.button = on_pointer_button;
        l.axis = on_pointer_axis;
        l.frame = on_pointer_frame;
        l.axis_source = on_pointer_axis_source;
        l.axis_stop = on_pointer_axis_stop;
        l.axis_discrete = on_pointer_axis_discrete;
        return l;
    }();

    // Of the two pairs of distances the first, with pointer acceleration applied, is used, so the
    // overlay keeps pace with the cursor on the screen.
    static void on_relative_motion(void *data, zwp_relative_pointer_v1 *, std::uint32_t,
                                   std::uint32_t, wl_fixed_t dx, wl_fixed_t dy, wl_fixed_t,
                                   wl_fixed_t) {
        static_cast<LayerOverlay *>(data)->pointer_moved(wl_fixed_to_double(dx),
                                                         wl_fixed_to_double(dy));
    }
    static constexpr zwp_relative_pointer_v1_listener RELATIVE_LISTENER{on_relative_motion};

    // Empty while the overlay can be used. Once set it is not cleared, so a lost connection is
    // final for this object.
    std::string problem_;
    Owned<wl_display, hang_up> display_;
    Owned<wl_registry, wl_registry_destroy> registry_;
    Owned<wl_compositor, wl_compositor_destroy> compositor_;
    Owned<wl_shm, wl_shm_destroy> shm_;
    Owned<zwlr_layer_shell_v1, destroy_shell> shell_;
    Owned<zwp_relative_pointer_manager_v1, zwp_relative_pointer_manager_v1_destroy>
        relative_manager_;
    Owned<wl_seat, wl_seat_destroy> seat_;
    Owned<wl_pointer, wl_pointer_destroy> pointer_;
    Owned<zwp_relative_pointer_v1, zwp_relative_pointer_v1_destroy> relative_pointer_;
    enum class Cursor { unset, plain, move };
    Owned<wl_cursor_theme, wl_cursor_theme_destroy> cursor_theme_;
    Owned<wl_surface, wl_surface_destroy> cursor_surface_;
    Cursor cursor_ = Cursor::unset;
    std::uint32_t enter_serial_ = 0;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<std::unique_ptr<ShmBuffer>> buffers_;

    // The surface of the run going on, while one shows.
    Owned<wl_surface, wl_surface_destroy> surface_;
    Owned<zwlr_layer_surface_v1, zwlr_layer_surface_v1_destroy> layer_surface_;
    // True from the surface's first configure until hide; only then may a buffer be attached.
    bool configured_ = false;
    // Points into outputs_ without owning; null until the surface has entered an output.
    const Output *entered_ = nullptr;
    ShmBuffer *pending_ = nullptr; // drawn, not yet committed
    int width_ = 0, height_ = 0;
    OverlayPlace place_;
    LayerMargins margins_;
    OverlayArea move_area_;
    bool over_ = false;
    OverlayDrag drag_;
};

} // namespace

// The overlay is returned even when open failed, and the caller learns of it from available() and
// problem(). Only a working connection is watched.
std::shared_ptr<OverlaySurface> make_layer_overlay(const std::string &wayland_display) {
    auto overlay = std::make_shared<LayerOverlay>();
    if (overlay->open(wayland_display).empty())
        overlay->watch();
    return overlay;
}

std::string layer_shell_problem(const std::string &wayland_display) {
    // The temporary connects, looks at the globals and disconnects again at the end of the
    // statement, without creating a surface.
    return LayerOverlay().open(wayland_display);
}

} // namespace quillmere::wlr
