#include "core/typing/time_format.h"

#include <cmath>
#include <cstdint>

namespace quillmere {

std::string _fmt_time(double secs) {
    if (!(secs > 0)) // NaN included
        return "0 s";
    if (secs < 60) // nearbyint rounds halves to even in the default rounding mode
        return std::to_string(static_cast<int>(std::nearbyint(secs))) + " s";
    // Far beyond any real estimate, but keeps the conversion defined.
    const auto whole = static_cast<std::int64_t>(std::fmin(secs, 9.0e15));
    const std::int64_t minutes = whole / 60, seconds = whole % 60;
    if (minutes < 60)
        return std::to_string(minutes) + " m " + std::to_string(seconds) + " s";
    return std::to_string(minutes / 60) + " h " + std::to_string(minutes % 60) + " m " +
           std::to_string(seconds) + " s";
}

} // namespace quillmere
