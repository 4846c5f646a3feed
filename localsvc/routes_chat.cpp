// What the channel chat needs beyond the message routes: the member's bits in one channel, message
// frames that name their channel at the top, timeout frames for the member concerned, purges of a
// banned member's messages (kept as deleted, announced per channel) and the benchmarks' seeding.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {
constexpr qint64 kSeedGapMs = 30 * 1000; // seeded messages lie this far apart
constexpr int kSeedReplyEvery = 7;       // every n-th seeded message answers the one before
} // namespace

// The channel id is copied out of the message to the frame's top level, and stays null when the
// message has none. The message must be a JSON object, because value() throws on any other kind.
Json MessagesArea::messageFrame(const char *type, const Json &message)
{
    return Json{{"type", type}, {"channel_id", message.value("channel_id", Json())}, {"message", message}};
}

// An empty result means that the request is not one of these routes, which is different from a
// refusal. The segment count is tested first, so the indexed reads after it stay in range.
std::optional<HttpResponse> MessagesArea::chatRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                     const QString &myId)
{
    if (seg.size() == 3 && seg[0] == QLatin1String("channels") && seg[2] == QLatin1String("my-permissions") &&
        ctx.is("GET")) {
        MemberAccess access = core.accessOf(communityId, myId);
        access.require(seg[1]);
        return jsonResponse(200, Json{{"permissions", access.channel(seg[1])}});
    }
    return std::nullopt;
}

// The timeout is read back from the members row and not passed in, so callers must store a new or
// lifted timeout before calling this. The frame goes out through the community broadcast, and
// user_id tells which member it concerns. A user without a members row causes no frame.
void MessagesArea::announceTimeout(const QString &communityId, const QString &userId)
{
    const auto row = core.db->one(QStringLiteral("SELECT timeout_until_ms, timeout_reason FROM members"
                                                 " WHERE community_id = ? AND user_id = ?"),
                                  {communityId, userId});
    if (!row)
        return;
    const QVariant until = row->value(QStringLiteral("timeout_until_ms"));
    // A missing end and an end that has been reached both count as cleared. With now at 5000, an
    // end of 5000 is already over, while 5001 still sends member_timed_out.
    if (until.isNull() || until.toLongLong() <= core.nowMs()) {
        core.broadcastLater(
            communityId,
            Json{{"type", "member_timeout_cleared"}, {"user_id", s(userId)}, {"server_id", s(communityId)}});
        return;
    }
    core.broadcastLater(communityId, Json{{"type", "member_timed_out"},
                                          {"user_id", s(userId)},
                                          {"server_id", s(communityId)},
                                          {"until", s(iso(until.toLongLong()))},
                                          {"reason", s(row->value(QStringLiteral("timeout_reason")).toString())}});
}

// The messages stay in the table and only get a deleted_ms. The lower bound is inclusive, so a
// message created exactly at sinceMs goes too. Messages deleted earlier are not selected, so they
// keep their first deletion time and are not announced again.
void MessagesArea::purgeMessagesOf(const QString &communityId, const QString &userId, qint64 sinceMs)
{
    const auto rows = core.db->all(QStringLiteral("SELECT m.id, m.channel_id FROM messages m JOIN channels c ON"
                                                  " c.id = m.channel_id WHERE c.community_id = ? AND m.author_id = ?"
                                                  " AND m.created_ms >= ? AND m.deleted_ms IS NULL"
                                                  " ORDER BY m.channel_id, m.created_ms"),
                                   {communityId, userId, sinceMs});
    if (rows.isEmpty())
        return;
    // The hash has no dependable order, so the list beside it keeps the channels in the order of
    // the query.
    QHash<QString, Json> byChannel;
    QStringList channels;
    // The clock is read once, so the whole purge carries the same deletion time.
    const qint64 now = core.nowMs();
    for (const QVariantMap &row : rows) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QString channel = row.value(QStringLiteral("channel_id")).toString();
        core.db->exec(QStringLiteral("UPDATE messages SET deleted_ms = ?, pinned = 0 WHERE id = ?"), {now, id});
        // The message row survives the purge, so the entries in this table that point to it are
        // removed explicitly.
        core.db->exec(QStringLiteral("DELETE FROM message_pins_me WHERE message_id = ?"), {id});
        if (!byChannel.contains(channel)) {
            channels.append(channel);
            byChannel.insert(channel, Json::array());
        }
        byChannel[channel].push_back(s(id));
    }
    // Each affected channel gets one frame with all its ids. Two messages in one channel and one
    // in another make two frames, holding two ids and one id.
    for (const QString &channel : channels)
        core.broadcastLater(
            communityId,
            Json{{"type", "messages_purged"}, {"channel_id", s(channel)}, {"message_ids", byChannel.value(channel)}});
}

// Rows are inserted directly and no frame is sent for them. The result is the number of messages
// written.
int MessagesArea::seedMessages(const QString &channelId, const QStringList &authorIds, int count)
{
    // An empty author list has to stop here, because the author is picked below by a remainder of
    // the list's size.
    if (authorIds.isEmpty() || count <= 0)
        return 0;
    // The start lies count gaps in the past, so no seeded message is dated in the future. For a
    // count of 10 the first is 300 seconds old and the last 30 seconds.
    const qint64 first = core.nowMs() - qint64(count) * kSeedGapMs;
    core.db->transaction();
    QString previous;
    for (int i = 0; i < count; ++i) {
        const QString id = newId();
        QString content;
        QVariant attachment;
        // Four kinds of content take turns: plain text, markup, an image and a long text. Only the
        // image case fills the attachment, so the others store NULL there.
        switch (i % 4) {
        case 0:
            content = QStringLiteral("Message %1 about the plans for the weekend").arg(i);
            break;
        case 1:
            content = QStringLiteral("**Bold** and _italic_ text with `code` in message %1").arg(i);
            break;
        case 2:
            content = QStringLiteral("[Image]");
            attachment = QStringLiteral("/uploads/seed-%1.png").arg(i);
            break;
        default:
            content = QStringLiteral("A longer message %1 that wraps over more than one line in a narrow window, "
                                     "so that its height differs from its neighbours")
                          .arg(i);
        }
        // With a step of 7, messages 6, 13 and 20 answer 5, 12 and 19. Message 0 never qualifies,
        // so previous is already filled whenever it is used.
        const QVariant replyTo = i % kSeedReplyEvery == kSeedReplyEvery - 1 ? QVariant(previous) : QVariant();
        // Authors take turns by index: with three authors, message 4 belongs to the author at
        // index 1.
        core.db->exec(QStringLiteral("INSERT INTO messages (id, channel_id, author_id, content, attachment_url,"
                                     " reply_to_id, created_ms) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                      {id, channelId, authorIds[i % authorIds.size()], content, attachment, replyTo,
                       first + qint64(i) * kSeedGapMs});
        previous = id;
    }
    core.db->commit();
    return count;
}

} // namespace localsvc
