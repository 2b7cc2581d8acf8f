/*
 * Converts between a place measured to the overlay's left edge and margins measured to its right
 * edge, and turns pointer travel into new places.
 */
#include "platform/wlr/overlay_place.h"

#include <algorithm>
#include <cmath>

namespace quillmere::wlr {

namespace {

// Within [0, room] when the room is known; a surface larger than the output keeps its top-left
// corner on it.
int clamp_margin(int margin, int room, bool known) {
    if (known)
        margin = std::min(margin, std::max(0, room));
    return std::max(0, margin);
}

} // namespace

LayerMargins layer_margins(OverlayPlace place, int width, int height, OutputSize output) {
    LayerMargins m;
    // A place 200 from the right edge gives a 300-wide overlay -100, clamped to 0; shown_place
    // then reports 300.
    m.right = clamp_margin(place.from_right - width, output.width - width, output.width > 0);
    m.top = clamp_margin(place.from_top, output.height - height, output.height > 0);
    return m;
}

OverlayPlace shown_place(LayerMargins margins, int width) {
    return {margins.right + width, margins.top};
}

void OverlayDrag::press(OverlayPlace shown) {
    down_ = true;
    start_ = shown;
    dx_ = dy_ = 0;
}

std::optional<OverlayPlace> OverlayDrag::motion(double dx, double dy) {
    if (!down_)
        return std::nullopt;
    // Summed unrounded since the press: three moves of 0.4 make 1.2 and shift the overlay by 1,
    // where rounding each would give 0.
    dx_ += dx;
    dy_ += dy;
    return OverlayPlace{start_.from_right - static_cast<int>(std::lround(dx_)),
                        start_.from_top + static_cast<int>(std::lround(dy_))};
}

} // namespace quillmere::wlr
