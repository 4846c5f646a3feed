// The soundboard of a community: its sounds and the built-ins it hides (SQLite), the member's
// rights and block, and the blocked members for those who may block (GET "/soundboard"); a
// member's block (PUT "/soundboard/blocks/<user id>"), which the administrator, soundboard
// managers and those who may mute members may set; hiding a built-in (PUT
// "/soundboard/defaults/<id>") for soundboard managers, the administrator and the owner. And the "soundboard_play"
// frame: heard only from a member seated in that voice channel with the right to use the soundboard there, neither
// blocked, timed out nor server-muted, for a sound of this server or an unhidden built-in; "soundboard_played" goes to
// everyone who may view the channel.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {

constexpr qint64 kMayBlock = kAdministrator | kManageSoundboard | kMuteMembers;
constexpr qint64 kMayManage = kAdministrator | kManageSoundboard;
constexpr qint64 kMayUse = kAdministrator | kUseSoundboard;

// The built-ins every server offers, by their full ids.
bool isBuiltIn(const QString &id)
{
    static const QStringList slugs{QStringLiteral("airhorn"),      QStringLiteral("rimshot"),
                                   QStringLiteral("sad_trombone"), QStringLiteral("crickets"),
                                   QStringLiteral("applause"),     QStringLiteral("boing"),
                                   QStringLiteral("ding"),         QStringLiteral("record_scratch"),
                                   QStringLiteral("laugh"),        QStringLiteral("slide_whistle"),
                                   QStringLiteral("wrong_buzzer"), QStringLiteral("tada"),
                                   QStringLiteral("bonk"),         QStringLiteral("aww"),
                                   QStringLiteral("woah")};
    return id.startsWith(QLatin1String("vebrin:")) && slugs.contains(id.mid(7));
}

} // namespace

// Made on every use: a refused request rolls back its transaction, a table made in it too.
void CommunityArea::ensureSoundboardTables()
{
    core.db->exec(
        QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_sounds (id TEXT PRIMARY KEY, community_id TEXT NOT NULL,"
                       " name TEXT NOT NULL, emoji TEXT NOT NULL DEFAULT '', upload_id TEXT, start_ms INTEGER NOT NULL,"
                       " end_ms INTEGER NOT NULL, created_by TEXT NOT NULL, created_ms INTEGER NOT NULL)"));
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_hidden (community_id TEXT NOT NULL,"
                                 " sound_id TEXT NOT NULL, PRIMARY KEY (community_id, sound_id))"));
    core.db->exec(QStringLiteral("CREATE TABLE IF NOT EXISTS soundboard_blocks (community_id TEXT NOT NULL,"
                                 " user_id TEXT NOT NULL, PRIMARY KEY (community_id, user_id))"));
}

bool CommunityArea::soundboardBlocked(const QString &communityId, const QString &userId)
{
    ensureSoundboardTables();
    return core.db
        ->one(QStringLiteral("SELECT 1 AS x FROM soundboard_blocks WHERE community_id = ? AND user_id = ?"),
              {communityId, userId})
        .has_value();
}

bool CommunityArea::maySoundboardManage(const QString &communityId, const QString &userId)
{
    if ((core.accessOf(communityId, userId).community() & kMayManage) != 0)
        return true;
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    return community && community->value(QStringLiteral("owner_id")).toString() == userId;
}

Json CommunityArea::soundJson(const QVariantMap &row)
{
    const QString uploadId = row.value(QStringLiteral("upload_id")).toString();
    Json sound{{"id", s(row.value(QStringLiteral("id")).toString())},
               {"name", s(row.value(QStringLiteral("name")).toString())},
               {"emoji", s(row.value(QStringLiteral("emoji")).toString())},
               {"start_ms", row.value(QStringLiteral("start_ms")).toLongLong()},
               {"end_ms", row.value(QStringLiteral("end_ms")).toLongLong()},
               {"created_by", s(row.value(QStringLiteral("created_by")).toString())}};
    if (!uploadId.isEmpty())
        sound["url"] = core.mediaUrl(QVariant(QStringLiteral("/attachments/") + uploadId));
    return sound;
}

std::optional<HttpResponse> CommunityArea::soundboardRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.isEmpty() || seg[0] != QLatin1String("soundboard"))
        return std::nullopt;
    ensureSoundboardTables();
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    const qint64 bits = core.accessOf(communityId, myId).community();
    if (seg.size() == 1 && ctx.is("GET")) {
        Json users = Json::array();
        if ((bits & kMayBlock) != 0) {
            for (const QVariantMap &row :
                 core.db->all(QStringLiteral("SELECT user_id FROM soundboard_blocks WHERE community_id = ?"
                                             " ORDER BY user_id"),
                              {communityId}))
                users.push_back(s(row.value(QStringLiteral("user_id")).toString()));
        }
        Json sounds = Json::array();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT * FROM soundboard_sounds WHERE community_id = ?"
                                         " ORDER BY created_ms, id"),
                          {communityId}))
            sounds.push_back(soundJson(row));
        Json hidden = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT sound_id FROM soundboard_hidden WHERE community_id = ? ORDER BY sound_id"),
                 {communityId}))
            hidden.push_back(s(row.value(QStringLiteral("sound_id")).toString()));
        const bool mayUse = (bits & kMayUse) != 0;
        const bool isBlocked = soundboardBlocked(communityId, myId);
        const bool timedOut = core.isTimedOut(communityId, myId);
        return jsonResponse(200, Json{{"sounds", sounds},
                                      {"hidden_defaults", hidden},
                                      {"can_use", mayUse && !isBlocked && !timedOut},
                                      {"can_add", maySoundboardManage(communityId, myId) && !isBlocked && !timedOut},
                                      {"has_use", mayUse},
                                      {"blocked", isBlocked},
                                      {"blocked_users", users}});
    }
    if (seg.size() == 3 && seg[1] == QLatin1String("blocks") && ctx.is("PUT"))
        return soundboardBlock(ctx, seg[2], bits);
    if (seg.size() == 3 && seg[1] == QLatin1String("defaults") && ctx.is("PUT")) {
        const QString soundId = seg[2];
        soundboardRefuseManage(communityId, myId);
        const std::optional<bool> hidden = ctx.flag("hidden");
        if (!hidden)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("hidden is required"), QStringLiteral("hidden"));
        if (!isBuiltIn(soundId))
            refuse(404, "SOUND_NOT_FOUND", QStringLiteral("No such built-in sound"));
        if (*hidden)
            core.db->exec(
                QStringLiteral("INSERT OR IGNORE INTO soundboard_hidden (community_id, sound_id) VALUES (?, ?)"),
                {communityId, soundId});
        else
            core.db->exec(QStringLiteral("DELETE FROM soundboard_hidden WHERE community_id = ? AND sound_id = ?"),
                          {communityId, soundId});
        core.broadcast(communityId, Json{{"type", "soundboard_updated"}});
        return jsonResponse(200, Json{{"ok", true}, {"sound_id", s(soundId)}, {"hidden", *hidden}});
    }
    return std::nullopt;
}

void CommunityArea::soundboardRefuseManage(const QString &communityId, const QString &userId)
{
    if (!maySoundboardManage(communityId, userId))
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not manage soundboard sounds"));
    if (soundboardBlocked(communityId, userId))
        refuse(403, "SOUNDBOARD_BLOCKED", QStringLiteral("You are blocked from the soundboard"));
    core.refuseTimedOut(communityId, userId);
}

HttpResponse CommunityArea::soundboardBlock(Ctx &ctx, const QString &userId, qint64 bits)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    if ((bits & kMayBlock) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not block soundboard sounds"));
    const std::optional<bool> block = ctx.flag("blocked");
    if (!block)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("blocked is required"), QStringLiteral("blocked"));
    if (userId == myId)
        refuse(400, "CANNOT_TARGET_SELF", QStringLiteral("You cannot do that to yourself"));
    if (!isMember(communityId, userId))
        refuse(404, "NOT_A_MEMBER", QStringLiteral("That user is not a member"));
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    if (community && community->value(QStringLiteral("owner_id")).toString() == userId)
        refuse(403, "CANNOT_TARGET_OWNER", QStringLiteral("The owner cannot be blocked"));
    if (*block)
        core.db->exec(QStringLiteral("INSERT OR IGNORE INTO soundboard_blocks (community_id, user_id) VALUES (?, ?)"),
                      {communityId, userId});
    else
        core.db->exec(QStringLiteral("DELETE FROM soundboard_blocks WHERE community_id = ? AND user_id = ?"),
                      {communityId, userId});
    core.sendToUserIn(communityId, userId, Json{{"type", "soundboard_block"}, {"blocked", *block}});
    return jsonResponse(200, Json{{"ok", true}, {"user_id", s(userId)}, {"blocked", *block}});
}

void CommunityArea::soundboardPlayFrame(Peer *peer, const QString &channelId, const Json &frame)
{
    ensureSoundboardTables();
    const QString &community = peer->scope;
    const Json soundValue = frame.value("sound_id", Json());
    if (!soundValue.is_string())
        return;
    const QString soundId = q(soundValue.get<std::string>());
    // Who plays is the socket's account, seated in this very channel.
    const QString seatKey = community + QLatin1Char('|') + peer->userId;
    const auto seat = m_voiceSeats.constFind(seatKey);
    if (seat == m_voiceSeats.cend() || (*seat)["channel_id"] != s(channelId))
        return;
    MemberAccess access = core.accessOf(community, peer->userId);
    if ((access.channel(channelId) & kMayUse) == 0 || soundboardBlocked(community, peer->userId) ||
        core.isTimedOut(community, peer->userId) || m_serverVoice.value(seatKey).muted)
        return;
    if (isBuiltIn(soundId)) {
        if (core.db->one(QStringLiteral("SELECT 1 AS x FROM soundboard_hidden WHERE community_id = ? AND sound_id = ?"),
                         {community, soundId}))
            return;
    } else if (!core.db->one(QStringLiteral("SELECT id FROM soundboard_sounds WHERE id = ? AND community_id = ?"),
                             {soundId, community})) {
        return;
    }
    const QString text = QString::fromStdString(Json{
        {"type", "soundboard_played"},
        {"channel_id", s(channelId)},
        {"sound_id", s(soundId)},
        {"user_id", s(peer->userId)}}.dump(-1, ' ', false, Json::error_handler_t::replace));
    QHash<QString, bool> sees;
    for (const Peer *p : std::as_const(core.peers)) {
        if (!p->authenticated || p->scope != community || !p->ws)
            continue;
        auto it = sees.find(p->userId);
        if (it == sees.end())
            it = sees.insert(p->userId, core.accessOf(community, p->userId).can(channelId, kViewChannel));
        if (*it)
            p->ws->sendTextMessage(text);
    }
}

} // namespace localsvc
