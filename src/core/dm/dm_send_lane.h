#pragma once
// The send lane a direct conversation's state shares with the worker that posts its queue.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <optional>

#include "core/dm/dm_chat_state.h"

namespace dm {

// The sends one state queued, worked off one at a time. Shared with the running worker, which
// goes on after the state is gone.
struct SendLane
{
    QList<QueuedDm> queue;
    bool running = false;
    std::optional<QString> inFlight;
    QSet<QString> discardedInFlight;
    QPointer<DmChatState> state;
    bool open = false;
};

} // namespace dm
