/*
 * Matches temporary messages with confirmed ones and keeps the queue of unfinished sends. A
 * confirmed message replaces its temporary twin through reconcile, while mergeLoadedMessages
 * carries unconfirmed ones over a freshly loaded list. DmOutbox keeps its entries, their order and
 * two sets of marks, held and unanswered, all keyed by temporary id. planInheritedSends reads a
 * message list against that outbox without changing either, so the caller has to act on the plan.
 */
#include "core/dm/dm_outbox.h"

#include <QRandomGenerator>

#include <array>

namespace dm {
namespace {

bool hasAttachment(const DmMessage &message)
{
    return message.attachmentKey().has_value() || message.attachmentUrl().has_value();
}

// True for an empty string as well, so isTempId checks for emptiness first.
bool allDigits(const QString &id)
{
    for (const QChar c : id)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

bool isTempId(const QString &id)
{
    if (id.startsWith(QLatin1String("temp_")))
        return true;
    return !id.isEmpty() && allDigits(id);
}

bool isTempMessage(const DmMessage &message)
{
    return isTempId(message.id());
}

QString newClientMsgId()
{
    std::array<quint8, 16> bytes{};
    for (quint8 &b : bytes)
        b = quint8(QRandomGenerator::system()->bounded(256));
    // Version and variant bits of a version-4 UUID: the high half of byte 6 becomes 4 (0xab turns
    // into 0x4b) and the top two bits of byte 8 become 10 (0xff turns into 0xbf).
    bytes[6] = quint8((bytes[6] & 0x0f) | 0x40);
    bytes[8] = quint8((bytes[8] & 0x3f) | 0x80);
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens go before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 digits, 36
        // characters in all.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.append(u'-');
        // Padded to two digits, so byte 7 becomes "07" and the length stays fixed.
        out.append(QStringLiteral("%1").arg(bytes[std::size_t(i)], 2, 16, QLatin1Char('0')));
    }
    return out;
}

QString makeTempId(qint64 epochMicros, qint64 counter)
{
    return QStringLiteral("temp_%1_%2").arg(epochMicros).arg(counter);
}

qsizetype tempTwinOf(const QList<DmMessage> &list, const DmMessage &incoming)
{
    // With a client id only that id counts: equal text under another id is no twin. Without one,
    // the first temporary message with the same text and attachment presence matches, so of two
    // identical sends the earlier in the list is taken.
    const bool byClientId = incoming.clientMsgId() && !incoming.clientMsgId()->isEmpty();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const DmMessage &m = list[i];
        if (!isTempMessage(m))
            continue;
        const bool twin = byClientId ? m.clientMsgId() == incoming.clientMsgId()
                                     : m.content() == incoming.content() && hasAttachment(m) == hasAttachment(incoming);
        if (twin)
            return i;
    }
    return -1;
}

QList<DmMessage> reconcile(const QList<DmMessage> &list, const DmMessage &incoming)
{
    // Checked before the twin search, so a message delivered twice neither appears twice nor takes
    // the place of another temporary message with the same text.
    for (const DmMessage &m : list)
        if (m.id() == incoming.id())
            return list;
    QList<DmMessage> out = list;
    if (const qsizetype i = tempTwinOf(out, incoming); i >= 0)
        out[i] = incoming;
    else
        out.append(incoming);
    return out;
}

QList<DmMessage> mergeLoadedMessages(const QList<DmMessage> &loaded, const QList<DmMessage> &keep)
{
    if (keep.isEmpty())
        return loaded;
    QSet<QString> ids;
    QSet<QString> clientIds;
    for (const DmMessage &m : loaded) {
        ids.insert(m.id());
        // Empty client ids stay out of the set; otherwise unrelated messages without one would
        // count as duplicates of each other.
        if (m.clientMsgId() && !m.clientMsgId()->isEmpty())
            clientIds.insert(*m.clientMsgId());
    }
    QList<DmMessage> out = loaded;
    for (const DmMessage &m : keep) {
        if (ids.contains(m.id()))
            continue;
        if (m.clientMsgId() && !m.clientMsgId()->isEmpty() && clientIds.contains(*m.clientMsgId()))
            continue;
        // Kept messages go to the end in their own order; nothing is sorted by time.
        out.append(m);
    }
    return out;
}

QueuedDm DmOutbox::put(const QueuedDm &message)
{
    // Putting an id again replaces its entry but keeps its place in the order, and the id is never
    // listed twice.
    if (!m_entries.contains(message.tempId))
        m_order.append(message.tempId);
    m_entries.insert(message.tempId, message);
    return message;
}

std::optional<QueuedDm> DmOutbox::get(const QString &tempId) const
{
    const auto it = m_entries.constFind(tempId);
    if (it == m_entries.constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QueuedDm> DmOutbox::remove(const QString &tempId)
{
    const auto it = m_entries.find(tempId);
    if (it == m_entries.end())
        return std::nullopt;
    QueuedDm out = *it;
    m_entries.erase(it);
    m_order.removeOne(tempId);
    // The unanswered mark goes with the entry; a hold is separate and ends through release() or
    // clear().
    m_unanswered.remove(tempId);
    return out;
}

void DmOutbox::clear()
{
    m_entries.clear();
    m_order.clear();
    m_held.clear();
    m_unanswered.clear();
}

QList<QueuedDm> DmOutbox::entriesOf(const QString &conversationId) const
{
    QList<QueuedDm> out;
    for (const QString &id : m_order)
        if (m_entries.value(id).conversationId == conversationId)
            out.append(m_entries.value(id));
    return out;
}

bool DmOutbox::hold(const QString &tempId)
{
    // The first caller wins; a second one gets false and must leave the entry alone until
    // release().
    if (m_held.contains(tempId))
        return false;
    m_held.insert(tempId);
    m_unanswered.remove(tempId);
    return true;
}

void DmOutbox::markUnanswered(const QString &tempId)
{
    // An id whose entry is already gone is ignored, so no mark outlives its send.
    if (m_entries.contains(tempId))
        m_unanswered.insert(tempId);
}

void DmOutbox::release(const QString &tempId)
{
    m_held.remove(tempId);
}

InheritedSends planInheritedSends(const QList<DmMessage> &messages, const QSet<QString> &ownTempIds,
                                  const DmOutbox &outbox)
{
    InheritedSends plan;
    for (const DmMessage &m : messages) {
        // Sends this view queued itself are left out, since only those of an earlier view need
        // taking over.
        if (!isTempMessage(m) || ownTempIds.contains(m.id()) || !(m.isPending() || m.isFailed()))
            continue;
        const std::optional<QueuedDm> entry = outbox.get(m.id());
        if (m.isPending()) {
            // For example, a pending message without an entry is lost, one with a free entry is
            // sent again, and one with a held entry appears in no list.
            if (!entry)
                plan.lostIds.append(m.id());
            else if (!outbox.isHeld(m.id()))
                plan.resend.append(*entry);
            // An entry another worker still sends settles there; its echo updates this view.
        } else if (entry) {
            plan.retry.append(*entry);
        }
    }
    return plan;
}

AttachmentPlan resolveAttachmentPlan(const crypto::ConvKeyState &keyState, PendingEncState encState)
{
    using Kind = crypto::ConvKeyState::Kind;
    const bool sealed = encState == PendingEncState::sealed;
    switch (keyState.kind) {
    case Kind::noPeer:
        return BlockSend{QStringLiteral("no one else is in this conversation")};
    case Kind::notApplicable:
    case Kind::peerNotReady:
        // There is no key to seal with here, so a plain upload may go as it is, but a file already
        // sealed can't be sent.
        if (sealed)
            return BlockSend{QStringLiteral("sealed attachment, no conversation key")};
        return SendPlaintext{};
    case Kind::peerChanged:
        return BlockSend{QStringLiteral("peer key changed")};
    case Kind::blocked:
        return BlockSend{keyState.reason};
    case Kind::ready:
        if (sealed)
            return SendSealed{};
        // Once a key is ready, an upload that isn't sealed may not travel as it is and has to be
        // uploaded again.
        return Reupload{};
    }
    return BlockSend{QStringLiteral("unknown key state")};
}

} // namespace dm
