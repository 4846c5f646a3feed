#include "core/dm/dm_jump.h"

#include <QPointer>
#include <qcoro/qcorosignal.h>

#include "core/dm/dm_chat_state.h"

namespace dm {

QCoro::Task<int> loadUntilShown(DmChatState &state, QString messageId, int maxPages)
{
    QPointer<DmChatState> guard(&state);
    for (int page = 0; page < maxPages; ++page) {
        const int at = guard->indexOf(messageId);
        if (at >= 0)
            co_return at;
        if (!guard->hasMore())
            co_return -1;
        if (guard->loadingOlder()) { // the list's own scroll is loading the next page: wait for it
            co_await qCoro(guard.data(), &DmChatState::chromeChanged);
            if (!guard)
                co_return -1;
            continue;
        }
        const int before = int(guard->messages().size());
        auto loading = guard->loadOlder();
        co_await std::move(loading);
        if (!guard)
            co_return -1;
        if (int(guard->messages().size()) == before) // nothing older came: the page failed
            co_return guard->indexOf(messageId);
    }
    co_return guard->indexOf(messageId);
}

} // namespace dm
