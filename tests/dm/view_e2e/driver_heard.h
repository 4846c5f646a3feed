#pragma once
// What the chat driver heard on its socket.
#include <QList>

#include "core/base/json.h"

namespace dmtest {

// Whether the driver heard a call line that says the call was missed.
inline bool heardMissedCall(const QList<Json> &events)
{
    for (const Json &e : events) {
        const Json *frame = json::member(e, "frame");
        const Json *message = frame ? json::member(*frame, "message") : nullptr;
        const Json *kind = message ? json::member(*message, "kind") : nullptr;
        const Json *meta = message ? json::member(*message, "meta") : nullptr;
        const Json *missed = meta ? json::member(*meta, "missed") : nullptr;
        if (kind && json::text(*kind) == QStringLiteral("call") && missed && missed->is_boolean() &&
            missed->get<bool>())
            return true;
    }
    return false;
}

} // namespace dmtest
