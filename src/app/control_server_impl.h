#pragma once

#include "app/control_channel.h"

#include <chrono>
#include <memory>

namespace quillmere {

// What each system's control server does behind ControlServer.
struct ControlServer::Impl {
    using Listen = ControlServer::Listen;
    using Receiver = ControlServer::Receiver;

    virtual ~Impl() = default;
    virtual Listen listen(const QString &name) = 0;
    virtual void close() = 0;

    QString error_; // why the last listen failed

    // This system's server, its notifiers and timers parented to `owner`.
    static std::unique_ptr<Impl> make(ControlServer *owner, Receiver receiver,
                                      std::chrono::milliseconds request_bound);
};

} // namespace quillmere
