// Threads of a community (side conversations hanging off a text channel: listed, created, pinned
// and closed, with a frame to those who may view the parent channel) and voice moderation (moving,
// disconnecting, server-muting and server-deafening a member sitting in a voice channel). Every
// request goes through the member's access to the channels it names.
#include <QDateTime>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "media_authority.h"
#include "permissions.h"

namespace localsvc {

namespace {

constexpr int kMaxThreadNameLength = 100;
constexpr int kThreadPage = 100;              // threads of one page
constexpr int kThreadsPerWindow = 5;          // threads one member may start ...
constexpr qint64 kThreadWindowMs = 60 * 1000; // ... in this window
constexpr int kPinnedThreadsListed = 50;      // pinned threads the channel list carries

// Administrators hold every bit.
void needIn(qint64 bits, qint64 bit)
{
    if ((bits & kAdministrator) == 0 && (bits & bit) != bit)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You do not have permission to do that"));
}

} // namespace

// Creates the table on first use and remembers that, so later calls cost only a test of the flag.
// Both pinnedThreadsJson and threadRoutes call it before their first query; a new entry point to
// the table has to do the same.
void CommunityArea::ensureThreadTable()
{
    if (m_threadTableReady)
        return;
    core.db->exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS threads (id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
        " parent_channel_id TEXT NOT NULL, name TEXT NOT NULL, creator_id TEXT NOT NULL,"
        " starter_message_id TEXT, is_pinned INTEGER NOT NULL DEFAULT 1, is_archived INTEGER NOT NULL DEFAULT 0,"
        " created_ms INTEGER NOT NULL, last_activity_ms INTEGER NOT NULL)"));
    m_threadTableReady = true;
}

Json CommunityArea::threadJson(const QVariantMap &row)
{
    return Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                {"name", s(row.value(QStringLiteral("name")).toString())},
                {"type", "thread"},
                {"parent_channel_id", s(row.value(QStringLiteral("parent_channel_id")).toString())},
                {"thread_creator_id", s(row.value(QStringLiteral("creator_id")).toString())},
                {"thread_starter_message_id", nullable(row.value(QStringLiteral("starter_message_id")))},
                {"is_pinned", row.value(QStringLiteral("is_pinned")).toBool()},
                {"is_archived", row.value(QStringLiteral("is_archived")).toBool()},
                {"last_activity_at", s(iso(row.value(QStringLiteral("last_activity_ms")).toLongLong()))},
                {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))}};
}

// The pinned, open threads for the channel list, the most recently active first. The limit applies
// in the query, before the check on the parent channel, so a member who cannot view some channels
// may get fewer than 50.
Json CommunityArea::pinnedThreadsJson(const QString &communityId, MemberAccess &access)
{
    ensureThreadTable();
    Json list = Json::array();
    for (const QVariantMap &row : core.db->all(
             QStringLiteral("SELECT * FROM threads WHERE community_id = ? AND is_pinned = 1 AND is_archived = 0"
                            " ORDER BY last_activity_ms DESC LIMIT ?"),
             {communityId, kPinnedThreadsListed}))
        if (access.can(row.value(QStringLiteral("parent_channel_id")).toString(), kViewChannel))
            list.push_back(threadJson(row));
    return list;
}

// Serves the thread lists, starting a thread, and pinning or closing one; returns none for a path
// that is not its own. One MemberAccess is built up front and used for every check, including the
// filter on each listed row. Changes are read back from the table before they are announced and
// answered.
std::optional<HttpResponse> CommunityArea::threadRoutes(Ctx &ctx, const QStringList &seg)
{
    ensureThreadTable();
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    MemberAccess access = core.accessOf(communityId, myId);
    // Every list passes through here, so a thread under a channel the member may not view is left
    // out of each of them.
    const auto listOf = [&](const QList<QVariantMap> &rows) {
        Json list = Json::array();
        for (const QVariantMap &row : rows)
            if (access.can(row.value(QStringLiteral("parent_channel_id")).toString(), kViewChannel))
                list.push_back(threadJson(row));
        return jsonResponse(200, Json{{"threads", list}});
    };

    // A page of threads, the most recently active first: at most `limit` (100 unless fewer are
    // asked), active before `before` when given; "has_more" tells of older ones.
    const auto page = [&](const QString &where, QVariantList args) {
        // The condition comes from the callers in this method as fixed text; values from the
        // request travel only as bound arguments.
        const int limit = pageLimit(ctx.param("limit"), kThreadPage);
        QString sql = QStringLiteral("SELECT * FROM threads WHERE ") + where;
        if (const QString before = ctx.param("before"); !before.isEmpty()) {
            const QDateTime at = QDateTime::fromString(before, Qt::ISODateWithMs);
            if (!at.isValid())
                refuse(400, "INVALID_CURSOR", QStringLiteral("before must be a time"), QStringLiteral("before"));
            sql += QStringLiteral(" AND last_activity_ms < ?");
            // Arguments are bound by position: first those of the condition, then the cursor, then
            // the limit. This order must follow the question marks in the query.
            args << at.toMSecsSinceEpoch();
        }
        // Asks for one row more than the page holds to learn whether older threads exist. With a
        // limit of 100, 101 rows mean "has_more" is true and the last row is dropped; 100 or fewer
        // mean the end.
        args << limit + 1;
        QList<QVariantMap> rows = core.db->all(sql + QStringLiteral(" ORDER BY last_activity_ms DESC LIMIT ?"), args);
        const bool more = rows.size() > limit;
        if (more)
            rows.removeLast();
        // listOf hides rows after the page was cut, so a page can be shorter than its limit, or
        // even empty, while "has_more" is true. Clients must go by that flag and not by the number
        // of threads.
        HttpResponse answer = listOf(rows);
        Json body = Json::parse(answer.body.toStdString());
        body["has_more"] = more;
        return jsonResponse(200, body);
    };
    if (segmentsMatch(seg, {"threads"}) && ctx.is("GET"))
        return page(QStringLiteral("community_id = ?"), {communityId});

    if (segmentsMatch(seg, {"channels", "*", "threads"})) {
        // Looked up before the method is considered, so listing and starting both depend on the
        // member's access to the channel.
        const QVariantMap parent = access.require(seg[1]);
        if (ctx.is("GET")) {
            // Only the exact text "true" narrows the list, and it then also leaves out closed
            // threads. Without it, closed threads are listed too.
            const bool pinnedOnly = ctx.param("pinned") == QLatin1String("true");
            return page(QStringLiteral("parent_channel_id = ?%1")
                            .arg(pinnedOnly ? QStringLiteral(" AND is_pinned = 1 AND is_archived = 0") : QString()),
                        {seg[1]});
        }
        if (parent.value(QStringLiteral("type")).toString() != QLatin1String("text"))
            refuse(400, "INVALID_CHANNEL_TYPE", QStringLiteral("Threads hang off text channels only"));
        // Starting a thread takes the right to send as well as to view, and a member in a timeout
        // is turned away even with both.
        access.require(seg[1], kViewChannel | kSendMessages);
        core.refuseTimedOut(communityId, myId);
        // The limit is counted per member and community: five starts in 60 seconds. Those who may
        // manage the channel are not counted at all.
        if (!access.can(seg[1], kManageChannels))
            refuseWhileWaiting(m_threadStarts.take(communityId + QLatin1Char('|') + myId, kThreadsPerWindow,
                                                   kThreadWindowMs, core.nowMs()),
                               QStringLiteral("Too many threads; try again later"));
        const QString name = ctx.text("name").value_or(QString()).trimmed();
        if (name.isEmpty() || name.size() > kMaxThreadNameLength)
            refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), QStringLiteral("name"));
        const std::optional<QString> starter = ctx.text("thread_starter_message_id", false);
        // The first message is optional, but if given it must belong to this very channel; one
        // from another channel reads as not found.
        if (starter &&
            !core.db->one(QStringLiteral("SELECT 1 FROM messages WHERE id = ? AND channel_id = ?"), {*starter, seg[1]}))
            refuse(404, "MESSAGE_NOT_FOUND", QStringLiteral("Message not found"),
                   QStringLiteral("thread_starter_message_id"));
        const QString id = newId();
        const qint64 now = core.nowMs();
        // is_pinned and is_archived are not named, so the table's defaults apply: a new thread
        // starts pinned and open. Both times get the same value, so it sorts to the top at once.
        core.db->exec(
            QStringLiteral("INSERT INTO threads (id, community_id, parent_channel_id, name, creator_id,"
                           " starter_message_id, created_ms, last_activity_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            {id, communityId, seg[1], name, myId, starter ? QVariant(*starter) : QVariant(), now, now});
        const Json thread = threadJson(*core.db->one(QStringLiteral("SELECT * FROM threads WHERE id = ?"), {id}));
        core.broadcast(communityId, Json{{"type", "thread_created"}, {"channel_id", s(seg[1])}, {"thread", thread}});
        return jsonResponse(201, thread);
    }

    const bool pin = segmentsMatch(seg, {"threads", "*", "pin"}) && ctx.is("PATCH");
    const bool close = segmentsMatch(seg, {"threads", "*", "close"}) && ctx.is("POST");
    if (!pin && !close)
        return std::nullopt;
    // The thread's community is part of the lookup, so an id from elsewhere gets the same 404 as
    // one that does not exist.
    const auto row =
        core.db->one(QStringLiteral("SELECT * FROM threads WHERE id = ? AND community_id = ?"), {seg[1], communityId});
    // A thread under a channel the member may not view does not exist for them.
    if (!row || !access.can(row->value(QStringLiteral("parent_channel_id")).toString(), kViewChannel))
        refuse(404, "THREAD_NOT_FOUND", QStringLiteral("Thread not found"));
    const QString parentId = row->value(QStringLiteral("parent_channel_id")).toString();
    // Its creator may close or unpin a thread; a pin shows for everyone, so only a moderator pins.
    const bool pinning = pin && ctx.flag("is_pinned").value_or(false);
    // The creator passes without the permission only when closing or unpinning. A missing
    // "is_pinned" counts as not pinning here and is refused further down, before anything is
    // written.
    if (pinning || row->value(QStringLiteral("creator_id")).toString() != myId)
        needIn(access.channel(parentId), kManageChannels);
    const char *frameType = "thread_closed";
    if (pin) {
        const std::optional<bool> pinned = ctx.flag("is_pinned");
        if (!pinned)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("is_pinned is required"), QStringLiteral("is_pinned"));
        core.db->exec(QStringLiteral("UPDATE threads SET is_pinned = ? WHERE id = ?"), {*pinned ? 1 : 0, seg[1]});
        // The frame's type follows the new state, so unpinning has a name of its own; closing
        // keeps the one set above.
        frameType = *pinned ? "thread_pinned" : "thread_unpinned";
    } else {
        // Closing only marks the row. The thread stays in the ordinary lists with "is_archived"
        // set but drops out of the pinned ones.
        core.db->exec(QStringLiteral("UPDATE threads SET is_archived = 1 WHERE id = ?"), {seg[1]});
    }
    const Json thread = threadJson(*core.db->one(QStringLiteral("SELECT * FROM threads WHERE id = ?"), {seg[1]}));
    core.broadcast(communityId, Json{{"type", frameType}, {"channel_id", s(parentId)}, {"thread", thread}});
    return jsonResponse(200, Json{{"ok", true}, {"thread", thread}});
}

// Sends the complete list of those sitting in one channel, not just the change, so a client can
// replace what it shows. Call it after the seats were changed; an emptied channel is announced
// with an empty list.
void CommunityArea::announceVoiceChannel(const QString &communityId, const QString &channelId)
{
    Json users = Json::array();
    // Seats are keyed "<community>|<user>". The bar in the prefix keeps a community from matching
    // another whose id merely begins with the same text.
    for (auto it = m_voiceSeats.cbegin(); it != m_voiceSeats.cend(); ++it)
        if (it.key().startsWith(communityId + QLatin1Char('|')) && it.value()["channel_id"] == s(channelId))
            users.push_back(it.value()["user"]);
    // Only those who may see the channel hear who sits there.
    const QString text = QString::fromStdString(
        Json{{"type", "voice_presence_update"}, {"channel_id", s(channelId)}, {"users", users}}.dump(
            -1, ' ', false, Json::error_handler_t::replace));
    // A user can have several connections open. Their access is worked out once and kept for this
    // call, so three sockets of one user cost one check.
    QHash<QString, bool> sees;
    for (const Peer *p : std::as_const(core.peers)) {
        // Only signed-in sockets of this very community are considered; a peer without a socket
        // cannot be sent anything.
        if (!p->authenticated || p->scope != communityId || !p->ws)
            continue;
        auto it = sees.find(p->userId);
        if (it == sees.end())
            it = sees.insert(p->userId, core.accessOf(communityId, p->userId).can(channelId, kViewChannel));
        if (*it)
            p->ws->sendTextMessage(text);
    }
}

// Moves, disconnects, mutes or deafens a member who sits in a voice channel. All checks run before
// the first change, so a refused request leaves the seat as it was. After that each branch follows
// the same path: change the seat, tell the media side and the channel's viewers, then send the
// member a frame of their own.
std::optional<HttpResponse> CommunityArea::voiceModerationRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.size() != 2 || seg[0] != QLatin1String("voice") || !ctx.is("POST"))
        return std::nullopt;
    const QString action = seg[1];
    // Maps the action to the permission it takes, and 0 doubles as "not an action of ours", so the
    // request is passed on. The value also serves later to tell muting from deafening.
    const qint64 needed = action == QLatin1String("server-mute")                                     ? kMuteMembers
                          : action == QLatin1String("server-deafen")                                 ? kDeafenMembers
                          : action == QLatin1String("move") || action == QLatin1String("disconnect") ? kManageMembers
                                                                                                     : 0;
    if (needed == 0)
        return std::nullopt;
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    const QString userId = *ctx.text("user_id");
    std::optional<bool> value;
    // Mute and deafen carry the wanted state and do not toggle, so sending the same request twice
    // ends in the same state.
    if (needed == kMuteMembers || needed == kDeafenMembers) {
        value = ctx.flag(needed == kMuteMembers ? "muted" : "deafened");
        if (!value)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("The new state is required"));
    }
    // Read for a move only; *target may therefore be used in that branch alone.
    const std::optional<QString> target = action == QLatin1String("move") ? ctx.text("channel_id") : std::nullopt;

    // Rank first: nobody acts on themselves, on the owner, or on a member not ranked below them.
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    // Self and owner are tested before the seat, so these refusals do not depend on whether the
    // member is in voice.
    if (userId == myId)
        refuse(400, "CANNOT_TARGET_SELF", QStringLiteral("You cannot do that to yourself"));
    if (community && community->value(QStringLiteral("owner_id")).toString() == userId)
        refuse(403, "CANNOT_TARGET_OWNER", QStringLiteral("The owner cannot be moderated"));
    const auto seat = m_voiceSeats.find(communityId + QLatin1Char('|') + userId);
    if (seat == m_voiceSeats.end())
        refuse(404, "NOT_IN_VOICE", QStringLiteral("That member is not in a voice channel"));
    // Copied out of the seat on purpose: a move overwrites the channel and a disconnect erases the
    // seat, yet both still need the old channel afterwards.
    const QString from = q((*seat)["channel_id"].get<std::string>());
    MemberAccess access = core.accessOf(communityId, myId);
    access.require(from);
    // The permission is taken for the channel the member sits in, so rights given for one channel
    // do not reach into another.
    needIn(access.channel(from), needed);
    // Equal rank is refused too: position 5 can act on 4, but not on 5.
    if (core.highestRolePosition(communityId, userId) >= core.highestRolePosition(communityId, myId))
        refuse(403, "ROLE_HIERARCHY", QStringLiteral("That member's roles are not below yours"));

    // The member hears of it on their own community socket; the others through the seat list.
    if (action == QLatin1String("move")) {
        // A move needs the permission at both ends: in the channel left, checked above, and in the
        // one entered.
        const QVariantMap destination = access.require(*target);
        needIn(access.channel(destination), kManageMembers);
        if (destination.value(QStringLiteral("type")).toString() != QLatin1String("voice"))
            refuse(400, "INVALID_CHANNEL_TYPE", QStringLiteral("Members can only be moved to a voice channel"));
        if (*target == from)
            refuse(400, "ALREADY_THERE", QStringLiteral("That member is already in that channel"));
        // The member must be able to enter the room they are moved to.
        if (!core.accessOf(communityId, userId).can(*target, kViewChannel | kConnect))
            refuse(403, "TARGET_NO_ACCESS", QStringLiteral("That member cannot join that channel"));
        (*seat)["channel_id"] = s(*target);
        settleStreamFlags(communityId, userId, *seat); // nothing is published in the new room yet
        // The seat already names the new channel, so the first list no longer has the member and
        // the second one does. Announcing before the change would show them in the old room.
        announceVoiceChannel(communityId, from);
        announceVoiceChannel(communityId, *target);
        // The seat no longer knows the old channel, so it is handed over here.
        core.mediaAuthority->moved(communityId, userId, from);
        core.sendToUserIn(communityId, userId,
                          Json{{"type", "voice_move"}, {"channel_id", s(*target)}, {"from_channel_id", s(from)}});
    } else if (action == QLatin1String("disconnect")) {
        // Erased before the announcement, so the list sent out is already without the member. The
        // iterator is invalid from here on, and the code below uses only the copied ids.
        m_voiceSeats.erase(seat);
        announceVoiceChannel(communityId, from);
        core.mediaAuthority->disconnect(communityId, userId);
        core.sendToUserIn(communityId, userId, Json{{"type", "voice_kick"}, {"channel_id", s(from)}});
    } else {
        const bool mute = needed == kMuteMembers;
        // The held state lives apart from the seat under the same key, and the disconnect branch
        // above does not clear it. A member without an entry gets a fresh one here.
        ServerVoice &held = m_serverVoice[communityId + QLatin1Char('|') + userId];
        (mute ? held.muted : held.deafened) = *value;
        (*seat)["user"][mute ? "server_muted" : "server_deafened"] = *value;
        // A deafened member is not heard either.
        core.mediaAuthority->setServerMuted(communityId, userId, held.muted || held.deafened);
        // Muting leaves deafening alone, but deafening also touches the mute. If a member is both
        // and "muted" becomes false, held.deafened still keeps them silent; lifting the deafening
        // as well makes them heard again.
        if (!mute)
            core.mediaAuthority->setServerDeafened(communityId, userId, held.deafened);
        // Sent after the user entry in the seat was changed, because the list is built from those
        // entries and shows the new mark to everyone in view of the channel.
        announceVoiceChannel(communityId, from);
        core.sendToUserIn(communityId, userId,
                          Json{{"type", mute ? "voice_server_mute" : "voice_server_deafen"},
                               {"channel_id", s(from)},
                               {mute ? "server_muted" : "server_deafened", *value}});
    }
    return jsonResponse(200, Json{{"ok", true}});
}

} // namespace localsvc
