#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace quillmere {

// A picture to fill: premultiplied ARGB, 32 bits a pixel in the machine's byte order, rows
// `stride` bytes apart.
struct OverlayPixels {
    std::uint32_t *data = nullptr;
    int width = 0, height = 0;
    int stride = 0;
};

// A rectangle of a picture, in its pixels.
struct OverlayArea {
    int x = 0, y = 0, width = 0, height = 0;
    bool contains(double px, double py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// A surface that floats above every window and never takes the keyboard focus, for the
// status overlay where the toolkit cannot make such a window (a wlroots compositor's layer
// shell). It shows the pictures it is handed; the user drags it with the mouse. UI thread only.
class OverlaySurface {
public:
    virtual ~OverlaySurface() = default;
    // Whether it can show a picture now; when not, the toolkit's own window serves.
    virtual bool available() = 0;
    // Why it cannot, in plain words, or empty.
    virtual std::string problem() const = 0;
    // Shows the next picture, width × height pixels, which `paint` fills (a fresh surface
    // starts with its left edge `from_right` pixels short of the output's right edge and its
    // top edge `from_top` below the output's top). Its left edge stays where it was put or
    // dragged when the size changes, while it fits on the output. Over `move_area` the pointer
    // shows the four-way move cursor.
    virtual void present(int width, int height, int from_right, int from_top, OverlayArea move_area,
                         const std::function<void(const OverlayPixels &)> &paint) = 0;
    // Gone from the screen; the next present starts a fresh one.
    virtual void hide() = 0;
};

} // namespace quillmere
