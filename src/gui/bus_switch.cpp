/*
 * Runs each bus question on a thread of its own and posts the answer to the UI thread, while
 * restore closes the gate and undoes the switch under the same mutex.
 */
#include "gui/bus_switch.h"

#include "core/ports/post.h"

#include <QCoreApplication>
#include <QPointer>

#include <thread>

namespace quillmere {

BusSwitch::BusSwitch(std::shared_ptr<ReadBack> reader) : reader_(std::move(reader)) {}

void BusSwitch::ask(bool switch_on, QObject *context, std::function<void(const BusAnswer &)> done) {
    // Detached: it holds only its own shares and posts; the reader bounds each call.
    std::thread([reader = reader_, gate = gate_, switch_on, context = QPointer<QObject>(context),
                 done = std::move(done)]() mutable {
        BusAnswer answer;
        {
            // Held through the reader's calls, so restore waits for a question in progress and
            // cannot slip in between the check and enable_bus.
            const std::lock_guard lock(gate->mutex);
            if (gate->closed)
                return;
            answer.state = reader->bus_state();
            if (switch_on && answer.state.present && !answer.state.enabled) {
                answer.switch_tried = true;
                answer.switched_on = reader->enable_bus(answer.why);
            }
        }
        // context is tested inside the posted call, since it may go before that runs.
        post(qApp, [context, done = std::move(done), answer = std::move(answer)] {
            if (context)
                done(answer);
        });
    }).detach();
}

void BusSwitch::restore() {
    const std::lock_guard lock(gate_->mutex);
    gate_->closed = true;
    reader_->restore_bus();
}

} // namespace quillmere
