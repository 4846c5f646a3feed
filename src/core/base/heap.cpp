#include "core/base/heap.h"

#include <QCoreApplication>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace heap {
namespace {

void releaseFreed()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace

void boundRetention()
{
#if defined(__GLIBC__)
    // A fixed bound also turns off the allocator's own raising of it and of its trim threshold.
    mallopt(M_MMAP_THRESHOLD, int(kSystemBlockBytes));
#endif
}

void releaseFreedSoon()
{
    // A process fact: whether a release is already on its way.
    static bool queued = false;
    if (queued)
        return;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app) {
        releaseFreed();
        return;
    }
    queued = true;
    QMetaObject::invokeMethod(
        app,
        [] {
            queued = false;
            releaseFreed();
        },
        Qt::QueuedConnection);
}

} // namespace heap
