/*
 * Turns roles, channel overrides and visibility into permission bits, then uses those bits to
 * refuse requests and to choose which sockets receive a pushed frame. MemberAccess answers for one
 * user and keeps what it has read, so it reflects the database as of its first look.
 * ChannelAudience answers for one frame and builds a MemberAccess per user only when its
 * single-query shortcut does not settle the matter. The Core functions at the end supply
 * membership and community bits, and apply the result to the open peers.
 */
#include "access.h"

#include "database.h"
#include "handler_support.h"

namespace localsvc {

MemberAccess::MemberAccess(Database &db, QString communityId, QString userId, bool member, qint64 communityBits)
    : m_db(db), m_communityId(std::move(communityId)), m_userId(std::move(userId)), m_member(member),
      m_bits(member ? communityBits : 0)
{}

// An unknown channel id yields 0, and that 0 is remembered too, so asking again costs no query.
qint64 MemberAccess::channel(const QString &channelId)
{
    if (const auto it = m_channels.constFind(channelId); it != m_channels.cend())
        return *it;
    const auto row =
        m_db.one(QStringLiteral("SELECT id, community_id, visibility FROM channels WHERE id = ?"), {channelId});
    const qint64 bits = row ? channel(*row) : 0;
    m_channels.insert(channelId, bits);
    return bits;
}

// Works from the row's id, community_id and visibility, so a row passed in must carry all three.
// This overload does not store its result; the callers that know the id do.
qint64 MemberAccess::channel(const QVariantMap &row)
{
    if (!m_member || row.value(QStringLiteral("community_id")).toString() != m_communityId)
        return 0;
    // Overrides cannot take anything from an administrator, so this returns before any role or
    // override is read.
    if ((m_bits & kAdministrator) != 0 || m_bits == kAll)
        return kAll;
    // The optional tells "not read yet" from "read, but no roles", so the query runs at most once
    // per object even when the set stays empty.
    if (!m_roles) {
        m_roles.emplace();
        for (const QVariantMap &r :
             m_db.all(QStringLiteral("SELECT id FROM roles WHERE community_id = ? AND (is_default = 1 OR id IN"
                                     " (SELECT role_id FROM member_roles WHERE community_id = ? AND user_id = ?))"),
                      {m_communityId, m_communityId, m_userId}))
            m_roles->insert(r.value(QStringLiteral("id")).toString());
    }
    qint64 bits = m_bits;
    qint64 defaultAllow = 0, defaultDeny = 0, roleAllow = 0, roleDeny = 0, memberAllow = 0, memberDeny = 0;
    // The left join keeps member overrides, which match no role; COALESCE then gives them
    // is_default 0. Allows and denies are gathered per tier first because rows arrive in no set
    // order and several roles may each have one.
    for (const QVariantMap &o :
         m_db.all(QStringLiteral("SELECT o.target_type, o.target_id, o.allow, o.deny, COALESCE(r.is_default, 0) AS"
                                 " is_default FROM channel_overrides o LEFT JOIN roles r ON o.target_type = 'role'"
                                 " AND r.id = o.target_id WHERE o.channel_id = ?"),
                  {row.value(QStringLiteral("id"))})) {
        const QString target = o.value(QStringLiteral("target_id")).toString();
        const qint64 allow = o.value(QStringLiteral("allow")).toLongLong();
        const qint64 deny = o.value(QStringLiteral("deny")).toLongLong();
        if (o.value(QStringLiteral("target_type")).toString() == QLatin1String("member")) {
            if (target == m_userId) {
                memberAllow |= allow;
                memberDeny |= deny;
            }
        } else if (m_roles->contains(target)) {
            if (o.value(QStringLiteral("is_default")).toBool()) {
                defaultAllow |= allow;
                defaultDeny |= deny;
            } else {
                roleAllow |= allow;
                roleDeny |= deny;
            }
        }
    }
    // Each tier clears its denies before adding its allows, so within a tier an allow beats a
    // deny, and a later tier beats an earlier one. With bits 0011, a default deny of 0010 leaves
    // 0001, a role allow of 0010 gives 0011, and a member deny of 0001 ends at 0010.
    bits = (bits & ~defaultDeny) | defaultAllow;
    bits = (bits & ~roleDeny) | roleAllow;
    bits = (bits & ~memberDeny) | memberAllow;
    // Only those an override lets in see a channel that is not public.
    const QString visibility = row.value(QStringLiteral("visibility")).toString();
    // This can only take the view bit away. If a role allows viewing but the member tier denies
    // it, the bit is already gone and stays gone. An empty visibility counts as public.
    if (!visibility.isEmpty() && visibility != QLatin1String("public") &&
        ((defaultAllow | roleAllow | memberAllow) & kViewChannel) == 0)
        bits &= ~kViewChannel;
    // Nothing is done in a channel one cannot see.
    return (bits & kViewChannel) ? (bits & kAll) : 0;
}

QVariantMap MemberAccess::require(const QString &channelId, qint64 bits)
{
    // Matching on the community as well makes a channel of another community look the same as one
    // that does not exist.
    const auto row = m_db.one(QStringLiteral("SELECT * FROM channels WHERE id = ? AND community_id = ?"),
                              {channelId, m_communityId});
    if (!row)
        refuse(404, "CHANNEL_NOT_FOUND", QStringLiteral("Channel not found"));
    const qint64 mine = channel(*row);
    m_channels.insert(channelId, mine);
    // Visibility is tested before the requested bits, so a hidden channel gives the same 404 as a
    // missing one, whatever was asked for.
    if ((mine & kViewChannel) == 0) {
        if (row->value(QStringLiteral("visibility")).toString() == QLatin1String("hidden"))
            refuse(404, "CHANNEL_NOT_FOUND", QStringLiteral("Channel not found"));
        refuse(403, "NO_CHANNEL_ACCESS", QStringLiteral("You cannot see this channel"));
    }
    // Every requested bit must be held: with 011 held and 101 requested, the overlap is 001, so
    // the request is refused.
    if ((mine & bits) != bits)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You do not have permission to do that"));
    return *row;
}

// Members are read once here, so later joins or departures do not change this object's answers. An
// empty channel id means the frame concerns the whole community.
ChannelAudience::ChannelAudience(Database &db, const QString &communityId, const QString &channelId,
                                 std::function<qint64(const QString &)> communityBits)
    : m_db(db), m_communityId(communityId), m_channelId(channelId), m_communityBits(std::move(communityBits))
{
    for (const QVariantMap &r :
         m_db.all(QStringLiteral("SELECT user_id FROM members WHERE community_id = ?"), {communityId}))
        m_members.insert(r.value(QStringLiteral("user_id")).toString());
    if (channelId.isEmpty()) {
        m_everyMember = true;
        return;
    }
    // One query decides whether all members would get the same answer; if so, hears() needs no
    // calculation per user.
    const auto plain = m_db.one(
        QStringLiteral("SELECT c.visibility, (SELECT COUNT(*) FROM channel_overrides o WHERE o.channel_id = c.id) AS"
                       " overrides, (SELECT permissions FROM roles r WHERE r.community_id = c.community_id AND"
                       " r.is_default = 1) AS everyone FROM channels c WHERE c.id = ? AND c.community_id = ?"),
        {channelId, communityId});
    // A channel that is gone has no audience but the members.
    m_everyMember = !plain || (plain->value(QStringLiteral("visibility")).toString() == QLatin1String("public") &&
                               plain->value(QStringLiteral("overrides")).toLongLong() == 0 &&
                               (plain->value(QStringLiteral("everyone")).isNull() ||
                                (plain->value(QStringLiteral("everyone")).toLongLong() & kViewChannel) != 0));
}

bool ChannelAudience::hears(const QString &userId)
{
    if (!m_members.contains(userId))
        return false;
    if (m_everyMember)
        return true;
    // A user with several open sockets is worked out once and then answered from here.
    if (const auto it = m_decided.constFind(userId); it != m_decided.cend())
        return *it;
    MemberAccess access(m_db, m_communityId, userId, true, m_communityBits(userId));
    const bool sees = access.can(m_channelId, kViewChannel);
    m_decided.insert(userId, sees);
    return sees;
}

// Only an explicit boolean false keeps guests out. Parsing runs without exceptions, so malformed
// or empty settings give a non-object and the answer is true; so does a string such as "false".
bool guestsMayJoin(const QVariantMap &community)
{
    const Json settings =
        Json::parse(community.value(QStringLiteral("settings")).toString().toStdString(), nullptr, false);
    if (!settings.is_object())
        return true;
    const auto it = settings.find("allow_guest_join");
    return it == settings.end() || !it->is_boolean() || it->get<bool>();
}

// ---- the service's use of it ----------------------------------------------------------------------

namespace {
// The channel a community frame is about: its "channel_id", or that of the message or poll it
// carries; empty when none.
QString channelOfFrame(const Json &frame)
{
    // The frame's own channel_id wins over a nested one. Each key is checked with contains first,
    // because operator[] on a const Json must not be given a missing key.
    for (const Json *holder : {&frame, frame.contains("message") ? &frame["message"] : nullptr,
                               frame.contains("poll") ? &frame["poll"] : nullptr}) {
        if (holder && holder->is_object())
            if (const auto it = holder->find("channel_id"); it != holder->end() && it->is_string())
                return q(it->get<std::string>());
    }
    return QString();
}
} // namespace

// Permissions are looked up only for a member; anyone else gets an object whose channel bits are
// all 0.
MemberAccess Core::accessOf(const QString &communityId, const QString &userId)
{
    const bool member = community->isMember(communityId, userId);
    return MemberAccess(*db, communityId, userId, member, member ? memberPermissions(communityId, userId) : 0);
}

void Core::refuseTimedOut(const QString &communityId, const QString &userId)
{
    const auto member = db->one(QStringLiteral("SELECT timeout_until_ms, timeout_reason FROM members"
                                               " WHERE community_id = ? AND user_id = ?"),
                                {communityId, userId});
    if (!member || member->value(QStringLiteral("timeout_until_ms")).isNull())
        return;
    const qint64 until = member->value(QStringLiteral("timeout_until_ms")).toLongLong();
    // The end is exclusive: a timeout until 1000 no longer holds when the clock reads 1000.
    if (until <= nowMs())
        return;
    const QString reason = member->value(QStringLiteral("timeout_reason")).toString();
    Refusal r{403, "timed_out", QStringLiteral("timed_out"), QString()};
    r.extra = Json{{"until", s(iso(until))}, {"reason", reason.isEmpty() ? Json() : Json(s(reason))}};
    throw r;
}

bool Core::isTimedOut(const QString &communityId, const QString &userId)
{
    // Reuses the throwing check so both follow one rule. Only a Refusal means "timed out"; other
    // exceptions pass through to the caller.
    try {
        refuseTimedOut(communityId, userId);
    } catch (const Refusal &) {
        return true;
    }
    return false;
}

// An empty communityId matches the user's sockets in every scope and closes them with 4001;
// otherwise only that community's are closed, with 4003. A null farewell sends nothing before the
// close.
void Core::closeMemberSockets(const QString &communityId, const QString &userId, const Json &farewell)
{
    const QString last = farewell.is_null() ? QString() : QString::fromStdString(farewell.dump());
    const QList<Peer *> open = peers; // closing may end a peer
    for (Peer *p : open) {
        if ((!communityId.isEmpty() && p->scope != communityId) || p->userId != userId || !p->ws)
            continue;
        // Nothing more reaches it, whatever is still queued for the community.
        p->authenticated = false;
        if (!last.isEmpty())
            p->ws->sendTextMessage(last);
        if (communityId.isEmpty())
            p->ws->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("ACCOUNT_BANNED"));
        else
            p->ws->close(QWebSocketProtocol::CloseCode(4003), QStringLiteral("NOT_A_MEMBER"));
    }
}

void Core::relay(const QString &scope, const Json &frame, const QString &exceptUserId)
{
    // Serialised once for all receivers. Invalid UTF-8 is replaced instead of making dump throw,
    // which would lose the frame for everybody.
    const QString text = QString::fromStdString(frame.dump(-1, ' ', false, Json::error_handler_t::replace));
    // The core scope is not a community, so being authenticated there is enough and no audience is
    // built.
    if (scope == QLatin1String("core")) {
        for (const Peer *p : std::as_const(peers))
            if (p->authenticated && p->scope == scope && p->ws && p->userId != exceptUserId)
                p->ws->sendTextMessage(text);
        return;
    }
    // Membership and the channel's access are read now, not when the frame was made.
    std::optional<ChannelAudience> audience;
    for (const Peer *p : std::as_const(peers)) {
        if (!p->authenticated || p->scope != scope || !p->ws || p->userId == exceptUserId)
            continue;
        // Built at the first peer that qualifies, so a frame with no possible receiver costs no
        // query. The lambda holds scope by reference, which is valid because the audience ends
        // with this call.
        if (!audience)
            audience.emplace(*db, scope, channelOfFrame(frame),
                             [this, &scope](const QString &userId) { return memberPermissions(scope, userId); });
        if (audience->hears(p->userId))
            p->ws->sendTextMessage(text);
    }
}

} // namespace localsvc
