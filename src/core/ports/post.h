#pragma once

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace quillmere {

// Runs f on the thread of context (the UI thread for every widget), after everything
// posted before it. Qt drops the call when context is destroyed first.
template <class F> void post(QObject *context, F &&f) {
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::QueuedConnection);
}

} // namespace quillmere
