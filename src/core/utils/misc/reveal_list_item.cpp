/*
 * Each round waits a frame, checks that the request still matters, and then either centres the
 * built item or jumps up to one page toward it, which gives the list a chance to build more. The
 * scroller is held through a QPointer because it may be destroyed during a wait.
 */
#include "core/utils/misc/reveal_list_item.h"

#include <QPointer>

#include <algorithm>

#include "core/base/async.h"

QCoro::Task<bool> revealListItem(RevealRequest request, RevealScroller *rawController)
{
    QPointer<RevealScroller> controller(rawController);
    if (!request.waitForFrame)
        request.waitForFrame = [] { return async::sleep(kRevealFrame); };
    int stuck = 0;
    for (int round = 0; round < kRevealMaxRounds; ++round) {
        co_await request.waitForFrame();
        const bool stale = request.isStale && request.isStale();
        if (stale || !controller || !controller->hasPosition())
            co_return false;
        const int index = request.targetIndex();
        if (index < 0)
            co_return false;
        if (RevealItem *item = request.contextOf(index); item && item->isMounted()) {
            item->scrollIntoView(0.5, kRevealScrollDuration);
            co_return true;
        }

        int first = -1;
        int last = -1;
        const int count = request.itemCount();
        for (int i = 0; i < count; ++i)
            if (request.contextOf(i)) {
                if (first < 0)
                    first = i;
                last = i;
            }
        const double offset = controller->offset();
        const double page = controller->viewportExtent();
        // With items 10 to 20 built, index 35 pages forward and index 4 pages back; with nothing
        // built the search goes forward.
        const bool forward = first < 0 || last < index;
        const double next =
            std::clamp(forward ? offset + page : offset - page, controller->minExtent(), controller->maxExtent());
        // An unchanged offset, as at either end of the list, is tolerated for ten rounds in a row;
        // the eleventh gives up.
        if (next != offset) {
            controller->jumpTo(next);
            stuck = 0;
        } else if (++stuck > kRevealMaxStuckRounds) {
            co_return false;
        }
    }
    co_return false;
}
