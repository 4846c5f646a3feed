/*
 * Finds or creates the key that seals a conversation, and keeps opened keys in memory by
 * conversation and epoch. A prepare first settles whether encryption applies, then answers from
 * memory where it can; otherwise it fetches the wrapped keys, opens them and mints a new key if
 * none will do. Pinned peer identities decide whether a published key may be used, and a changed
 * one stops sealing until it is accepted. Every network step is followed by a check that the same
 * identity and user are still in place, before its answer is used. Wrapped rows are saved in the
 * preferences, so keys can be opened again when the lookup of identities fails.
 */
#include "core/crypto/conversation_keys.h"

#include <algorithm>

#include "core/base/clock.h"
#include "core/base/preferences.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/sealing.h"
#include <limits>

namespace crypto {

namespace {

const auto kRowsBase = QStringLiteral("e2ee_ckeys@");

const auto kIdentityLocked = QStringLiteral("identity locked");
const auto kNoPeerId = QStringLiteral("no peer id supplied for an encrypted conversation");
const auto kLookupFailed = QStringLiteral("identity lookup failed");
const auto kPeerWithdrawn = QStringLiteral("peer key withdrawn");
const auto kPeerAbsent = QStringLiteral("peer key absent without being missing");
const auto kOwnNotPublished = QStringLiteral("own key not published");
const auto kRowsFailed = QStringLiteral("conversation key lookup failed");
const auto kReadOnly = QStringLiteral("read only: nothing openable");
const auto kPublishFailed = QStringLiteral("could not publish conversation key");
const auto kStoredUnopenable = QStringLiteral("stored conversation key could not be opened");

// Looks at the peers' rows as well as our own, so a new key never reuses an epoch that only the
// other side holds. With own epochs 1 and 2 and a peer row at 3 the result is 4; with no rows it
// is 1.
quint32 nextEpoch(const ConversationKeys &rows)
{
    qint64 highest = 0;
    for (const MyConversationKey &row : rows.mine)
        highest = std::max(highest, row.keyEpoch);
    for (const PeerConversationKey &row : rows.peers)
        highest = std::max(highest, row.keyEpoch);
    return quint32(highest + 1);
}

} // namespace

ConvKeyState ConvKeyState::ready(quint32 epoch, std::shared_ptr<const SecretBytes> key)
{
    return ConvKeyState{Kind::ready, epoch, std::move(key), {}, {}};
}

ConvKeyState ConvKeyState::peerChanged(QString peerId)
{
    return ConvKeyState{Kind::peerChanged, 0, nullptr, std::move(peerId), {}};
}

ConvKeyState ConvKeyState::blocked(QString reason)
{
    return ConvKeyState{Kind::blocked, 0, nullptr, {}, std::move(reason)};
}

// What one prepare run knew when it began. The identity and both generations are a snapshot that
// stillCurrent compares after each wait, and the shared pointer to it keeps it alive across the
// suspensions.
struct ConversationKeyStore::Ctx
{
    QString conversationId;
    bool marked = false;
    std::optional<QString> peerId; // none on the self path
    PrepareOptions options;
    QString ownId;
    std::shared_ptr<const Identity> identity;
    QString keyId;
    quint64 holderGeneration = 0;
    quint64 lockGeneration = 0;
};

// The two callbacks are asked again during each run, not read once here, so a changed setting or
// user is noticed without building a new store.
ConversationKeyStore::ConversationKeyStore(std::function<bool()> enabled, KeysApi &keys, IdentityPinStore &pins,
                                           Preferences &preferences, const Clock &clock, const UnlockedIdentity &holder,
                                           std::function<std::optional<QString>()> currentUserId, RandomSource &random)
    : m_enabled(std::move(enabled)), m_keys(keys), m_pins(pins), m_preferences(preferences), m_clock(clock),
      m_holder(holder), m_currentUserId(std::move(currentUserId)), m_random(random)
{}

QCoro::Task<ConvKeyState> ConversationKeyStore::prepare(QString conversationId, bool markedEncrypted, bool group,
                                                        std::optional<QString> peerId, PrepareOptions options)
{
    async::OwnerGuard guard(this);
    // Overlapping prepares of one conversation take turns, so two of them never mint; the later
    // one then usually finds the key the earlier one opened or minted.
    while (m_inFlight.contains(conversationId)) {
        const async::SharedTask<ConvKeyState> running = m_inFlight.value(conversationId);
        // A finished run can still be listed when its own prepare has not resumed to remove it. It
        // is dropped here, and this call starts its own run.
        if (running.isDone()) {
            m_inFlight.remove(conversationId);
            break;
        }
        // The loop looks again after the wait, because another waiter may have resumed first and
        // started a new run.
        co_await running.settled();
        if (!guard)
            co_return ConvKeyState::blocked(kIdentityLocked);
    }
    auto shared = async::SharedTask<ConvKeyState>::start(
        prepareOnce(conversationId, markedEncrypted, group, std::move(peerId), std::move(options)));
    // A run that finished without suspending has nothing for others to wait on, so it is never
    // listed.
    if (!shared.isDone())
        m_inFlight.insert(conversationId, shared);
    auto result = shared.result();
    ConvKeyState state = co_await std::move(result);
    // The entry may by now belong to a later run that replaced this one. Removing that would let a
    // third prepare overlap it.
    if (guard && m_inFlight.value(conversationId).sameAs(shared))
        m_inFlight.remove(conversationId);
    co_return state;
}

QCoro::Task<ConvKeyState> ConversationKeyStore::prepareOnce(QString conversationId, bool markedEncrypted, bool group,
                                                            std::optional<QString> peerId, PrepareOptions options)
{
    if (group || !m_enabled())
        co_return ConvKeyState::of(ConvKeyState::Kind::notApplicable);
    // Opting out only keeps unmarked conversations plain. One already marked as encrypted goes on,
    // and ends in a key or a blocked state.
    if (!markedEncrypted && m_holder.status() == E2eeStatus::optedOut)
        co_return ConvKeyState::of(ConvKeyState::Kind::notApplicable);
    auto ctx = std::make_shared<Ctx>();
    ctx->conversationId = conversationId;
    ctx->marked = markedEncrypted;
    ctx->options = std::move(options);
    ctx->identity = m_holder.identity();
    const std::optional<QString> keyId = m_holder.keyId();
    const std::optional<QString> ownId = m_currentUserId();
    // The rule for the whole store: when the key cannot be settled, a marked conversation is
    // blocked and never reported as plain, while an unmarked one may stay unencrypted.
    if (!ctx->identity || !keyId || !ownId || ownId->isEmpty())
        co_return markedEncrypted ? ConvKeyState::blocked(kIdentityLocked)
                                  : ConvKeyState::of(ConvKeyState::Kind::notApplicable);
    ctx->keyId = *keyId;
    ctx->ownId = *ownId;
    ctx->holderGeneration = m_holder.generation();
    ctx->lockGeneration = m_generation;

    // The conversation with oneself leaves here, before the pins, the peer recheck and the
    // backoff, none of which has a meaning without a peer.
    if (ctx->options.isSelf) {
        auto self = prepareSelf(ctx);
        co_return co_await std::move(self);
    }
    // The user's own id does not count as a peer, so it is handled like a missing one.
    if (peerId && !peerId->isEmpty() && *peerId != ctx->ownId)
        ctx->peerId = peerId;
    if (!ctx->peerId) {
        if (!markedEncrypted)
            co_return ConvKeyState::of(ConvKeyState::Kind::notApplicable);
        co_return ctx->options.peerLeft ? ConvKeyState::of(ConvKeyState::Kind::noPeer)
                                        : ConvKeyState::blocked(kNoPeerId);
    }
    m_pins.load(ctx->ownId);
    if (m_pins.isChanged(*ctx->peerId)) {
        // Must come before the removal below, since opening from the cache also sets a current
        // epoch. The result is dropped on purpose: the keys are wanted for reading, not for
        // sealing.
        openFromCache(*ctx); // old messages stay readable under the old pin
        m_current.remove(conversationId);
        co_return ConvKeyState::peerChanged(*ctx->peerId);
    }
    if (auto fromMemory = readyFromMemory(*ctx)) {
        const auto checked = m_peerCheckedAt.constFind(conversationId);
        // Within kPeerRecheckMs of the last good check the key in memory is used without asking
        // the server. With no recorded check the peer is looked up first.
        if (checked != m_peerCheckedAt.constEnd() && m_clock.nowMs() - *checked < kPeerRecheckMs)
            co_return *fromMemory;
        auto rechecking = recheckPeer(ctx);
        std::optional<ConvKeyState> verdict = co_await std::move(rechecking);
        if (verdict)
            co_return *verdict;
        // Memory is read again because the entry may have been invalidated during the lookup. If
        // it is gone, the full path below runs.
        if (auto still = readyFromMemory(*ctx))
            co_return *still;
    }
    if (const auto until = m_backoffUntil.constFind(conversationId);
        until != m_backoffUntil.constEnd() && m_clock.nowMs() < *until) {
        // An unmarked conversation is spared a lookup while its peer is known to have no key. A
        // marked one needs an answer now, so it clears the wait and asks again.
        if (!markedEncrypted)
            co_return ConvKeyState::of(ConvKeyState::Kind::peerNotReady);
        m_backoffUntil.remove(conversationId);
    }
    auto resolving = resolve(ctx);
    co_return co_await std::move(resolving);
}

// The path through the server: look up both identities, check the peer against its pin, fetch the
// wrapped rows, then adopt what opens or mint. The peer check comes before the rows so that the
// identity used to open them is already settled.
QCoro::Task<ConvKeyState> ConversationKeyStore::resolve(std::shared_ptr<Ctx> ctx)
{
    async::OwnerGuard guard(this);
    const QString peerId = *ctx->peerId;
    auto lookup = m_keys.getUserKeys({ctx->ownId, peerId});
    const KeysResult<UserKeysLookup> users = co_await std::move(lookup);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    if (!users.ok())
        co_return lookupFailed(*ctx);
    const std::optional<IdentityKeyRecord> peerRecord =
        users.value->keys.contains(peerId) ? std::optional(users.value->keys.value(peerId)) : std::nullopt;
    const std::optional<IdentityKeyRecord> ownRecord =
        users.value->keys.contains(ctx->ownId) ? std::optional(users.value->keys.value(ctx->ownId)) : std::nullopt;
    // Either side opting out keeps an unmarked conversation plain. A marked one carries on with
    // the keys as published.
    if (!ctx->marked && ((peerRecord && peerRecord->optedOut) || (ownRecord && ownRecord->optedOut)))
        co_return ConvKeyState::of(ConvKeyState::Kind::peerNotReady);
    if (!peerRecord) {
        // Only a peer the server lists as missing counts as having no key and starts the backoff.
        // One that is neither found nor listed leaves the question open, so nothing is remembered
        // about it.
        if (!users.value->missing.contains(peerId))
            co_return cannotTell(*ctx, kPeerAbsent);
        m_backoffUntil.insert(ctx->conversationId, m_clock.nowMs() + kPeerBackoffMs);
        co_return ctx->marked ? ConvKeyState::blocked(kPeerWithdrawn)
                              : ConvKeyState::of(ConvKeyState::Kind::peerNotReady);
    }
    if (!ownRecord)
        co_return cannotTell(*ctx, kOwnNotPublished);
    const PinVerdict verdict = m_pins.observe(peerRecord->identityPub, ctx->ownId, peerId);
    // A changed identity leaves no check time, so it can never pass as recently confirmed.
    if (verdict != PinVerdict::changed)
        m_peerCheckedAt.insert(ctx->conversationId, m_clock.nowMs());

    auto fetch = m_keys.getConversationKeys(ctx->conversationId);
    const KeysResult<ConversationKeys> rows = co_await std::move(fetch);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    if (!rows.ok())
        co_return cannotTell(*ctx, kRowsFailed);
    if (verdict == PinVerdict::changed) {
        // Opened with the pinned identity, not the newly published one, so rows the peer made
        // under the old key can still be read.
        Opened opened = openAll(*ctx, m_pins.pinned(peerId), rows.value->mine);
        persistRows(*ctx, rows.value->mine);
        Opened &known = m_opened[ctx->conversationId];
        for (auto &[epoch, key] : opened)
            known[epoch] = key;
        // Without a current epoch readyFromMemory finds nothing, so no key from memory is offered
        // for sealing, while keyFor still serves the opened epochs.
        m_current.remove(ctx->conversationId);
        co_return ConvKeyState::peerChanged(peerId);
    }
    Opened opened = openAll(*ctx, peerRecord->identityPub, rows.value->mine);
    persistRows(*ctx, rows.value->mine);
    // A current epoch wrapped to an identity the peer no longer has (the peer started over and
    // the user accepted the new key) would seal messages the peer cannot open: mint the next one.
    const bool peerCopyStale =
        !opened.empty() &&
        std::any_of(rows.value->peers.cbegin(), rows.value->peers.cend(), [&](const PeerConversationKey &row) {
            // The last entry is the highest epoch opened. If that is 3 and the peer's row for 3
            // names a key id other than the published one, the copy is stale; a row without a
            // recipient key id is not taken as stale.
            return row.keyEpoch == opened.rbegin()->first && row.userId == peerId && row.recipientKeyId &&
                   *row.recipientKeyId != peerRecord->keyId;
        });
    // A caller that may not mint still gets the stale epoch, since it is enough for reading.
    if (!opened.empty() && (!peerCopyStale || !ctx->options.mayMint))
        co_return adopt(ctx->conversationId, std::move(opened));
    if (peerCopyStale) {
        // Merged before the mint, so the older keys are kept even if publishing fails.
        Opened &known = m_opened[ctx->conversationId];
        for (auto &[epoch, key] : opened)
            known[epoch] = key; // older messages stay readable
    }
    // Reached without the right to mint only when no row could be opened.
    if (!ctx->options.mayMint)
        co_return ConvKeyState::blocked(kReadOnly);
    auto minting = mint(ctx, nextEpoch(*rows.value), *ownRecord, peerRecord);
    co_return co_await std::move(minting);
}

// Asks whether the peer still publishes the pinned identity. No value means the caller may go on
// with the key it has; a value is the final answer for this prepare.
QCoro::Task<std::optional<ConvKeyState>> ConversationKeyStore::recheckPeer(std::shared_ptr<Ctx> ctx)
{
    async::OwnerGuard guard(this);
    const QString peerId = *ctx->peerId;
    auto lookup = m_keys.getUserKeys({peerId});
    const KeysResult<UserKeysLookup> users = co_await std::move(lookup);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    // No answer, or no key: the key open now was wrapped to the identity pinned, which is still
    // the only one it seals to; the next send asks again.
    if (!users.ok() || !users.value->keys.contains(peerId))
        co_return std::nullopt;
    // An empty identity is treated as no answer and is not shown to the pins, where it could pass
    // for a change of key.
    const QString published = users.value->keys.value(peerId).identityPub;
    if (published.isEmpty())
        co_return std::nullopt;
    if (m_pins.observe(published, ctx->ownId, peerId) == PinVerdict::changed) {
        // Only the current epoch goes; the opened keys stay in m_opened. Dropping the check time
        // as well makes the next use of a key from memory ask again.
        m_current.remove(ctx->conversationId); // old messages stay readable, nothing new is sealed
        m_peerCheckedAt.remove(ctx->conversationId);
        co_return ConvKeyState::peerChanged(peerId);
    }
    m_peerCheckedAt.insert(ctx->conversationId, m_clock.nowMs());
    co_return std::nullopt;
}

// The same path for a conversation with oneself: one identity to look up, no pin and no staleness
// check. With no peer, openAll accepts only rows the user created.
QCoro::Task<ConvKeyState> ConversationKeyStore::prepareSelf(std::shared_ptr<Ctx> ctx)
{
    async::OwnerGuard guard(this);
    if (auto fromMemory = readyFromMemory(*ctx))
        co_return *fromMemory;
    auto lookup = m_keys.getUserKeys({ctx->ownId});
    const KeysResult<UserKeysLookup> users = co_await std::move(lookup);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    if (!users.ok())
        co_return lookupFailed(*ctx);
    if (!users.value->keys.contains(ctx->ownId))
        co_return cannotTell(*ctx, kOwnNotPublished);
    const IdentityKeyRecord ownRecord = users.value->keys.value(ctx->ownId);
    if (ownRecord.optedOut && !ctx->marked)
        co_return ConvKeyState::of(ConvKeyState::Kind::notApplicable);
    auto fetch = m_keys.getConversationKeys(ctx->conversationId);
    const KeysResult<ConversationKeys> rows = co_await std::move(fetch);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    if (!rows.ok())
        co_return cannotTell(*ctx, kRowsFailed);
    Opened opened = openAll(*ctx, std::nullopt, rows.value->mine);
    persistRows(*ctx, rows.value->mine);
    if (!opened.empty())
        co_return adopt(ctx->conversationId, std::move(opened));
    auto minting = mint(ctx, nextEpoch(*rows.value), ownRecord, std::nullopt);
    co_return co_await std::move(minting);
}

// Makes a random key, wraps one copy for the user and one for the peer if there is one, and
// publishes both under the epoch. Each copy is bound to the conversation, the epoch, the sender
// and the recipient, so unwrapping has to be given the same values.
QCoro::Task<ConvKeyState> ConversationKeyStore::mint(std::shared_ptr<Ctx> ctx, quint32 epoch,
                                                     IdentityKeyRecord ownRecord,
                                                     std::optional<IdentityKeyRecord> peerRecord)
{
    async::OwnerGuard guard(this);
    QList<ConversationKeyEntry> entries;
    std::optional<QString> peerBlob;
    {
        // The block ends before the publish is awaited, so this local copy of the key does not
        // live across the suspension.
        const SecretBytes key = randomSecret(kConversationKeyBytes, m_random);
        const Identity &own = *ctx->identity;
        entries.append({ctx->ownId, ownRecord.keyId,
                        wrapConversationKey(key, ctx->conversationId, epoch, own, ctx->ownId, own.asPeer(), ctx->ownId,
                                            m_random)});
        if (ctx->peerId && peerRecord) {
            peerBlob = peerRecord->identityPub;
            entries.append({*ctx->peerId, peerRecord->keyId,
                            wrapConversationKey(key, ctx->conversationId, epoch, own, ctx->ownId,
                                                PeerIdentity::fromBase64(*peerBlob), *ctx->peerId, m_random)});
        }
    }
    // A lock while the key was being wrapped (nothing awaited yet) cannot happen; one during the
    // publish is caught below, before anything is kept.
    auto publish = m_keys.putConversationKeys(ctx->conversationId, entries, epoch);
    const KeysResult<ConversationKeys> published = co_await std::move(publish);
    if (!guard || !stillCurrent(*ctx))
        co_return cannotTell(*ctx, kIdentityLocked);
    if (!published.ok())
        co_return cannotTell(*ctx, kPublishFailed);
    // The key kept is the one opened from the server's reply, not the one made above. If the reply
    // holds a different key for the epoch, or a higher epoch, that one is used.
    Opened opened = openAll(*ctx, peerBlob, published.value->mine);
    persistRows(*ctx, published.value->mine);
    if (opened.empty())
        co_return ConvKeyState::blocked(kStoredUnopenable);
    // Merged, not replaced, so epochs opened earlier stay readable beside the new one.
    Opened &known = m_opened[ctx->conversationId];
    for (auto &[e, key] : opened)
        known[e] = key;
    const quint32 current = opened.rbegin()->first;
    m_current.insert(ctx->conversationId, current);
    co_return ConvKeyState::ready(current, known.at(current));
}

// Gives the current key only if every needed epoch is open too. With epochs 2 and 3 open and 1
// needed it gives nothing, and prepare goes to the server. A state from adopt is not checked this
// way and can be ready while a needed epoch is still closed.
std::optional<ConvKeyState> ConversationKeyStore::readyFromMemory(const Ctx &ctx) const
{
    const auto current = m_current.constFind(ctx.conversationId);
    const auto opened = m_opened.constFind(ctx.conversationId);
    if (current == m_current.constEnd() || opened == m_opened.constEnd())
        return std::nullopt;
    const auto key = opened->find(*current);
    if (key == opened->end())
        return std::nullopt;
    for (const quint32 needed : ctx.options.neededEpochs)
        if (!opened->contains(needed))
            return std::nullopt;
    return ConvKeyState::ready(*current, key->second);
}

// Opens the saved rows without the network. The pin stands in for the published identity, so
// without a pin only rows the user created can open.
std::optional<ConvKeyState> ConversationKeyStore::openFromCache(const Ctx &ctx)
{
    const QList<MyConversationKey> rows = cachedRows(ctx.ownId, ctx.conversationId);
    if (rows.isEmpty())
        return std::nullopt;
    m_pins.load(ctx.ownId);
    const QString peer = ctx.peerId.value_or(ctx.ownId);
    Opened opened = openAll(ctx, ctx.peerId ? m_pins.pinned(peer) : std::nullopt, rows);
    if (opened.empty())
        return std::nullopt;
    return adopt(ctx.conversationId, std::move(opened));
}

// Opens every row it can and skips the rest, so one bad row does not hide the others. The result
// is ordered by epoch, which is why callers take the last entry as the current one.
ConversationKeyStore::Opened ConversationKeyStore::openAll(const Ctx &ctx, const std::optional<QString> &peerBlob,
                                                           const QList<MyConversationKey> &rows) const
{
    Opened opened;
    std::optional<PeerIdentity> peer;
    if (ctx.peerId && peerBlob) {
        try {
            peer = PeerIdentity::fromBase64(*peerBlob);
        } catch (const EnvelopeException &) {
            e2eeLog(QStringLiteral("a peer's published identity does not parse; its keys stay closed"));
        }
    }
    for (const MyConversationKey &row : rows) {
        QByteArray senderX25519;
        // The sender's public key is chosen by who created the row. Rows by anyone else, or by the
        // peer when its identity is absent or did not parse, are passed over.
        if (row.createdBy == ctx.ownId)
            senderX25519 = ctx.identity->x25519().publicKey();
        else if (ctx.peerId && row.createdBy == *ctx.peerId && peer)
            senderX25519 = peer->x25519Public;
        else
            continue;
        // Checked before the cast, which would otherwise wrap: 4294967297 would turn into epoch 1.
        if (row.keyEpoch <= 0 || row.keyEpoch > std::numeric_limits<quint32>::max())
            continue;
        // A row that is malformed or wrapped for another identity throws and simply stays closed.
        try {
            opened[quint32(row.keyEpoch)] = std::make_shared<const SecretBytes>(
                unwrapConversationKey(row.wrappedKey, ctx.conversationId, quint32(row.keyEpoch), *ctx.identity,
                                      ctx.ownId, senderX25519, row.createdBy));
        } catch (const EnvelopeException &) {
        } catch (const DecryptionFailure &) {
        }
    }
    return opened;
}

// Needs at least one opened key. It replaces the conversation's whole set, so an epoch absent from
// the new one is no longer held in memory.
ConvKeyState ConversationKeyStore::adopt(const QString &conversationId, Opened opened)
{
    const quint32 current = opened.rbegin()->first;
    // Taken before the move below empties the map.
    auto key = opened.rbegin()->second;
    m_opened.insert(conversationId, std::move(opened));
    m_current.insert(conversationId, current);
    return ConvKeyState::ready(current, std::move(key));
}

void ConversationKeyStore::persistRows(const Ctx &ctx, const QList<MyConversationKey> &rows)
{
    // An empty answer leaves the rows saved earlier in place.
    if (rows.isEmpty())
        return;
    Json list = Json::array();
    for (const MyConversationKey &row : rows)
        list.push_back(row.toJson());
    if (!m_preferences.setValue(rowsKey(ctx.ownId, ctx.conversationId), list))
        e2eeLog(QStringLiteral("wrapped conversation keys could not be saved; they are fetched again"));
}

// A missing or misshapen value counts as no rows, and entries that are not objects are skipped.
QList<MyConversationKey> ConversationKeyStore::cachedRows(const QString &ownUserId, const QString &conversationId) const
{
    QList<MyConversationKey> rows;
    const std::optional<Json> stored = m_preferences.value(rowsKey(ownUserId, conversationId));
    if (!stored || !stored->is_array())
        return rows;
    for (const Json &row : *stored)
        if (row.is_object())
            rows.append(MyConversationKey::fromJson(row));
    return rows;
}

// The user is part of the key, so accounts sharing these preferences keep their rows apart.
QString ConversationKeyStore::rowsKey(const QString &ownUserId, const QString &conversationId) const
{
    return kRowsBase + userNamespace(ownUserId) + QLatin1Char(':') + conversationId;
}

// For a failed identity lookup only: the saved rows are tried first, so a conversation opened
// before stays usable offline.
ConvKeyState ConversationKeyStore::lookupFailed(const Ctx &ctx)
{
    if (auto cached = openFromCache(ctx))
        return *cached;
    return cannotTell(ctx, kLookupFailed);
}

ConvKeyState ConversationKeyStore::cannotTell(const Ctx &ctx, const QString &reason)
{
    return ctx.marked ? ConvKeyState::blocked(reason) : ConvKeyState::of(ConvKeyState::Kind::notApplicable);
}

// False after a lock, a change in the holder or a switch of user. A run that sees this must store
// nothing, or it would bring back keys that were just cleared.
bool ConversationKeyStore::stillCurrent(const Ctx &ctx) const
{
    return m_generation == ctx.lockGeneration && m_holder.generation() == ctx.holderGeneration &&
           m_holder.identity() == ctx.identity && m_currentUserId() == ctx.ownId;
}

// Null when the epoch is not open; it never fetches. The pointer is shared, so a caller holding it
// keeps the key alive even after a lock.
std::shared_ptr<const SecretBytes> ConversationKeyStore::keyFor(const QString &conversationId, quint32 epoch) const
{
    const auto opened = m_opened.constFind(conversationId);
    if (opened == m_opened.constEnd())
        return nullptr;
    const auto key = opened->find(epoch);
    return key == opened->end() ? nullptr : key->second;
}

// Forgets one conversation in memory only, so the next prepare asks the server. The saved rows
// stay, and a run already under way is not stopped.
void ConversationKeyStore::invalidate(const QString &conversationId)
{
    m_opened.remove(conversationId);
    m_current.remove(conversationId);
    m_backoffUntil.remove(conversationId);
    m_peerCheckedAt.remove(conversationId);
}

// The new generation makes runs that are still waiting fail stillCurrent, so they cannot refill
// the maps cleared here. The saved rows remain, still wrapped.
void ConversationKeyStore::lock()
{
    ++m_generation;
    m_opened.clear();
    m_current.clear();
    m_backoffUntil.clear();
    m_peerCheckedAt.clear();
}

} // namespace crypto
