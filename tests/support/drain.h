#pragma once
// The end of a test process: what the last test left under way ends before the application object
// goes. Requests are aborted, the coroutines waiting for them resume on the event loop (their
// resumption is queued) and deferred deletions run; without this the leak check at exit reports
// every coroutine frame still suspended.
#include <QCoreApplication>
#include <QThreadPool>

#include "core/api/http.h"

namespace testsupport {

inline void drainUnderwayWork()
{
    http::abortEverything();
    for (int round = 0; round < 8; ++round) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace testsupport
