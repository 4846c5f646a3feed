#pragma once
// Seals outgoing direct-message bodies and opens every loaded or arriving one. An open never
// raises: a message comes back with its text, attachment and decryption state filled in, or with
// a placeholder in the state `failed`, `noKey` or `unavailable`. Opened outcomes (`ok`, `failed`)
// are remembered per message id (at most 500, oldest insertion evicted first) until the
// encryption service locks; `noKey` and `unavailable` are tried again on the next pass.
#include <QHash>
#include <QList>
#include <QString>

#include <deque>
#include <optional>

#include "core/crypto/primitives.h"
#include "core/models/dm_message.h"

namespace crypto {

class ConversationKeyStore;
class UnlockedIdentity;

class DmCrypto
{
public:
    static constexpr int kCacheSize = 500; // opened messages remembered

    DmCrypto(const UnlockedIdentity &holder, const ConversationKeyStore &keys);

    // Raises EnvelopeException (key length, an id that is not a UUID).
    QString seal(const std::optional<AttachmentRef> &attachment, const QString &clientMessageId,
                 const QString &conversationId, const SecretBytes &conversationKey, quint32 epoch,
                 const QString &senderId, const QString &text, RandomSource &random = systemRandom()) const;
    DmMessage open(const DmMessage &message);
    QList<DmMessage> openAll(const QList<DmMessage> &messages);
    static QString placeholderFor(EncState state);

    void clearCache();
    // Envelope opens done so far (a cache hit opens nothing).
    int opens() const { return m_opens; }

private:
    struct Outcome
    {
        std::optional<AttachmentRef> attachment;
        QString content;
        EncState state = EncState::failed;
    };

    Outcome attempt(const DmMessage &message, const QString &contentEnc);
    static Outcome locked(EncState state);
    static DmMessage apply(const DmMessage &message, const Outcome &outcome);
    void remember(const QString &messageId, const QString &contentEnc, const Outcome &outcome);

    const UnlockedIdentity &m_holder;
    const ConversationKeyStore &m_keys;
    QHash<QString, std::pair<QString, Outcome>> m_cache;
    std::deque<QString> m_order; // message ids in insertion order
    int m_opens = 0;
};

} // namespace crypto
