/*
 * Turns parsed JSON replies and socket frames into message, conversation and reaction records, and
 * derives smaller facts from those records. Absent or wrongly shaped parts read as empty or are
 * skipped, so callers need not check the JSON themselves. The functions keep no state of their
 * own; the one thing that outlasts a call is the `tried` set, which the caller owns and
 * previewWarmUps fills.
 */
#include "core/dm/dm_wire.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/base/log.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/envelopes.h"
#include "core/models/record_rules.h"

namespace dm {

// A missing field and an empty one look the same to the caller, which matters wherever the result
// is compared.
QString fieldText(const Json &object, const char *key)
{
    const Json *value = rules::value(object, key);
    return value ? rules::plainText(*value) : QString();
}

RawPage readPage(const Json &reply, int limit)
{
    RawPage page;
    // Ids of the messages kept, which later decide whose reactions are taken.
    QSet<QString> ids;
    // The limit is raised to 0 before the cast, since a negative one such as -1 would wrap to a
    // huge unsigned count and lift the cap.
    const json::Leading items(rules::value(reply, "messages"), std::size_t(std::max(limit, 0)));
    if (items.cut())
        qCWarning(lcApi).noquote() << QStringLiteral("[api] a page answered more than the %1 messages asked; the rest "
                                                     "is dropped")
                                          .arg(limit);
    for (const Json &item : items)
        if (item.is_object()) {
            // A RecordParseError thrown here is not caught, so it ends the whole read and reaches
            // the caller instead of a page.
            page.messages.append(DmMessage::fromJson(item));
            ids.insert(page.messages.back().id());
        }
    page.hasMore = rules::flag(reply, "has_more");
    if (const Json *map = rules::value(reply, "reactions"); map && map->is_object())
        for (auto it = map->begin(); it != map->end(); ++it) {
            const QString id = QString::fromStdString(it.key());
            // Reactions of a message that was cut off or skipped above are ignored, so the map
            // names no id outside this page.
            if (!ids.contains(id))
                continue;
            QList<Reaction> list;
            for (const Json &item : json::Leading(&it.value(), std::size_t(reactions::kKeptPerMessage)))
                if (item.is_object())
                    list.append(Reaction::fromJson(item));
            page.reactions.insert(id, list);
        }
    return page;
}

QList<Conversation> readConversations(const Json &reply)
{
    QList<Conversation> list;
    if (const Json *items = rules::value(reply, "conversations"); items && items->is_array())
        for (const Json &item : *items)
            if (item.is_object())
                list.append(Conversation::fromJson(item));
    return list;
}

QSet<quint32> epochsIn(const QList<DmMessage> &messages)
{
    // A set, so messages sharing an epoch ask for it once: epochs 4, 4 and 5 give {4, 5}.
    QSet<quint32> out;
    for (const DmMessage &m : messages) {
        if (!m.contentEnc() || m.contentEnc()->isEmpty())
            continue;
        try {
            out.insert(crypto::MessageEnvelope::fromBase64(*m.contentEnc()).epoch);
        } catch (...) {
            continue; // an envelope that does not parse names no epoch; opening it reports the failure
        }
    }
    return out;
}

std::optional<DmMessage> messageOfFrame(const Json &frame, const QString &conversationId)
{
    const Json *message = rules::value(frame, "message");
    if (!message || !message->is_object())
        return std::nullopt;
    // The emptiness test is needed because fieldText answers an empty text for a missing field:
    // with an empty conversationId, a message naming no conversation would otherwise match.
    // Checking before parsing also keeps other conversations' frames from being parsed or logged.
    if (fieldText(*message, "conversation_id") != conversationId || conversationId.isEmpty())
        return std::nullopt;
    try {
        return DmMessage::fromJson(*message);
    } catch (const RecordParseError &e) {
        // A frame whose message does not read is dropped, as a page turns such a message away.
        qCInfo(lcSockets).noquote() << QStringLiteral("[sockets] direct message frame dropped, unreadable ") +
                                           QString::fromStdString(e.key());
        return std::nullopt;
    }
}

QList<PreviewWarmUp> previewWarmUps(const QList<Conversation> &list, const QString &own, QSet<QString> &tried)
{
    QList<PreviewWarmUp> out;
    for (const Conversation &c : list) {
        if (c.isGroup() || c.isSelf())
            continue;
        // The user's id is part of the key, so another user on the same set gets their own try.
        const QString key = own + QLatin1Char('|') + c.id();
        if (tried.contains(key))
            continue;
        // Marked before the partner is looked up, so a conversation without one is not looked at
        // again either, and a duplicate in the list is answered once.
        tried.insert(key); // tried once, whatever comes of it
        const auto peer = std::find_if(c.participants().cbegin(), c.participants().cend(),
                                       [&own](const Participant &p) { return p.userId() != own; });
        if (peer != c.participants().cend())
            out.append({c, peer->userId()});
    }
    return out;
}

DmMessage withoutOpened(const DmMessage &message)
{
    if (!message.contentEnc() || message.contentEnc()->isEmpty())
        return message;
    DmMessage::Changes changes;
    // Text and state change together, so that a message marked unavailable also shows the
    // placeholder for that state.
    changes.content = crypto::DmCrypto::placeholderFor(EncState::unavailable);
    changes.encState = EncState::unavailable;
    changes.attachment = std::nullopt;
    return message.copyWith(changes);
}

Conversation withoutOpened(const Conversation &conversation)
{
    if (!conversation.lastMessage())
        return conversation;
    Conversation::Changes changes;
    // Goes through the message overload, so a last message that was never sealed comes back
    // unchanged.
    changes.lastMessage = withoutOpened(*conversation.lastMessage());
    return conversation.copyWith(changes);
}

} // namespace dm
