/*
 * Runs the life of one open channel: open() shows the cached list at once, subscribes to live
 * frames and starts load(), which replaces the first page and then fills in profiles, reply
 * targets, mention tables and own pins. The coroutines share m_messages and check after an await
 * that the object is alive, and those tied to a channel also compare m_generation, which open()
 * raises. The handling of m_store matters throughout: when it is null, the session's services are
 * not used. close() must run before m_channel changes, because it writes the cache and ends the
 * subscriptions under the old id.
 */
#include "core/chat/channel_chat_state.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/chat/channel_chat_parts.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/models/channel.h"
#include "core/models/pet_event.h"
#include "core/models/user.h"
#include "core/rewards/reward_celebrator.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/profile_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/permissions/permissions.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"

namespace channel_chat {

void chatLog(const QString &line)
{
    // noquote() keeps QDebug from putting the line in quotes and escaping its characters.
    qCInfo(lcEvents).noquote() << QStringLiteral("[events] ") + line;
}

// An id given as text or as a whole number; empty otherwise.
QString idText(const Json &object, std::string_view key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return {};
    // The text 42 and the number 42 both give "42". A fraction, a boolean or null gives an empty
    // id, as does a missing key.
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    if (v->is_number_integer())
        return QString::number(v->get<qint64>());
    return {};
}

// The length check means that a bare "temp_" does not count while "temp_1" does. The first
// character is compared before the prefix, as a cheap way out for other ids.
bool isTemp(const ChatMessage &m)
{
    const QString &id = m.id();
    return id.size() > 5 && id.front() == u't' && id.startsWith(u"temp_");
}

std::optional<ChatMessage> parseMessage(const Json &object)
{
    // Catches whatever fromJson throws, so a malformed message costs only itself and not the
    // handler or page that asked for it. An empty id is turned away too, because rows are found by
    // id.
    try {
        ChatMessage m = ChatMessage::fromJson(object);
        if (m.id().isEmpty())
            return std::nullopt;
        return m;
    } catch (...) {
        chatLog(QStringLiteral("message frame dropped: ") + async::describe(std::current_exception()));
        return std::nullopt;
    }
}

} // namespace channel_chat

ChannelChatState::Channel ChannelChatState::Channel::of(const ::Channel &channel)
{
    Channel c;
    c.id = channel.id();
    c.isThread = channel.parentChannelId().has_value();
    c.isArchived = channel.isArchived();
    // A channel that says nothing about access counts as accessible; only an explicit false makes
    // send() answer locked.
    c.hasAccess = channel.hasAccess().value_or(true);
    c.visibility = channel.visibility();
    return c;
}

// The services argument is moved from by the first initializer, so the others must read
// m_services. The store's signals cover more than the open channel, which is why their handlers
// compare the channel id themselves.
ChannelChatState::ChannelChatState(Services services, CommunityTarget target, QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_moments(m_services.moments), m_store(&m_services.store),
      m_target(std::move(target))
{
    ChannelChatStore &store = m_services.store;
    connect(&store, &ChannelChatStore::sendSettled, this, &ChannelChatState::onSendSettled);
    connect(&store, &ChannelChatStore::resending, this, &ChannelChatState::onResending);
    connect(&store, &ChannelChatStore::timedOut, this, [this](const MemberTimeout &timeout) {
        // A timeout makes send() answer locked, so the surroundings of the list have to be drawn
        // anew.
        m_myTimeout = timeout;
        Q_EMIT chromeChanged();
    });
    m_renames = m_services.caches.userChanged.listen(this, [this](const QString &userId) { renameAuthor(userId); });
}

ChannelChatState::~ChannelChatState()
{
    m_renames.cancel();
    // The store was given the address of the message list in open(). close() takes it back while
    // m_messages still exists; without that the store would keep a dangling pointer.
    close();
    if (m_moments)
        m_moments->composerClosed();
}

qint64 ChannelChatState::nowMs() const
{
    // The clock belongs to the session, so once the store is gone the system time stands in for
    // it.
    return m_store ? m_services.clock.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

std::optional<QString> ChannelChatState::myUserId() const
{
    if (!m_store)
        return std::nullopt;
    return m_services.tokens.currentUserId();
}

std::optional<Json> ChannelChatState::profileFor(const QString &userId) const
{
    if (!m_store || userId.isEmpty())
        return std::nullopt;
    // The user cache comes first; for the own account the profile service's copy is the fallback.
    // The result has the shape of a message's "profiles" object, with the username standing in for
    // a missing display name.
    std::optional<User> user = m_services.caches.users.get(userId);
    if (!user && userId == myUserId())
        user = m_services.profiles.cachedMe();
    if (!user)
        return std::nullopt;
    Json profile{{"username", user->username()}, {"display_name", user->displayName().value_or(user->username())}};
    if (user->avatarUrl())
        profile["avatar_url"] = *user->avatarUrl();
    return profile;
}

void ChannelChatState::ensureMyProfile()
{
    // Does nothing while a fetch is under way or the profile is known, so several messages sent in
    // a row lead to one request.
    const std::optional<QString> me = myUserId();
    if (!m_store || !me || m_fetchingMe || profileFor(*me))
        return;
    m_fetchingMe = true;
    async::detach(this, fetchMyProfile(), "own profile");
}

QCoro::Task<> ChannelChatState::fetchMyProfile()
{
    async::OwnerGuard guard(this);
    QPointer<ChannelChatStore> store = m_store;
    auto reading = m_services.profiles.getMyProfile();
    const std::optional<User> profile = co_await std::move(reading);
    if (!guard)
        co_return;
    // Cleared before the checks below, so that a failed or outdated answer does not block later
    // tries.
    m_fetchingMe = false;
    // Asked again after the await: if another account is signed in by now, the profile must not be
    // stored under its id.
    const std::optional<QString> me = myUserId();
    if (!profile || !store || !me || profile->id() != *me)
        co_return;
    m_services.caches.users.put(*me, *profile);
    const std::optional<Json> mine = profileFor(*me);
    if (!mine)
        co_return;
    // The ids are collected and the signals sent after the loop, so a slot that alters the list
    // cannot upset the index.
    QStringList patched;
    for (qsizetype i = 0; i < m_messages.size(); ++i)
        if (const ChatMessage &m = m_messages[i]; m.authorId() == *me && !m.profiles()) {
            m_messages.replace(i, m.copyWith({.profiles = *mine}));
            patched.append(m_messages[i].id());
        }
    for (const QString &id : std::as_const(patched))
        Q_EMIT messageChanged(id);
}

// ---- opening and closing ------------------------------------------------------------------------

void ChannelChatState::open(const Channel &channel, std::optional<QString> jumpTarget)
{
    if (!m_store)
        return;
    // Opening the channel already shown keeps its list, subscriptions and unread count; only a
    // jump is carried out.
    if (m_open && channel.id == m_channel.id) {
        if (jumpTarget)
            async::detach(
                this,
                [](QPointer<ChannelChatState> self, QString id) -> QCoro::Task<> {
                    // The pointer and the id are coroutine parameters, not lambda captures:
                    // parameters live in the coroutine frame, while captures would die with the
                    // temporary lambda at the first suspension.
                    if (self)
                        co_await self->jumpTo(id);
                }(this, *jumpTarget),
                "jumping to a message");
        return;
    }
    // Has to come before m_channel is replaced, since it caches the old list under the old id.
    close();
    // Answers still under way for the previous channel see a different number after their await
    // and drop their result.
    ++m_generation;
    m_open = true;
    m_channel = channel;
    m_pendingJump = std::move(jumpTarget);

    ReadStateService &reads = m_services.readState;
    // Read before markReadForServer, as the separator and showFirstUnread need the count from
    // before the channel was marked read.
    m_unreadAtOpen = reads.channel(m_target.baseUrl, channel.id).value_or(ChannelUnread{}).unreadCount;
    m_unreadDismissed = false;
    reads.markReadForServer(m_target.baseUrl, channel.id, std::nullopt, /*opened=*/true);

    ChannelChatStore &store = *m_store;
    const std::optional<QList<ChatMessage>> cached = store.cached(channel.id);
    m_messages.assign(cached.value_or(QList<ChatMessage>()));
    // The store knows the current state of unsent messages, the cached list perhaps an older one.
    // A temporary row found in the cache is therefore overwritten and a missing one appended.
    for (const ChatMessage &temp : store.outgoingOf(channel.id)) {
        const int at = indexOf(temp.id());
        if (at < 0)
            m_messages.append(temp);
        else
            m_messages.replace(at, temp);
    }
    // Cached messages can be shown while loading, except when a jump is pending: then the list
    // would appear at one place and move to another.
    m_showSkeleton = !cached || m_pendingJump.has_value();
    m_scrolledAway = false;
    m_unseenCount = 0;
    m_hasMore = false;
    m_loadingOlder = false;
    m_loadRetries = 0;
    m_replyRetries = 0;
    // The store gets the address of the list itself, not a copy, so it stays valid only as long as
    // m_messages; close() withdraws it with clearLive.
    store.setLive(channel.id, &m_messages.items());
    subscribe();
    Q_EMIT listReset();
    Q_EMIT chromeChanged();
    // Started last, because load() reads m_open, m_channel and m_generation, all of which must
    // already describe the new channel.
    async::detach(this, load(m_showSkeleton), "loading a channel's first page");
}

void ChannelChatState::close()
{
    if (!m_open)
        return;
    // Cleared first, so that a second close() returns at once and the callbacks that test m_open
    // do nothing more for this channel.
    m_open = false;
    unsubscribe();
    if (m_retryTimer)
        m_retryTimer->cancel();
    if (m_replyRetryTimer)
        m_replyRetryTimer->cancel();
    if (m_store) {
        // The list is saved with its temporary messages. open() later brings those up to date from
        // the store.
        writeCache();
        m_store->clearLive(m_channel.id, &m_messages.items());
        m_services.readState.clearMentionsForServer(m_target.baseUrl, m_channel.id);
        m_services.readState.flushMarkReadForServer(m_target.baseUrl, m_channel.id);
    }
    // Drops what belongs to the channel just left. m_messages stays until open() assigns the next
    // list.
    m_reactions.clear();
    m_tips.clear();
    m_myPins.clear();
    m_liveIds.clear();
    m_anchor.clear();
    m_highlighted.reset();
}

void ChannelChatState::writeCache()
{
    if (m_store && !m_channel.id.isEmpty())
        m_store->setCached(m_channel.id, m_messages.items());
}

void ChannelChatState::subscribe()
{
    // The callbacks capture this and handle frames of one channel, so the subscriptions are kept
    // in members and end together in unsubscribe().
    const QString channelId = m_channel.id;
    MessageHandlers handlers;
    handlers.onUpdated = [this](const Json &m) { onMessageUpdated(m); };
    handlers.onDeleted = [this](const QString &id, const QString &) { onMessageDeleted(id); };
    handlers.onPurged = [this](const QStringList &ids) { onMessagesPurged(ids); };
    m_messageSub = m_services.messages.subscribeToMessages(
        this, channelId, [this](const Json &m) { onNewMessage(m); }, std::move(handlers));
    m_reactionSub = m_services.messageActions.subscribeToReactions(
        this, channelId, [this](const QString &id, const QList<Json> &list) { onReactions(id, list); });
    m_tipSub = m_services.messageActions.subscribeToTips(
        this, channelId, [this](const QString &id, const QList<Tipper> &list) { onTips(id, list); });
    m_typingSub = m_services.messages.subscribeToTyping(this, channelId, [this](const Json &f) { onTyping(f); });
    std::vector<std::unique_ptr<EventSubscription>> raw;
    // These frame types are taken straight from the socket and share one handler, onRawFrame.
    // Without a community socket the composite is simply empty.
    if (const auto ws = m_services.api.communityWs) {
        for (const char *type : {"message_pinned", "message_unpinned", "thread_closed", "thread_reopened",
                                 "member_timed_out", "member_timeout_cleared"})
            raw.push_back(std::make_unique<BroadcastSubscription<Json>>(ws->on(QString::fromLatin1(type)), this,
                                                                        [this](const Json &f) { onRawFrame(f); }));
    }
    m_rawSub = std::make_unique<CompositeStreamSubscription>(std::move(raw));
}

void ChannelChatState::unsubscribe()
{
    m_messageSub.reset();
    m_reactionSub.reset();
    m_tipSub.reset();
    m_typingSub.reset();
    m_rawSub.reset();
}

// ---- reading ------------------------------------------------------------------------------------

bool ChannelChatState::canRetry(const QString &messageId) const
{
    return m_store && m_store->isFailed(messageId);
}

std::optional<ChatMessage> ChannelChatState::replyTargetOf(const QString &messageId) const
{
    // A loaded row is preferred because it reflects live edits; otherwise the targets fetched by
    // resolveReplyTargets are searched. None means that the quoted message is not known yet or
    // could not be found.
    if (const int at = indexOf(messageId); at >= 0)
        return m_messages[at];
    if (!m_store)
        return std::nullopt;
    const QHash<QString, Message> &known = m_services.messages.replyTargets();
    const auto it = known.constFind(messageId);
    if (it == known.constEnd())
        return std::nullopt;
    return ChatMessage::fromMessage(*it, profileFor(it->authorId()));
}

bool ChannelChatState::replyTargetMissing(const QString &messageId) const
{
    return m_store && m_store->isReplyTargetMissing(messageId);
}

bool ChannelChatState::canSendMessages() const
{
    // Until the permissions are known, sending is allowed, so the composer is not locked during
    // loading. canManageMessages() takes the opposite default and offers nothing before it knows.
    if (!m_permissionsLoaded)
        return true;
    return (m_permissions & (permissions::kAdministrator | permissions::kSendMessages)) != 0;
}

bool ChannelChatState::canManageMessages() const
{
    return m_permissionsLoaded && (m_permissions & (permissions::kAdministrator | permissions::kManageMessages)) != 0;
}

int ChannelChatState::unreadSeparatorIndex() const
{
    if (m_unreadDismissed)
        return -1;
    const int index =
        chat_grouping::unreadSeparatorIndex(m_messages.items(), m_unreadAtOpen, myUserId().value_or(QString()));
    // A message without a readable time cannot carry the separator, so it counts as if there were
    // none.
    if (index < 0 || !m_messages[index].createdAtDt())
        return -1;
    return index;
}

// ---- loading ------------------------------------------------------------------------------------

QCoro::Task<> ChannelChatState::load(bool showSkeleton)
{
    if (!m_store || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const QString channelId = m_channel.id;
    if (showSkeleton && !m_showSkeleton) {
        m_showSkeleton = true;
        Q_EMIT chromeChanged();
    }
    // Both requests leave together.
    auto paging = m_services.messages.loadMessages(m_target, channelId);
    auto asking = m_services.channels.getMyChannelPermissionsResult(m_target, channelId);
    const MessagePage page = co_await std::move(paging);
    const ChannelPermissionsResult permissions = co_await std::move(asking);
    // Both answers are awaited before this check, so from here on the code touches the view only
    // if the same channel is still open.
    if (!guard || !m_store || !m_open || generation != m_generation)
        co_return;

    if (page.failed) {
        // Counts the retries already made. If kMaxRetries were 3, there would be four requests in
        // all, with waits of one, two and three times kRetryStep between them.
        const int attempt = m_loadRetries;
        const bool due = attempt < kMaxRetries;
        // The skeleton stays only while another try is coming and there is nothing else to show;
        // after the last failure it would otherwise stay for good.
        m_showSkeleton = due && m_messages.isEmpty();
        if (due) {
            m_loadRetries = attempt + 1;
            scheduleRetry(attempt + 1);
        }
        Q_EMIT chromeChanged();
        co_return;
    }
    m_loadRetries = 0;
    applyFirstPage(page);
    // Failed permissions do not hold back the page: the messages are shown and the permission
    // fields keep their values.
    if (!permissions.failed) {
        m_permissions = permissions.permissions;
        m_permissionsLoaded = true;
    }
    m_showSkeleton = false;
    Q_EMIT listReset();
    Q_EMIT chromeChanged();
    markReadToNewest();
    // Detached, so the list is shown without waiting for them and none of them holds up another;
    // each redraws what it changes.
    async::detach(this, resolveProfiles(), "author profiles");
    async::detach(this, resolveReplyTargets(), "reply targets");
    async::detach(this, loadMentions(), "mention tables");
    async::detach(this, loadMyPins(), "own pins");
    // Taken out so that a jump is carried out once. A failed page returns earlier and leaves it
    // for the retry. A jump also wins over opening at the first unread message.
    if (const std::optional<QString> jump = std::exchange(m_pendingJump, std::nullopt)) {
        co_await jumpTo(*jump);
        co_return;
    }
    if (m_unreadAtOpen > 0 && !m_unreadDismissed)
        co_await showFirstUnread();
}

QCoro::Task<> ChannelChatState::loadMyPins()
{
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    auto loading = m_services.messages.getMyPinnedMessages(m_target, m_channel.id);
    const QList<Message> pinned = co_await std::move(loading);
    if (!guard || generation != m_generation)
        co_return;
    QSet<QString> ids;
    for (const Message &m : pinned)
        ids.insert(m.id());
    // The ids in just one of the two sets, worked out before m_myPins is overwritten. With a and b
    // pinned before and b and c now, a and c are redrawn and b is left alone.
    const QSet<QString> changed = (ids - m_myPins) + (m_myPins - ids);
    m_myPins = std::move(ids);
    for (const QString &id : changed)
        Q_EMIT messageChanged(id);
}

QCoro::Task<> ChannelChatState::togglePinForMe(QString messageId)
{
    async::OwnerGuard guard(this);
    // The state from before the await decides both the call and the later update, so the set
    // follows the request that was really made.
    const bool pinned = m_myPins.contains(messageId);
    auto call = pinned ? m_services.messages.unpinMessageForMe(m_target, messageId)
                       : m_services.messages.pinMessageForMe(m_target, messageId);
    const bool ok = co_await std::move(call);
    if (!guard || !ok)
        co_return;
    if (pinned)
        m_myPins.remove(messageId);
    else
        m_myPins.insert(messageId);
    Q_EMIT messageChanged(messageId);
}

QCoro::Task<> ChannelChatState::showFirstUnread()
{
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    // Older pages until the first unread message is loaded (the separator and the banner's time
    // are its own), then the list opens there.
    const auto othersLoaded = [this] {
        const QString me = myUserId().value_or(QString());
        return std::count_if(m_messages.begin(), m_messages.end(),
                             [&](const ChatMessage &m) { return m.authorId() != me; });
    };
    // Own messages do not count as unread, so only those of others are compared. With 40 unread
    // and 25 from others on the first page, older pages follow until 40 are there, the history
    // ends or kMaxUnreadPages is reached.
    for (int page = 0; page < kMaxUnreadPages && m_hasMore && othersLoaded() < m_unreadAtOpen; ++page) {
        co_await loadOlder();
        if (!guard || generation != m_generation || !m_open)
            co_return;
        if (m_loadingOlder)
            break; // a page already under way will end it
    }
    // The separator may still be missing, for instance when it was dismissed meanwhile; then the
    // list stays where it is.
    if (unreadSeparatorIndex() >= 0)
        Q_EMIT firstUnreadLoaded();
}

QCoro::Task<> ChannelChatState::loadMentions()
{
    if (!m_store || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const CommunityTarget server = m_target;
    const ListLoad<Member> load = co_await m_services.members.loadMembers(server, kMembersMaxAge);
    if (!guard || !m_store || generation != m_generation)
        co_return;
    CacheManager *caches = &m_services.caches;
    // Captures the cache pointer and a copy of the target rather than this. The name is the
    // display name, then the username; when both are empty or the user is not cached, the server
    // nickname is used.
    const mention::KnownName knownName = [caches, server](const QString &userId) -> std::optional<QString> {
        if (const std::optional<User> user = caches->users.get(userId)) {
            if (!user->displayName().value_or(QString()).isEmpty())
                return user->displayName();
            if (!user->username().isEmpty())
                return user->username();
        }
        if (const auto overlay = profiles::overlayOn(*caches, server, userId))
            return overlay->nickname;
        return std::nullopt;
    };
    m_mentionsFailure = load.failure;
    if (load.failed())
        channel_chat::chatLog(QStringLiteral("member list unavailable for the mention tables: ") +
                              load.failure->logText());
    mention::Tables &tables = m_store->mentionTables();
    // After a failed load the tables are rebuilt from an empty member list, and the failure is
    // kept in m_mentionsFailure.
    tables.rebuild(m_target.baseUrl, load.failed() ? QList<Member>() : load.items, knownName);
    std::optional<QList<PermissionOverride>> overrides;
    // An empty visibility counts as public. Overrides are then not requested, and forChannel gets
    // none.
    const bool isPublic = m_channel.visibility.isEmpty() || m_channel.visibility == QLatin1String("public");
    if (!isPublic) {
        const ListLoad<PermissionOverride> loaded =
            co_await m_services.roles.listChannelOverrides(server, m_channel.id);
        if (!guard || !m_store || generation != m_generation)
            co_return;
        // No overrides known: the channel offers no member, only the group and the roles.
        if (loaded.failed())
            channel_chat::chatLog(QStringLiteral("channel overrides unavailable: ") + loaded.failure->logText());
        else
            overrides = loaded.items;
    }
    // Reached through m_store again rather than the reference above, since the request for
    // overrides may have suspended in between.
    m_mentionSuggestions = m_store->mentionTables().forChannel(m_channel.visibility, overrides);
    Q_EMIT chromeChanged();
}

QCoro::Task<> ChannelChatState::resolveProfiles()
{
    if (!m_store || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    // The callback answers true for authors that need no request: those cached and those already
    // being fetched.
    const QStringList wanted = ChatMessage::authorsNeedingProfile(m_messages.items(), [this](const QString &id) {
        if (m_services.caches.users.containsKey(id))
            return true;
        if (!m_profileFetches.contains(id))
            return false;
        m_profilesAskedAgain = true; // asked again once the fetch under way ends, should it fail
        return true;
    });
    if (wanted.isEmpty())
        co_return;
    // Marked before the requests start, so another run during the awaits does not ask for the same
    // authors again.
    for (const QString &id : wanted)
        m_profileFetches.insert(id);
    // All lookups are started before the first is awaited, so they run side by side; awaiting them
    // in order keeps calls[i] matched to wanted[i].
    std::vector<QCoro::Task<ProfileService::Lookup>> calls;
    calls.reserve(wanted.size());
    for (const QString &id : wanted)
        calls.push_back(m_services.profiles.lookupProfile(id));
    QSet<QString> notFound;
    bool failed = false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const ProfileService::Lookup found = co_await std::move(calls[std::size_t(i)]);
        if (!guard || !m_store)
            co_return;
        if (found.user) {
            m_services.caches.users.put(wanted[i], *found.user);
        } else if (found.notFound) {
            notFound.insert(wanted[i]); // only a definite answer marks the author deleted
        } else {
            failed = true;
        }
    }
    for (const QString &id : wanted)
        m_profileFetches.remove(id);
    // A page that came while these were fetched had its try folded into this one: a failure is
    // tried again for it now, not only with the page after.
    if (std::exchange(m_profilesAskedAgain, false) && failed)
        async::detach(this, resolveProfiles(), "author profiles");
    // Checked only here, because the user cache and the bookkeeping above serve every channel;
    // just the patching below depends on the open list.
    if (generation != m_generation)
        co_return;
    QStringList patched;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const ChatMessage &m = m_messages[i];
        const std::optional<Json> &current = m.profiles();
        // A profile marked "_partial" is only a stopgap and may be replaced, while a full one is
        // left alone.
        const bool provisional = current && current->is_object() && current->value("_partial", false);
        if (m.deletedAt() || m.isPetMessage() || !isAccountId(m.authorId()) || (current && !provisional))
            continue;
        if (std::optional<Json> profile = profileFor(m.authorId())) {
            m_messages.replace(i, m.copyWith({.profiles = *profile}));
            patched.append(m_messages[i].id());
        } else if (notFound.contains(m.authorId())) {
            // The marker counts as a profile on later runs, so this row is not patched again.
            m_messages.replace(i, m.copyWith({.profiles = Json{{"_deleted", true}}}));
            patched.append(m_messages[i].id());
        }
    }
    // The rows of authors fetched whose messages carried a profile already hear of it from the
    // session's user cache.
    for (const QString &id : std::as_const(patched))
        Q_EMIT messageChanged(id);
}

QCoro::Task<> ChannelChatState::resolveReplyTargets()
{
    if (!m_store || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const QString channelId = m_channel.id;
    const CommunityTarget server = m_target;
    QPointer<ChannelChatStore> store = m_store;
    MessageService &messages = m_services.messages;
    const QHash<QString, Message> &known = messages.replyTargets();
    QStringList wanted;
    for (const ChatMessage &m : std::as_const(m_messages)) {
        // Skips replies whose target is listed or already fetched, and deleted replies.
        const std::optional<QString> &target = m.replyToId();
        if (!target || target->isEmpty() || m.deletedAt() || m_messages.contains(*target) || known.contains(*target))
            continue;
        // Each id for which startReplyFetch returns true must be matched by endReplyFetch,
        // whatever the outcome; otherwise the store would go on treating it as under way.
        if (store->startReplyFetch(*target))
            wanted.append(*target);
    }
    if (wanted.isEmpty())
        co_return;
    QSet<QString> found;
    bool failed = false;
    // Limits the number of simultaneous requests. If the group size were 10, 23 ids would go out
    // as 10, 10 and 3, each group starting once the one before is done.
    for (qsizetype from = 0; from < wanted.size(); from += kReplyFetchGroup) {
        const QStringList group = wanted.mid(from, kReplyFetchGroup);
        std::vector<QCoro::Task<MessageLookup>> calls;
        calls.reserve(std::size_t(group.size()));
        for (const QString &id : group)
            calls.push_back(messages.fetchMessage(server, channelId, id));
        for (qsizetype i = 0; i < group.size(); ++i) {
            const MessageLookup lookup = co_await std::move(calls[std::size_t(i)]);
            // Only the store is checked inside the group, not the view: requests already sent are
            // still settled in the store after the channel was left.
            if (!store)
                co_return;
            // Only a definite not-found marks the target missing; a failure is asked again later.
            store->endReplyFetch(group[i], lookup.notFound);
            if (lookup.message)
                found.insert(group[i]);
            failed = failed || (!lookup.message && !lookup.notFound);
        }
        if (!guard || generation != m_generation) {
            // The ids of later groups were registered but never requested, so they are released
            // without being marked missing. After the last group mid() gives an empty list.
            for (const QString &id : wanted.mid(from + kReplyFetchGroup))
                store->endReplyFetch(id, false);
            co_return;
        }
    }
    if (failed)
        scheduleReplyRetry();
    else
        m_replyRetries = 0;
    // The replies quoting what came are drawn anew.
    if (!found.isEmpty())
        for (const ChatMessage &m : std::as_const(m_messages))
            if (m.replyToId() && found.contains(*m.replyToId()))
                Q_EMIT messageChanged(m.id());
}

void ChannelChatState::scheduleReplyRetry()
{
    // The count goes back to zero after a run without failures and when a channel is opened, so
    // the limit applies to failures in a row.
    if (!m_store || m_replyRetries >= kMaxRetries)
        return;
    ++m_replyRetries;
    const quint64 generation = m_generation;
    if (m_replyRetryTimer)
        m_replyRetryTimer->cancel();
    // The wait grows by kRetryStep with each try. The generation is captured so that a timer
    // firing after a channel change does nothing.
    m_replyRetryTimer = m_services.timers.start(this, kRetryStep * m_replyRetries, [this, generation] {
        if (m_open && generation == m_generation)
            async::detach(this, resolveReplyTargets(), "retrying reply targets");
    });
}

void ChannelChatState::scheduleRetry(int attempt)
{
    const quint64 generation = m_generation;
    m_retryTimer = m_services.timers.start(this, kRetryStep * attempt, [this, generation] {
        // Passes false so that messages already on screen are not covered by the skeleton; the
        // failed load has already decided whether it stays.
        if (m_open && generation == m_generation)
            async::detach(this, load(false), "retrying a channel's first page");
    });
}
