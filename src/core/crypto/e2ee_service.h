#pragma once
// The account's end-to-end encryption state on this device: which of eight statuses applies (from
// the capability, the signed-in account, the seed on this device and the identity the central
// service holds), the unlocked identity that the conversation keys, the message opener and the
// attachment cache read, enrolment with a new phrase, restore from a phrase, opting out, forgetting
// the key on this device, locking, and the core socket's key events. One per session context.
//
// Evaluations are single-flight: a call during a pass asks for one more pass after it. A pass
// overtaken by a commit, restore, forget, lock or change of identity applies nothing and reruns.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/async.h"
#include "core/base/reactive.h"
#include "core/crypto/recovery_phrase.h"
#include "core/crypto/secure_key_store.h"
#include "core/crypto/unlocked_identity.h"
#include "core/services/keys_api.h"

class ApiClients;
class Preferences;
class TimerSource;
class TokenManager;

namespace crypto {

class ConversationKeyStore;
class DmCrypto;
class IdentityPinStore;

// A new identity that exists only in memory until `completeEnrollment`; `wipe` clears the phrase
// and the seed when the flow closes.
struct PendingEnrollment
{
    QString phrase;
    SecretBytes seed;
    std::shared_ptr<const Identity> identity;
    void wipe();
};

enum class EnrollOutcome { ok, storageFailed, alreadyEnrolled, disabled, unavailable, noSession };
struct EnrollResult
{
    EnrollOutcome outcome = EnrollOutcome::unavailable;
    QString phrase; // with ok
};

enum class RestoreOutcome {
    ok,
    badPhrase,
    wrongPhrase,
    noPublishedKey,
    storageFailed,
    disabled,
    unavailable,
    noSession
};
struct RestoreResult
{
    RestoreOutcome outcome = RestoreOutcome::unavailable;
    std::optional<PhraseError> phraseError; // with badPhrase
    QStringList unknownWords;               // with badPhrase and unknownWord
};

class E2eeService : public QObject, public UnlockedIdentity
{
    Q_OBJECT
public:
    // What the service follows and reads besides its stores, all of one account. The preferences
    // may be replaced and encryption switched off at any time, so both are read through hooks;
    // the vault probe is made on first use.
    struct Services
    {
        TokenManager &tokens;
        ApiClients &api;
        TimerSource &timers;
        std::function<Preferences &()> preferences;
        std::function<bool()> enabled;
        std::function<VaultProbe &()> vault;
    };

    E2eeService(Services services, KeysApi &keys, SecureKeyStore &keyStore, IdentityPinStore &pins);
    ~E2eeService() override;

    // The timers of this account's context (screens clear the clipboard on them).
    TimerSource &timers() const { return m_services.timers; }

    // Set once by the session's encryption context, which owns them.
    void attach(ConversationKeyStore *conversationKeys, DmCrypto *dmCrypto);

    E2eeStatus status() const override { return m_status; }
    std::shared_ptr<const Identity> identity() const override { return m_identity; }
    std::optional<QString> keyId() const override { return m_keyId; }
    quint64 generation() const override { return m_generation; }
    const std::optional<QString> &lostFingerprint() const { return m_lostFingerprint; }
    std::optional<VaultMode> vaultMode() const;

    reactive::Broadcast<E2eeStatus> &statusStream() { return m_statusStream; }
    reactive::Broadcast<QString> &keyAddedStream() { return m_keyAddedStream; }

    // Follows sign-in and sign-out and the core socket's key events (each subscription made once),
    // then evaluates.
    QCoro::Task<> bootstrap();
    QCoro::Task<> evaluate();

    std::optional<PendingEnrollment> beginEnrollment();
    QCoro::Task<EnrollResult> completeEnrollment(const PendingEnrollment &pending, bool rotate);
    QCoro::Task<RestoreResult> restore(QString phrase);
    QCoro::Task<bool> setOptedOut(bool optedOut);
    // Ends locked with the seed wiped and the status `needsRestore`, whatever happens; false when
    // the secret store or the breadcrumbs could not be cleared (logged).
    QCoro::Task<bool> forgetOnThisDevice();
    void lock();

    void onKeyAdded(const QString &conversationId);
    void onIdentityChanged(const QString &userId);

    // The published keys of `userIds`, each other person's checked against its pin: an answer
    // naming a key other than the pin marks that person changed at once (peerKeyChanged), whichever
    // screen asked, and nothing is sealed to them until the user accepts the new key.
    QCoro::Task<KeysResult<UserKeysLookup>> lookUpKeys(QStringList userIds);

    // Runs synchronously inside every lock, as long as `owner` lives (the attachment cache, media).
    void addLockHook(QObject *owner, std::function<void()> hook);

Q_SIGNALS:
    void statusChanged(crypto::E2eeStatus status);
    // A person's published identity no longer matches their pin.
    void peerKeyChanged(const QString &userId);
    // The server took this device into the account's device list (after each move to ready).
    void deviceRegistered();

private:
    struct PassState;

    QCoro::Task<> settle();
    QCoro::Task<> pass(bool mayRetryConflict);
    QCoro::Task<> adopt(std::shared_ptr<PassState> state, SecretBytes seed, std::optional<IdentityKeyRecord> record,
                        bool mayRetryConflict);
    QCoro::Task<EnrollResult> commit(QString userId, QString phrase, std::shared_ptr<const Identity> identity,
                                     SecretBytes seed, bool rotate);
    QCoro::Task<> uploadBackup(QString phrase, SecretBytes seed);
    QCoro::Task<> registerDevice();
    QCoro::Task<bool> forgetSeedQuietly(QString userId);
    // False (and a rerun asked for) when a commit, restore, lock or other account overtook the pass.
    bool passStillCurrent(const PassState &state);
    void markReady(std::shared_ptr<const Identity> identity, const QString &keyId);
    void setStatus(E2eeStatus status);
    std::optional<QString> currentUserId() const;

    Services m_services;
    KeysApi &m_keys;
    SecureKeyStore &m_keyStore;
    IdentityPinStore &m_pins;
    ConversationKeyStore *m_conversationKeys = nullptr;
    DmCrypto *m_dmCrypto = nullptr;

    E2eeStatus m_status = E2eeStatus::unknown;
    std::shared_ptr<const Identity> m_identity;
    std::optional<QString> m_keyId;
    std::optional<QString> m_lostFingerprint;
    quint64 m_generation = 0; // counts locks, commits, restores and identity changes
    reactive::Broadcast<E2eeStatus> m_statusStream;
    reactive::Broadcast<QString> m_keyAddedStream;
    bool m_authSubscribed = false;
    bool m_keyEventsSubscribed = false;
    async::SharedTask<void> m_running;
    bool m_rerunRequested = false;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> m_lockHooks;
};

} // namespace crypto
