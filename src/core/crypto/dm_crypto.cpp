/*
 * Turns message bodies into sealed text and back. Opening first looks in a cache by message id,
 * then picks the conversation key by the epoch read from the envelope, decrypts, parses the body
 * and copies the outcome into a new message. Failures on that path become a state with a
 * placeholder text. The opener keeps only references to the identity holder and the key store, so
 * both must outlive it, and its cache has to be cleared when they lock.
 */
#include "core/crypto/dm_crypto.h"

#include <QDateTime>

#include "core/crypto/conversation_keys.h"
#include "core/crypto/message_body.h"
#include "core/crypto/sealing.h"
#include "core/crypto/unlocked_identity.h"
#include "core/l10n/translations.h"
#include "core/utils/media/attachment_kinds.h"

namespace crypto {

DmCrypto::DmCrypto(const UnlockedIdentity &holder, const ConversationKeyStore &keys) : m_holder(holder), m_keys(keys) {}

QString DmCrypto::seal(const std::optional<AttachmentRef> &attachment, const QString &clientMessageId,
                       const QString &conversationId, const SecretBytes &conversationKey, quint32 epoch,
                       const QString &senderId, const QString &text, RandomSource &random) const
{
    MessageBody body;
    body.v = 1;
    body.cid = clientMessageId;
    body.ts = QDateTime::currentMSecsSinceEpoch();
    body.t = text;
    body.att = attachment;
    QByteArray plain = body.toBytes();
    const QString sealed = sealMessage(conversationId, conversationKey, epoch, plain, senderId, random);
    // The serialised body is readable text in its own buffer, so it is overwritten as soon as the
    // envelope exists.
    wipe(plain);
    return sealed;
}

DmMessage DmCrypto::open(const DmMessage &message)
{
    const std::optional<QString> &contentEnc = message.contentEnc();
    if (!contentEnc || contentEnc->isEmpty())
        return message;
    // A hit needs the same envelope text as well as the same id, so a message whose sealed content
    // was replaced is opened afresh.
    const auto cached = m_cache.constFind(message.id());
    if (cached != m_cache.constEnd() && cached->first == *contentEnc)
        return apply(message, cached->second);
    Outcome outcome;
    try {
        outcome = attempt(message, *contentEnc);
    } catch (const std::exception &) {
        // `attempt` turns the two crypto failures into outcomes itself. Any other exception ends
        // here without being remembered, so the next pass tries that message again.
        return apply(message, locked(EncState::failed));
    }
    if (outcome.state == EncState::ok || outcome.state == EncState::failed)
        remember(message.id(), *contentEnc, outcome);
    return apply(message, outcome);
}

QList<DmMessage> DmCrypto::openAll(const QList<DmMessage> &messages)
{
    QList<DmMessage> opened;
    opened.reserve(messages.size());
    for (const DmMessage &message : messages)
        opened.append(open(message));
    return opened;
}

QString DmCrypto::placeholderFor(EncState state)
{
    switch (state) {
    case EncState::noKey:
        return i18n::tr(QStringLiteral("e2ee_msg_locked"));
    case EncState::failed:
        return i18n::tr(QStringLiteral("e2ee_msg_failed"));
    case EncState::unavailable:
        return i18n::tr(QStringLiteral("e2ee_msg_unavailable"));
    case EncState::ok:
    case EncState::plaintext:
        break;
    }
    return {};
}

void DmCrypto::clearCache()
{
    m_cache.clear();
    m_order.clear();
}

DmCrypto::Outcome DmCrypto::attempt(const DmMessage &message, const QString &contentEnc)
{
    // The identity only gates opening here; the decryption below uses the conversation key alone.
    // After a lock this check gives `unavailable`, which is not cached.
    const std::shared_ptr<const Identity> identity = m_holder.identity();
    if (!identity)
        return locked(EncState::unavailable);
    quint32 epoch = 0;
    try {
        // The epoch decides which key to ask for, so it is read before anything is decrypted. An
        // envelope without a readable epoch is `failed` rather than `noKey`, as no later key could
        // open it.
        epoch = peekEpoch(contentEnc);
    } catch (const EnvelopeException &) {
        return locked(EncState::failed);
    }
    const std::shared_ptr<const SecretBytes> key = m_keys.keyFor(message.conversationId(), epoch);
    if (!key)
        return locked(EncState::noKey);
    MessageBody body;
    try {
        ++m_opens;
        QByteArray plain = openMessage(contentEnc, message.conversationId(), *key, message.senderId());
        body = MessageBody::fromBytes(plain, message.clientMsgId());
        wipe(plain);
    } catch (const EnvelopeException &) {
        return locked(EncState::failed);
    } catch (const DecryptionFailure &) {
        return locked(EncState::failed);
    }
    if (!body.att)
        return Outcome{std::nullopt, body.t, EncState::ok};
    if (body.att->k() && *body.att->k() != message.attachmentKey().value_or(QString()))
        return locked(EncState::failed); // the sealed body vouches for the one object the row names
    // An attachment sent without text would show as an empty message, so a label for its kind
    // stands in, or the general file placeholder when the kind has none.
    QString content = body.t;
    if (content.isEmpty())
        content = media::attachmentLabelForKind(media::attachmentKindFor(&*body.att, QString()))
                      .value_or(QString::fromLatin1(media::kFilePlaceholder));
    return Outcome{body.att, content, EncState::ok};
}

DmCrypto::Outcome DmCrypto::locked(EncState state)
{
    return Outcome{std::nullopt, placeholderFor(state), state};
}

DmMessage DmCrypto::apply(const DmMessage &message, const Outcome &outcome)
{
    DmMessage::Changes changes;
    changes.content = outcome.content;
    changes.encState = outcome.state;
    changes.attachment = outcome.attachment;
    return message.copyWith(changes);
}

// Keeps one entry in `m_order` per cached id: a known id only has its value replaced and keeps its
// place in the queue. With 500 ids held, a new one first drops the front id, so the size stays at
// 500.
void DmCrypto::remember(const QString &messageId, const QString &contentEnc, const Outcome &outcome)
{
    if (!m_cache.contains(messageId)) {
        if (m_cache.size() >= kCacheSize && !m_order.empty()) {
            m_cache.remove(m_order.front());
            m_order.pop_front();
        }
        m_order.push_back(messageId);
    }
    m_cache.insert(messageId, {contentEnc, outcome});
}

} // namespace crypto
