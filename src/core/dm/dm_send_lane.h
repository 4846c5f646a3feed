#pragma once
// The send lane a direct conversation's state shares with the worker that posts its queue.
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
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

// Posts the lane's queue one entry at a time, skipping entries discarded or held by another worker;
// each result is told through the service's sendSettled(), and written into the cached list when no
// open state of the conversation holds the lane.
QCoro::Task<> drainSendLane(std::shared_ptr<SendLane> lane, QPointer<DMService> service, ConversationInfo conversation);

} // namespace dm
