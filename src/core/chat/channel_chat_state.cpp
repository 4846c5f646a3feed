#include "core/chat/channel_chat_state.h"

#include <QLoggingCategory>

#include <algorithm>

#include "core/api/api_clients.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/cache/cache_manager.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/sound_notification_service.h"
#include "core/models/pet_event.h"
#include "core/models/user.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/profile_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"

namespace {

constexpr qint64 kAdministratorBit = 0x40;
constexpr qint64 kSendMessagesBit = 0x2;
constexpr qint64 kManageMessagesBit = 0x8;
const QLatin1String kTempPrefix("temp_");

void chatLog(const QString &line)
{
    qCInfo(lcEvents).noquote() << QStringLiteral("[events] ") + line;
}

// An id given as text or as a whole number; empty otherwise.
QString idText(const Json &object, std::string_view key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return {};
    if (v->is_string())
        return QString::fromStdString(v->get<std::string>());
    if (v->is_number_integer())
        return QString::number(v->get<qint64>());
    return {};
}

bool isTemp(const ChatMessage &m)
{
    return m.id().startsWith(kTempPrefix);
}

bool attachmentsMatch(const ChatMessage &a, const ChatMessage &b)
{
    const QString x = a.attachmentUrl().value_or(QString());
    const QString y = b.attachmentUrl().value_or(QString());
    return x.isEmpty() || y.isEmpty() || x == y;
}

std::optional<ChatMessage> parseMessage(const Json &object)
{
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

// A temporary message of `me`, pending, written at `nowMs` in local time.
Json tempJson(const QString &tempId, const QString &channelId, const QString &me, const QString &content, qint64 nowMs)
{
    return Json{
        {"id", tempId},
        {"channel_id", channelId},
        {"author_id", me},
        {"content", content},
        {"created_at", QDateTime::fromMSecsSinceEpoch(nowMs).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"))},
        {"_pending", true},
        {"_failed", false},
        {"is_system", false},
        {"is_pinned", false}};
}

// Puts the answer to a poll post on `list`: the server's copy in place of the temporary message
// (the temporary message just goes when the copy is listed already), or, with `failed`, the
// temporary message marked failed. False when nothing changed.
bool settlePoll(QList<ChatMessage> &list, const QString &tempId, const std::optional<ChatMessage> &created, bool failed)
{
    const auto temp = std::find_if(list.begin(), list.end(), [&](const ChatMessage &m) { return m.id() == tempId; });
    if (temp == list.end())
        return false;
    if (failed) {
        *temp = temp->copyWith({.isPending = false, .isFailed = true});
        return true;
    }
    if (!created)
        return false;
    if (std::any_of(list.begin(), list.end(), [&](const ChatMessage &m) { return m.id() == created->id(); }))
        list.erase(temp);
    else
        *temp = *created;
    return true;
}

} // namespace

ChannelChatState::Channel ChannelChatState::Channel::fromJson(const Json &channel)
{
    Channel c;
    c.id = idText(channel, "id");
    const Json *parent = json::member(channel, "parent_channel_id");
    c.isThread = parent && !parent->is_null();
    const Json *archived = json::member(channel, "is_archived");
    c.isArchived = archived && archived->is_boolean() && archived->get<bool>();
    const Json *access = json::member(channel, "has_access");
    c.hasAccess = !(access && access->is_boolean() && !access->get<bool>());
    const Json *visibility = json::member(channel, "visibility");
    if (visibility && visibility->is_string())
        c.visibility = QString::fromStdString(visibility->get<std::string>());
    return c;
}

ChannelChatState::ChannelChatState(SessionContext &session, CommunityTarget target, QObject *parent)
    : QObject(parent), m_session(&session), m_target(std::move(target))
{
    ChannelChatStore &store = session.chatStore();
    connect(&store, &ChannelChatStore::sendSettled, this, &ChannelChatState::onSendSettled);
    connect(&store, &ChannelChatStore::resending, this, &ChannelChatState::onResending);
    connect(&store, &ChannelChatStore::timedOut, this, [this](const MemberTimeout &timeout) {
        m_myTimeout = timeout;
        Q_EMIT changed();
    });
}

ChannelChatState::~ChannelChatState()
{
    close();
}

qint64 ChannelChatState::nowMs() const
{
    return m_session ? m_session->app().nowMs() : QDateTime::currentMSecsSinceEpoch();
}

SessionContext *ChannelChatState::session() const
{
    return m_session.data();
}

std::optional<QString> ChannelChatState::myUserId() const
{
    if (!m_session)
        return std::nullopt;
    return m_session->app().tokens().currentUserId();
}

std::optional<Json> ChannelChatState::profileFor(const QString &userId) const
{
    if (!m_session || userId.isEmpty())
        return std::nullopt;
    std::optional<User> user = m_session->caches().users.get(userId);
    if (!user && userId == myUserId())
        user = m_session->profiles().cachedMe();
    if (!user)
        return std::nullopt;
    Json profile{{"username", user->username()}, {"display_name", user->displayName().value_or(user->username())}};
    if (user->avatarUrl())
        profile["avatar_url"] = *user->avatarUrl();
    return profile;
}

void ChannelChatState::ensureMyProfile()
{
    const std::optional<QString> me = myUserId();
    if (!m_session || !me || m_fetchingMe || profileFor(*me))
        return;
    m_fetchingMe = true;
    async::detach(this, fetchMyProfile(), "own profile");
}

QCoro::Task<> ChannelChatState::fetchMyProfile()
{
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    auto reading = session->profiles().getMyProfile();
    const std::optional<User> profile = co_await std::move(reading);
    if (!guard)
        co_return;
    m_fetchingMe = false;
    const std::optional<QString> me = myUserId();
    if (!profile || !session || !me || profile->id() != *me)
        co_return;
    session->caches().users.put(*me, *profile);
    const std::optional<Json> mine = profileFor(*me);
    bool patched = false;
    for (ChatMessage &m : m_messages)
        if (m.authorId() == *me && !m.profiles() && mine) {
            m = m.copyWith({.profiles = *mine});
            patched = true;
        }
    if (patched) {
        writeCache();
        Q_EMIT changed();
    }
}

// ---- opening and closing ------------------------------------------------------------------------

void ChannelChatState::open(const Channel &channel, std::optional<QString> jumpTarget)
{
    if (!m_session)
        return;
    if (m_open && channel.id == m_channel.id) {
        if (jumpTarget)
            async::detach(
                this,
                [](QPointer<ChannelChatState> self, QString id) -> QCoro::Task<> {
                    if (self)
                        co_await self->jumpTo(id);
                }(this, *jumpTarget),
                "jumping to a message");
        return;
    }
    close();
    ++m_generation;
    m_open = true;
    m_channel = channel;
    m_pendingJump = std::move(jumpTarget);

    ReadStateService &reads = m_session->readState();
    m_unreadAtOpen = reads.channel(m_target.baseUrl, channel.id).value_or(ChannelUnread{}).unreadCount;
    m_unreadDismissed = false;
    reads.markReadForServer(m_target.baseUrl, channel.id, std::nullopt, /*opened=*/true);

    ChannelChatStore &store = m_session->chatStore();
    const std::optional<QList<ChatMessage>> cached = store.cached(channel.id);
    m_messages = cached.value_or(QList<ChatMessage>());
    for (const ChatMessage &temp : store.outgoingOf(channel.id)) {
        const int at = indexOf(temp.id());
        if (at < 0)
            m_messages.append(temp);
        else
            m_messages[at] = temp;
    }
    m_showSkeleton = !cached || m_pendingJump.has_value();
    m_scrolledAway = false;
    m_unseenCount = 0;
    m_hasMore = false;
    m_loadingOlder = false;
    m_loadRetries = 0;
    m_replyRetries = 0;
    subscribe();
    Q_EMIT changed();
    async::detach(this, load(m_showSkeleton), "loading a channel's first page");
}

void ChannelChatState::close()
{
    if (!m_open)
        return;
    m_open = false;
    unsubscribe();
    if (m_retryTimer)
        m_retryTimer->cancel();
    if (m_replyRetryTimer)
        m_replyRetryTimer->cancel();
    if (m_session) {
        writeCache();
        m_session->readState().clearMentionsForServer(m_target.baseUrl, m_channel.id);
        m_session->readState().flushMarkReadForServer(m_target.baseUrl, m_channel.id);
    }
    m_reactions.clear();
    m_tips.clear();
    m_liveIds.clear();
    m_anchor.clear();
    m_highlighted.reset();
}

void ChannelChatState::writeCache()
{
    if (m_session && !m_channel.id.isEmpty())
        m_session->chatStore().setCached(m_channel.id, m_messages);
}

void ChannelChatState::subscribe()
{
    SessionContext &session = *m_session;
    const QString channelId = m_channel.id;
    MessageHandlers handlers;
    handlers.onUpdated = [this](const Json &m) { onMessageUpdated(m); };
    handlers.onDeleted = [this](const QString &id, const QString &) { onMessageDeleted(id); };
    handlers.onPurged = [this](const QStringList &ids) { onMessagesPurged(ids); };
    m_messageSub = session.messages().subscribeToMessages(
        this, channelId, [this](const Json &m) { onNewMessage(m); }, std::move(handlers));
    m_reactionSub = session.messageActions().subscribeToReactions(
        this, channelId, [this](const QString &id, const QList<Json> &list) { onReactions(id, list); });
    m_tipSub = session.messageActions().subscribeToTips(
        this, channelId, [this](const QString &id, const QList<Tipper> &list) { onTips(id, list); });
    m_typingSub = session.messages().subscribeToTyping(this, channelId, [this](const Json &f) { onTyping(f); });
    std::vector<std::unique_ptr<EventSubscription>> raw;
    if (const auto ws = session.api().communityWs) {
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

int ChannelChatState::indexOf(const QString &messageId) const
{
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        if (m_messages[i].id() == messageId)
            return int(i);
    }
    return -1;
}

bool ChannelChatState::canRetry(const QString &messageId) const
{
    return m_session && m_session->chatStore().isFailed(messageId);
}

std::optional<ChatMessage> ChannelChatState::replyTargetOf(const QString &messageId) const
{
    if (const int at = indexOf(messageId); at >= 0)
        return m_messages[at];
    if (!m_session)
        return std::nullopt;
    const QHash<QString, Message> &known = m_session->messages().replyTargets();
    const auto it = known.constFind(messageId);
    if (it == known.constEnd())
        return std::nullopt;
    return ChatMessage::fromMessage(*it, profileFor(it->authorId()));
}

bool ChannelChatState::replyTargetMissing(const QString &messageId) const
{
    return m_session && m_session->chatStore().isReplyTargetMissing(messageId);
}

bool ChannelChatState::canSendMessages() const
{
    if (!m_permissionsLoaded)
        return true;
    return (m_permissions & (kAdministratorBit | kSendMessagesBit)) != 0;
}

bool ChannelChatState::canManageMessages() const
{
    return m_permissionsLoaded && (m_permissions & (kAdministratorBit | kManageMessagesBit)) != 0;
}

int ChannelChatState::unreadSeparatorIndex() const
{
    if (m_unreadDismissed)
        return -1;
    const int index = chat_grouping::unreadSeparatorIndex(m_messages, m_unreadAtOpen, myUserId().value_or(QString()));
    if (index < 0 || !m_messages[index].createdAtDt())
        return -1;
    return index;
}

// ---- loading ------------------------------------------------------------------------------------

QCoro::Task<> ChannelChatState::load(bool showSkeleton)
{
    if (!m_session || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const QString channelId = m_channel.id;
    if (showSkeleton && !m_showSkeleton) {
        m_showSkeleton = true;
        Q_EMIT changed();
    }
    // Both requests leave together.
    auto paging = m_session->messages().loadMessages(m_target, channelId);
    auto asking = m_session->channels().getMyChannelPermissionsResult(m_target, channelId);
    const MessagePage page = co_await std::move(paging);
    const ChannelPermissionsResult permissions = co_await std::move(asking);
    if (!guard || !m_session || !m_open || generation != m_generation)
        co_return;

    if (page.failed) {
        const int attempt = m_loadRetries;
        const bool due = attempt < kMaxRetries;
        m_showSkeleton = due && m_messages.isEmpty();
        if (due) {
            m_loadRetries = attempt + 1;
            scheduleRetry(attempt + 1);
        }
        Q_EMIT changed();
        co_return;
    }
    m_loadRetries = 0;
    applyFirstPage(page);
    if (!permissions.failed) {
        m_permissions = permissions.permissions;
        m_permissionsLoaded = true;
    }
    m_showSkeleton = false;
    Q_EMIT changed();
    markReadToNewest();
    async::detach(this, resolveProfiles(), "author profiles");
    async::detach(this, resolveReplyTargets(), "reply targets");
    async::detach(this, loadMentions(), "mention tables");
    if (const std::optional<QString> jump = std::exchange(m_pendingJump, std::nullopt)) {
        co_await jumpTo(*jump);
        co_return;
    }
    if (m_unreadAtOpen > 0 && !m_unreadDismissed)
        co_await showFirstUnread();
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
    for (int page = 0; page < kMaxUnreadPages && m_hasMore && othersLoaded() < m_unreadAtOpen; ++page) {
        co_await loadOlder();
        if (!guard || generation != m_generation || !m_open)
            co_return;
        if (m_loadingOlder)
            break; // a page already under way will end it
    }
    if (unreadSeparatorIndex() >= 0)
        Q_EMIT firstUnreadLoaded();
}

QCoro::Task<> ChannelChatState::loadMentions()
{
    if (!m_session || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const CommunityTarget server = m_target;
    const ListLoad<Member> load = co_await m_session->members().loadMembers(server, kMembersMaxAge);
    if (!guard || !m_session || generation != m_generation)
        co_return;
    SessionContext *session = m_session;
    const mention::KnownName knownName = [session, server](const QString &userId) -> std::optional<QString> {
        if (const std::optional<User> user = session->caches().users.get(userId)) {
            if (!user->displayName().value_or(QString()).isEmpty())
                return user->displayName();
            if (!user->username().isEmpty())
                return user->username();
        }
        if (const auto overlay = profiles::overlayOn(session->caches(), server, userId))
            return overlay->nickname;
        return std::nullopt;
    };
    m_mentionsFailure = load.failure;
    if (load.failed())
        chatLog(QStringLiteral("member list unavailable for the mention tables: ") + load.failure->logText());
    mention::Tables &tables = m_session->chatStore().mentionTables();
    tables.rebuild(m_target.baseUrl, load.failed() ? QList<Member>() : load.items, knownName);
    std::optional<QList<PermissionOverride>> overrides;
    const bool isPublic = m_channel.visibility.isEmpty() || m_channel.visibility == QLatin1String("public");
    if (!isPublic) {
        const ListLoad<PermissionOverride> loaded =
            co_await m_session->roles().listChannelOverrides(server, m_channel.id);
        if (!guard || !m_session || generation != m_generation)
            co_return;
        // No overrides known: the channel offers no member, only the group and the roles.
        if (loaded.failed())
            chatLog(QStringLiteral("channel overrides unavailable: ") + loaded.failure->logText());
        else
            overrides = loaded.items;
    }
    m_mentionSuggestions = m_session->chatStore().mentionTables().forChannel(m_channel.visibility, overrides);
    Q_EMIT changed();
}

QCoro::Task<> ChannelChatState::resolveProfiles()
{
    if (!m_session || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    SessionContext *session = m_session;
    const QStringList wanted = ChatMessage::authorsNeedingProfile(m_messages, [this, session](const QString &id) {
        return session->caches().users.containsKey(id) || m_profileFetches.contains(id);
    });
    if (wanted.isEmpty())
        co_return;
    for (const QString &id : wanted)
        m_profileFetches.insert(id);
    std::vector<QCoro::Task<ProfileService::Lookup>> calls;
    calls.reserve(wanted.size());
    for (const QString &id : wanted)
        calls.push_back(session->profiles().lookupProfile(id));
    QSet<QString> notFound;
    bool fetched = false;
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const ProfileService::Lookup found = co_await std::move(calls[std::size_t(i)]);
        if (!guard || !m_session)
            co_return;
        if (found.user) {
            m_session->caches().users.put(wanted[i], *found.user);
            fetched = true;
        } else if (found.notFound) {
            notFound.insert(wanted[i]); // only a definite answer marks the author deleted
        }
    }
    for (const QString &id : wanted)
        m_profileFetches.remove(id);
    if (generation != m_generation)
        co_return;
    bool patched = false;
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const ChatMessage &m = m_messages[i];
        const std::optional<Json> &current = m.profiles();
        const bool provisional = current && current->is_object() && current->value("_partial", false);
        if (m.deletedAt() || m.isPetMessage() || !isAccountId(m.authorId()) || (current && !provisional))
            continue;
        if (std::optional<Json> profile = profileFor(m.authorId())) {
            m_messages[i] = m.copyWith({.profiles = *profile});
            patched = true;
        } else if (notFound.contains(m.authorId())) {
            m_messages[i] = m.copyWith({.profiles = Json{{"_deleted", true}}});
            patched = true;
        }
    }
    if (fetched || patched)
        Q_EMIT changed();
}

QCoro::Task<> ChannelChatState::resolveReplyTargets()
{
    if (!m_session || !m_open)
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    const QString channelId = m_channel.id;
    const CommunityTarget server = m_target;
    QPointer<SessionContext> session = m_session;
    const QHash<QString, Message> &known = session->messages().replyTargets();
    QSet<QString> loaded;
    loaded.reserve(m_messages.size());
    for (const ChatMessage &m : std::as_const(m_messages))
        loaded.insert(m.id());
    QStringList wanted;
    for (const ChatMessage &m : std::as_const(m_messages)) {
        const std::optional<QString> &target = m.replyToId();
        if (!target || target->isEmpty() || m.deletedAt() || loaded.contains(*target) || known.contains(*target))
            continue;
        if (session->chatStore().startReplyFetch(*target))
            wanted.append(*target);
    }
    if (wanted.isEmpty())
        co_return;
    bool found = false;
    bool failed = false;
    for (qsizetype from = 0; from < wanted.size(); from += kReplyFetchGroup) {
        const QStringList group = wanted.mid(from, kReplyFetchGroup);
        std::vector<QCoro::Task<MessageLookup>> calls;
        calls.reserve(std::size_t(group.size()));
        for (const QString &id : group)
            calls.push_back(session->messages().fetchMessage(server, channelId, id));
        for (qsizetype i = 0; i < group.size(); ++i) {
            const MessageLookup lookup = co_await std::move(calls[std::size_t(i)]);
            if (!session)
                co_return;
            // Only a definite not-found marks the target missing; a failure is asked again later.
            session->chatStore().endReplyFetch(group[i], lookup.notFound);
            found = found || lookup.message.has_value();
            failed = failed || (!lookup.message && !lookup.notFound);
        }
        if (!guard || generation != m_generation) {
            for (const QString &id : wanted.mid(from + kReplyFetchGroup))
                session->chatStore().endReplyFetch(id, false);
            co_return;
        }
    }
    if (failed)
        scheduleReplyRetry();
    else
        m_replyRetries = 0;
    if (found)
        Q_EMIT changed();
}

void ChannelChatState::scheduleReplyRetry()
{
    if (!m_session || m_replyRetries >= kMaxRetries)
        return;
    ++m_replyRetries;
    const quint64 generation = m_generation;
    if (m_replyRetryTimer)
        m_replyRetryTimer->cancel();
    m_replyRetryTimer = m_session->app().timers().start(this, kRetryStep * m_replyRetries, [this, generation] {
        if (m_open && generation == m_generation)
            async::detach(this, resolveReplyTargets(), "retrying reply targets");
    });
}

void ChannelChatState::scheduleRetry(int attempt)
{
    const quint64 generation = m_generation;
    m_retryTimer = m_session->app().timers().start(this, kRetryStep * attempt, [this, generation] {
        if (m_open && generation == m_generation)
            async::detach(this, load(false), "retrying a channel's first page");
    });
}

void ChannelChatState::applyFirstPage(const MessagePage &page)
{
    QList<ChatMessage> fresh;
    QSet<QString> ids;
    fresh.reserve(page.messages.size());
    for (const Message &m : page.messages) {
        fresh.append(ChatMessage::fromMessage(m, profileFor(m.authorId())));
        ids.insert(m.id());
    }
    // What the page cannot know yet stays: sends still pending or failed, and messages that came
    // over the socket after the page was cut.
    std::optional<QDateTime> newest;
    if (!fresh.isEmpty())
        newest = fresh.last().createdAtDt();
    for (const ChatMessage &m : std::as_const(m_messages)) {
        if (ids.contains(m.id()))
            continue;
        bool keep = false;
        if (isTemp(m))
            keep = m.isPending() || m.isFailed();
        else if (m_liveIds.contains(m.id()))
            keep = fresh.isEmpty() || (newest && m.createdAtDt() && *m.createdAtDt() > *newest);
        if (keep) {
            fresh.append(m);
            ids.insert(m.id());
        }
    }
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it) {
        QList<Json> list;
        for (const Reaction &r : it.value())
            list.append(r.toJson());
        m_reactions.insert(it.key(), list);
    }
    for (auto it = page.tips.begin(); it != page.tips.end(); ++it)
        m_tips.insert(it.key(), it.value());
    m_reactions.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    m_tips.removeIf([&](const auto &entry) { return !ids.contains(entry.key()); });
    m_messages = std::move(fresh);
    m_hasMore = page.hasMore;
    writeCache();
}

bool ChannelChatState::mergeOlder(const MessagePage &page)
{
    for (auto it = page.reactions.begin(); it != page.reactions.end(); ++it) {
        QList<Json> list;
        for (const Reaction &r : it.value())
            list.append(r.toJson());
        m_reactions.insert(it.key(), list);
    }
    for (auto it = page.tips.begin(); it != page.tips.end(); ++it)
        m_tips.insert(it.key(), it.value());
    QSet<QString> loaded;
    for (const ChatMessage &m : std::as_const(m_messages))
        loaded.insert(m.id());
    QList<ChatMessage> older;
    for (const Message &m : page.messages) {
        if (!loaded.contains(m.id()))
            older.append(ChatMessage::fromMessage(m, profileFor(m.authorId())));
    }
    m_hasMore = page.hasMore;
    if (older.isEmpty())
        return false;
    m_messages = older + m_messages;
    writeCache();
    return true;
}

void ChannelChatState::acceptPage(const MessagePage &page, bool older)
{
    if (!m_open || page.failed)
        return;
    if (older)
        mergeOlder(page);
    else
        applyFirstPage(page);
    Q_EMIT changed();
}

QCoro::Task<> ChannelChatState::loadOlder()
{
    if (!m_session || !m_open || m_loadingOlder || !m_hasMore || m_messages.isEmpty())
        co_return;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    m_loadingOlder = true;
    Q_EMIT changed();
    auto paging = m_session->messages().loadMessages(m_target, m_channel.id, m_messages.first().createdAt().text());
    const MessagePage page = co_await std::move(paging);
    if (!guard || generation != m_generation)
        co_return;
    m_loadingOlder = false;
    if (!page.failed) {
        mergeOlder(page);
        async::detach(this, resolveProfiles(), "author profiles");
        async::detach(this, resolveReplyTargets(), "reply targets");
    }
    Q_EMIT changed();
}

void ChannelChatState::onScroll(double offset, double maxExtent)
{
    const bool nearNewest = offset <= kNearNewestPx;
    if (m_scrolledAway == nearNewest) {
        m_scrolledAway = !nearNewest;
        if (nearNewest) {
            m_unseenCount = 0;
            m_unreadAtOpen = 0;
            m_unreadDismissed = true;
            markReadToNewest();
        }
        Q_EMIT changed();
    }
    if (offset >= maxExtent - kOlderPageMarginPx && m_hasMore && !m_loadingOlder && !m_showSkeleton)
        async::detach(this, loadOlder(), "loading an older page");
}

void ChannelChatState::markReadToNewest()
{
    if (!m_session)
        return;
    std::optional<QString> newest;
    for (qsizetype i = m_messages.size() - 1; i >= 0 && !newest; --i) {
        if (!isTemp(m_messages[i]))
            newest = m_messages[i].id();
    }
    m_session->readState().markReadForServer(m_target.baseUrl, m_channel.id, newest);
}

void ChannelChatState::dismissUnread()
{
    if (m_unreadDismissed)
        return;
    m_unreadDismissed = true;
    Q_EMIT changed();
}

void ChannelChatState::clearMyTimeout()
{
    if (!m_myTimeout)
        return;
    m_myTimeout.reset();
    Q_EMIT changed();
}

QCoro::Task<bool> ChannelChatState::jumpTo(QString messageId)
{
    if (indexOf(messageId) >= 0) {
        reveal(messageId);
        co_return true;
    }
    if (!m_session || !m_open)
        co_return false;
    async::OwnerGuard guard(this);
    const quint64 generation = m_generation;
    // A remembered time of the target: once the loaded messages reach back past it, it is not
    // further back. Parsed times are compared, so zones and fractions cannot mislead.
    std::optional<QDateTime> hint;
    if (const auto known = m_session->messages().replyTargets().constFind(messageId);
        known != m_session->messages().replyTargets().constEnd())
        hint = known->createdAtDt();
    for (int pass = 0; pass < kMaxJumpPages && !m_messages.isEmpty() && m_hasMore; ++pass) {
        const auto &oldest = m_messages.first().createdAtDt();
        if (hint && oldest && *oldest < *hint)
            break;
        auto paging = m_session->messages().loadMessages(m_target, m_channel.id, m_messages.first().createdAt().text());
        const MessagePage page = co_await std::move(paging);
        if (!guard || !m_session || generation != m_generation || page.failed)
            co_return false;
        mergeOlder(page);
        async::detach(this, resolveReplyTargets(), "reply targets");
        Q_EMIT changed();
        if (indexOf(messageId) >= 0) {
            reveal(messageId);
            co_return true;
        }
        if (!page.hasMore)
            break;
    }
    co_return false;
}

void ChannelChatState::reveal(const QString &messageId)
{
    m_highlighted = messageId;
    Q_EMIT revealRequested(messageId);
    Q_EMIT changed();
    if (!m_session)
        return;
    m_session->app().timers().start(this, kHighlight, [this, messageId] {
        if (m_highlighted == messageId) {
            m_highlighted.reset();
            Q_EMIT changed();
        }
    });
}

// ---- sending ------------------------------------------------------------------------------------

ChannelChatState::SendOutcome ChannelChatState::send(const QString &text, const std::optional<QString> &replyToId,
                                                     bool forwarded, const QList<PendingAttachment> &attachments)
{
    const QString content = text.trimmed();
    if (content.isEmpty() && attachments.isEmpty())
        return SendOutcome::empty;
    const std::optional<QString> me = myUserId();
    if (!me)
        return SendOutcome::signedOut;
    if (!m_open || !m_channel.hasAccess || m_channel.isArchived || m_myTimeout || !canSendMessages())
        return SendOutcome::locked;
    if (content.toUcs4().size() > kMaxCodePoints)
        return SendOutcome::tooLong;
    if (std::any_of(attachments.begin(), attachments.end(), [](const PendingAttachment &a) { return !a.uploadedUrl; }))
        return SendOutcome::uploading;
    const qint64 now = nowMs();
    m_sendTimes.removeIf([now](qint64 at) { return now - at > kRateWindow.count(); });
    if (m_sendTimes.size() >= kRateLimitSends) {
        startCooldown(now);
        return SendOutcome::rateLimited;
    }
    m_sendTimes.append(now);

    // One message for the text and one per attachment, in that order; the reply goes to the first.
    std::optional<QString> reply = replyToId;
    if (!content.isEmpty())
        enqueueTemp({.content = content, .replyToId = std::exchange(reply, std::nullopt), .forwarded = forwarded}, *me,
                    now);
    for (const PendingAttachment &a : attachments) {
        enqueueTemp({.content = media::attachmentContentLabel(a.isAudio, a.isFile, a.isVideo),
                     .attachmentUrl = a.uploadedUrl,
                     .replyToId = std::exchange(reply, std::nullopt),
                     .forwarded = forwarded,
                     .attachmentPreview = a.preview},
                    *me, now);
    }
    Q_EMIT changed();
    Q_EMIT scrollToNewestRequested();
    return SendOutcome::queued;
}

QCoro::Task<bool> ChannelChatState::runTipHat(QString argument)
{
    if (!m_session || !m_open)
        co_return false;
    async::OwnerGuard guard(this);
    const QString channelId = m_channel.id;
    const ListLoad<Member> load = co_await m_session->members().loadMembers(m_target, kTipMembersMaxAge);
    if (!guard || !m_session)
        co_return false;
    const std::optional<QString> me = myUserId();
    std::optional<QString> target;
    if (!argument.trimmed().isEmpty()) {
        QList<hat_tip::Candidate> candidates;
        for (const Member &m : load.items)
            candidates.append({m.userId(), m.effectiveName()});
        target = hat_tip::resolveTarget(argument, candidates);
        if (!target) {
            Q_EMIT notice(QStringLiteral("cmd_member_not_found"));
            co_return false;
        }
    }
    if (target == me)
        target.reset();
    HatTipMarker marker;
    for (const Member &m : load.items) {
        if (me && m.userId() == *me)
            marker.hatId = m.wornHat();
        if (target && m.userId() == *target)
            marker.targetName = m.effectiveName();
    }
    marker.targetUserId = target;
    const bool sent = co_await m_session->messages().sendMessage(m_target, channelId, marker.encode());
    if (!guard)
        co_return sent;
    if (!sent)
        Q_EMIT notice(QStringLiteral("failed_send"));
    co_return sent;
}

bool ChannelChatState::sendSticker(const Json &sticker, const std::optional<QString> &replyToId)
{
    const std::optional<QString> me = myUserId();
    if (!me || !m_open)
        return false;
    enqueueTemp({.content = QString(), .replyToId = replyToId, .sticker = sticker}, *me, nowMs());
    Q_EMIT changed();
    Q_EMIT scrollToNewestRequested();
    return true;
}

void ChannelChatState::enqueueTemp(QueuedMessage entry, const QString &me, qint64 now)
{
    ChannelChatStore &store = m_session->chatStore();
    entry.target = m_target;
    entry.tempId = store.nextTempId();
    entry.channelId = m_channel.id;
    Json temp = tempJson(entry.tempId, entry.channelId, me, entry.content, now);
    temp["forwarded"] = entry.forwarded;
    if (entry.replyToId)
        temp["reply_to_id"] = *entry.replyToId;
    if (entry.attachmentUrl)
        temp["attachment_url"] = *entry.attachmentUrl;
    if (entry.attachmentPreview)
        temp["attachment_preview"] = entry.attachmentPreview->toJson();
    if (entry.sticker)
        temp["sticker"] = *entry.sticker;
    if (const auto profile = profileFor(me))
        temp["profiles"] = *profile;
    else
        ensureMyProfile();
    const ChatMessage message = ChatMessage::fromJson(temp);
    m_messages.append(message);
    store.enqueue(entry, message);
}

QCoro::Task<bool> ChannelChatState::postPoll(NewPoll poll)
{
    const std::optional<QString> me = myUserId();
    if (!m_session || !m_open || !me)
        co_return false;
    async::OwnerGuard guard(this);
    QPointer<SessionContext> session = m_session;
    const QString channelId = m_channel.id;
    const quint64 generation = m_generation;
    const QString tempId = m_session->chatStore().nextTempId();
    Json temp = tempJson(tempId, channelId, *me, QLatin1String(media::kPollPlaceholder), nowMs());
    const std::optional<Json> profile = profileFor(*me);
    if (profile)
        temp["profiles"] = *profile;
    else
        ensureMyProfile();
    m_messages.append(ChatMessage::fromJson(temp));
    Q_EMIT changed();
    Q_EMIT scrollToNewestRequested();

    poll.target = m_target;
    poll.channelId = channelId;
    auto creating = m_session->messageActions().createPoll(std::move(poll));
    const std::optional<Json> created = co_await std::move(creating);
    std::optional<ChatMessage> copy;
    if (const Json *message = created ? json::member(*created, "message") : nullptr; message && message->is_object()) {
        Json object = *message;
        if (profile)
            object["profiles"] = *profile;
        copy = parseMessage(object);
    }
    if (guard && m_open && m_generation == generation) {
        const bool echoedAlready = copy && indexOf(copy->id()) >= 0;
        if (settlePoll(m_messages, tempId, copy, !created)) {
            if (copy)
                m_liveIds.insert(copy->id());
            writeCache();
            if (copy && !echoedAlready)
                Q_EMIT messageIdChanged(tempId, copy->id());
            Q_EMIT changed();
        }
        if (!created)
            Q_EMIT notice(QStringLiteral("failed_send"));
    } else if (session) {
        // The view shows another channel now: its cached list gets what the view would have shown.
        ChannelChatStore &store = session->chatStore();
        std::optional<QList<ChatMessage>> cached = store.cached(channelId);
        if (cached && settlePoll(*cached, tempId, copy, !created))
            store.setCached(channelId, std::move(*cached));
    }
    co_return created.has_value();
}

void ChannelChatState::startCooldown(qint64 nowMs)
{
    const qint64 sinceOldest = m_sendTimes.isEmpty() ? 0 : (nowMs - m_sendTimes.first()) / 1000;
    m_cooldownSeconds = std::max<int>(1, int(kRateWindow.count() / 1000 - sinceOldest));
    if (m_cooldownTimer)
        m_cooldownTimer->cancel();
    if (m_session)
        m_cooldownTimer = m_session->app().timers().start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT changed();
}

void ChannelChatState::cooldownTick()
{
    m_cooldownSeconds = std::max(0, m_cooldownSeconds - 1);
    if (m_cooldownSeconds > 0 && m_session)
        m_cooldownTimer = m_session->app().timers().start(this, kCooldownTick, [this] { cooldownTick(); });
    Q_EMIT changed();
}

void ChannelChatState::onSendSettled(const QString &channelId, const QString &tempId, bool sent,
                                     const std::optional<ChatMessage> &stored)
{
    if (!m_open || channelId != m_channel.id)
        return;
    const int at = indexOf(tempId);
    if (at < 0)
        return;
    if (sent && stored) {
        takeOwnCopy(at, *stored);
        return;
    }
    m_messages[at] = m_messages[at].copyWith({.isPending = false, .isFailed = !sent});
    Q_EMIT changed();
}

void ChannelChatState::onResending(const QString &channelId, const QString &tempId)
{
    if (!m_open || channelId != m_channel.id)
        return;
    const int at = indexOf(tempId);
    if (at < 0)
        return;
    m_messages[at] = m_messages[at].copyWith({.isPending = true, .isFailed = false});
    Q_EMIT changed();
}

void ChannelChatState::takeOwnCopy(qsizetype index, ChatMessage message)
{
    const QString tempId = m_messages[index].id();
    const QString id = message.id();
    if (indexOf(id) >= 0) {
        // Its echo came first and is listed already.
        m_messages.removeAt(index);
        writeCache();
        Q_EMIT changed();
        return;
    }
    if (!message.profiles() && m_messages[index].profiles())
        message = message.copyWith({.profiles = m_messages[index].profiles()});
    m_liveIds.insert(id);
    m_messages[index] = std::move(message);
    writeCache();
    Q_EMIT messageIdChanged(tempId, id);
    Q_EMIT changed();
}

void ChannelChatState::retry(const QString &tempId)
{
    if (!m_session)
        return;
    ChannelChatStore &store = m_session->chatStore();
    const int at = indexOf(tempId);
    if (at < 0) {
        store.forget(tempId);
        return;
    }
    if (!store.retry(tempId))
        return;
    m_messages[at] = m_messages[at].copyWith({.isPending = true, .isFailed = false});
    Q_EMIT changed();
}

QCoro::Task<bool> ChannelChatState::edit(QString messageId, QString content)
{
    if (!m_session)
        co_return false;
    async::OwnerGuard guard(this);
    auto editing = m_session->messages().editMessage(m_target, messageId, content);
    const std::optional<Message> updated = co_await std::move(editing);
    if (!guard)
        co_return false;
    if (!updated) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return false;
    }
    const int at = indexOf(messageId);
    if (at >= 0) {
        std::optional<Json> profiles = m_messages[at].profiles();
        if (!profiles)
            profiles = profileFor(updated->authorId());
        replaceMessage(at, ChatMessage::fromMessage(*updated, profiles));
    }
    co_return true;
}

QCoro::Task<bool> ChannelChatState::remove(QString messageId)
{
    if (!m_session)
        co_return false;
    async::OwnerGuard guard(this);
    auto deleting = m_session->messages().deleteMessage(m_target, messageId);
    const bool ok = co_await std::move(deleting);
    if (!guard)
        co_return false;
    if (!ok) {
        Q_EMIT notice(QStringLiteral("action_failed"));
        co_return false;
    }
    onMessageDeleted(messageId);
    co_return true;
}

void ChannelChatState::noteTyping()
{
    if (!m_session || !m_open)
        return;
    const qint64 now = nowMs();
    if (m_lastTypingSentMs && now - *m_lastTypingSentMs <= kTypingInterval.count())
        return;
    m_lastTypingSentMs = now;
    m_session->messages().sendTypingIndicator(m_channel.id);
}

// ---- live updates -------------------------------------------------------------------------------

void ChannelChatState::replaceMessage(int index, ChatMessage message)
{
    m_messages[index] = std::move(message);
    writeCache();
    Q_EMIT changed();
}

void ChannelChatState::onNewMessage(const Json &object)
{
    if (!m_open || !m_session)
        return;
    std::optional<ChatMessage> parsed = parseMessage(object);
    if (!parsed)
        return;
    ChatMessage message = std::move(*parsed);
    const qint64 now = nowMs();

    // A message listed already (a poll's copy came with the server's answer) matches nothing.
    if (indexOf(message.id()) >= 0)
        return;
    // The echo of an own send takes the place of its temporary message: the one its nonce names,
    // else one of the same text written under kEchoWindowSeconds ago.
    if (const Json *nonce = json::member(object, "nonce"); nonce && nonce->is_string()) {
        ChannelChatStore &store = m_session->chatStore();
        const std::optional<QString> tempId = store.tempIdOfNonce(QString::fromStdString(nonce->get<std::string>()));
        if (const int at = tempId ? indexOf(*tempId) : -1; at >= 0) {
            store.forget(*tempId);
            takeOwnCopy(at, std::move(message));
            return;
        }
    }
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const ChatMessage &temp = m_messages[i];
        if (!isTemp(temp) || temp.authorId() != message.authorId() || temp.content() != message.content() ||
            temp.rawSticker() != message.rawSticker() || !attachmentsMatch(temp, message) || !temp.createdAtDt())
            continue;
        const qint64 ageMs = now - temp.createdAtDt()->toMSecsSinceEpoch();
        if (ageMs >= 0 && ageMs / 1000 >= kEchoWindowSeconds)
            continue;
        if (!message.profiles() && temp.profiles())
            message = message.copyWith({.profiles = temp.profiles()});
        const QString tempId = temp.id();
        const QString id = message.id();
        m_session->chatStore().forget(tempId);
        m_liveIds.insert(id);
        m_messages[i] = std::move(message);
        writeCache();
        Q_EMIT messageIdChanged(tempId, id);
        Q_EMIT changed();
        return;
    }

    const QString me = myUserId().value_or(QString());
    const bool mine = !me.isEmpty() && message.authorId() == me;
    ReadStateService &reads = m_session->readState();
    if (!mine && !messages::isImportedHistory(Json{{"persona", message.persona()}}) &&
        !reads.isChannelMutedForServer(m_target.baseUrl, m_channel.id) && !reads.isServerMuted(m_target.baseUrl)) {
        if (message_sound::take(m_lastSoundAuthor, m_lastSoundAtMs, message.authorId(), message.hasAttachment(), now))
            m_session->app().sounds().play(SoundType::newMessage);
    }
    if (!message.profiles()) {
        if (auto profile = profileFor(message.authorId()))
            message = message.copyWith({.profiles = profile});
        else if (mine)
            ensureMyProfile();
    }
    if (m_scrolledAway && !mine)
        Q_EMIT rowsAboutToShift();
    const QString id = message.id();
    const bool isReply = message.replyToId().has_value();
    // A person's message ends their typing.
    m_typers.removeIf([&](const Typer &t) { return t.userId == message.authorId(); });
    m_messages.append(std::move(message));
    m_liveIds.insert(id);
    if (m_scrolledAway && !mine) {
        ++m_unseenCount;
    } else if (!m_scrolledAway) {
        m_unreadAtOpen = 0;
        m_unreadDismissed = true;
        reads.markReadForServer(m_target.baseUrl, m_channel.id, id);
    }
    writeCache();
    Q_EMIT changed();
    if (!(m_scrolledAway && !mine))
        Q_EMIT scrollToNewestRequested();
    if (isReply)
        async::detach(this, resolveReplyTargets(), "reply targets");
}

void ChannelChatState::onMessageUpdated(const Json &object)
{
    if (!m_open)
        return;
    std::optional<ChatMessage> parsed = parseMessage(object);
    if (!parsed)
        return;
    const int at = indexOf(parsed->id());
    if (at < 0)
        return;
    if (!parsed->profiles()) {
        std::optional<Json> profiles = m_messages[at].profiles();
        if (!profiles)
            profiles = profileFor(parsed->authorId());
        if (profiles)
            parsed = parsed->copyWith({.profiles = profiles});
    }
    replaceMessage(at, std::move(*parsed));
}

void ChannelChatState::onMessageDeleted(const QString &messageId)
{
    removeMessages({messageId}, true);
}

void ChannelChatState::onMessagesPurged(const QStringList &messageIds)
{
    removeMessages(QSet<QString>(messageIds.begin(), messageIds.end()), true);
}

void ChannelChatState::removeMessages(const QSet<QString> &ids, bool tombstones)
{
    if (!m_open || ids.isEmpty())
        return;
    const QString deletedAt = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
    bool removed = false;
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        const ChatMessage &m = m_messages[i];
        if (!ids.contains(m.id()))
            continue;
        if (tombstones && m_session) {
            Json stone = m.toJson();
            stone["deleted_at"] = deletedAt;
            stone["content"] = "";
            stone["attachment_url"] = nullptr;
            stone["sticker"] = nullptr;
            try {
                m_session->messages().replyTargets().insert(m.id(), Message::fromJson(stone));
            } catch (...) {
                chatLog(QStringLiteral("no tombstone for a removed message: ") +
                        async::describe(std::current_exception()));
            }
        }
        m_reactions.remove(m.id());
        m_tips.remove(m.id());
        m_messages.removeAt(i);
        removed = true;
    }
    if (!removed)
        return;
    writeCache();
    Q_EMIT changed();
}

void ChannelChatState::onReactions(const QString &messageId, const QList<Json> &reactions)
{
    if (!m_open)
        return;
    if (reactions.isEmpty())
        m_reactions.remove(messageId);
    else
        m_reactions.insert(messageId, reactions);
    Q_EMIT changed();
}

void ChannelChatState::onTips(const QString &messageId, const QList<Tipper> &tippers)
{
    if (!m_open)
        return;
    if (tippers.isEmpty())
        m_tips.remove(messageId);
    else
        m_tips.insert(messageId, tippers);
    Q_EMIT changed();
}

void ChannelChatState::onRawFrame(const Json &frame)
{
    if (!m_open || !frame.is_object())
        return;
    const QString type = idText(frame, "type");
    if (type == QLatin1String("message_pinned") || type == QLatin1String("message_unpinned")) {
        const Json *message = json::member(frame, "message");
        if (!message || !message->is_object() || idText(*message, "channel_id") != m_channel.id)
            return;
        const int at = indexOf(idText(*message, "id"));
        if (at < 0)
            return;
        replaceMessage(at, m_messages[at].copyWith({.isPinned = type == QLatin1String("message_pinned")}));
    } else if (type == QLatin1String("thread_closed") || type == QLatin1String("thread_reopened")) {
        const Json *thread = json::member(frame, "thread");
        if (!thread || !thread->is_object() || idText(*thread, "id") != m_channel.id)
            return;
        m_channel.isArchived = type == QLatin1String("thread_closed");
        Q_EMIT changed();
    } else if (type == QLatin1String("member_timed_out") || type == QLatin1String("member_timeout_cleared")) {
        const std::optional<QString> me = myUserId();
        if (!me || idText(frame, "user_id") != *me)
            return;
        if (type == QLatin1String("member_timeout_cleared")) {
            m_myTimeout.reset();
        } else {
            const std::optional<MemberTimeout> timeout = MemberTimeout::tryParse(frame);
            if (!timeout)
                return;
            m_myTimeout = timeout;
        }
        Q_EMIT changed();
    }
}

void ChannelChatState::onTyping(const Json &frame)
{
    if (!m_open || !m_session || !frame.is_object())
        return;
    const QString userId = idText(frame, "user_id");
    if (userId.isEmpty() || userId == myUserId())
        return;
    const bool known =
        std::any_of(m_typers.begin(), m_typers.end(), [&](const Typer &t) { return t.userId == userId; });
    if (!known) {
        QString name;
        if (const auto profile = profileFor(userId))
            name = QString::fromStdString(profile->value("display_name", std::string()));
        m_typers.append({userId, name.isEmpty() ? QStringLiteral("...") : name, false});
        Q_EMIT changed();
        if (name.isEmpty())
            async::detach(this, nameTyper(userId), "typer profile");
    }
    removeTyperLater(userId);
}

QCoro::Task<> ChannelChatState::nameTyper(QString userId)
{
    async::OwnerGuard guard(this);
    const ProfileService::Lookup found = co_await m_session->profiles().lookupProfile(userId);
    if (!guard || !m_session || !found.user)
        co_return;
    m_session->caches().users.put(userId, *found.user);
    QString name;
    if (const auto profile = profileFor(userId))
        name = QString::fromStdString(profile->value("display_name", std::string()));
    if (name.isEmpty())
        name = found.user->displayName().value_or(QString());
    if (name.isEmpty())
        name = found.user->username();
    for (Typer &typer : m_typers) {
        if (typer.userId == userId && !name.isEmpty()) {
            typer.name = name;
            Q_EMIT changed();
        }
    }
}

void ChannelChatState::removeTyperLater(const QString &userId)
{
    // Every frame removes its typer kTyperLife later; a newer frame adds the typer back.
    m_session->app().timers().start(this, kTyperLife, [this, userId] {
        if (m_typers.removeIf([&](const Typer &t) { return t.userId == userId; }) > 0)
            Q_EMIT changed();
    });
}
