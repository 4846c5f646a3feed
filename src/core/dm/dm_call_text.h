#pragma once
// The texts of call lines and the room a call panel may take above a conversation.
#include <QString>

#include <chrono>
#include <optional>

#include "core/dm/dm_call_service.h"
#include "core/models/conversation.h"
#include "core/models/dm_message.h"

namespace dm {

// "45 s", "3 min", "1 h 2 min" by whole seconds, minutes and hours.
QString formatCallDuration(std::chrono::seconds duration);
// How long an answered call lasted, that nobody answered the user's call, or that the user
// missed a call of `name`.
QString callLineText(const DmMessage &message, bool mine, const QString &name);

// A conversation as a call names it: a group with a name by that name, else the participants other
// than `me`, each by display name (else username), joined with ", ".
QString callConversationTitle(const Conversation &conversation, const QString &me);

// What the card of an incoming call shows: the caller (the participant who started the call, by
// display name, else username; empty while the conversation is unknown or lacks them), the
// caller's picture, and a group's title under the name.
struct IncomingCallText
{
    QString callerName;
    std::optional<QString> avatarUrl;
    QString subtitle;
    bool operator==(const IncomingCallText &) const = default;
};
IncomingCallText incomingCallText(const QString &startedBy, const std::optional<Conversation> &conversation,
                                  const QString &me);

// Who the call panel shows as being rung: the participants, in the conversation's order, whose id
// the call rings and who are not `me`; nobody without a call or once somebody other than `me` is
// in its room.
QList<Participant> ringingParticipants(const Conversation &conversation, const std::optional<DmCall> &call,
                                       const QString &me);
// A participant as calls name them: the display name when not empty, else the username.
QString participantCallName(const Participant &participant);

// The call panel's height for a window `windowHeight` high: 45 % of it within 220..520 px, and
// only when `availableHeight` keeps at least 300 px for the conversation below.
std::optional<int> callPanelHeight(int windowHeight, int availableHeight);

} // namespace dm
