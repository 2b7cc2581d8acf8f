#pragma once

#include "core/ports/read_back.h"

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace quillmere {

// What the accessibility bus answered, and what became of switching it on where that was asked.
struct BusAnswer {
    BusState state;
    bool switch_tried = false; // it was off and the check is on: it was asked to switch on
    bool switched_on = false;  // ... and it did
    std::string why;           // when it would not: a plain description
};

// The accessibility bus's state and switch for the window. The bus may be slow to answer, or
// be started by the question itself, so each question goes to a thread of its own and the
// answer comes back on the UI thread; putting the switch back at exit waits, within the
// reader's bounds, for one on its way.
class BusSwitch {
public:
    explicit BusSwitch(std::shared_ptr<ReadBack> reader);

    // Asks off the UI thread for the bus's state, switching it on where it is off when
    // `switch_on`; `done` runs on the UI thread unless `context` is gone by then. A question
    // that restore() finds not yet begun is dropped.
    void ask(bool switch_on, QObject *context, std::function<void(const BusAnswer &)> done);
    // At exit, on the UI thread: puts the switch back as it was found if this process changed it.
    void restore();

private:
    // Shared with the threads asking: once closed, a question not yet begun is dropped, so no
    // switch goes on after the one putting it back.
    struct Gate {
        std::mutex mutex;
        bool closed = false;
    };
    std::shared_ptr<ReadBack> reader_;
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace quillmere
