#pragma once
// The small rules that let a direct message show the moment it is sent and survive a rebuild of its
// view: temporary and client message ids, putting the server's copy in place of its temporary
// twin, keeping unconfirmed sends across a reload, the outbox of unfinished sends that a later view
// of the conversation takes over, and how a staged attachment may travel for a key state.
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

#include "core/crypto/conversation_keys.h"
#include "core/models/dm_message.h"
#include "core/utils/media/attachment_helpers.h"

namespace dm {

// One send a view queued and has not finished. Copies share the staged attachment, so an upload
// result stored while resolving it is seen by whoever sends the entry next.
struct QueuedDm
{
    QString tempId; // "temp_" + epoch microseconds + "_" + the view's counter
    QString conversationId;
    QString content;                      // an attachment's placeholder label for an attachment entry
    std::optional<QString> attachmentUrl; // the upload's key
    std::optional<QString> replyToId;
    bool forwarded = false;
    QString clientMsgId;
    std::shared_ptr<PendingAttachment> attachment;
};

// A temporary id ("temp_" prefix, or an id of decimal digits only).
bool isTempMessage(const DmMessage &message);
bool isTempId(const QString &id);
// A random version-4 UUID in lower-case hexadecimal, from the system's secure generator.
QString newClientMsgId();
// "temp_" + `epochMicros` + "_" + `counter`.
QString makeTempId(qint64 epochMicros, qint64 counter);

// `list` with `incoming` in place of its temporary twin (by client message id, else by content and
// attachment presence), or appended; `list` itself when a message with that id is already there.
QList<DmMessage> reconcile(const QList<DmMessage> &list, const DmMessage &incoming);
// The temporary message of `list` that `incoming` answers (by client id, else by text and
// attachment): its index, -1 when none does.
qsizetype tempTwinOf(const QList<DmMessage> &list, const DmMessage &incoming);
// `loaded` followed by the messages of `keep` the loaded list does not hold (by id or client id).
QList<DmMessage> mergeLoadedMessages(const QList<DmMessage> &loaded, const QList<DmMessage> &keep);

// The outbox of a session: every unfinished send of any view, by temporary id, in insertion
// order. An entry is held by at most one sender at a time: a worker holds it from the moment it
// takes the entry until the send has a result, and a later view resends only entries nobody holds.
class DmOutbox
{
public:
    QueuedDm put(const QueuedDm &message);
    std::optional<QueuedDm> get(const QString &tempId) const;
    std::optional<QueuedDm> remove(const QString &tempId);
    void clear();
    int size() const { return int(m_order.size()); }
    QList<QueuedDm> entriesOf(const QString &conversationId) const;

    // False when another sender holds the entry already. Holding forgets that it went unanswered.
    bool hold(const QString &tempId);
    // The entry's last send got no answer, so it goes again by itself once the socket is back.
    void markUnanswered(const QString &tempId);
    bool isUnanswered(const QString &tempId) const { return m_unanswered.contains(tempId); }
    void release(const QString &tempId);
    bool isHeld(const QString &tempId) const { return m_held.contains(tempId); }

private:
    QHash<QString, QueuedDm> m_entries;
    QStringList m_order;
    QSet<QString> m_held;
    QSet<QString> m_unanswered;
};

// What a new view does with the temporary messages it finds.
struct InheritedSends
{
    QStringList lostIds;    // pending, no outbox entry: marked failed, no retry
    QList<QueuedDm> resend; // pending with an entry nobody is sending: sent again
    QList<QueuedDm> retry;  // failed with an entry: offered a retry
    bool isEmpty() const { return lostIds.isEmpty() && resend.isEmpty() && retry.isEmpty(); }
};
InheritedSends planInheritedSends(const QList<DmMessage> &messages, const QSet<QString> &ownTempIds,
                                  const DmOutbox &outbox);

// How a staged attachment may travel.
struct BlockSend
{
    QString reason;
    friend bool operator==(const BlockSend &, const BlockSend &) = default;
};
struct SendPlaintext
{
    friend bool operator==(const SendPlaintext &, const SendPlaintext &) = default;
};
struct SendSealed
{
    friend bool operator==(const SendSealed &, const SendSealed &) = default;
};
struct Reupload
{
    friend bool operator==(const Reupload &, const Reupload &) = default;
};
using AttachmentPlan = std::variant<BlockSend, SendPlaintext, SendSealed, Reupload>;

AttachmentPlan resolveAttachmentPlan(const crypto::ConvKeyState &keyState, PendingEncState encState);

} // namespace dm
