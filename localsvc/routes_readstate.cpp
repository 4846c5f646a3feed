// The community side of read state: unread and mention counts from each member's read pointer per
// channel, the read, unread and server-read marks, the mute and mentions-only flags of channels and
// servers, and voice presence (seats taken and left over the community socket).
#include <QMetaObject>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "media_authority.h"

namespace localsvc {

namespace {

// Turned into text once, so the same string can go to each of the reader's sockets.
QString channelReadFrame(const QString &channelId)
{
    return QString::fromStdString(Json{{"type", "channel_read_update"}, {"channel_id", s(channelId)}}.dump());
}

// Whether `content` mentions a member known by these lower-case names: "@everyone" or "@<name>".
bool mentions(const QString &content, const QStringList &names)
{
    // Only the message is lowered here; the names must already be in lower case. "Hi @Ann" matches
    // the name "ann".
    const QString lower = content.toLower();
    if (!lower.contains(QLatin1Char('@')))
        return false;
    if (lower.contains(QLatin1String("@everyone")))
        return true;
    // An empty name is skipped, because it would leave a bare "@" to search for and every message
    // with that sign would count.
    for (const QString &name : names)
        if (!name.isEmpty() && lower.contains(QLatin1Char('@') + name))
            return true;
    return false;
}

// The result is put into SQL text with arg(), since a column name cannot be a bound value. It must
// therefore stay one of these two fixed words. Any segment but "mute" gives the second, so callers
// check the segment before they call.
const char *flagColumn(const QString &segment)
{
    return segment == QLatin1String("mute") ? "muted" : "mentions_only";
}

} // namespace

// Moves the pointer to the given message, or to the channel's newest one when the id is absent or
// not found in this channel. The origin is the socket that asked and is not told again; with null,
// every socket of the reader in this community gets the frame.
void CommunityArea::markChannelRead(const QString &communityId, const QString &channelId, const QString &userId,
                                    const std::optional<QString> &messageId, const Peer *origin)
{
    std::optional<QVariantMap> at;
    if (messageId)
        at = core.db->one(QStringLiteral("SELECT created_ms AS t FROM messages WHERE id = ? AND channel_id = ?"),
                          {*messageId, channelId});
    if (!at)
        at =
            core.db->one(QStringLiteral("SELECT MAX(created_ms) AS t FROM messages WHERE channel_id = ?"), {channelId});
    // MAX over no messages still returns a row, but with a null value. An empty channel is then
    // marked as read up to the present moment.
    const QVariant t = at ? at->value(QStringLiteral("t")) : QVariant();
    const qint64 readMs = t.isNull() ? core.nowMs() : t.toLongLong();
    // A pointer only moves forward on a read; a mark for an older message changes nothing.
    core.db->exec(
        QStringLiteral("INSERT INTO read_pointers (channel_id, user_id, read_ms) VALUES (?, ?, ?)"
                       " ON CONFLICT (channel_id, user_id) DO UPDATE SET read_ms = MAX(read_ms, excluded.read_ms)"),
        {channelId, userId, readMs});
    // The reader's other devices hear of it once the change is written.
    const QString text = channelReadFrame(channelId);
    // The queued call runs later from the event loop, so it holds its own copies of the ids and
    // the text. The origin is only compared as an address and never read through, since that
    // socket may be closed by then.
    QMetaObject::invokeMethod(
        &core,
        [this, communityId, userId, origin, text] {
            for (const Peer *p : std::as_const(core.peers))
                if (p != origin && p->authenticated && p->scope == communityId && p->userId == userId && p->ws)
                    p->ws->sendTextMessage(text);
        },
        Qt::QueuedConnection);
}

// Answers nullopt when no path and method here fit, which leaves the request to the caller. A path
// that fits but names a bad channel ends in refuse() instead.
std::optional<HttpResponse> CommunityArea::readStateRoute(Ctx &ctx, const QString &communityId, const QString &myId,
                                                          const QStringList &seg)
{
    // The community is part of the query, so a channel id from another community gets the same 404
    // as an unknown one. The routes below call it for this check and leave the returned row
    // unused.
    const auto channelOf = [&](const QString &id) {
        const auto row = core.db->one(
            QStringLiteral("SELECT id, type, name FROM channels WHERE id = ? AND community_id = ?"), {id, communityId});
        if (!row)
            refuse(404, "CHANNEL_NOT_FOUND", QStringLiteral("Channel not found"));
        return *row;
    };

    if (seg == QStringList{QStringLiteral("channels"), QStringLiteral("unread")} && ctx.is("GET")) {
        // Both the account name and the display name count as a mention, lowered here as
        // mentions() expects.
        const auto me = core.db->one(QStringLiteral("SELECT username, display_name FROM users WHERE id = ?"), {myId});
        const QStringList names{me->value(QStringLiteral("username")).toString().toLower(),
                                me->value(QStringLiteral("display_name")).toString().toLower()};
        Json list = Json::array();
        // The left joins keep channels for which the member has no row yet. Such a channel has
        // read_ms 0, so everything others wrote in it is unread, and both flags are off.
        const auto rows =
            core.db->all(QStringLiteral("SELECT c.id, COALESCE(r.read_ms, 0) AS read_ms, COALESCE(n.muted, 0) AS muted,"
                                        " COALESCE(n.mentions_only, 0) AS mentions_only FROM channels c"
                                        " LEFT JOIN read_pointers r ON r.channel_id = c.id AND r.user_id = ?"
                                        " LEFT JOIN channel_notify n ON n.channel_id = c.id AND n.user_id = ?"
                                        " WHERE c.community_id = ? AND c.type = 'text' ORDER BY c.position"),
                         {myId, myId, communityId});
        for (const QVariantMap &row : rows) {
            const QString id = row.value(QStringLiteral("id")).toString();
            int unread = 0;
            int mentioned = 0;
            // The reader's own messages do not count, and the comparison is strict: with the
            // pointer at 1000, a message at 1000 is read and one at 1001 is unread. The text is
            // loaded because mentions are looked for here and not in SQL.
            for (const QVariantMap &m : core.db->all(
                     QStringLiteral(
                         "SELECT content FROM messages WHERE channel_id = ? AND author_id <> ? AND created_ms > ?"),
                     {id, myId, row.value(QStringLiteral("read_ms"))})) {
                ++unread;
                mentioned += mentions(m.value(QStringLiteral("content")).toString(), names) ? 1 : 0;
            }
            list.push_back(Json{{"channel_id", s(id)},
                                {"unread_count", unread},
                                {"mention_count", mentioned},
                                {"muted", row.value(QStringLiteral("muted")).toBool()},
                                {"mentions_only", row.value(QStringLiteral("mentions_only")).toBool()}});
        }
        return jsonResponse(200, Json{{"channels", list}});
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("channels") && seg[2] == QLatin1String("read") && ctx.is("PUT")) {
        channelOf(seg[1]);
        // An empty body is not parsed at all; it means "read up to the newest message".
        const std::optional<QString> messageId =
            ctx.req.body.trimmed().isEmpty() ? std::nullopt : ctx.text("message_id", false);
        // A request has no socket of its own to leave out, hence the null origin.
        markChannelRead(communityId, seg[1], myId, messageId, nullptr);
        return jsonResponse(200, Json{{"ok", true}});
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("channels") && seg[2] == QLatin1String("unread") && ctx.is("PUT")) {
        channelOf(seg[1]);
        // Only messages of others matter here, since the unread count ignores one's own. The write
        // below sets the pointer outright, without the MAX used for reading, because it has to be
        // able to go back. With the newest at 5000 the pointer becomes 4999, and the count sees
        // that message again.
        const auto last = core.db->one(
            QStringLiteral("SELECT MAX(created_ms) AS t FROM messages WHERE channel_id = ? AND author_id <> ?"),
            {seg[1], myId});
        const QVariant t = last->value(QStringLiteral("t"));
        // Nobody else has written in the channel, so there is nothing to show as unread and the
        // pointer stays where it is.
        if (t.isNull())
            return jsonResponse(200, Json{{"unread", false}});
        // The pointer goes just before the newest message of someone else.
        core.db->exec(QStringLiteral("INSERT INTO read_pointers (channel_id, user_id, read_ms) VALUES (?, ?, ?)"
                                     " ON CONFLICT (channel_id, user_id) DO UPDATE SET read_ms = excluded.read_ms"),
                      {seg[1], myId, t.toLongLong() - 1});
        return jsonResponse(200, Json{{"unread", true}});
    }

    if (seg == QStringList{QStringLiteral("server"), QStringLiteral("read")} && ctx.is("PUT")) {
        // Goes through markChannelRead for each text channel, so the reader's sockets get one
        // frame per channel.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT id FROM channels WHERE community_id = ? AND type = 'text'"), {communityId}))
            markChannelRead(communityId, row.value(QStringLiteral("id")).toString(), myId, std::nullopt, nullptr);
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Channel flags: muting clears mentions-only and the reverse; a removal leaves the other flag.
    if (seg.size() == 3 && seg[0] == QLatin1String("channels") &&
        (seg[2] == QLatin1String("mute") || seg[2] == QLatin1String("mentions-only")) &&
        (ctx.is("PUT") || ctx.is("DELETE"))) {
        channelOf(seg[1]);
        const QString column = QLatin1String(flagColumn(seg[2]));
        // The flag that a PUT has to clear. Setting "mute" writes muted = 1 and mentions_only = 0
        // in one statement, so the two are not left on together.
        const QString other =
            column == QLatin1String("muted") ? QStringLiteral("mentions_only") : QStringLiteral("muted");
        // Makes sure a row exists, since the UPDATE that follows would otherwise change nothing
        // for a member who never set a flag. An existing row is left as it is.
        core.db->exec(QStringLiteral("INSERT OR IGNORE INTO channel_notify (channel_id, user_id) VALUES (?, ?)"),
                      {seg[1], myId});
        if (ctx.is("PUT"))
            core.db->exec(
                QStringLiteral("UPDATE channel_notify SET %1 = 1, %2 = 0 WHERE channel_id = ? AND user_id = ?")
                    .arg(column, other),
                {seg[1], myId});
        else
            core.db->exec(
                QStringLiteral("UPDATE channel_notify SET %1 = 0 WHERE channel_id = ? AND user_id = ?").arg(column),
                {seg[1], myId});
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Server flags.
    if (seg.size() == 2 && seg[0] == QLatin1String("server") &&
        (seg[1] == QLatin1String("mute") || seg[1] == QLatin1String("mentions-only"))) {
        const QString column = QLatin1String(flagColumn(seg[1]));
        const QString other =
            column == QLatin1String("muted") ? QStringLiteral("mentions_only") : QStringLiteral("muted");
        if (ctx.is("GET")) {
            // No row means the flag was never set and reads as false. The answer's key is the
            // column name, "muted" or "mentions_only", not the path segment.
            const auto row = core.db->one(
                QStringLiteral("SELECT %1 AS v FROM server_notify WHERE community_id = ? AND user_id = ?").arg(column),
                {communityId, myId});
            return jsonResponse(200, Json{{s(column), row && row->value(QStringLiteral("v")).toBool()}});
        }
        // Any other method falls through to the nullopt at the end.
        if (ctx.is("PUT") || ctx.is("DELETE")) {
            core.db->exec(QStringLiteral("INSERT OR IGNORE INTO server_notify (community_id, user_id) VALUES (?, ?)"),
                          {communityId, myId});
            if (ctx.is("PUT"))
                core.db->exec(
                    QStringLiteral("UPDATE server_notify SET %1 = 1, %2 = 0 WHERE community_id = ? AND user_id = ?")
                        .arg(column, other),
                    {communityId, myId});
            else
                core.db->exec(QStringLiteral("UPDATE server_notify SET %1 = 0 WHERE community_id = ? AND user_id = ?")
                                  .arg(column),
                              {communityId, myId});
            return jsonResponse(200, Json{{"ok", true}});
        }
    }

    if (seg == QStringList{QStringLiteral("voice"), QStringLiteral("presence")} && ctx.is("GET")) {
        // Only the channels the asker may see, and who sits there.
        Json channels = Json::object();
        MemberAccess access = core.accessOf(communityId, ctx.userId());
        // The separator belongs to the prefix; without it the community "c1" would also match the
        // seats of "c12".
        const QString prefix = communityId + QLatin1Char('|');
        // A channel gets its list with the first seat found, as push_back turns a missing value
        // into an array. Channels where nobody sits are therefore absent here.
        for (auto it = m_voiceSeats.cbegin(); it != m_voiceSeats.cend(); ++it)
            if (it.key().startsWith(prefix) && access.can(q(it.value()["channel_id"].get<std::string>()), kViewChannel))
                channels[it.value()["channel_id"].get<std::string>()].push_back(it.value()["user"]);
        // Lists every voice channel the asker may see, including the empty ones that the seat map
        // leaves out.
        Json names = Json::object();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT id, name FROM channels WHERE community_id = ? AND type = 'voice'"),
                          {communityId}))
            if (access.can(row.value(QStringLiteral("id")).toString(), kViewChannel))
                names[s(row.value(QStringLiteral("id")).toString())] = s(row.value(QStringLiteral("name")).toString());
        return jsonResponse(200, Json{{"channels", channels}, {"channel_names", names}});
    }
    return std::nullopt;
}

// Handles frames from a community socket: read marks, soundboard plays and voice seats. The
// community comes from the socket's scope and not from the frame. A frame that does not fit is
// dropped without an answer. Voice changes collect the channels they touch, which are announced
// together at the end.
void CommunityArea::readStateFrame(Peer *peer, const Json &frame)
{
    const std::string type = frame.value("type", std::string());
    // Read as plain Json first, so a missing or non-text id can be dropped here instead of failing
    // in the conversion.
    const Json channelValue = frame.value("channel_id", Json());
    if (!channelValue.is_string())
        return;
    const QString channelId = q(channelValue.get<std::string>());
    const QString community = peer->scope;
    const auto channel = core.db->one(QStringLiteral("SELECT type FROM channels WHERE id = ? AND community_id = ?"),
                                      {channelId, community});
    // Membership is looked up for each frame, so a socket that outlives its owner's membership can
    // no longer change anything here.
    if (!channel || !isMember(community, peer->userId))
        return;

    if (type == "mark_read") {
        const Json id = frame.value("message_id", Json());
        // The sending socket is passed as the origin, so only the reader's other sockets hear of
        // it. An id that is not text counts as no id, which means the newest message.
        markChannelRead(community, channelId, peer->userId,
                        id.is_string() ? std::optional<QString>(q(id.get<std::string>())) : std::nullopt, peer);
        return;
    }
    if (type == "soundboard_play") {
        if (channel->value(QStringLiteral("type")).toString() == QLatin1String("voice"))
            soundboardPlayFrame(peer, channelId, frame);
        return;
    }
    // rfind with position 0 tests the start of the text only. From here on the channel is a voice
    // channel of this community.
    if (type.rfind("voice_", 0) != 0 || channel->value(QStringLiteral("type")).toString() != QLatin1String("voice"))
        return;

    // One seat per member and community, whichever socket took it. Joining from a second device
    // replaces the first seat.
    const QString seatKey = community + QLatin1Char('|') + peer->userId;
    QStringList touched; // channels whose list changed
    // A key that is missing or not a boolean counts as false.
    const auto flag = [&frame](const char *key) {
        const Json v = frame.value(key, Json());
        return v.is_boolean() && v.get<bool>();
    };
    MemberAccess access = core.accessOf(community, peer->userId);
    const qint64 bits = access.channel(channelId);
    if (type == "voice_join") {
        // A seat needs what a media grant needs: the channel seen, the right to connect, no timeout.
        if ((bits & (kViewChannel | kConnect)) != (kViewChannel | kConnect) || core.isTimedOut(community, peer->userId))
            return;
        // Who joins is the socket's account, never a name the frame claims.
        const auto user =
            core.db->one(QStringLiteral("SELECT username, avatar_url FROM users WHERE id = ?"), {peer->userId});
        // Has to be read before the insert overwrites the old seat. On a switch from one channel
        // to another, both lists need a new announcement.
        if (m_voiceSeats.contains(seatKey))
            touched << q(m_voiceSeats[seatKey]["channel_id"].get<std::string>());
        // "user" is what others are shown, "claimed" is what the member says about sharing and
        // camera. Both start as off, and only settleStreamFlags carries a claim over. The socket's
        // address is kept as a number, so dropVoiceSeats can find the seat when that socket goes.
        m_voiceSeats.insert(seatKey, Json{{"channel_id", s(channelId)},
                                          {"peer", quintptr(peer)},
                                          {"claimed", {{"screen_sharing", false}, {"camera_enabled", false}}},
                                          {"user",
                                           {{"user_id", s(peer->userId)},
                                            {"username", s(user->value(QStringLiteral("username")).toString())},
                                            {"avatar_url", core.mediaUrl(user->value(QStringLiteral("avatar_url")))},
                                            {"mic_enabled", flag("mic_enabled")},
                                            {"deafened", flag("deafened")},
                                            {"screen_sharing", false},
                                            {"camera_enabled", false},
                                            {"ptt_active", false},
                                            {"server_muted", m_serverVoice.value(seatKey).muted},
                                            {"server_deafened", m_serverVoice.value(seatKey).deafened}}}});
        touched << channelId;
        // A moderator's verdict still holds: the member's program hears it again.
        const ServerVoice held = m_serverVoice.value(seatKey);
        if (held.muted)
            core.sendToUserIn(
                community, peer->userId,
                Json{{"type", "voice_server_mute"}, {"channel_id", s(channelId)}, {"server_muted", true}});
        if (held.deafened)
            core.sendToUserIn(
                community, peer->userId,
                Json{{"type", "voice_server_deafen"}, {"channel_id", s(channelId)}, {"server_deafened", true}});
    } else if (type == "voice_state_update") {
        auto it = m_voiceSeats.find(seatKey);
        // An update for a channel the member has already left is ignored, so it cannot alter the
        // seat in the new one.
        if (it == m_voiceSeats.end() || (*it)["channel_id"] != s(channelId))
            return;
        // Each update has to carry all flags: a frame with only "mic_enabled" set to true also
        // turns "deafened" and "ptt_active" off, and both stream claims with them.
        for (const char *key : {"mic_enabled", "deafened", "ptt_active"})
            (*it)["user"][key] = flag(key);
        for (const char *key : {"screen_sharing", "camera_enabled"})
            (*it)["claimed"][key] = flag(key);
        // Whether something changed does not matter here, because the channel is announced in any
        // case.
        settleStreamFlags(community, peer->userId, *it);
        touched << channelId;
    } else if (type == "voice_leave") {
        const auto it = m_voiceSeats.constFind(seatKey);
        // A late leave for the old channel after a switch must not take the new seat away.
        if (it == m_voiceSeats.cend() || (*it)["channel_id"] != s(channelId))
            return;
        m_voiceSeats.erase(it);
        touched << channelId;
    } else {
        return; // voice_ping: the seat is kept while its socket lives
    }
    // Joining the channel one already sits in lists it twice; it is announced once.
    touched.removeDuplicates();
    for (const QString &id : touched)
        announceVoiceChannel(community, id);
}

// A stream flag is shown only when the member claims it, holds the stream right and, where the
// media server can say, really publishes it. Works on the seat in place and returns whether a
// shown flag changed, so the caller knows if an announcement is due.
bool CommunityArea::settleStreamFlags(const QString &communityId, const QString &userId, Json &seat)
{
    const QString channelId = q(seat["channel_id"].get<std::string>());
    // Sharing and a camera need the stream right, and what the media server sees published.
    const bool mayStream = (core.accessOf(communityId, userId).channel(channelId) & (kStream | kAdministrator)) != 0;
    // Empty when no media authority is set or when it has no answer. The claim and the right then
    // decide alone.
    const std::optional<MediaAuthority::Published> sent =
        core.mediaAuthority ? core.mediaAuthority->published(QStringLiteral("channel_") + channelId, userId)
                            : std::nullopt;
    // With a claimed share that is not yet published the flag stays off. Once mediaFeedsChanged
    // runs and the share is seen, the kept claim turns it on and this returns true.
    const auto settled = [&](const char *key, bool published) {
        const bool on = mayStream && seat["claimed"].value(key, false) && (!sent || published);
        const bool changed = seat["user"].value(key, false) != on;
        seat["user"][key] = on;
        return changed;
    };
    // Both are settled before the results are joined; calling them inside the || would skip the
    // camera whenever the share had changed.
    const bool share = settled("screen_sharing", sent && sent->share);
    const bool camera = settled("camera_enabled", sent && sent->camera);
    return share || camera;
}

// Tests the stored claim again when the published feeds change, with no new frame from the member.
// Without a seat, or when the shown flags stay the same, nobody is told.
void CommunityArea::mediaFeedsChanged(const QString &communityId, const QString &userId)
{
    const auto seat = m_voiceSeats.find(communityId + QLatin1Char('|') + userId);
    if (seat != m_voiceSeats.end() && settleStreamFlags(communityId, userId, *seat))
        announceVoiceChannel(communityId, q((*seat)["channel_id"].get<std::string>()));
}

void CommunityArea::voiceDisconnected(const QString &communityId, const QString &userId, const QString &channelId)
{
    const auto seat = m_voiceSeats.constFind(communityId + QLatin1Char('|') + userId);
    // A member who has moved on to another channel meanwhile keeps the new seat and gets no kick.
    if (seat == m_voiceSeats.cend() || (*seat)["channel_id"] != s(channelId))
        return;
    // Removed before the announcement, so that the list sent out no longer holds the member.
    m_voiceSeats.erase(seat);
    announceVoiceChannel(communityId, channelId);
    core.sendToUserIn(communityId, userId, Json{{"type", "voice_kick"}, {"channel_id", s(channelId)}});
}

// An empty string means the member has no seat in this community.
QString CommunityArea::voiceChannelOf(const QString &communityId, const QString &userId) const
{
    const auto seat = m_voiceSeats.constFind(communityId + QLatin1Char('|') + userId);
    return seat == m_voiceSeats.cend() ? QString() : q((*seat)["channel_id"].get<std::string>());
}

// Leaves voice by request instead of by socket frame. The caller names no channel; the seat tells
// which one it was, and without a seat the answer is 404.
HttpResponse CommunityArea::leaveBeacon(Ctx &ctx)
{
    const auto seat = m_voiceSeats.constFind(ctx.communityId + QLatin1Char('|') + ctx.userId());
    if (seat == m_voiceSeats.cend())
        refuse(404, "NOT_IN_VOICE", QStringLiteral("You are not in a voice channel of this server"));
    // Copied out before the erase, which destroys the seat the id is read from.
    const QString channelId = q((*seat)["channel_id"].get<std::string>());
    m_voiceSeats.erase(seat);
    announceVoiceChannel(ctx.communityId, channelId);
    return jsonResponse(200, Json{{"ok", true}, {"channel_id", s(channelId)}});
}

// Clears the seats taken through this socket. A seat that another device has since taken over
// holds that device's address and stays.
void CommunityArea::dropVoiceSeats(const Peer *peer)
{
    QStringList emptied;
    for (auto it = m_voiceSeats.begin(); it != m_voiceSeats.end();) {
        if (it.value()["peer"].get<quintptr>() == quintptr(peer)) {
            // Community and channel are joined as "community|channel". The community is the part
            // of the seat key before the first separator, and the loop below splits the entry in
            // the same way.
            emptied << it.key().section(QLatin1Char('|'), 0, 0) + QLatin1Char('|') +
                           q(it.value()["channel_id"].get<std::string>());
            // Erasing yields the next valid position; stepping on from the erased one would be
            // undefined.
            it = m_voiceSeats.erase(it);
        } else {
            ++it;
        }
    }
    // Announced only after the loop, when all seats of this socket are gone, so nothing is sent
    // while the map is being walked.
    for (const QString &entry : emptied)
        announceVoiceChannel(entry.section(QLatin1Char('|'), 0, 0), entry.section(QLatin1Char('|'), 1));
}

} // namespace localsvc
