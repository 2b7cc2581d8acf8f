#pragma once

#include "core/typing/run_status.h"

namespace quillmere {

// Where a run's reports go. Called on the worker thread; the window's implementation
// posts each call to the UI thread, in order.
class RunView {
public:
    virtual ~RunView() = default;
    // The main window's status label, then the overlay's.
    virtual void status(const RunStatus &status) = 0;
    virtual void progress(double pct, double eta_sec) = 0;
    // Start enabled, Stop disabled, overlay hidden.
    virtual void finished() = 0;
};

} // namespace quillmere
