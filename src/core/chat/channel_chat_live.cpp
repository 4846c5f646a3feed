// The live frames of a channel chat: arrivals and echoes, edits, deletes and purges, reactions and tips,
// pins, thread state, timeouts and typers.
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
#include "core/chat/channel_chat_parts.h"
#include "core/chat/chat_grouping.h"
#include "core/chat/hat_tip_marker.h"
#include "core/models/pet_event.h"
#include "core/models/user.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/member_service.h"
#include "core/services/community/role_service.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/profile_service.h"
#include "core/sound/sound_notification_service.h"
#include "core/utils/media/attachment_kinds.h"
#include "core/utils/profiles/channel_profile_merge.h"
#include "core/utils/text/composite_subscription.h"
#include "core/utils/text/imported_history.h"

namespace {

// A URL missing on either side counts as a match; only two different URLs tell the messages apart.
bool attachmentsMatch(const ChatMessage &a, const ChatMessage &b)
{
    const QString x = a.attachmentUrl().value_or(QString());
    const QString y = b.attachmentUrl().value_or(QString());
    return x.isEmpty() || y.isEmpty() || x == y;
}

} // namespace

// ---- live updates -------------------------------------------------------------------------------

void ChannelChatState::replaceMessage(int index, ChatMessage message)
{
    m_messages.replace(index, std::move(message));
    // The id is read back from the list because `message` has been moved from.
    Q_EMIT messageChanged(m_messages[index].id());
}

// Brings a changed user from the cache into the profiles that the listed messages carry. Does
// nothing when the cache does not hold the user.
void ChannelChatState::renameAuthor(const QString &userId)
{
    if (!m_store || userId.isEmpty())
        return;
    const std::optional<User> user = m_services.caches.users.get(userId);
    if (!user)
        return;
    // A server nickname stays the name here; the global name shows where there is none.
    const std::optional<CommunityMemberOverlay> overlay = profiles::overlayOn(m_services.caches, m_target, userId);
    const bool nicknamed = overlay && overlay->nickname && !overlay->nickname->trimmed().isEmpty();
    for (qsizetype i = 0; i < m_messages.size(); ++i) {
        const ChatMessage &m = m_messages[i];
        // These rows do not take their name from the author's user entry, so they are left as they
        // are.
        if (m.authorId() != userId || m.isDeletedUser() || m.personaName() || m.isSystem() || m.authorIsBot() ||
            m.isUnnamedPet())
            continue;
        // A message that came before its author's profile had none: it takes this one.
        Json profile = m.profiles() && m.profiles()->is_object() ? *m.profiles() : Json::object();
        profile["username"] = user->username();
        // With the nickname "Ann" and the global name "Anna B", a profile showing "Ann" keeps it
        // and only its username changes. A nicknamed author whose profile has no display name yet
        // still gets the global one, so the row is not nameless.
        if (!nicknamed || !profile.contains("display_name"))
            profile["display_name"] = user->displayName().value_or(user->username());
        // Only fills a gap: an avatar already in the profile stays, even if the user's own
        // differs.
        if (user->avatarUrl() && !profile.contains("avatar_url"))
            profile["avatar_url"] = *user->avatarUrl();
        // Quietly: the views hear of the same cache change and draw the author's rows again.
        if (!m.profiles() || profile != *m.profiles())
            m_messages.replace(i, m.copyWith({.profiles = profile}));
    }
}

// Goes through the ways a message can already be here (same id, nonce, look-alike temporary
// message) and returns at the first that fits. Only what is left is new: it may sound, gets a
// profile, ends its author's typing and is appended. The views then hear of it, and the unread
// state follows from whether the reader is at the newest end.
void ChannelChatState::onNewMessage(const Json &object)
{
    if (!m_open || !m_store)
        return;
    std::optional<ChatMessage> parsed = channel_chat::parseMessage(object);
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
        ChannelChatStore &store = *m_store;
        const std::optional<QString> tempId = store.tempIdOfNonce(QString::fromStdString(nonce->get<std::string>()));
        // The temporary message may be gone from the list though its nonce is still known; the
        // search by content below then gets its turn.
        if (const int at = tempId ? indexOf(*tempId) : -1; at >= 0) {
            store.forget(*tempId);
            takeOwnCopy(at, std::move(message));
            return;
        }
    }
    for (const int i : m_messages.tempIndexes()) {
        const ChatMessage &temp = m_messages[i];
        // All of these must agree. A temporary message without a readable time is passed over,
        // since its age cannot be told.
        if (temp.authorId() != message.authorId() || temp.content() != message.content() ||
            temp.rawSticker() != message.rawSticker() || !attachmentsMatch(temp, message) || !temp.createdAtDt())
            continue;
        const qint64 ageMs = now - temp.createdAtDt()->toMSecsSinceEpoch();
        // Whole seconds are compared, so a message exactly kEchoWindowSeconds old is too old and
        // one a millisecond younger still matches. A negative age, from a time ahead of this
        // clock, counts as recent.
        if (ageMs >= 0 && ageMs / 1000 >= kEchoWindowSeconds)
            continue;
        // Keeps the author's name and picture on the row when the echo brings no profile.
        if (!message.profiles() && temp.profiles())
            message = message.copyWith({.profiles = temp.profiles()});
        // Both ids are copied first: `temp` refers to the list entry replaced below, and `message`
        // is moved into it.
        const QString tempId = temp.id();
        const QString id = message.id();
        m_store->forget(tempId);
        m_liveIds.insert(id);
        m_messages.replace(i, std::move(message));
        // The id change is announced before the content change, so that listeners know the new id
        // by the time messageChanged names it.
        Q_EMIT messageIdChanged(tempId, id);
        Q_EMIT messageChanged(id);
        return;
    }

    const QString me = myUserId().value_or(QString());
    const bool mine = !me.isEmpty() && message.authorId() == me;
    ReadStateService &reads = m_services.readState;
    // Own, imported and muted messages stop here and never reach take(), so they do not touch the
    // author and time of the last sound.
    if (!mine && !messages::isImportedHistory(Json{{"persona", message.persona()}}) &&
        !reads.isChannelMutedForServer(m_target.baseUrl, m_channel.id) && !reads.isServerMuted(m_target.baseUrl)) {
        if (message_sound::take(m_lastSoundAuthor, m_lastSoundAtMs, message.authorId(), message.hasAttachment(), now))
            m_services.sounds().play(SoundType::newMessage);
    }
    if (!message.profiles()) {
        if (auto profile = profileFor(message.authorId()))
            message = message.copyWith({.profiles = profile});
        else if (mine)
            ensureMyProfile();
    }
    // Sent before the append, while the rows are still where the reader sees them. An own message
    // skips it because the view goes to the newest end anyway.
    if (m_scrolledAway && !mine)
        Q_EMIT rowsAboutToShift();
    const QString id = message.id();
    // A reply whose target is neither listed nor remembered sends for it.
    const std::optional<QString> replyTo = message.replyToId();
    // Worked out while `message` still holds its data; the lookup itself waits until the row is in
    // the list.
    const bool isReply = replyTo && !replyTo->isEmpty() && indexOf(*replyTo) < 0 &&
                         !m_services.messages.replyTargets().contains(*replyTo);
    // A person's message ends their typing.
    bool chrome = m_typers.removeIf([&](const Typer &t) {
        if (t.userId != message.authorId())
            return false;
        // The timer removes by user id, so one left running could cut short a later typing entry
        // of the same person.
        if (t.expiry)
            t.expiry->cancel();
        return true;
    }) > 0;
    // With a typer gone, one further back may have moved up among those whose names are shown.
    if (chrome)
        nameShownTypers();
    m_messages.append(std::move(message));
    m_liveIds.insert(id);
    // Three cases: someone else's message while scrolled away is counted as unseen; any message at
    // the newest end is marked read at once and ends the unread mark; an own message while
    // scrolled away does neither, and the scroll asked for below lets onScroll() settle it.
    if (m_scrolledAway && !mine) {
        ++m_unseenCount;
        chrome = true;
    } else if (!m_scrolledAway) {
        // Looks at the old unread values, so it has to stand before they are reset.
        chrome = chrome || m_unreadAtOpen != 0 || !m_unreadDismissed;
        m_unreadAtOpen = 0;
        m_unreadDismissed = true;
        reads.markReadForServer(m_target.baseUrl, m_channel.id, id);
    }
    Q_EMIT messagesInserted(int(m_messages.size()) - 1, 1);
    if (chrome)
        Q_EMIT chromeChanged();
    if (!(m_scrolledAway && !mine))
        Q_EMIT scrollToNewestRequested();
    if (isReply)
        async::detach(this, resolveReplyTargets(), "reply targets");
}

void ChannelChatState::onMessageUpdated(const Json &object)
{
    if (!m_open)
        return;
    std::optional<ChatMessage> parsed = channel_chat::parseMessage(object);
    if (!parsed)
        return;
    const int at = indexOf(parsed->id());
    if (at < 0)
        return;
    // An edit may come without a profile. The listed copy's is taken first, then the one at hand
    // for the author, so the row does not lose its name.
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

// Takes the listed messages among `ids` out, together with their reactions and tips; ids not
// listed are ignored. With `tombstones` an emptied copy is remembered as a reply target first, so
// replies to it find a deleted message and need not send for it.
void ChannelChatState::removeMessages(const QSet<QString> &ids, bool tombstones)
{
    if (!m_open || ids.isEmpty())
        return;
    const QString deletedAt = QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC).toString(Qt::ISODateWithMs);
    // Runs from the end, so that removeAt() shifts only rows already visited.
    for (qsizetype i = m_messages.size() - 1; i >= 0; --i) {
        const ChatMessage &m = m_messages[i];
        if (!ids.contains(m.id()))
            continue;
        if (tombstones && m_store) {
            Json stone = m.toJson();
            stone["deleted_at"] = deletedAt;
            stone["content"] = "";
            stone["attachment_url"] = nullptr;
            stone["sticker"] = nullptr;
            // A copy that cannot be built is only logged; the message must leave the list all the
            // same.
            try {
                m_services.messages.replyTargets().insert(m.id(), Message::fromJson(stone));
            } catch (...) {
                channel_chat::chatLog(QStringLiteral("no tombstone for a removed message: ") +
                                      async::describe(std::current_exception()));
            }
        }
        // Copied because `m` refers to the entry that removeAt() destroys, and the signal still
        // needs the id.
        const QString id = m.id();
        m_reactions.remove(id);
        m_tips.remove(id);
        m_messages.removeAt(i);
        Q_EMIT messageRemoved(id);
    }
}

// The list given is the whole new state, not a change to it; an empty one drops the entry.
// `reactions::kept` still means the namespace, as a lookup before :: passes over the parameter of
// that name.
void ChannelChatState::onReactions(const QString &messageId, const QList<Json> &reactions)
{
    if (!m_open)
        return;
    if (reactions.isEmpty())
        m_reactions.remove(messageId);
    else
        m_reactions.insert(messageId, reactions::kept(reactions, myUserId().value_or(QString())));
    Q_EMIT messageChanged(messageId);
}

void ChannelChatState::onTips(const QString &messageId, const QList<Tipper> &tippers)
{
    if (!m_open)
        return;
    if (tippers.isEmpty())
        m_tips.remove(messageId);
    else
        m_tips.insert(messageId, tippers);
    Q_EMIT messageChanged(messageId);
}

// Handles the frame types that have no handler of their own here. Pins and thread state must name
// this channel and timeouts this user; other types are ignored.
void ChannelChatState::onRawFrame(const Json &frame)
{
    if (!m_open || !frame.is_object())
        return;
    const QString type = channel_chat::idText(frame, "type");
    if (type == QLatin1String("message_pinned") || type == QLatin1String("message_unpinned")) {
        const Json *message = json::member(frame, "message");
        if (!message || !message->is_object() || channel_chat::idText(*message, "channel_id") != m_channel.id)
            return;
        const int at = indexOf(channel_chat::idText(*message, "id"));
        if (at < 0)
            return;
        // Only the pin flag is taken from the frame; the listed copy keeps its content and
        // profile.
        replaceMessage(at, m_messages[at].copyWith({.isPinned = type == QLatin1String("message_pinned")}));
    } else if (type == QLatin1String("thread_closed") || type == QLatin1String("thread_reopened")) {
        const Json *thread = json::member(frame, "thread");
        if (!thread || !thread->is_object() || channel_chat::idText(*thread, "id") != m_channel.id)
            return;
        m_channel.isArchived = type == QLatin1String("thread_closed");
        Q_EMIT chromeChanged();
    } else if (type == QLatin1String("member_timed_out") || type == QLatin1String("member_timeout_cleared")) {
        const std::optional<QString> me = myUserId();
        if (!me || channel_chat::idText(frame, "user_id") != *me)
            return;
        if (type == QLatin1String("member_timeout_cleared")) {
            m_myTimeout.reset();
        } else {
            const std::optional<MemberTimeout> timeout = MemberTimeout::tryParse(frame);
            // A timeout that cannot be read leaves the one already known in place.
            if (!timeout)
                return;
            m_myTimeout = timeout;
        }
        Q_EMIT chromeChanged();
    }
}

void ChannelChatState::onTyping(const Json &frame)
{
    if (!m_open || !m_store || !frame.is_object())
        return;
    const QString userId = channel_chat::idText(frame, "user_id");
    if (userId.isEmpty() || userId == myUserId())
        return;
    // A typer already shown only has its time renewed: a flood of frames costs a timer each at most.
    const auto known =
        std::find_if(m_typers.begin(), m_typers.end(), [&](const Typer &t) { return t.userId == userId; });
    if (known != m_typers.end()) {
        removeTyperLater(*known);
        return;
    }
    // Checked after the known typers, so those go on being renewed while the list is full.
    if (m_typers.size() >= kMaxTypers)
        return;
    // Only members type; without a member list at hand anyone counts.
    if (m_services.members.isListedMember(m_target, userId) == false)
        return;
    QString name;
    if (const auto profile = profileFor(userId))
        name = QString::fromStdString(profile->value("display_name", std::string()));
    // Without a display name at hand the typer shows as "..." until nameTyper() finds one.
    m_typers.append({userId, name.isEmpty() ? QStringLiteral("...") : name, false, nullptr, !name.isEmpty()});
    removeTyperLater(m_typers.back());
    Q_EMIT chromeChanged();
    nameShownTypers();
}

// Looks up names only for the first kNamedTypers, so a crowd of typers does not cause a request
// each. Has to run again whenever the list shrinks, since others then move into that range.
void ChannelChatState::nameShownTypers()
{
    for (qsizetype i = 0; i < std::min(m_typers.size(), kNamedTypers); ++i) {
        Typer &typer = m_typers[i];
        if (typer.named)
            continue;
        // Set before the lookup answers, so further calls do not start a second one. A lookup that
        // fails is not repeated for this entry.
        typer.named = true;
        async::detach(this, nameTyper(typer.userId), "typer profile");
    }
}

// The id is taken by value because the coroutine outlives the caller's list entry.
QCoro::Task<> ChannelChatState::nameTyper(QString userId)
{
    async::OwnerGuard guard(this);
    const ProfileService::Lookup found = co_await m_services.profiles.lookupProfile(userId);
    // The guard comes first: after the wait the chat itself may be gone, and then no member may be
    // read.
    if (!guard || !m_store || !found.user)
        co_return;
    m_services.caches.users.put(userId, *found.user);
    QString name;
    if (const auto profile = profileFor(userId))
        name = QString::fromStdString(profile->value("display_name", std::string()));
    if (name.isEmpty())
        name = found.user->displayName().value_or(QString());
    if (name.isEmpty())
        name = found.user->username();
    // Searches by id again, as typers may have come and gone during the wait. One that has left is
    // simply not found.
    for (Typer &typer : m_typers) {
        if (typer.userId == userId && !name.isEmpty()) {
            typer.name = name;
            Q_EMIT chromeChanged();
        }
    }
}

// Starts the typer's time afresh; the old timer is cancelled so that it cannot fire early.
void ChannelChatState::removeTyperLater(Typer &typer)
{
    if (typer.expiry)
        typer.expiry->cancel();
    // Captures the id and not the entry, whose place in memory changes as the list grows and
    // shrinks.
    typer.expiry = m_services.timers.start(this, kTyperLife, [this, userId = typer.userId] {
        if (m_typers.removeIf([&](const Typer &t) { return t.userId == userId; }) > 0) {
            Q_EMIT chromeChanged();
            nameShownTypers();
        }
    });
}
