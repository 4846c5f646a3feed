/*
 * Settles the account's encryption status and holds its unlocked identity. A pass reads the
 * switch, the account, the stored seed and the published record, in that order, and picks a status
 * from them; `evaluate` keeps passes from overlapping. Enrolment and restore obtain a seed, store
 * it and become ready through the same step as a pass. A lock or a change of account can overtake
 * a wait on storage or network, so the generation counter or the user id is compared again
 * afterwards. Locking also clears the attached key store and opener.
 */
#include "core/crypto/e2ee_service.h"

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/identity_pin_store.h"
#include "core/services/env.h"
#include "core/utils/media/media_source.h"

namespace crypto {

namespace {

// A field that is absent, not a string or empty gives no value, so the event handlers below skip
// such an event.
std::optional<QString> textField(const Json &event, const char *key)
{
    const auto it = event.find(key);
    if (it == event.end() || !it->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(it->get<std::string>());
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString statusName(E2eeStatus status)
{
    switch (status) {
    case E2eeStatus::unknown:
        return QStringLiteral("unknown");
    case E2eeStatus::unsupported:
        return QStringLiteral("unsupported");
    case E2eeStatus::disabled:
        return QStringLiteral("disabled");
    case E2eeStatus::storageFault:
        return QStringLiteral("storageFault");
    case E2eeStatus::needsEnrollment:
        return QStringLiteral("needsEnrollment");
    case E2eeStatus::needsRestore:
        return QStringLiteral("needsRestore");
    case E2eeStatus::optedOut:
        return QStringLiteral("optedOut");
    case E2eeStatus::ready:
        return QStringLiteral("ready");
    }
    return {};
}

void PendingEnrollment::wipe()
{
    phrase.fill(QChar(u' '));
    phrase.clear();
    seed.wipe();
    identity.reset();
}

// The account and generation a pass started with. `passStillCurrent` compares them after a wait,
// before the pass acts on what it read.
struct E2eeService::PassState
{
    QString userId;
    quint64 generation = 0;
};

E2eeService::E2eeService(Services services, KeysApi &keys, SecureKeyStore &keyStore, IdentityPinStore &pins)
    : m_services(std::move(services)), m_keys(keys), m_keyStore(keyStore), m_pins(pins)
{}

// Leaves the attached key store and opener alone: E2eeSession declares them after the service, so
// they are already destroyed when this runs.
E2eeService::~E2eeService()
{
    m_identity.reset();
    m_keyStore.lock();
}

void E2eeService::attach(ConversationKeyStore *conversationKeys, DmCrypto *dmCrypto)
{
    m_conversationKeys = conversationKeys;
    m_dmCrypto = dmCrypto;
}

std::optional<VaultMode> E2eeService::vaultMode() const
{
    return m_services.vault().mode();
}

std::optional<QString> E2eeService::currentUserId() const
{
    return m_services.tokens.currentUserId();
}

// May be called repeatedly: a flag guards each group of subscriptions, so no handler is registered
// twice. The call ends only when an evaluation has settled.
QCoro::Task<> E2eeService::bootstrap()
{
    if (!m_authSubscribed) {
        m_authSubscribed = true;
        m_services.tokens.authStateStream().listen(this, [this](const AuthStatus &status) {
            if (status == AuthStatus::unauthenticated) {
                lock();
                setStatus(E2eeStatus::unknown);
            } else {
                async::detach(this, evaluate(), "evaluating encryption");
            }
        });
    }
    // The socket client can be absent. The flag is set only when there is one, so a later call
    // still subscribes.
    if (!m_keyEventsSubscribed && m_services.api.coreWs) {
        m_keyEventsSubscribed = true;
        WsClient &ws = *m_services.api.coreWs;
        ws.on(QStringLiteral("e2ee_key_added")).listen(this, [this](const Json &event) {
            if (const auto id = textField(event, "conversation_id"))
                onKeyAdded(*id);
        });
        ws.on(QStringLiteral("e2ee_identity_changed")).listen(this, [this](const Json &event) {
            if (const auto id = textField(event, "user_id"))
                onIdentityChanged(*id);
        });
    }
    auto evaluation = evaluate();
    co_await std::move(evaluation);
}

// Runs one `settle` at a time. A call that arrives during a run asks for another pass and waits
// for the same task, so it returns after a pass that began later than the call. Three calls during
// one pass lead to a single extra pass, not three.
QCoro::Task<> E2eeService::evaluate()
{
    if (m_running.isValid() && !m_running.isDone()) {
        m_rerunRequested = true;
        const async::SharedTask<void> running = m_running;
        co_await running.result();
        co_return;
    }
    m_running = async::SharedTask<void>::start(settle());
    // A local copy is awaited, since a later call can put a new task into `m_running` while this
    // one is suspended.
    const async::SharedTask<void> running = m_running;
    co_await running.result();
}

QCoro::Task<> E2eeService::settle()
{
    async::OwnerGuard guard(this);
    do {
        // Cleared before the pass, not after it: a request made while the pass is suspended must
        // survive until the loop condition reads it.
        m_rerunRequested = false;
        auto once = pass(true);
        co_await std::move(once);
        if (!guard)
            co_return;
    } while (m_rerunRequested);
}

// A false answer also requests another pass, because the one that gets it stops without setting a
// status. For example, a pass that began at generation 4 and finds 5 after a lock is dropped, and
// `settle` starts one that captures 5.
bool E2eeService::passStillCurrent(const PassState &state)
{
    if (m_generation == state.generation && currentUserId() == state.userId)
        return true;
    m_rerunRequested = true;
    return false;
}

// Each early return sets a status, except where the service is gone or the pass is stale. The seed
// is loaded before the service is asked, so a storage fault ends the pass without a request.
// `mayRetryConflict` is handed on to `adopt`.
QCoro::Task<> E2eeService::pass(bool mayRetryConflict)
{
    async::OwnerGuard guard(this);
    if (!m_services.enabled()) {
        setStatus(E2eeStatus::unsupported);
        co_return;
    }
    const std::optional<QString> userId = currentUserId();
    if (!userId) {
        setStatus(E2eeStatus::unknown);
        co_return;
    }
    auto state = std::make_shared<PassState>(PassState{*userId, m_generation});
    auto loading = m_keyStore.loadSeed(*userId);
    SeedLoad seedLoad = co_await std::move(loading);
    if (!guard || !passStillCurrent(*state))
        co_return;
    if (std::holds_alternative<SeedFault>(seedLoad)) {
        setStatus(E2eeStatus::storageFault);
        co_return;
    }
    auto reading = m_keys.getMyIdentity();
    const KeysResult<IdentityKeyRecord> result = co_await std::move(reading);
    if (!guard || !passStillCurrent(*state))
        co_return;
    if (result.kind == KeysKind::disabled) {
        setStatus(E2eeStatus::disabled);
        co_return;
    }
    // Without a definite answer nothing can be said about enrolment, so the status stays open.
    // Reading a failed request as a missing record would offer enrolment to an account that has
    // already enrolled.
    if (result.kind == KeysKind::unavailable || result.kind == KeysKind::conflict) {
        setStatus(E2eeStatus::unknown);
        co_return;
    }
    // `absent` is the one kind besides `ok` that gets this far, and it leaves the record empty.
    const std::optional<IdentityKeyRecord> record = result.ok() ? result.value : std::nullopt;
    if (record && record->optedOut) {
        // An opted-out account with a stored seed still gets its identity in memory, but takes
        // neither the publishing step of `adopt` nor the device registration of `markReady`.
        if (auto *found = std::get_if<SeedFound>(&seedLoad)) {
            auto identity = std::make_shared<const Identity>(Identity::fromSeed(found->seed));
            if (m_identity && m_identity->publicKeyBlob() != identity->publicKeyBlob())
                ++m_generation;
            m_identity = std::move(identity);
            m_keyId = record->keyId;
        }
        setStatus(E2eeStatus::optedOut);
        co_return;
    }
    if (auto *found = std::get_if<SeedFound>(&seedLoad)) {
        auto adopting = adopt(state, std::move(found->seed), record, mayRetryConflict);
        co_await std::move(adopting);
        co_return;
    }
    if (const auto *lost = std::get_if<SeedLost>(&seedLoad))
        m_lostFingerprint = lost->fingerprint;
    // No seed is on this device. A published record means the account enrolled before and must
    // restore; without one it can enrol.
    setStatus(record ? E2eeStatus::needsRestore : E2eeStatus::needsEnrollment);
}

// Takes a loaded seed to a status. If a record exists, the seed's public key must equal the
// published one; if none exists, the key is published now, which also completes an enrolment whose
// publishing had failed after the seed was stored.
QCoro::Task<> E2eeService::adopt(std::shared_ptr<PassState> state, SecretBytes seed,
                                 std::optional<IdentityKeyRecord> record, bool mayRetryConflict)
{
    async::OwnerGuard guard(this);
    if (seed.isAllZero()) { // a wiped copy never becomes an identity
        m_rerunRequested = true;
        co_return;
    }
    auto identity = std::make_shared<const Identity>(Identity::fromSeed(seed));
    seed.wipe();
    if (record) {
        if (record->identityPub == identity->publicKeyBase64())
            markReady(identity, record->keyId);
        else
            setStatus(E2eeStatus::needsRestore); // another identity was published elsewhere; the seed stays
        co_return;
    }
    auto publishing = m_keys.putIdentity(identity->publicKeyBase64(), false);
    const KeysResult<IdentityKeyRecord> published = co_await std::move(publishing);
    if (!guard || !passStillCurrent(*state))
        co_return;
    switch (published.kind) {
    case KeysKind::ok:
        markReady(identity, published.value->keyId);
        break;
    case KeysKind::conflict:
        // The retry is bounded: the first conflict runs a nested pass with the flag off, and a
        // second conflict inside it ends in `unknown` instead of recursing again.
        if (mayRetryConflict) {
            auto again = pass(false); // another device published first; read its record
            co_await std::move(again);
        } else {
            e2eeLog(QStringLiteral("publishing the identity keeps conflicting; status left unknown"));
            setStatus(E2eeStatus::unknown);
        }
        break;
    case KeysKind::disabled:
        setStatus(E2eeStatus::disabled);
        break;
    case KeysKind::absent:
    case KeysKind::unavailable:
        setStatus(E2eeStatus::unknown);
        break;
    }
}

void E2eeService::markReady(std::shared_ptr<const Identity> identity, const QString &keyId)
{
    // Only a different identity, or the first one, drops the opened keys and messages. A routine
    // pass that confirms the same identity keeps them, so nothing has to be opened again.
    if (!m_identity || m_identity->publicKeyBlob() != identity->publicKeyBlob()) {
        ++m_generation;
        if (m_conversationKeys)
            m_conversationKeys->lock(); // keys opened under another identity are not this one's
        if (m_dmCrypto)
            m_dmCrypto->clearCache();
    }
    m_identity = std::move(identity);
    m_keyId = keyId;
    m_lostFingerprint.reset();
    // Identity and key id are in place before the status goes out, so a listener that reacts to
    // `ready` does not meet the old ones. The device registration runs on its own and cannot hold
    // back or undo this status.
    setStatus(E2eeStatus::ready);
    async::detach(this, registerDevice(), "registering this device");
}

QCoro::Task<> E2eeService::registerDevice()
{
    async::OwnerGuard guard(this);
    auto put = m_keys.putDevice(installDeviceId(m_services.preferences()), installPlatformKey());
    const KeysResult<bool> registered = co_await std::move(put); // a failure changes nothing
    if (guard && registered.ok())
        Q_EMIT deviceRegistered();
}

// Setting the current status again announces nothing. The member changes before the stream and the
// signal fire, so listeners that read it back see the new value.
void E2eeService::setStatus(E2eeStatus status)
{
    if (status == m_status)
        return;
    m_status = status;
    e2eeLog(QStringLiteral("status ") + statusName(status));
    m_statusStream.add(status);
    Q_EMIT statusChanged(status);
}

// Prepares an enrolment in memory only: nothing is stored or published until `completeEnrollment`,
// so an abandoned one leaves no trace on the service. Gives nothing when no account is signed in.
std::optional<PendingEnrollment> E2eeService::beginEnrollment()
{
    if (!currentUserId())
        return std::nullopt;
    loadWordlist();
    auto [entropy, phrase] = generatePhrase();
    PendingEnrollment pending;
    pending.phrase = std::move(phrase);
    pending.seed = identitySeedFromPhraseEntropy(entropy);
    pending.identity = std::make_shared<const Identity>(Identity::fromSeed(pending.seed));
    return pending;
}

QCoro::Task<EnrollResult> E2eeService::completeEnrollment(const PendingEnrollment &pending, bool rotate)
{
    const std::optional<QString> userId = currentUserId();
    if (!userId || !pending.identity)
        co_return EnrollResult{EnrollOutcome::noSession, {}};
    // `commit` takes its arguments by value and gets its own copy of the seed, so `pending` is not
    // needed while it runs and remains usable for another attempt.
    auto committing = commit(*userId, pending.phrase, pending.identity, pending.seed.copy(), rotate);
    co_return co_await std::move(committing);
}

// Stores the seed first and publishes second, so an identity whose seed could not be kept here is
// not published. The user id is compared after both waits, so a result that arrives after a change
// of account is not applied to the next one.
QCoro::Task<EnrollResult> E2eeService::commit(QString userId, QString phrase, std::shared_ptr<const Identity> identity,
                                              SecretBytes seed, bool rotate)
{
    async::OwnerGuard guard(this);
    ++m_generation; // a pass that read the old state must not apply it over this commit
    const QString fingerprint = identityFingerprint(identity->publicKeyBlob());
    auto storing = m_keyStore.storeSeed(userId, seed.copy(), fingerprint);
    const SeedStore stored = co_await std::move(storing);
    if (!guard || currentUserId() != userId)
        co_return EnrollResult{EnrollOutcome::noSession, {}};
    if (stored == SeedStore::failed)
        co_return EnrollResult{EnrollOutcome::storageFailed, {}};
    auto publishing = m_keys.putIdentity(identity->publicKeyBase64(), rotate);
    const KeysResult<IdentityKeyRecord> published = co_await std::move(publishing);
    if (!guard || currentUserId() != userId)
        co_return EnrollResult{EnrollOutcome::noSession, {}};
    // Raised a second time because a pass may have started while the seed was being stored or
    // published; what it read predates the result handled below.
    ++m_generation;
    switch (published.kind) {
    case KeysKind::ok:
        break;
    case KeysKind::conflict: {
        // The service already holds an identity for this account, so the seed just stored is
        // removed again; this device then has to restore instead.
        auto forgetting = forgetSeedQuietly(userId);
        co_await std::move(forgetting);
        if (guard)
            setStatus(E2eeStatus::needsRestore);
        co_return EnrollResult{EnrollOutcome::alreadyEnrolled, {}};
    }
    case KeysKind::disabled: {
        auto forgetting = forgetSeedQuietly(userId);
        co_await std::move(forgetting);
        if (guard)
            setStatus(E2eeStatus::disabled);
        co_return EnrollResult{EnrollOutcome::disabled, {}};
    }
    case KeysKind::absent:
    case KeysKind::unavailable:
        // The seed stays stored: the next pass publishes it through the adopt path.
        co_return EnrollResult{EnrollOutcome::unavailable, {}};
    }
    // Ready comes before the backup upload: the identity is already stored and published, so a
    // failed backup does not turn the enrolment into a failure. Only this path returns the phrase.
    markReady(identity, published.value->keyId);
    auto backup = uploadBackup(phrase, std::move(seed));
    co_await std::move(backup);
    co_return EnrollResult{EnrollOutcome::ok, phrase};
}

// Seals the seed under the phrase and uploads the result. Failures are only logged, whether in
// sealing or in the upload, and the caller is not told.
QCoro::Task<> E2eeService::uploadBackup(QString phrase, SecretBytes seed)
{
    async::OwnerGuard guard(this);
    QString blob;
    try {
        auto wrapping = wrapIdentitySeed(phrase, std::move(seed));
        blob = co_await std::move(wrapping);
    } catch (const std::exception &) {
        e2eeLog(QStringLiteral("the identity backup could not be sealed; enrolment goes on without it"));
        co_return;
    }
    // The service may have been destroyed while the seed was being wrapped, and the next step uses
    // a member. After the upload only the log is touched, so no second check follows.
    if (!guard)
        co_return;
    auto upload = m_keys.putBackup(blob);
    const KeysResult<bool> uploaded = co_await std::move(upload);
    if (!uploaded.ok())
        e2eeLog(QStringLiteral("the identity backup was not uploaded"));
}

// Turns an exception from the key store into false. `commit` ignores the answer, as its outcome is
// already decided, while `forgetOnThisDevice` passes it on to its caller.
QCoro::Task<bool> E2eeService::forgetSeedQuietly(QString userId)
{
    try {
        auto forgetting = m_keyStore.forgetSeed(userId);
        co_await std::move(forgetting);
    } catch (const std::exception &) {
        e2eeLog(QStringLiteral("the seed's breadcrumbs could not be removed"));
        co_return false;
    }
    co_return true;
}

// Recovers the identity in one of two ways: from the seed derived directly from the phrase or, if
// that gives another public key, from the seed in the uploaded backup, opened with the phrase.
// Either seed must reproduce the published key, and nothing is stored before that check succeeds.
QCoro::Task<RestoreResult> E2eeService::restore(QString phrase)
{
    async::OwnerGuard guard(this);
    const std::optional<QString> userId = currentUserId();
    if (!userId)
        co_return RestoreResult{RestoreOutcome::noSession, std::nullopt, {}};
    loadWordlist();
    // A mistyped phrase is rejected here with its unknown words, before any request is made.
    PhraseValidation validation = validatePhrase(phrase);
    if (validation.error)
        co_return RestoreResult{RestoreOutcome::badPhrase, validation.error, validation.unknownWords};
    auto reading = m_keys.getMyIdentity();
    const KeysResult<IdentityKeyRecord> result = co_await std::move(reading);
    if (!guard || currentUserId() != userId)
        co_return RestoreResult{RestoreOutcome::noSession, std::nullopt, {}};
    switch (result.kind) {
    case KeysKind::ok:
        break;
    case KeysKind::absent:
        // Without a published key there is nothing to check the phrase against, so restoring stops
        // here.
        co_return RestoreResult{RestoreOutcome::noPublishedKey, std::nullopt, {}};
    case KeysKind::disabled:
        co_return RestoreResult{RestoreOutcome::disabled, std::nullopt, {}};
    case KeysKind::conflict:
    case KeysKind::unavailable:
        co_return RestoreResult{RestoreOutcome::unavailable, std::nullopt, {}};
    }
    const IdentityKeyRecord record = *result.value;
    SecretBytes seed = identitySeedFromPhraseEntropy(*validation.entropy);
    validation.entropy->wipe();
    auto identity = std::make_shared<const Identity>(Identity::fromSeed(seed));
    if (identity->publicKeyBase64() != record.identityPub) {
        seed.wipe();
        auto fetching = m_keys.getBackup();
        const KeysResult<IdentityBackupRecord> backup = co_await std::move(fetching);
        if (!guard || currentUserId() != userId)
            co_return RestoreResult{RestoreOutcome::noSession, std::nullopt, {}};
        if (!backup.ok())
            co_return RestoreResult{RestoreOutcome::wrongPhrase, std::nullopt, {}};
        auto opening = openBackup(backup.value->blob, phrase);
        BackupOpening opened = co_await std::move(opening);
        if (!guard || currentUserId() != userId)
            co_return RestoreResult{RestoreOutcome::noSession, std::nullopt, {}};
        if (opened.kind == BackupOpening::Kind::unavailable)
            co_return RestoreResult{RestoreOutcome::unavailable, std::nullopt, {}};
        if (opened.kind == BackupOpening::Kind::wrongPhrase || !opened.seed)
            co_return RestoreResult{RestoreOutcome::wrongPhrase, std::nullopt, {}};
        seed = std::move(*opened.seed);
        identity = std::make_shared<const Identity>(Identity::fromSeed(seed));
        // Opening the backup proves only that the phrase fits the blob. The seed inside can still
        // belong to an identity other than the one now published, so the key is compared again.
        if (identity->publicKeyBase64() != record.identityPub)
            co_return RestoreResult{RestoreOutcome::wrongPhrase, std::nullopt, {}};
    }
    // Raised before and after the storing, as in `commit`: the first discards a pass already under
    // way, the second one that began while the seed was being written.
    ++m_generation;
    auto storing = m_keyStore.storeSeed(*userId, std::move(seed), identityFingerprint(identity->publicKeyBlob()));
    const SeedStore stored = co_await std::move(storing);
    if (!guard || currentUserId() != userId)
        co_return RestoreResult{RestoreOutcome::noSession, std::nullopt, {}};
    if (stored == SeedStore::failed)
        co_return RestoreResult{RestoreOutcome::storageFailed, std::nullopt, {}};
    ++m_generation;
    markReady(identity, record.keyId);
    co_return RestoreResult{RestoreOutcome::ok, std::nullopt, {}};
}

// Sets no status itself: after a successful call the new record is read by an ordinary evaluation,
// which is awaited, so the status has been settled again by the time true is returned. A failed
// call leaves the status as it was.
QCoro::Task<bool> E2eeService::setOptedOut(bool optedOut)
{
    async::OwnerGuard guard(this);
    auto call = m_keys.setOptedOut(optedOut);
    const KeysResult<bool> result = co_await std::move(call);
    if (!guard || !result.ok())
        co_return false;
    auto evaluation = evaluate();
    co_await std::move(evaluation);
    co_return true;
}

// Locks and asks for a restore even when the stored seed could not be removed; the returned value
// tells the caller about that. With no account signed in there is nothing to remove, and the
// answer is true.
QCoro::Task<bool> E2eeService::forgetOnThisDevice()
{
    async::OwnerGuard guard(this);
    bool forgotten = true;
    if (const std::optional<QString> userId = currentUserId()) {
        // A pass that has already loaded the seed would otherwise adopt it again after it was
        // forgotten.
        ++m_generation;
        auto forgetting = forgetSeedQuietly(*userId);
        forgotten = co_await std::move(forgetting);
    }
    if (!guard)
        co_return forgotten;
    lock();
    setStatus(E2eeStatus::needsRestore);
    co_return forgotten;
}

// Drops what was unlocked in memory but deletes no stored seed, so a later pass can unlock again.
// The status is left to the caller, since signing out, forgetting and a replaced identity each end
// in their own way.
void E2eeService::lock()
{
    ++m_generation;
    m_identity.reset();
    m_keyId.reset();
    m_keyStore.lock();
    m_pins.lock();
    if (m_conversationKeys)
        m_conversationKeys->lock();
    if (m_dmCrypto)
        m_dmCrypto->clearCache();
    std::erase_if(m_lockHooks, [](const auto &hook) { return hook.first.isNull(); });
    // The hooks run from a copy, because a hook may register another one and change the list
    // during the loop. The owner is tested again before each call, as an earlier hook may have
    // destroyed it.
    const auto hooks = m_lockHooks;
    for (const auto &[owner, hook] : hooks)
        if (owner)
            hook();
    // Detached without this object as owner: E2eeSession locks in its destructor, so the service
    // can be gone before the removal finishes.
    async::detach(media::purgeMediaSources(), "removing decrypted media");
}

// There is no call to remove a hook: it lasts as long as its owner, and the next lock drops the
// entries of destroyed owners.
void E2eeService::addLockHook(QObject *owner, std::function<void()> hook)
{
    m_lockHooks.emplace_back(owner, std::move(hook));
}

// Invalidates before announcing, so a listener that prepares the conversation again does so after
// the invalidation.
void E2eeService::onKeyAdded(const QString &conversationId)
{
    if (m_conversationKeys)
        m_conversationKeys->invalidate(conversationId);
    m_keyAddedStream.add(conversationId);
}

void E2eeService::onIdentityChanged(const QString &userId)
{
    const std::optional<QString> own = currentUserId();
    if (!own)
        return;
    // The seed stays stored here, and a later pass compares it with the published record again.
    if (userId == *own) {
        lock();
        setStatus(E2eeStatus::needsRestore);
        return;
    }
    m_pins.markChanged(*own, userId);
    Q_EMIT peerKeyChanged(userId);
}

// Fetches keys and, on the way, checks each peer's key against its pin. The lookup result is
// returned unchanged in every case; without an account, or after the service is gone, the pin
// check is skipped.
QCoro::Task<KeysResult<UserKeysLookup>> E2eeService::lookUpKeys(QStringList userIds)
{
    QPointer<E2eeService> self(this);
    auto lookup = m_keys.getUserKeys(userIds);
    KeysResult<UserKeysLookup> found = co_await std::move(lookup);
    if (!self || !found.ok())
        co_return found;
    const std::optional<QString> own = currentUserId();
    if (!own)
        co_return found;
    m_pins.load(*own);
    for (auto it = found.value->keys.cbegin(); it != found.value->keys.cend(); ++it) {
        if (it.key() == *own || it->identityPub.isEmpty())
            continue;
        // Read before `observe`, which can change the answer. The signal marks only the step into
        // the changed state: a peer already marked is not announced again on the next lookup.
        const bool wasChanged = m_pins.isChanged(it.key());
        if (m_pins.observe(it->identityPub, *own, it.key()) == PinVerdict::changed && !wasChanged)
            Q_EMIT peerKeyChanged(it.key());
    }
    co_return found;
}

} // namespace crypto
