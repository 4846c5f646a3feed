#pragma once
// Conversation keys: each encrypted one-to-one or notes-to-self conversation has 32-byte keys in
// numbered epochs, wrapped by their creator to every participant's identity and published on the
// central service. The store answers, before each send, whether and with which key to seal
// (`prepare`), opens what it can, mints the next epoch when nothing opens, keeps opened keys in
// memory only and the wrapped rows in the preferences ("e2ee_ckeys@ns:conversation"), and hands
// `keyFor` to the message opener. Group conversations are never encrypted.
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "core/base/async.h"
#include "core/crypto/unlocked_identity.h"
#include "core/services/keys_api.h"

class Clock;
class Preferences;

namespace crypto {

class IdentityPinStore;

// The answer of `prepare`.
struct ConvKeyState
{
    enum class Kind { ready, notApplicable, noPeer, peerNotReady, peerChanged, blocked };
    Kind kind = Kind::notApplicable;
    quint32 epoch = 0;                      // with ready
    std::shared_ptr<const SecretBytes> key; // with ready
    QString peerId;                         // with peerChanged
    QString reason;                         // with blocked

    static ConvKeyState ready(quint32 epoch, std::shared_ptr<const SecretBytes> key);
    static ConvKeyState of(Kind kind) { return ConvKeyState{kind, 0, nullptr, {}, {}}; }
    static ConvKeyState peerChanged(QString peerId);
    static ConvKeyState blocked(QString reason);
};

struct PrepareOptions
{
    bool isSelf = false;
    bool mayMint = true;
    QSet<quint32> neededEpochs;
    bool peerLeft = false;
};

class ConversationKeyStore : public QObject
{
public:
    static constexpr qint64 kPeerBackoffMs = 60'000; // a peer without a published key is not asked again sooner
    // A key open in memory seals only while the peer's identity was looked up this recently; a
    // send after that looks it up again, so a key the service swapped is noticed in a running
    // program too.
    static constexpr qint64 kPeerRecheckMs = 10'000;

    // `enabled` says whether encryption is switched on (read afresh on every prepare).
    ConversationKeyStore(std::function<bool()> enabled, KeysApi &keys, IdentityPinStore &pins, Preferences &preferences,
                         const Clock &clock, const UnlockedIdentity &holder,
                         std::function<std::optional<QString>()> currentUserId, RandomSource &random = systemRandom());

    QCoro::Task<ConvKeyState> prepare(QString conversationId, bool markedEncrypted, bool group,
                                      std::optional<QString> peerId, PrepareOptions options = {});
    std::shared_ptr<const SecretBytes> keyFor(const QString &conversationId, quint32 epoch) const;
    void invalidate(const QString &conversationId);
    void lock();
    QList<MyConversationKey> cachedRows(const QString &ownUserId, const QString &conversationId) const;

private:
    using Opened = std::map<quint32, std::shared_ptr<const SecretBytes>>;
    struct Ctx; // one prepare's fixed inputs

    QCoro::Task<ConvKeyState> prepareOnce(QString conversationId, bool markedEncrypted, bool group,
                                          std::optional<QString> peerId, PrepareOptions options);
    QCoro::Task<ConvKeyState> resolve(std::shared_ptr<Ctx> ctx);
    // The peer looked up again for a key open in memory: its answer, or none when the key stands.
    QCoro::Task<std::optional<ConvKeyState>> recheckPeer(std::shared_ptr<Ctx> ctx);
    QCoro::Task<ConvKeyState> prepareSelf(std::shared_ptr<Ctx> ctx);
    QCoro::Task<ConvKeyState> mint(std::shared_ptr<Ctx> ctx, quint32 epoch, IdentityKeyRecord ownRecord,
                                   std::optional<IdentityKeyRecord> peerRecord);

    std::optional<ConvKeyState> readyFromMemory(const Ctx &ctx) const;
    std::optional<ConvKeyState> openFromCache(const Ctx &ctx);
    Opened openAll(const Ctx &ctx, const std::optional<QString> &peerBlob, const QList<MyConversationKey> &rows) const;
    ConvKeyState adopt(const QString &conversationId, Opened opened);
    void persistRows(const Ctx &ctx, const QList<MyConversationKey> &rows);
    QString rowsKey(const QString &ownUserId, const QString &conversationId) const;
    static ConvKeyState cannotTell(const Ctx &ctx, const QString &reason);
    // A failed identity look-up: what the cached rows open, else the fallback answer.
    ConvKeyState lookupFailed(const Ctx &ctx);
    // False once a lock or a change of identity overtook the prepare that started at `ctx`.
    bool stillCurrent(const Ctx &ctx) const;

    std::function<bool()> m_enabled;
    KeysApi &m_keys;
    IdentityPinStore &m_pins;
    Preferences &m_preferences;
    const Clock &m_clock;
    const UnlockedIdentity &m_holder;
    std::function<std::optional<QString>()> m_currentUserId;
    RandomSource &m_random;
    QHash<QString, Opened> m_opened;
    QHash<QString, quint32> m_current;
    QHash<QString, qint64> m_backoffUntil;
    QHash<QString, qint64> m_peerCheckedAt; // conversation -> when its peer's identity matched its pin
    QHash<QString, async::SharedTask<ConvKeyState>> m_inFlight; // one resolve per conversation at a time
    quint64 m_generation = 0;                                   // counts locks and invalidations
};

} // namespace crypto
