#pragma once
// Direct messages as the central service sends them: pages and conversation lists read from its
// replies, the messages of socket frames, the key epochs a page needs, the preview keys worth
// warming, and messages as a locked device keeps them.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/models/conversation.h"
#include "core/models/reaction.h"

namespace dm {

// A text field of a reply or a frame; empty when it is missing or not text.
QString fieldText(const Json &object, const char *key);

// One fetched page as the server sent it.
struct RawPage
{
    QList<DmMessage> messages;
    bool hasMore = false;
    QHash<QString, QList<Reaction>> reactions;
};
RawPage readPage(const Json &reply, int limit);
// The conversations of a list reply ("conversations"; anything else counts as empty).
QList<Conversation> readConversations(const Json &reply);
// The sealed envelope's key epochs of the sealed messages; envelopes that do not parse are skipped.
QSet<quint32> epochsIn(const QList<DmMessage> &messages);
// The conversation a socket message frame belongs to, or none when it is not an object with one.
std::optional<DmMessage> messageOfFrame(const Json &frame, const QString &conversationId);
// The one-to-one conversations whose preview key to warm, each with its partner: each is tried once
// per user ("<own id>|<conversation id>" goes into `tried`), group and self conversations never.
struct PreviewWarmUp
{
    Conversation conversation;
    QString peerId;
};
QList<PreviewWarmUp> previewWarmUps(const QList<Conversation> &list, const QString &own, QSet<QString> &tried);
// The message as a locked device holds it: a sealed one keeps its envelope but loses the text and
// the file reference (with its key) it was opened to; any other stays as it is.
DmMessage withoutOpened(const DmMessage &message);
// The conversation with its last message so.
Conversation withoutOpened(const Conversation &conversation);

} // namespace dm
