#pragma once

#include <optional>

namespace quillmere::wlr {

// Where the overlay stands on its output, as the layer shell places it: anchored to the top
// and right edges, so the left edge is kept as a distance from the right one.
struct OverlayPlace {
    int from_right = 0; // from the output's right edge back to the overlay's left edge
    int from_top = 0;   // from the output's top edge down to the overlay's top edge
    bool operator==(const OverlayPlace &) const = default;
};

// The output's size in surface pixels; 0 where it is not known yet.
struct OutputSize {
    int width = 0, height = 0;
};

// The margins of a surface anchored top and right.
struct LayerMargins {
    int top = 0, right = 0;
    bool operator==(const LayerMargins &) const = default;
};

// The margins that put a width × height overlay at `place`, moved just enough to stay whole
// on the output (as far as its size is known): a text too long for the room to the right
// edge moves it left for as long as it shows, and it is never dragged off the screen.
LayerMargins layer_margins(OverlayPlace place, int width, int height, OutputSize output);

// Where those margins show a width-pixel-wide overlay.
OverlayPlace shown_place(LayerMargins margins, int width);

// Dragging with button 1: the pointer's travel since the press moves the overlay by as much,
// so the grabbed point stays under the pointer. The travel is the pointer's own (relative
// motion), not its position on the surface, which compositors report against different
// origins while the surface moves under it.
class OverlayDrag {
public:
    // The button went down over the overlay, shown at `shown`.
    void press(OverlayPlace shown);
    void release() { down_ = false; }
    bool dragging() const { return down_; }
    // The pointer moved by (dx, dy); where the overlay belongs now, or none when no drag is on.
    std::optional<OverlayPlace> motion(double dx, double dy);

private:
    bool down_ = false;
    OverlayPlace start_;
    double dx_ = 0, dy_ = 0;
};

} // namespace quillmere::wlr
