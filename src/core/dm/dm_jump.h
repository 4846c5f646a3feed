#pragma once
// Bringing a message that lies further back into an open conversation's list, as a search result
// or a reply preview asks: older pages load until the message is there.
#include <QString>
#include <qcoro/qcorotask.h>

namespace dm {

class DmChatState;

// Loads older pages of `state` until the message is in its list, at most `maxPages` of them;
// answers its index in messages(), or -1 when it was not found (or the state went away).
QCoro::Task<int> loadUntilShown(DmChatState &state, QString messageId, int maxPages = 100);

} // namespace dm
