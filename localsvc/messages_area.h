#pragma once
// Channel messages: posting, edits, pins, reactions, tips, polls, reports, the chat's extras
// and the socket frames of typing.
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "recent_events.h"
#include "service_core.h"

namespace localsvc {

class MessagesArea
{
public:
    explicit MessagesArea(Core &shared) : core(shared) {}

    // Channel messages, reactions, tips, polls and reports (routes_messages.cpp).
    HttpResponse messages(Ctx &ctx, const QString &communityId, const QStringList &seg, const QString &myId,
                          bool owner);
    HttpResponse reports(Ctx &ctx);
    // The channel chat's extras (routes_chat.cpp): the member's bits in a channel, message frames
    // naming their channel at the top, timeout frames and purges of a member's messages.
    std::optional<HttpResponse> chatRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                           const QString &myId);
    static Json messageFrame(const char *type, const Json &message);
    void announceTimeout(const QString &communityId, const QString &userId);
    void purgeMessagesOf(const QString &communityId, const QString &userId, qint64 sinceMs);
    // A frame of an authenticated socket; false when it is not one of these routes' frames.
    bool onMessagingFrame(Peer *peer, const Json &frame);
    // Operator and test switches the service hands on.
    void timeOutMember(const QString &communityId, const QString &userId, qint64 untilMs, const QString &reason);
    int seedMessages(const QString &channelId, const QStringList &authorIds, int count);

private:
    // The message's reactions with their counts and people (the first `usersEach` of each when
    // not negative).
    Json reactionsJson(const QString &messageId, int usersEach = -1);
    Json tippersJson(const QString &messageId);
    // The poll's record; the viewer's votes go to `myVotes` when given.
    Json pollJson(const QString &pollId, const QString &viewerId, Json *myVotes);
    // Times the member out by the community's spam setting (0, off, by default) when this post
    // would pass it and the member holds no moderation bit; the answer to give instead of
    // posting, if so.
    std::optional<HttpResponse> spamTimeout(const QString &communityId, const QString &userId);

    Core &core;
    RecentEvents m_pollStarts;   // per "<community>|<member>"
    RecentEvents m_messagePosts; // per "<community>|<member>"
};

} // namespace localsvc
