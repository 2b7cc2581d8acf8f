#pragma once

#include <functional>

class QWidget;

namespace quillmere {

// Runs `work` on the UI thread once `window` has painted its first frame (or after a bound,
// should it never paint), so what the first frame does not need does not delay it.
void after_first_frame(QWidget *window, std::function<void()> work);

} // namespace quillmere
