#pragma once

#include <string>

namespace quillmere {

// Where a run's reports go. Called on the worker thread; the window's implementation
// posts each call to the UI thread, in order.
class RunView {
public:
    virtual ~RunView() = default;
    // The main window's status label, then the overlay's.
    virtual void status(const std::string &text, const char *colour) = 0;
    virtual void progress(double pct, double eta_sec) = 0;
    // Start enabled, Stop disabled, overlay hidden.
    virtual void finished() = 0;
};

} // namespace quillmere
