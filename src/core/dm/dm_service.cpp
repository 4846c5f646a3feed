/*
 * Carries direct messages between the core API, the core socket, the encryption layer and the
 * views. Loads fetch JSON, note which conversations are encrypted, prepare keys and only then open
 * the sealed messages; sends and edits run the other way, through sealBody() and a final guard
 * before anything is posted. The message cache, the deleted messages, the mute flags and the
 * encrypted marks are shared by these paths. Most calls are coroutines that can outlive the
 * service, so members are touched after a wait only once an owner guard has been checked.
 */
#include "core/dm/dm_service.h"

#include <algorithm>

#include "core/analytics/analytics.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/base/session_ended.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/envelopes.h"
#include "core/dm/dm_log.h"
#include "core/dm/dm_wire.h"
#include "core/home/conversations_source.h"
#include "core/models/record_rules.h"
#include "core/services/app_mode.h"
#include "core/services/caps.h"
#include "core/services/messaging/recent_destinations.h"

namespace dm {
namespace {

using namespace std::chrono_literals;
// Limit for the settings request behind the mute flags; when it fails, the flags already held stay
// in use.
constexpr auto kMuteLoadTimeout = 2000ms;

QString conversationPath(const QString &id)
{
    return QStringLiteral("/dm/conversations/") + api::pathSegment(id);
}

// Throws the same type as an unreachable network, so a send without a client ends as "unanswered"
// in outcomeOfFailure(). The helpers below call it inside their coroutines, so the exception
// surfaces where the task is awaited and not where it is created.
void requireClient(const std::shared_ptr<ApiClient> &core)
{
    if (!core)
        throw NetworkException(QStringLiteral("no client"));
}

// This helper and its siblings take their arguments by value: the coroutine frame then owns the
// client and the texts for the whole request, even if the service that started it is gone.
QCoro::Task<Json> getJson(std::shared_ptr<ApiClient> core, QString path, ApiClient::QueryParams query)
{
    requireClient(core);
    co_return co_await core->get(std::move(path), std::move(query));
}

QCoro::Task<Json> postJson(std::shared_ptr<ApiClient> core, QString path, Json body)
{
    requireClient(core);
    co_return co_await core->post(std::move(path), std::move(body));
}

QCoro::Task<Json> putJson(std::shared_ptr<ApiClient> core, QString path, std::optional<Json> body)
{
    requireClient(core);
    co_return co_await core->put(std::move(path), std::move(body));
}

QCoro::Task<Json> patchJson(std::shared_ptr<ApiClient> core, QString path, Json body)
{
    requireClient(core);
    co_return co_await core->patch(std::move(path), std::move(body));
}

QCoro::Task<Json> deleteJson(std::shared_ptr<ApiClient> core, QString path)
{
    requireClient(core);
    co_return co_await core->del(std::move(path));
}

// Wraps the reply in an optional so that loadMessages() can use an empty one as the fallback for a
// failed call and tell it from any JSON that did arrive.
QCoro::Task<std::optional<Json>> fetchJson(std::shared_ptr<ApiClient> core, QString path, ApiClient::QueryParams query)
{
    auto fetching = getJson(std::move(core), std::move(path), std::move(query));
    co_return co_await std::move(fetching);
}

QCoro::Task<QList<Conversation>> fetchConversations(std::shared_ptr<ApiClient> core)
{
    auto fetching = getJson(std::move(core), QStringLiteral("/dm/conversations"), {});
    const Json reply = co_await std::move(fetching);
    co_return readConversations(reply);
}

QCoro::Task<Json> fetchSettings(std::shared_ptr<ApiClient> core)
{
    requireClient(core);
    co_return co_await core->get(QStringLiteral("/settings"), {}, kMuteLoadTimeout);
}

QCoro::Task<std::optional<Conversation>> conversationOf(std::shared_ptr<ApiClient> core, Json body, bool mustBeSelf)
{
    auto posting = postJson(std::move(core), QStringLiteral("/dm/conversations"), std::move(body));
    const Json reply = co_await std::move(posting);
    // With `mustBeSelf` a reply that is not flagged as the user's own conversation is dropped, so
    // notes to self cannot end up in a chat with someone else.
    if (!reply.is_object() || (mustBeSelf && !rules::flag(reply, "is_self")))
        co_return std::nullopt;
    co_return Conversation::fromJson(reply);
}

// Any reply counts as success, whatever it holds. A failure leaves as an exception, and the
// wrapper around the call has `false` as its fallback value.
QCoro::Task<bool> succeeds(QCoro::Task<Json> call)
{
    co_await std::move(call);
    co_return true;
}

QCoro::Task<> ignoreResult(QCoro::Task<Json> call)
{
    co_await std::move(call);
}

// A reply without a reactions array gives an empty list, which is not the same as nullopt: callers
// of toggleReaction() pass nullopt as the value for a failed call.
QCoro::Task<std::optional<QList<Reaction>>> reactionsOf(QCoro::Task<Json> call)
{
    const Json reply = co_await std::move(call);
    QList<Reaction> out;
    if (const Json *list = rules::value(reply, "reactions"); list && list->is_array())
        for (const Json &item : *list)
            if (item.is_object())
                out.append(Reaction::fromJson(item));
    co_return out;
}

} // namespace

DMService::DMService(Services services) : m_services(std::move(services))
{
    // The hook holds a weak pointer, so a lock that comes after the service is destroyed does
    // nothing.
    m_services.e2ee.service().addLockHook(this, [self = QPointer<DMService>(this)] {
        if (self)
            self->dropOpened();
    });
}

// Strips the opened content from all three places that keep messages here: the cache, the deleted
// messages and the last conversation list. A new member that stores opened messages has to be
// added here too, or its texts would outlast the lock.
void DMService::dropOpened()
{
    // Least recently used first, each put back at the end: the order of the cache stays.
    for (const QString &id : m_cache.keys())
        if (std::optional<QList<DmMessage>> messages = m_cache.get(id)) {
            for (DmMessage &m : *messages)
                m = withoutOpened(m);
            m_cache.put(id, std::move(*messages));
        }
    for (DmMessage &m : m_deleted)
        m = withoutOpened(m);
    for (Conversation &c : m_lastConversations)
        c = withoutOpened(c);
    // Sent last, so a listener that reads the cache again in its slot finds the stripped messages.
    Q_EMIT openedDropped();
}

DMService::~DMService() = default;

bool DMService::encryptionOn() const
{
    return caps::e2ee(m_services.mode);
}

bool DMService::signedIn() const
{
    return m_services.tokens.currentUserId().has_value();
}

void DMService::noteSentTo(const QString &conversationId)
{
    m_services.recentDestinations.recordConversation(conversationId, m_services.clock.nowMs());
}

// Treats an empty id as none. The seal and the self conversation both use this id, and neither can
// work with an empty one.
std::optional<QString> DMService::ownUserId() const
{
    std::optional<QString> id = m_services.tokens.currentUserId();
    if (id && id->isEmpty())
        return std::nullopt;
    return id;
}

// Returns the message as it came when encryption is off or there is no sealed content, so callers
// can pass every message through without checking first.
DmMessage DMService::open(const DmMessage &message)
{
    if (!encryptionOn() || !message.contentEnc() || message.contentEnc()->isEmpty())
        return message;
    return m_services.e2ee.dmCrypto().open(message);
}

// Either sign is enough: a start time of encryption on the conversation, or a sealed last message.
// Marks are only ever added, so a later list without these signs does not clear one.
void DMService::noteConversations(const QList<Conversation> &list)
{
    for (const Conversation &c : list)
        if (c.e2eeSince() ||
            (c.lastMessage() && c.lastMessage()->contentEnc() && !c.lastMessage()->contentEnc()->isEmpty()))
            noteEncrypted(c.id());
}

// The key holds both the storage namespace and the user id, so accounts on one device keep
// separate marks: namespace "a" and user "u1" give "dm_encrypted@a:u1". Without a user id it is
// empty, and callers then neither read nor write the preferences.
QString DMService::encryptedKey() const
{
    const SessionIdentity &identity = m_services.identity;
    if (!identity.userId)
        return QString();
    return QStringLiteral("dm_encrypted@") + identity.storageNamespace + QLatin1Char(':') + *identity.userId;
}

bool DMService::offgrid() const
{
    return m_services.mode.offgrid();
}

void DMService::loadEncrypted()
{
    if (m_encryptedLoaded)
        return;
    // Set before the reading, so the preferences are tried once per service object. After that the
    // set in memory is the one that counts.
    m_encryptedLoaded = true;
    const QString key = encryptedKey();
    if (key.isEmpty())
        return;
    if (const std::optional<Json> stored = m_services.preferences().value(key); stored && stored->is_array())
        for (const Json &id : *stored)
            if (id.is_string())
                m_seenEncrypted.insert(QString::fromStdString(id.get<std::string>()));
}

bool DMService::seenEncrypted(const QString &conversationId)
{
    loadEncrypted();
    return m_seenEncrypted.contains(conversationId);
}

void DMService::noteEncrypted(const QString &conversationId)
{
    // The stored marks must be in the set before a new one is added, because the whole set is
    // written back below. With "x" stored and "y" new, skipping this step would save only "y" and
    // lose the mark of "x".
    loadEncrypted();
    if (conversationId.isEmpty() || m_seenEncrypted.contains(conversationId))
        return;
    m_seenEncrypted.insert(conversationId);
    const QString key = encryptedKey();
    if (key.isEmpty())
        return;
    Json ids = Json::array();
    for (const QString &id : std::as_const(m_seenEncrypted))
        ids.push_back(id);
    // A failed write leaves the mark in memory, so sends are still guarded until the service goes
    // away.
    if (!m_services.preferences().setValue(key, ids))
        dmLog(QStringLiteral("the encrypted mark of a conversation is kept for this run only"));
}

QCoro::Task<ListLoad<Conversation>> DMService::loadConversations()
{
    // Offgrid is an empty list that loaded, not a failure, so callers do not take it for an error.
    if (offgrid())
        co_return ListLoad<Conversation>::loaded({});
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    async::OwnerGuard guard(this);
    auto call =
        loadList<Conversation>([core] { return fetchConversations(core); }, QStringLiteral("loadConversations"));
    ListLoad<Conversation> load = co_await std::move(call);
    // The service may have been destroyed during the wait. No member may be used before this
    // check, and the same holds after the second wait below.
    if (!guard)
        co_return ListLoad<Conversation>::failedWith(describeFailure(std::make_exception_ptr(SessionEnded())));
    if (load.failed())
        co_return load;
    // Done before the previews are opened, so the marks are in place even if the service ends
    // during the next step.
    noteConversations(load.items);
    auto opening = openPreviews(std::move(load.items));
    QList<Conversation> opened = co_await std::move(opening);
    if (!guard)
        co_return ListLoad<Conversation>::failedWith(describeFailure(std::make_exception_ptr(SessionEnded())));
    // Stored only after a complete load; a failed one returns earlier and leaves the previous list
    // in place.
    m_lastConversations = opened;
    co_return ListLoad<Conversation>::loaded(std::move(opened));
}

// Loads the whole list again and picks one entry, so a call costs a full request and also updates
// the marks, the previews and the last list. The result is nullopt when the id is not among the
// items. Nothing of the service is used after the wait, so no guard is needed.
QCoro::Task<std::optional<Conversation>> DMService::getConversation(QString id)
{
    auto loading = loadConversations();
    const ListLoad<Conversation> list = co_await std::move(loading);
    for (const Conversation &c : list.items)
        if (c.id() == id)
            co_return c;
    co_return std::nullopt;
}

// The lambda captures the client and the body but not the service, so the request does not depend
// on the service staying alive.
QCoro::Task<std::optional<Conversation>> DMService::getOrCreateConversation(QString userId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    Json body{{"participant_ids", Json::array({userId.toStdString()})}};
    auto call = coreOnlyCall<std::optional<Conversation>>(
        m_services.mode, std::nullopt, [core, body] { return conversationOf(core, body, false); },
        QStringLiteral("getOrCreateConversation"));
    co_return co_await std::move(call);
}

// Asks for a conversation whose only participant is the user, and insists on the self flag in the
// reply. Signed out, or with an empty id, it returns without a request.
QCoro::Task<std::optional<Conversation>> DMService::getOrCreateSelfConversation()
{
    const std::optional<QString> own = ownUserId();
    if (!own)
        co_return std::nullopt;
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    Json body{{"participant_ids", Json::array({own->toStdString()})}};
    auto call = coreOnlyCall<std::optional<Conversation>>(
        m_services.mode, std::nullopt, [core, body] { return conversationOf(core, body, true); },
        QStringLiteral("getOrCreateSelfConversation"));
    co_return co_await std::move(call);
}

QCoro::Task<bool> DMService::acceptRequest(QString conversationId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/accept");
    auto call = coreOnlyCall<bool>(
        m_services.mode, false, [core, path] { return succeeds(postJson(core, path, Json::object())); },
        QStringLiteral("acceptRequest"));
    co_return co_await std::move(call);
}

// Declining is the same request as leaving the conversation: a DELETE on its "leave" path.
QCoro::Task<bool> DMService::declineRequest(QString conversationId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/leave");
    auto call = coreOnlyCall<bool>(
        m_services.mode, false, [core, path] { return succeeds(deleteJson(core, path)); },
        QStringLiteral("declineRequest"));
    co_return co_await std::move(call);
}

// Opens each sealed last message in place, so the order of the list is kept. Rows whose key is
// missing are returned unopened and collected for warmPreviewKeys().
QCoro::Task<QList<Conversation>> DMService::openPreviews(QList<Conversation> list)
{
    if (!encryptionOn())
        co_return list;
    QList<Conversation> warm;
    for (Conversation &c : list) {
        if (!c.lastMessage() || !c.lastMessage()->contentEnc() || c.lastMessage()->contentEnc()->isEmpty())
            continue;
        const DmMessage opened = open(*c.lastMessage());
        c = c.copyWith({.lastMessage = opened});
        if (opened.encState() == EncState::noKey)
            warm.append(c);
    }
    // Runs beside the caller, so the list is shown without waiting for keys. Rows that could not
    // be opened now depend on the counter that warmPreviewKeys() raises.
    if (!warm.isEmpty())
        async::detach(this, warmPreviewKeys(warm), "warming preview keys");
    co_return list;
}

// Fetches keys for previews that could not be opened, one conversation after another. A failure
// skips only its own conversation, and the list itself is not changed here.
QCoro::Task<> DMService::warmPreviewKeys(QList<Conversation> list)
{
    const std::optional<QString> own = ownUserId();
    if (!own)
        co_return;
    async::OwnerGuard guard(this);
    bool warmed = false;
    for (const PreviewWarmUp &warmUp : previewWarmUps(list, *own, m_previewWarmTried)) {
        const Conversation &c = warmUp.conversation;
        const std::optional<QString> peer = warmUp.peerId;
        crypto::PrepareOptions options;
        options.mayMint = false;
        try {
            // The envelope names the epoch it was sealed under, and just that one is asked for. An
            // envelope that cannot be read has no epoch to ask for, so its conversation is
            // skipped.
            options.neededEpochs = {crypto::MessageEnvelope::fromBase64(*c.lastMessage()->contentEnc()).epoch};
        } catch (...) {
            continue; // no epoch to warm
        }
        crypto::ConvKeyState state;
        bool failed = false;
        try {
            auto preparing = m_services.e2ee.conversationKeys().prepare(c.id(), true, false, peer, options);
            state = co_await std::move(preparing);
        } catch (...) {
            failed = true;
        }
        // Placed after the try block so that success and failure both pass it; the next round uses
        // the services again.
        if (!guard)
            co_return;
        if (!failed &&
            (state.kind == crypto::ConvKeyState::Kind::ready || state.kind == crypto::ConvKeyState::Kind::peerChanged))
            warmed = true;
    }
    // Raised at most once per run, after the loop: three conversations that got their keys move
    // the counter from 4 to 5, not to 7, so watchers react once.
    if (warmed)
        m_previewKeysWarmed.set(m_previewKeysWarmed.value() + 1);
}

// Splits a page in two: deleted messages go into m_deleted by id, where a later copy replaces an
// earlier one, and the rest are returned in their old order.
QList<DmMessage> DMService::dropDeleted(const QList<DmMessage> &messages)
{
    QList<DmMessage> out;
    for (const DmMessage &m : messages) {
        if (m.deletedAt())
            m_deleted.insert(m.id(), m);
        else
            out.append(m);
    }
    return out;
}

// Fetches until a page has something to show, then prepares the keys and opens the messages. A
// failed request or a service that ended gives the page with `failed` set; a failed key check does
// not, it only shows in the page's key state.
QCoro::Task<DmMessagePage> DMService::loadMessages(QString conversationId, bool isGroup, bool isSelf,
                                                   bool knownEncrypted, bool peerLeft, std::optional<QString> peerId,
                                                   std::optional<QString> cursor)
{
    DmMessagePage fallback;
    fallback.failed = true;
    if (offgrid())
        co_return fallback;
    async::OwnerGuard guard(this);
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/messages");
    DmMessagePage page;
    std::optional<QString> next = std::move(cursor);
    // A page can consist of deleted messages alone, which would leave the view with nothing to
    // show, so older pages are tried up to a fixed count. If the last try is empty too, the page
    // goes out empty with hasMore still true, and the caller can ask again.
    for (int fetch = 0; fetch < kMaxPageFetches; ++fetch) {
        ApiClient::QueryParams query{{QStringLiteral("limit"), QString::number(kPageLimit)}};
        if (next && !next->isEmpty())
            query.append({QStringLiteral("cursor"), *next});
        auto call = safeApiCall<std::optional<Json>>(
            std::nullopt, [core, path, query] { return fetchJson(core, path, query); }, QStringLiteral("loadMessages"));
        const std::optional<Json> reply = co_await std::move(call);
        if (!guard)
            co_return fallback;
        if (!reply)
            co_return fallback;
        const RawPage raw = readPage(*reply, kPageLimit);
        // Reactions add up over the fetches, while the messages are replaced. No message is lost
        // by that, because another fetch happens only when the kept list was empty.
        for (auto it = raw.reactions.begin(); it != raw.reactions.end(); ++it)
            page.reactions.insert(it.key(), it.value());
        page.messages = dropDeleted(raw.messages);
        page.hasMore = raw.hasMore;
        // The last test is needed because the next cursor is read from the first raw message; a
        // reply that claims more but holds no messages would leave nothing to read it from.
        if (!page.messages.isEmpty() || !raw.hasMore || raw.messages.isEmpty())
            break;
        // Taken from the raw page, since the filtered one is empty here. If all messages of a page
        // were deleted, the next request starts from the created-at text of the first of them.
        next = raw.messages.first().createdAt().text();
    }
    if (!encryptionOn())
        co_return page;
    // One sealed message in the page is enough to treat the conversation as encrypted, even if the
    // caller did not know it yet. The mark is then kept for later sends.
    bool encrypted = knownEncrypted;
    for (const DmMessage &m : page.messages)
        encrypted = encrypted || (m.contentEnc() && !m.contentEnc()->isEmpty());
    if (encrypted)
        noteEncrypted(conversationId);
    crypto::PrepareOptions options;
    options.isSelf = isSelf;
    options.peerLeft = peerLeft;
    options.neededEpochs = epochsIn(page.messages);
    auto preparing = caught([&] {
        return m_services.e2ee.conversationKeys().prepare(conversationId, encrypted, isGroup, peerId, options);
    });
    const Caught<crypto::ConvKeyState> prepared = co_await std::move(preparing);
    if (prepared.error)
        qCInfo(lcE2ee).noquote() << QStringLiteral("[e2ee] key check of a page failed: ") + failureText(prepared.error);
    if (!guard)
        co_return fallback;
    const std::optional<crypto::ConvKeyState> &state = prepared.value;
    // When the key check failed, the encrypted flag picks the state: a blocked one, which
    // decideBody() would refuse, or notApplicable for a conversation without any sign of
    // encryption.
    page.keyState = state ? *state
                          : (encrypted ? crypto::ConvKeyState::blocked(QStringLiteral("encryption check failed"))
                                       : crypto::ConvKeyState::of(crypto::ConvKeyState::Kind::notApplicable));
    // Comes after prepare(), which was given the epochs of this page; opened earlier, messages
    // whose keys were not there yet would stay closed.
    page.messages = m_services.e2ee.dmCrypto().openAll(page.messages);
    co_return page;
}

// Second try for a message that arrived before its key. A nullopt means there is nothing better to
// show, whether the message was not waiting for a key, names no epoch, or the key still cannot be
// had.
QCoro::Task<std::optional<DmMessage>> DMService::openWhenKeyed(DmMessage message, bool isGroup, bool isSelf,
                                                               bool peerLeft, std::optional<QString> peerId)
{
    if (!encryptionOn() || message.encState() != EncState::noKey)
        co_return std::nullopt;
    async::OwnerGuard guard(this);
    crypto::PrepareOptions options;
    options.isSelf = isSelf;
    options.peerLeft = peerLeft;
    // Off here as in the preview warm-up, because both only want to read something already sealed.
    // The key checks for a page and for a send leave this option at its default.
    options.mayMint = false;
    options.neededEpochs = epochsIn({message});
    if (options.neededEpochs.isEmpty())
        co_return std::nullopt;
    auto preparing = caught([&] {
        return m_services.e2ee.conversationKeys().prepare(message.conversationId(), true, isGroup, peerId, options);
    });
    const Caught<crypto::ConvKeyState> prepared = co_await std::move(preparing);
    if (prepared.error) {
        qCInfo(lcE2ee).noquote() << QStringLiteral("[e2ee] key fetch for a live message failed: ") +
                                        failureText(prepared.error);
        co_return std::nullopt;
    }
    if (!guard)
        co_return std::nullopt;
    // Only a state other than noKey is handed back, so a caller can replace its row with any
    // result it gets. That result may still be a message that failed to open for another reason.
    DmMessage opened = open(message);
    if (opened.encState() == EncState::noKey)
        co_return std::nullopt;
    co_return opened;
}

// The PUT has no body; the path alone names the conversation. The reply is ignored and the caller
// learns nothing about a failure.
QCoro::Task<> DMService::markAsRead(QString conversationId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/read");
    auto call = coreOnlyCallVoid(
        m_services.mode, [core, path] { return ignoreResult(putJson(core, path, std::nullopt)); },
        QStringLiteral("markAsRead"));
    co_await std::move(call);
}

QCoro::Task<> DMService::loadMutedConversations()
{
    if (offgrid())
        co_return;
    async::OwnerGuard guard(this);
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    auto fetching = caught([&core] { return fetchSettings(core); });
    const Caught<Json> reply = co_await std::move(fetching);
    if (!guard)
        co_return;
    if (reply.error) {
        qCInfo(lcApi).noquote() << QStringLiteral("Mute state unavailable, DM list renders unmuted: ") +
                                       failureText(reply.error);
        co_return;
    }
    // Replaces the whole set, so a conversation unmuted on another device loses its flag here. The
    // error branch above returns before this and keeps the old set.
    m_muted = home::mutedConversationIds(*reply.value);
}

QCoro::Task<bool> DMService::muteConversation(QString conversationId)
{
    return setMuted(std::move(conversationId), true);
}

QCoro::Task<bool> DMService::unmuteConversation(QString conversationId)
{
    return setMuted(std::move(conversationId), false);
}

// Shows the new flag at once, then sends it: PUT to mute, DELETE on the same path to unmute. The
// path begins with "/conversations/", unlike the other calls here, which go under
// "/dm/conversations/".
QCoro::Task<bool> DMService::setMuted(QString conversationId, bool muted)
{
    if (offgrid())
        co_return false;
    // Read before the change is applied, as the rollback needs the true old value and not just the
    // opposite of `muted`. If a conversation that is already muted is muted again and refused, it
    // stays muted.
    const bool before = m_muted.contains(conversationId);
    const auto show = [this, conversationId](bool on) {
        if (on)
            m_muted.insert(conversationId);
        else
            m_muted.remove(conversationId);
    };
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = QStringLiteral("/conversations/") + api::pathSegment(conversationId) + QStringLiteral("/mute");
    // A refusal puts the old flag back, so the list shows what the server holds.
    auto changing = optimistic::change<bool>(
        this, m_muteChanges, conversationId,
        {
            .apply = [show, muted] { show(muted); },
            .send =
                [core, path, muted] {
                    return safeApiCall<bool>(
                        false,
                        [core, path, muted] {
                            return succeeds(muted ? putJson(core, path, std::nullopt) : deleteJson(core, path));
                        },
                        muted ? QStringLiteral("muteConversation") : QStringLiteral("unmuteConversation"));
                },
            .refused = [](const bool &ok) { return !ok; },
            .rollBack = [show, before] { show(before); },
        });
    const auto settled = co_await std::move(changing);
    // True only if the change was kept; any other way for it to settle is reported as false.
    co_return settled.outcome == optimistic::Outcome::kept;
}

// Turns an exception from the key preparation into text, so exactly one side is filled: a state on
// success, an error otherwise. decideBody() relies on this and reads the error only when there is
// no state.
QCoro::Task<KeyCheck> DMService::keyCheck(SealRequest request)
{
    KeyCheck check;
    auto preparing = caught([&] {
        return m_services.e2ee.conversationKeys().prepare(request.conversationId, request.knownEncrypted,
                                                          request.isGroup, request.peerId,
                                                          crypto::PrepareOptions{.isSelf = request.isSelf});
    });
    Caught<crypto::ConvKeyState> prepared = co_await std::move(preparing);
    if (prepared.error)
        check.error = failureText(prepared.error);
    else
        check.state = std::move(*prepared.value);
    co_return check;
}

QCoro::Task<BodyDecision> DMService::sealBody(SealRequest request)
{
    // Adds what this device remembers to what the caller knows. A caller with an outdated
    // conversation record still cannot send plain text into a conversation marked earlier, because
    // the same flag reaches the guard at the end.
    request.knownEncrypted = request.knownEncrypted || seenEncrypted(request.conversationId);
    const bool e2ee = encryptionOn();
    KeyCheck check;
    if (e2ee) {
        async::OwnerGuard guard(this);
        auto checking = keyCheck(request);
        check = co_await std::move(checking);
        // The guard lets this decision through unchanged, since one with a blocked reason is not
        // plain. The caller receives a refusal with the text "session ended".
        if (!guard)
            co_return guardBody(BodyDecision{QStringLiteral("session ended"), {}, {}}, true);
    }
    // Adapts the crypto call to the Sealer signature. Its exception does not escape: decideBody()
    // catches it and answers with "seal failed: " and the text.
    const Sealer seal = [self = QPointer<DMService>(this)](const std::optional<AttachmentRef> &ref,
                                                           const QString &clientId, const QString &conversationId,
                                                           const crypto::ConvKeyState &state, const QString &sender,
                                                           const QString &text) {
        if (!self || !state.key)
            throw std::runtime_error("no key");
        return self->m_services.e2ee.dmCrypto().seal(ref, clientId, conversationId, *state.key, state.epoch, sender,
                                                     text);
    };
    // With encryption off no key check ran and decideBody() answers plain at once; the guard is
    // then the one step that stops a marked conversation.
    co_return guardBody(decideBody(e2ee, request, check, ownUserId(), seal), request.knownEncrypted);
}

// Decides the body, posts it and reports one outcome; errors of the request are caught and
// returned as outcomes. Queueing and sending again are left to the caller, which reads retryAfter
// and `unanswered` for that.
QCoro::Task<SendOutcome> DMService::sendMessage(QString content, QString conversationId, std::optional<QString> peerId,
                                                SendOptions options)
{
    if (offgrid())
        co_return SendOutcome::failed(QStringLiteral("offgrid"));
    async::OwnerGuard guard(this);
    // Filled by position in the field order of SealRequest. The three flags are group, self and
    // encrypted; swapping two of them would still compile and change what is sealed.
    SealRequest request{options.attachment, options.clientMsgId,    content, conversationId, options.isGroup,
                        options.isSelf,     options.knownEncrypted, peerId};
    auto sealing = sealBody(request);
    const BodyDecision decision = co_await std::move(sealing);
    if (!guard)
        co_return SendOutcome::failed(QStringLiteral("session ended"));
    // Neither plain nor sealed means blocked or a changed peer identity, and nothing is posted.
    if (!decision.isPlain() && !decision.contentEnc)
        co_return SendOutcome::fromDecision(decision);
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const Json body = sendBody(decision, request, options.forwarded, options.replyToId);
    auto posting =
        caught([&] { return postJson(core, conversationPath(conversationId) + QStringLiteral("/messages"), body); });
    const Caught<Json> reply = co_await std::move(posting);
    // Handled before the guard because it uses no member, so the true cause is reported even when
    // the service has ended.
    if (reply.error)
        co_return outcomeOfFailure(reply.error, false);
    // The server has taken the message, so this must count as sent; a failure here would invite a
    // second send. The message stays unopened, since opening needs the service.
    if (!guard)
        co_return SendOutcome::sent(DmMessage::fromJson(*reply.value));
    async::detach(this, m_services.analytics().noteMessageSent(QStringLiteral("dm")), "noting a sent message");
    co_return SendOutcome::sent(open(DmMessage::fromJson(*reply.value)));
}

QCoro::Task<SendOutcome> DMService::editMessage(QString content, QString conversationId, bool isGroup, bool isSelf,
                                                bool knownEncrypted, DmMessage message, std::optional<QString> peerId)
{
    if (offgrid())
        co_return SendOutcome::failed(QStringLiteral("offgrid"));
    async::OwnerGuard guard(this);
    // A message that was sealed must not become plain by an edit, so it counts as encrypted even
    // if the caller says otherwise.
    const bool sealed = message.contentEnc() && !message.contentEnc()->isEmpty();
    // Reuses the client id of the message being edited, as the seal is bound to it. A message
    // without one cannot be edited in an encrypted conversation: decideBody() refuses it with "no
    // client_msg_id to bind".
    SealRequest request{std::nullopt, message.clientMsgId(),    content, conversationId, isGroup,
                        isSelf,       knownEncrypted || sealed, peerId};
    auto sealing = sealBody(request);
    const BodyDecision decision = co_await std::move(sealing);
    if (!guard)
        co_return SendOutcome::failed(QStringLiteral("session ended"));
    if (!decision.isPlain() && !decision.contentEnc)
        co_return SendOutcome::fromDecision(decision);
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    auto patching = caught([&] {
        return patchJson(
            core, conversationPath(conversationId) + QStringLiteral("/messages/") + api::pathSegment(message.id()),
            editBody(decision, content));
    });
    const Caught<Json> reply = co_await std::move(patching);
    // The `true` marks an edit, so a rate limit comes back as a plain failure and not as a delay
    // to wait out.
    if (reply.error)
        co_return outcomeOfFailure(reply.error, true);
    if (!guard)
        co_return SendOutcome::sent(DmMessage::fromJson(*reply.value));
    co_return SendOutcome::sent(open(DmMessage::fromJson(*reply.value)));
}

// Only asks the server; the cached list is not changed here, so the caller has to update it or
// wait for the "message_deleted" frame.
QCoro::Task<bool> DMService::deleteMessage(QString conversationId, QString messageId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/messages/") + api::pathSegment(messageId);
    auto call = coreOnlyCall<bool>(
        m_services.mode, false, [core, path] { return succeeds(deleteJson(core, path)); },
        QStringLiteral("deleteMessage"));
    co_return co_await std::move(call);
}

// One PUT serves for adding and removing, and the reply carries the resulting reactions. An empty
// list means none are left, while nullopt is the value given for a failed call.
QCoro::Task<std::optional<QList<Reaction>>> DMService::toggleReaction(QString conversationId, QString emoji,
                                                                      QString messageId)
{
    const std::shared_ptr<ApiClient> core = m_services.api.coreApi;
    const QString path = conversationPath(conversationId) + QStringLiteral("/messages/") + api::pathSegment(messageId) +
                         QStringLiteral("/reactions");
    const Json body{{"emoji", emoji}};
    auto call = coreOnlyCall<std::optional<QList<Reaction>>>(
        m_services.mode, std::nullopt, [core, path, body] { return reactionsOf(putJson(core, path, body)); },
        QStringLiteral("toggleDmReaction"));
    co_return co_await std::move(call);
}

// Listens for new, changed and deleted messages of one conversation until the returned object is
// dropped. Without a socket the result is an empty subscription, never null, and it does not
// attach itself to a socket created later.
std::unique_ptr<DmSubscription> DMService::subscribeToMessages(QObject *owner, const QString &conversationId,
                                                               std::function<void(const QString &)> onDeleted,
                                                               std::function<void(const DmMessage &)> onNew,
                                                               std::function<void(const DmMessage &)> onUpdated)
{
    std::vector<reactive::Subscription> parts;
    const std::shared_ptr<WsClient> ws = m_services.api.coreWs;
    if (ws) {
        const QPointer<DMService> self(this);
        // Builds the same listener for new and updated frames: it drops frames that give no
        // message for this conversation and opens the rest before the callback. Once the service
        // is gone the callback is no longer called.
        const auto messageListener = [self, conversationId](std::function<void(const DmMessage &)> cb) {
            return [self, conversationId, cb](const Json &frame) {
                const std::optional<DmMessage> m = messageOfFrame(frame, conversationId);
                if (m && self)
                    cb(self->open(*m));
            };
        };
        parts.push_back(ws->on(QStringLiteral("new_message")).listen(owner, messageListener(std::move(onNew))));
        parts.push_back(
            ws->on(QStringLiteral("dm_message_updated")).listen(owner, messageListener(std::move(onUpdated))));
        parts.push_back(
            ws->on(QStringLiteral("message_deleted")).listen(owner, [conversationId, onDeleted](const Json &frame) {
                if (fieldText(frame, "conversation_id") != conversationId)
                    return;
                // A frame without a message id is ignored, so the callback never gets an empty id.
                const QString id = fieldText(frame, "message_id");
                if (!id.isEmpty())
                    onDeleted(id);
            }));
    }
    return std::make_unique<DmSubscription>(std::move(parts));
}

std::unique_ptr<DmSubscription>
DMService::subscribeToReactions(QObject *owner, const QString &conversationId,
                                std::function<void(const QString &, const QList<Json> &)> cb)
{
    std::vector<reactive::Subscription> parts;
    const std::shared_ptr<WsClient> ws = m_services.api.coreWs;
    if (ws) {
        // Read once when subscribing, so a subscription made before a change of user keeps working
        // with the old id.
        const QString me = m_services.tokens.currentUserId().value_or(QString());
        const auto listener = [conversationId, cb, me](const Json &frame) {
            if (fieldText(frame, "conversation_id") != conversationId || !rules::value(frame, "message_id"))
                return;
            // Only what a message keeps is copied out of the frame.
            QList<Json> list;
            if (const Json *reactions = rules::value(frame, "reactions"))
                for (Json &r : reactions::kept(*reactions, me))
                    if (r.is_object())
                        list.append(std::move(r));
            // Called even when the list is empty, as removing the last reaction must reach the
            // view. Added and removed frames share this listener because both are read as the full
            // list, not as a single change.
            cb(fieldText(frame, "message_id"), list);
        };
        parts.push_back(ws->on(QStringLiteral("reaction_added")).listen(owner, listener));
        parts.push_back(ws->on(QStringLiteral("reaction_removed")).listen(owner, listener));
    }
    return std::make_unique<DmSubscription>(std::move(parts));
}

// Passes the whole frame on, so the callback reads for itself who is typing; the user's own frames
// are not filtered out here.
std::unique_ptr<DmSubscription> DMService::subscribeToTyping(QObject *owner, const QString &conversationId,
                                                             std::function<void(const Json &)> cb)
{
    std::vector<reactive::Subscription> parts;
    const std::shared_ptr<WsClient> ws = m_services.api.coreWs;
    if (ws)
        parts.push_back(ws->on(QStringLiteral("typing")).listen(owner, [conversationId, cb](const Json &frame) {
            if (fieldText(frame, "conversation_id") == conversationId)
                cb(frame);
        }));
    return std::make_unique<DmSubscription>(std::move(parts));
}

void DMService::sendTypingIndicator(const QString &conversationId)
{
    const std::shared_ptr<WsClient> ws = m_services.api.coreWs;
    // A typing hint is worth something only right now, so without a connection it is dropped and
    // not queued.
    if (!ws || ws->state() != WsConnectionState::connected)
        return;
    // The socket can still refuse the frame after the check above; a lost hint is only logged and
    // must not disturb the typing view.
    try {
        ws->send(Json{{"type", "typing"}, {"conversation_id", conversationId}});
    } catch (...) {
        qCDebug(lcSockets).noquote() << QStringLiteral("[sockets] typing frame not sent: ") +
                                            failureText(std::current_exception());
    }
}

std::optional<QList<DmMessage>> DMService::cachedMessages(const QString &conversationId)
{
    return m_cache.get(conversationId);
}

// Replaces the whole cached list of the conversation, so a caller that changes one message has to
// pass the others too. Opened texts in it stay until dropOpened() strips them.
void DMService::setCachedMessages(const QString &conversationId, QList<DmMessage> messages)
{
    m_cache.put(conversationId, std::move(messages));
}

void DMService::clearCachedMessages(const QString &conversationId)
{
    m_cache.remove(conversationId);
}

} // namespace dm
