// Community services of the local service: roles and permission checks, the member list with its
// ETag, the own membership, kicks, bans and timeouts, server settings, invites, bots, categories,
// channel changes and overrides.
#include <QCryptographicHash>
#include <QMetaObject>

#include <algorithm>
#include <limits>

#include "access.h"
#include "community_rank.h"
#include "database.h"
#include "handler_support.h"
#include "media_authority.h"
#include "permissions.h"
#include "settings_values.h"

namespace localsvc {
namespace {

// Answers requests inside one community by comparing the path segments with one route after
// another and returning the first reply that fits; an empty result tells the caller that no route
// here took the request. The caller's permission bits are read once at the top, and the lambdas
// defined beside them check names, reasons, rank and row lookups for the routes further down. A
// typical change checks permission first, then the fields and the target, then writes to the
// database, records an audit entry and queues a broadcast. Refusals leave the handler at once, so
// checks have to stand ahead of the writes they guard. Role routes get the first look, before any
// route written out here.
constexpr int kMaxCommunityNameLength = 100;
// Counted in QString units (UTF-16) after trimming, so surrounding blanks do not use up the limit.
constexpr int kMaxReasonLength = 512;
// In seconds: 28 * 24 * 3600 = 2,419,200. The timeout route multiplies by 1000 when it stores the
// end as a millisecond time, which is why the type is 64 bits wide.
constexpr qint64 kMaxTimeoutSecs = 28 * 24 * 3600;

// Returns nothing, so callers use it as a bare statement and count on needBit to end the request
// when the bit is missing. Code after a call runs as if the permission is held.
void need(qint64 mine, qint64 bit)
{
    needBit(mine, bit);
}

// A ban's id: stable for one ban of one user (a new ban of the same user is another).
QString banId(const QString &communityId, const QString &userId, const QString &createdAt)
{
    // The separator keeps different splits apart: "ab" and "c" hash as "ab|c", while "a" and "bc"
    // hash as "a|bc". The first 24 hex digits are kept, which is 96 bits of the SHA-256. The id is
    // worked out anew for each listing and is not stored, so changing this formula changes the ids
    // of existing bans too.
    return QString::fromLatin1(
        QCryptographicHash::hash((communityId + QLatin1Char('|') + userId + QLatin1Char('|') + createdAt).toUtf8(),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(24));
}

// A tag made from the content alone: equal bodies give equal tags, with no version counter to keep
// up to date. It keeps 32 hex digits (128 bits), and the double quotes are part of the value, as
// HTTP wants for an ETag. The comparison with the request header therefore includes them.
QString etagOf(const QByteArray &body)
{
    return QLatin1Char('"') +
           QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Sha256).toHex().left(32)) +
           QLatin1Char('"');
}

// Settings the community server keeps, with the JSON type each takes.
enum class Kind { text, flag, number, texts, object };
// The list of keys a settings change may contain. A key without a row here is refused as
// UNKNOWN_FIELD, and a key without an entry in defaultSettings is absent from the reply until
// someone sets it, so a new setting belongs in both.
const QList<QPair<const char *, Kind>> &settingKeys()
{
    // Built once and returned by reference. The lookup in the settings route calls this function
    // for the begin, the end and the final comparison, and those iterators can be compared because
    // they all come from this one list.
    static const QList<QPair<const char *, Kind>> keys = {
        {"server_name", Kind::text},
        {"server_icon_url", Kind::text},
        {"registration_mode", Kind::text},
        {"push_notifications_enabled", Kind::flag},
        {"push_content_enabled", Kind::flag},
        {"push_sender_name_enabled", Kind::flag},
        {"show_voice_activity", Kind::flag},
        {"allow_external_emojis", Kind::flag},
        {"allow_personal_emojis", Kind::flag},
        {"allow_guest_join", Kind::flag},
        {"guest_autokick_days", Kind::number},
        {"spam_max_messages_per_minute", Kind::number},
        {"spam_timeout_seconds", Kind::number},
        {"welcome_enabled", Kind::flag},
        {"welcome_channel_id", Kind::text},
        {"welcome_message", Kind::text},
        {"welcome_image_urls", Kind::texts},
        {"welcome_mode", Kind::text},
        {"welcome_image_overlays", Kind::object},
    };
    return keys;
}

// The base that stored settings are laid over, so a community that has saved nothing still gets a
// full object. The server name starts as the community's own name; the other values are fixed
// here.
Json defaultSettings(const QVariantMap &community)
{
    return Json{{"server_name", s(community.value(QStringLiteral("name")).toString())},
                {"server_icon_url", ""},
                {"registration_mode", "invite"},
                {"push_notifications_enabled", true},
                {"push_content_enabled", true},
                {"push_sender_name_enabled", true},
                {"show_voice_activity", true},
                {"allow_external_emojis", true},
                {"allow_personal_emojis", true},
                {"allow_guest_join", true},
                {"guest_autokick_days", 0},
                {"spam_max_messages_per_minute", 0},
                {"spam_timeout_seconds", 300},
                {"welcome_enabled", false},
                {"welcome_channel_id", ""},
                {"welcome_message", ""},
                {"welcome_image_urls", Json::array()},
                {"welcome_mode", "default"},
                {"welcome_image_overlays", Json::object()}};
}

// Checks the JSON type and a rough size for one value; whether a value makes sense for its setting
// is left to checkSettingValues. A null fits no kind, so a setting cannot be reset by sending
// null.
bool fits(const Json &v, Kind kind)
{
    switch (kind) {
    case Kind::text:
        // The size is that of the UTF-8 std::string, so it counts bytes: 4000 plain ASCII letters
        // fit, but only 2000 letters of two bytes each.
        return v.is_string() && v.get_ref<const std::string &>().size() <= 4000;
    case Kind::flag:
        return v.is_boolean();
    case Kind::number:
        // A number written with a fraction, such as 5.0, is not an integer to the JSON library and
        // is refused. An unsigned value too large for qint64 turns negative in the conversion and
        // fails the lower bound.
        return v.is_number_integer() && v.get<qint64>() >= 0 && v.get<qint64>() <= 1000000;
    case Kind::texts:
        return v.is_array() && v.size() <= 20 &&
               std::all_of(v.begin(), v.end(), [](const Json &e) { return e.is_string(); });
    case Kind::object:
        return v.is_object() && v.size() <= 20;
    }
    return false;
}

} // namespace

// ---- community side (members only)

std::optional<HttpResponse> CommunityArea::communityRoutes(Ctx &ctx, const QString &communityId, const QStringList &seg,
                                                           const QVariantMap &me, const QVariantMap &community)
{
    const QString myId = me.value(QStringLiteral("id")).toString();
    const QString ownerId = community.value(QStringLiteral("owner_id")).toString();
    // Trims before measuring, so 100 letters with blanks around them pass, while blanks alone
    // count as empty and are refused. An empty string comes back only when an optional field was
    // left out; a name that was sent is either valid or refused.
    auto name = [](Ctx &c, const char *key, bool required) {
        const auto text = c.text(key, required);
        if (!text)
            return QString();
        const QString trimmed = text->trimmed();
        if (trimmed.isEmpty() || trimmed.size() > kMaxCommunityNameLength)
            refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), QLatin1String(key));
        return trimmed;
    };
    auto reasonOf = [](Ctx &c) {
        const QString reason = c.text("reason", false).value_or(QString()).trimmed();
        if (reason.size() > kMaxReasonLength)
            refuse(400, "INVALID_FIELD", QStringLiteral("The reason is too long"), QStringLiteral("reason"));
        // A default QString is null, and Qt SQL binds a null string as NULL. The literal is empty
        // but not null, so a missing reason is stored as an empty text.
        return reason.isEmpty() ? QStringLiteral("") : reason; // the column takes no NULL
    };
    // Read once for the whole request. The permission checks below and the rank object work from
    // this same value, so they cannot disagree within one request.
    const qint64 mine = core.memberPermissions(communityId, myId);
    // Gives an empty optional for someone who is not a member, where the role, category and
    // channel lookups refuse instead. Callers use it both to fetch the row and to ask whether a
    // membership exists.
    auto memberRow = [this, &communityId](const QString &userId) {
        return core.db->one(QStringLiteral("SELECT * FROM members WHERE community_id = ? AND user_id = ?"),
                            {communityId, userId});
    };
    // Carries the caller's id, the owner's id and the caller's bits, so that rank checks on
    // members, on roles and on permission bits all judge the same person. The two small lambdas
    // below shorten its calls.
    const Rank rank{core, communityId, myId, ownerId, mine};
    auto target = [&rank](const QString &userId) { rank.target(userId); };
    // Matching on the community as well as the id makes a role of another community look the same
    // as one that does not exist. The category and channel lookups follow the same rule.
    auto roleRow = [this, &communityId](const QString &roleId) {
        const auto row = core.db->one(QStringLiteral("SELECT * FROM roles WHERE id = ? AND community_id = ?"),
                                      {roleId, communityId});
        if (!row)
            refuse(404, "ROLE_NOT_FOUND", QStringLiteral("role not found"));
        return *row;
    };
    auto grantable = [&rank](qint64 bits) { rank.grantable(bits); };
    // Reads the row again, so the frame carries what was just written; call it after the update.
    // If the membership is gone, nothing is sent.
    auto memberUpdated = [&](const QString &userId) {
        if (const auto row = memberRow(userId))
            core.broadcastLater(communityId,
                                Json{{"type", "member_updated"}, {"member", core.memberJson(communityId, *row)}});
    };
    // Told to the others once written; the member hears it last before the socket closes.
    auto memberRemoved = [&](const QString &userId, const char *reason, const QString &banReason = QString()) {
        // One frame serves both the broadcast and the farewell to the removed member. Callers
        // delete the membership first and then call this, which also ends the user's media
        // connection to this community.
        const Json frame{{"type", "member_removed"},
                         {"user_id", s(userId)},
                         {"server_id", s(communityId)},
                         {"reason", reason},
                         {"ban_reason", s(banReason)}};
        core.broadcastLater(communityId, frame);
        core.closeMemberSockets(communityId, userId, frame);
        core.mediaAuthority->disconnect(communityId, userId);
    };
    core.ensureDefaultRole(communityId);
    // An empty answer means that the path was not a role route and the search goes on below.
    if (auto answer = roleRoutes(ctx, communityId, seg, myId, ownerId))
        return answer;

    // The own membership.
    if (segmentsMatch(seg, {"members", "me"})) {
        if (ctx.is("GET")) {
            // The row is used without a test because this handler serves members only; the
            // caller's membership has to exist by now.
            Json member = core.memberJson(communityId, *memberRow(myId));
            member["role"] = myId == ownerId ? "owner" : "member";
            member["owner"] = myId == ownerId;
            member["profile"] = core.central->userJson(me, false);
            return jsonResponse(200, member);
        }
        if (ctx.is("PATCH")) {
            // The three fields are independent. One that is left out keeps its column as it is,
            // while one sent blank clears it to NULL.
            const auto nickname = ctx.text("nickname", false);
            const auto avatar = ctx.text("avatar_url", false);
            const auto hat = ctx.text("worn_hat_id", false);
            if (nickname && nickname->size() > 32)
                refuse(400, "INVALID_FIELD", QStringLiteral("The nickname is too long"), QStringLiteral("nickname"));
            // A nickname of "  Ann " is stored as "Ann", and one of three blanks becomes NULL. It
            // reads the optional without a test, so it may be called only where the field is known
            // to be present.
            auto blankToNull = [](const std::optional<QString> &v) {
                return v->trimmed().isEmpty() ? QVariant() : QVariant(v->trimmed());
            };
            if (nickname)
                core.db->exec(QStringLiteral("UPDATE members SET nickname = ? WHERE community_id = ? AND user_id = ?"),
                              {blankToNull(nickname), communityId, myId});
            if (avatar)
                core.db->exec(
                    QStringLiteral("UPDATE members SET avatar_url = ? WHERE community_id = ? AND user_id = ?"),
                    {avatar->trimmed().isEmpty() ? QVariant() : QVariant(core.storedMediaRef(*avatar)), communityId,
                     myId});
            if (hat)
                core.db->exec(
                    QStringLiteral("UPDATE members SET worn_hat_id = ? WHERE community_id = ? AND user_id = ?"),
                    {blankToNull(hat), communityId, myId});
            memberUpdated(myId);
            return jsonResponse(200, core.memberJson(communityId, *memberRow(myId)));
        }
        if (ctx.is("DELETE")) {
            // Checked before anything is deleted, so the community keeps its owner as a member.
            if (myId == ownerId)
                refuse(400, "OWNER_CANNOT_LEAVE", QStringLiteral("The owner cannot leave; delete the server instead"));
            // Role assignments are keyed by community and user, not by the membership row. Any
            // left behind would match the same user again after a new join, so leaving, kicks and
            // bans clear them together with the membership.
            core.db->exec(QStringLiteral("DELETE FROM member_roles WHERE community_id = ? AND user_id = ?"),
                          {communityId, myId});
            core.db->exec(QStringLiteral("DELETE FROM members WHERE community_id = ? AND user_id = ?"),
                          {communityId, myId});
            memberRemoved(myId, "left");
            return jsonResponse(200, Json{{"ok", true}});
        }
    }

    // The member list, answered 304 when the caller's copy is current.
    if (segmentsMatch(seg, {"members"}) && ctx.is("GET")) {
        // The whole list is built even when the answer turns out to be 304, because the tag is a
        // hash of the body. A match saves the transfer, not the work.
        const QByteArray body = jsonResponse(200, core.memberListJson(communityId)).body;
        const QString etag = etagOf(body);
        HttpResponse r;
        if (QString::fromLatin1(ctx.req.header("if-none-match")) == etag) {
            r.status = 304;
        } else {
            r.status = 200;
            r.body = body;
        }
        // Sent with both answers, so a caller who got a 304 still holds the tag for its next
        // request.
        r.headers.append({"ETag", etag.toLatin1()});
        return r;
    }

    // Kicks and timeouts.
    if (segmentsMatch(seg, {"members", "*"}) && ctx.is("DELETE")) {
        need(mine, kManageMembers);
        // Asked after the permission check, so someone who may not manage members is refused
        // before learning whether the id belongs to a member. The rank check comes next and needs
        // to precede both deletes.
        if (!memberRow(seg[1]))
            refuse(404, "MEMBER_NOT_FOUND", QStringLiteral("Member not found"));
        target(seg[1]);
        core.db->exec(QStringLiteral("DELETE FROM member_roles WHERE community_id = ? AND user_id = ?"),
                      {communityId, seg[1]});
        core.db->exec(QStringLiteral("DELETE FROM members WHERE community_id = ? AND user_id = ?"),
                      {communityId, seg[1]});
        recordAudit(communityId, myId, "member_kick", memberTarget(seg[1]));
        // The membership is already gone here, so the frame reports a finished change. The same
        // helper serves leaving, bans and removed bots, told apart by the reason text.
        memberRemoved(seg[1], "kick");
        return jsonResponse(200, Json{{"ok", true}});
    }
    // Matched without the method, because setting and clearing a timeout share the permission,
    // membership and rank checks. Another method passes those checks and then falls out through
    // the empty result.
    if (segmentsMatch(seg, {"members", "*", "timeout"})) {
        need(mine, kTimeoutMembers);
        if (!memberRow(seg[1]))
            refuse(404, "MEMBER_NOT_FOUND", QStringLiteral("Member not found"));
        target(seg[1]);
        if (ctx.is("POST")) {
            // A missing duration is refused like one out of range: 0 fails, 1 and 2,419,200 pass,
            // 2,419,201 fails.
            const auto secs = ctx.integer("duration_seconds");
            if (!secs || *secs < 1 || *secs > kMaxTimeoutSecs)
                refuse(400, "INVALID_FIELD", QStringLiteral("duration_seconds must be 1 to 28 days"),
                       QStringLiteral("duration_seconds"));
            const QString reason = reasonOf(ctx);
            core.db->exec(
                QStringLiteral("UPDATE members SET timeout_until_ms = ?, timeout_reason = ? WHERE community_id = ?"
                               " AND user_id = ?"),
                {core.nowMs() + *secs * 1000, reason, communityId, seg[1]});
            // The audit entry shows a missing reason as null, although the member's row holds an
            // empty text for it.
            recordAudit(communityId, myId, "member_timeout", memberTarget(seg[1]),
                        Json{{"duration_seconds", *secs}, {"reason", reason.isEmpty() ? Json() : Json(s(reason))}});
        } else if (ctx.is("DELETE")) {
            core.db->exec(QStringLiteral("UPDATE members SET timeout_until_ms = NULL, timeout_reason = NULL"
                                         " WHERE community_id = ? AND user_id = ?"),
                          {communityId, seg[1]});
            recordAudit(communityId, myId, "member_timeout_clear", memberTarget(seg[1]));
        } else {
            return std::nullopt;
        }
        // Reached after setting and after clearing alike. Both calls follow the write, so they
        // work from the new state.
        memberUpdated(seg[1]);
        core.messages->announceTimeout(communityId, seg[1]);
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Bans.
    if (segmentsMatch(seg, {"bans"}) && ctx.is("GET")) {
        need(mine, kManageMembers);
        Json list = Json::array();
        // The left join keeps a ban in the list even when its user row no longer exists; the
        // username is then null.
        for (const QVariantMap &b :
             core.db->all(QStringLiteral("SELECT b.*, u.username FROM bans b LEFT JOIN users u ON"
                                         " u.id = b.user_id WHERE b.community_id = ? ORDER BY b.created_at"),
                          {communityId}))
            list.push_back(Json{{"id", s(banId(communityId, b.value(QStringLiteral("user_id")).toString(),
                                               b.value(QStringLiteral("created_at")).toString()))},
                                {"user_id", s(b.value(QStringLiteral("user_id")).toString())},
                                {"banned_by", s(b.value(QStringLiteral("created_by")).toString())},
                                {"username", nullable(b.value(QStringLiteral("username")))},
                                {"reason", s(b.value(QStringLiteral("reason")).toString())},
                                {"created_at", s(b.value(QStringLiteral("created_at")).toString())}});
        return jsonResponse(200, Json{{"bans", list}});
    }
    if (segmentsMatch(seg, {"bans"}) && ctx.is("POST")) {
        need(mine, kManageMembers);
        // Read without a fallback, so a missing user_id has to be refused by the reader itself;
        // the optional is unpacked straight away.
        const QString userId = *ctx.text("user_id");
        const QString reason = reasonOf(ctx);
        const QString deleteMessages = ctx.text("delete_messages", false).value_or(QStringLiteral("none"));
        const bool blockIp = ctx.flag("block_ip").value_or(false);
        if (deleteMessages != QLatin1String("none") && deleteMessages != QLatin1String("hour") &&
            deleteMessages != QLatin1String("all"))
            refuse(400, "INVALID_FIELD", QStringLiteral("delete_messages must be none, hour or all"),
                   QStringLiteral("delete_messages"));
        // Removing someone's messages is a separate right. A caller who may only manage members
        // can still ban, but with "none", which is also the default.
        if (deleteMessages != QLatin1String("none"))
            need(mine, kManageMessages);
        // The user has to exist but need not be a member, so a ban can be placed before someone
        // ever joins.
        if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ?"), {userId}))
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"));
        target(userId);
        // Taken while the membership row still stands and kept for the audit entry, which is
        // written after the deletes.
        const AuditTarget banned = memberTarget(userId);
        core.db->exec(
            QStringLiteral("INSERT OR REPLACE INTO bans (community_id, user_id, reason, created_by, created_at)"
                           " VALUES (?, ?, ?, ?, ?)"),
            {communityId, userId, reason, myId, iso(core.nowMs())});
        if (deleteMessages != QLatin1String("none")) {
            // "hour" gives the current time minus 3,600,000 ms. "all" gives 0, the start of the
            // epoch, so the range reaches back over every time stamp after it.
            const qint64 since = deleteMessages == QLatin1String("hour") ? core.nowMs() - 3600 * 1000 : 0;
            core.messages->purgeMessagesOf(communityId, userId, since);
        }
        // Has to be read before the delete below. It decides whether the others are told of a
        // removal: banning someone who was not a member writes the ban and the audit entry but
        // sends no member_removed frame.
        const bool wasMember = memberRow(userId).has_value();
        core.db->exec(QStringLiteral("DELETE FROM member_roles WHERE community_id = ? AND user_id = ?"),
                      {communityId, userId});
        core.db->exec(QStringLiteral("DELETE FROM members WHERE community_id = ? AND user_id = ?"),
                      {communityId, userId});
        recordAudit(communityId, myId, "member_ban", banned,
                    Json{{"reason", reason.isEmpty() ? Json() : Json(s(reason))},
                         {"block_ip", blockIp},
                         {"delete_messages", s(deleteMessages)}});
        if (wasMember)
            memberRemoved(userId, "ban", reason);
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (segmentsMatch(seg, {"bans", "*"}) && ctx.is("DELETE")) {
        need(mine, kManageMembers);
        // The last path segment is the banned user's id, not the id that banId makes for the list.
        core.db->exec(QStringLiteral("DELETE FROM bans WHERE community_id = ? AND user_id = ?"), {communityId, seg[1]});
        // Asks the delete itself whether a row was there, which spares a lookup beforehand. No
        // other statement may come between the two, or the count would belong to that one.
        if (core.db->changed() == 0)
            refuse(404, "BAN_NOT_FOUND", QStringLiteral("No such ban"));
        recordAudit(communityId, myId, "member_unban", memberTarget(seg[1]));
        core.broadcastLater(communityId,
                            Json{{"type", "member_unbanned"}, {"user_id", s(seg[1])}, {"server_id", s(communityId)}});
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Settings.
    if (segmentsMatch(seg, {"settings"}) && (ctx.is("GET") || ctx.is("PATCH"))) {
        // Starts from the defaults and lays the stored keys over them, so settings saved before a
        // key existed still show that key with its default.
        Json settings = defaultSettings(community);
        if (const QString stored = community.value(QStringLiteral("settings")).toString(); !stored.isEmpty()) {
            // Parsing without exceptions gives a discarded value for broken text. That is not an
            // object, so the defaults then stand unchanged instead of the request failing.
            const Json saved = Json::parse(stored.toStdString(), nullptr, false);
            if (saved.is_object())
                for (auto it = saved.begin(); it != saved.end(); ++it)
                    settings[it.key()] = it.value();
        }
        if (ctx.is("GET"))
            return jsonResponse(200, settings);
        const Json &patch = ctx.body();
        // The emoji policy alone may also be set with the emoji-policy permission.
        bool emojiPolicyOnly = patch.is_object() && !patch.empty();
        for (auto it = patch.begin(); it != patch.end(); ++it)
            emojiPolicyOnly =
                emojiPolicyOnly && (it.key() == "allow_personal_emojis" || it.key() == "allow_external_emojis");
        if (!emojiPolicyOnly || (mine & (kAdministrator | kManageServer | kManageEmojiPolicy)) == 0)
            need(mine, kManageServer);
        // Kept from before the merge, so the audit entry can tell what changed.
        const Json previous = settings;
        // The merge takes place in memory. One unknown key or wrong type refuses the whole patch,
        // and nothing of it has been stored by then.
        for (auto it = patch.begin(); it != patch.end(); ++it) {
            const auto known = std::find_if(settingKeys().begin(), settingKeys().end(),
                                            [&](const auto &k) { return it.key() == k.first; });
            if (known == settingKeys().end())
                refuse(400, "UNKNOWN_FIELD", QStringLiteral("Unknown setting"), q(it.key()));
            if (!fits(it.value(), known->second))
                refuse(400, "INVALID_FIELD", QStringLiteral("Wrong type of value"), q(it.key()));
            settings[it.key()] = it.value();
        }
        // Comes after the type checks and before the write, and sees both the patch and the merged
        // result.
        checkSettingValues(core, communityId, patch, settings);
        // Stores the full merged object, defaults included. From the first saved change on, later
        // changes to the defaults no longer reach this community for the keys stored here, and its
        // server name no longer follows the community's name column.
        core.db->exec(QStringLiteral("UPDATE communities SET settings = ? WHERE id = ?"),
                      {q(settings.dump()), communityId});
        // Holds only the keys whose value differs from before. Sending spam_timeout_seconds as 300
        // over the default of 300 leaves no trace, while 60 is recorded as from 300 to 60.
        Json changes = Json::object();
        for (auto it = patch.begin(); it != patch.end(); ++it)
            if (previous.value(it.key(), Json()) != it.value())
                changes[it.key()] = Json{{"from", previous.value(it.key(), Json())}, {"to", it.value()}};
        recordAudit(communityId, myId, "settings_update", {}, Json{{"changes", changes}});
        // The name and icon a self-hosted server shows in its members' server lists.
        if (patch.contains("server_name") || patch.contains("server_icon_url"))
            core.community->serversChangedForMembers(communityId);
        return jsonResponse(200, settings);
    }

    // Invites.
    if (segmentsMatch(seg, {"invites"}) && ctx.is("GET")) {
        // Those who manage the server, and those who may delete any invite, see every invite; one
        // who may invite sees their own.
        const bool all = (mine & (kAdministrator | kManageServer | kManageMembers)) != 0;
        if (!all)
            need(mine, kCreateInvite);
        Json list = Json::array();
        for (const QVariantMap &i :
             core.db->all(QStringLiteral("SELECT * FROM invites WHERE community_id = ? AND (? OR created_by = ?)"
                                         " ORDER BY created_at"),
                          {communityId, all, myId}))
            list.push_back(Json{{"id", s(i.value(QStringLiteral("code")).toString())},
                                {"code", s(i.value(QStringLiteral("code")).toString())},
                                {"created_by", s(i.value(QStringLiteral("created_by")).toString())},
                                {"created_at", s(i.value(QStringLiteral("created_at")).toString())},
                                {"expires_at", i.value(QStringLiteral("expires_ms")).isNull()
                                                   ? Json()
                                                   : Json(s(iso(i.value(QStringLiteral("expires_ms")).toLongLong())))},
                                {"max_uses", i.value(QStringLiteral("max_uses")).isNull()
                                                 ? Json()
                                                 : Json(i.value(QStringLiteral("max_uses")).toLongLong())},
                                {"uses", i.value(QStringLiteral("uses")).toLongLong()}});
        return jsonResponse(200, Json{{"invites", list}});
    }
    // Checks the permission and returns nothing. The request then runs past the remaining routes,
    // none of which matches it, and leaves with the empty result at the end, so removing this
    // check would let a member without the permission through to the common handler.
    if (segmentsMatch(seg, {"invites"}) && ctx.is("POST"))
        need(mine, kCreateInvite); // the invite itself is made by the common handler
    if (segmentsMatch(seg, {"invites", "*"}) && ctx.is("DELETE")) {
        // Its creator may take an invite back; anyone else needs to manage members.
        const auto invite = core.db->one(QStringLiteral("SELECT created_by FROM invites WHERE code = ? AND community_id = ?"),
                                         {seg[1], communityId});
        // The permission is checked before the 404. Someone who may not manage members thus gets
        // the same refusal for an unknown code as for another member's invite and cannot probe for
        // codes.
        if (!invite || invite->value(QStringLiteral("created_by")).toString() != myId)
            need(mine, kManageMembers);
        if (!invite)
            refuse(404, "INVITE_NOT_FOUND", QStringLiteral("Invite not found"));
        core.db->exec(QStringLiteral("DELETE FROM invites WHERE code = ? AND community_id = ?"), {seg[1], communityId});
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Bots: an account installed as a bot member with its own permission bits.
    if (segmentsMatch(seg, {"bots", "install"}) && ctx.is("POST")) {
        need(mine, kManageServer);
        const QString botId = *ctx.text("bot_id");
        if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND realm = ?"), {botId, kCentral}))
            refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
        // A bot an account made: another's private bot stays out, and it gets no bit it did not ask for.
        const auto own = core.db->one(
            QStringLiteral("SELECT owner_id, is_public, requested_permissions FROM own_bots WHERE id = ?"), {botId});
        // A bot without an own_bots row skips this test. For one that has a row and is not public,
        // only its owner may install it.
        if (own && !own->value(QStringLiteral("is_public")).toBool() &&
            own->value(QStringLiteral("owner_id")).toString() != myId)
            refuse(403, "bot_is_private", QStringLiteral("This bot is private"));
        // A bot without an own_bots row has no list of requests to be held to, so it may be given
        // any bit the caller can grant.
        const qint64 requested = own ? own->value(QStringLiteral("requested_permissions")).toLongLong() : kAll;
        // With no permissions given, the bot gets viewing and sending, cut down to what it asked
        // for. A bot that requested only viewing is installed with viewing alone.
        const qint64 bits = ctx.integer("permissions").value_or((kViewChannel | kSendMessages) & requested);
        // Leaves the bits that were given but not requested. With requested 6 (binary 110) and
        // given 3 (011) the result is 1, so the request is refused.
        if ((bits & ~requested) != 0)
            refuse(400, "INVALID_FIELD", QStringLiteral("The bot did not ask for these permissions"),
                   QStringLiteral("permissions"));
        // A second limit beside the bot's own request: the caller's rank has to allow handing out
        // these bits.
        grantable(bits);
        if (memberRow(botId))
            refuse(409, "BOT_ALREADY_INSTALLED", QStringLiteral("The bot is already installed"));
        // The membership is made first as an ordinary one, and the update then marks it as a bot
        // with its bits. The broadcast waits for both, so clients see the finished row.
        addMember(communityId, botId);
        core.db->exec(
            QStringLiteral("UPDATE members SET is_bot = 1, bot_permissions = ? WHERE community_id = ? AND user_id = ?"),
            {bits, communityId, botId});
        memberUpdated(botId);
        return jsonResponse(201, Json{{"ok", true}});
    }
    if (segmentsMatch(seg, {"bots"}) && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &b :
             core.db->all(QStringLiteral("SELECT m.user_id, m.bot_permissions, u.username, u.avatar_url,"
                                         " o.description, o.requested_permissions FROM members m"
                                         " JOIN users u ON u.id = m.user_id LEFT JOIN own_bots o ON o.id = m.user_id"
                                         " WHERE m.community_id = ? AND m.is_bot = 1 ORDER BY m.joined_at"),
                          {communityId}))
            list.push_back(
                Json{{"id", s(b.value(QStringLiteral("user_id")).toString())},
                     {"name", s(b.value(QStringLiteral("username")).toString())},
                     {"description", s(b.value(QStringLiteral("description")).toString())},
                     {"avatar_url", s(b.value(QStringLiteral("avatar_url")).toString())},
                     {"requested_permissions", b.value(QStringLiteral("requested_permissions")).toLongLong()},
                     {"permissions", b.value(QStringLiteral("bot_permissions")).toLongLong()}});
        return jsonResponse(200, Json{{"bots", list}});
    }
    if (segmentsMatch(seg, {"bots", "*"}) && (ctx.is("PATCH") || ctx.is("DELETE"))) {
        need(mine, kManageServer);
        const auto bot = memberRow(seg[1]);
        // Keeps this route to bot members. Without the flag test, anyone managing the server could
        // remove an ordinary member here, past the permission and rank checks of the kick route.
        if (!bot || !bot->value(QStringLiteral("is_bot")).toBool())
            refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
        if (ctx.is("DELETE")) {
            core.db->exec(QStringLiteral("DELETE FROM members WHERE community_id = ? AND user_id = ?"),
                          {communityId, seg[1]});
            memberRemoved(seg[1], "uninstalled");
        } else {
            // Leaving the field out counts as 0, so a change without permissions takes every bit
            // from the bot.
            const qint64 bits = ctx.integer("permissions").value_or(0);
            const auto own =
                core.db->one(QStringLiteral("SELECT requested_permissions FROM own_bots WHERE id = ?"), {seg[1]});
            if (own && (bits & ~own->value(QStringLiteral("requested_permissions")).toLongLong()) != 0)
                refuse(400, "INVALID_FIELD", QStringLiteral("The bot did not ask for these permissions"),
                       QStringLiteral("permissions"));
            grantable(bits);
            core.db->exec(
                QStringLiteral("UPDATE members SET bot_permissions = ? WHERE community_id = ? AND user_id = ?"),
                {bits, communityId, seg[1]});
            memberUpdated(seg[1]);
        }
        return jsonResponse(200, Json{{"ok", true}});
    }

    // Categories.
    auto categoryJson = [](const QVariantMap &c) {
        return Json{{"id", s(c.value(QStringLiteral("id")).toString())},
                    {"name", s(c.value(QStringLiteral("name")).toString())},
                    {"position", c.value(QStringLiteral("position")).toLongLong()},
                    {"created_at", s(c.value(QStringLiteral("created_at")).toString())}};
    };
    // Some callers want the row, others only the refusal. Updates further down that name a
    // category by id alone rely on this having tied it to the community.
    auto categoryRow = [this, &communityId](const QString &id) {
        const auto row = core.db->one(QStringLiteral("SELECT * FROM categories WHERE id = ? AND community_id = ?"),
                                      {id, communityId});
        if (!row)
            refuse(404, "CATEGORY_NOT_FOUND", QStringLiteral("Category not found"));
        return *row;
    };
    if (segmentsMatch(seg, {"categories"}) && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &c : core.db->all(
                 QStringLiteral("SELECT * FROM categories WHERE community_id = ? ORDER BY position"), {communityId}))
            list.push_back(categoryJson(c));
        return jsonResponse(200, Json{{"categories", list}});
    }
    if (segmentsMatch(seg, {"categories"}) && ctx.is("POST")) {
        need(mine, kManageChannels);
        const QString categoryName = name(ctx, "name", true);
        // An aggregate query without grouping returns one row even over an empty table, so the
        // result can be used directly. With no categories the value is -1 and the new one gets
        // position 0; with a highest position of 4 it gets 5.
        const auto top = core.db->one(
            QStringLiteral("SELECT COALESCE(MAX(position), -1) AS p FROM categories WHERE community_id = ?"),
            {communityId});
        const QString id = newId();
        core.db->exec(
            QStringLiteral(
                "INSERT INTO categories (id, community_id, name, position, created_at) VALUES (?, ?, ?, ?, ?)"),
            {id, communityId, categoryName, top->value(QStringLiteral("p")).toLongLong() + 1, iso(core.nowMs())});
        return jsonResponse(201, categoryJson(categoryRow(id)));
    }
    if (segmentsMatch(seg, {"categories", "*"}) && (ctx.is("PATCH") || ctx.is("DELETE"))) {
        need(mine, kManageChannels);
        categoryRow(seg[1]);
        if (ctx.is("DELETE")) {
            // Channels are released before their category goes, so they stay in the community
            // without a category and do not point at a deleted one.
            core.db->exec(QStringLiteral("UPDATE channels SET category_id = NULL WHERE category_id = ?"), {seg[1]});
            core.db->exec(QStringLiteral("DELETE FROM categories WHERE id = ?"), {seg[1]});
            return jsonResponse(200, Json{{"ok", true}});
        }
        // The name is touched only when its key is present, and it is then treated as required.
        // Its check runs while the arguments are put together, so a bad name is refused before the
        // update runs.
        if (ctx.body().contains("name"))
            core.db->exec(QStringLiteral("UPDATE categories SET name = ? WHERE id = ?"),
                          {name(ctx, "name", true), seg[1]});
        if (const auto position = ctx.integer("position"))
            core.db->exec(QStringLiteral("UPDATE categories SET position = ? WHERE id = ?"), {*position, seg[1]});
        // Read back after the updates, so the reply shows the stored values. The channel change
        // below does the same.
        return jsonResponse(200, categoryJson(categoryRow(seg[1])));
    }

    // Channels: creation and changes need the channel permission.
    auto channelRow = [this, &communityId](const QString &id) {
        const auto row =
            core.db->one(QStringLiteral("SELECT * FROM channels WHERE id = ? AND community_id = ?"), {id, communityId});
        if (!row)
            refuse(404, "CHANNEL_NOT_FOUND", QStringLiteral("Channel not found"));
        return *row;
    };
    // A missing or empty id means no category and is stored as NULL. Any other id has to belong to
    // this community, so a channel cannot be put under another community's category.
    auto categoryOf = [&](const std::optional<QString> &id) -> QVariant {
        if (!id || id->isEmpty())
            return QVariant();
        categoryRow(*id);
        return *id;
    };
    // Leaving the field out means public, which suits creation. The change route calls this only
    // when the key is in the body, so an edit of something else does not make a hidden channel
    // public.
    auto visibilityOf = [](const std::optional<QString> &v) {
        const QString value = v.value_or(QStringLiteral("public"));
        if (value != QLatin1String("public") && value != QLatin1String("private") && value != QLatin1String("hidden"))
            refuse(400, "INVALID_FIELD", QStringLiteral("visibility must be public, private or hidden"),
                   QStringLiteral("visibility"));
        return value;
    };
    if (segmentsMatch(seg, {"channels"}) && ctx.is("POST")) {
        need(mine, kManageChannels);
        const QString channelName = name(ctx, "name", true);
        const QString type = ctx.text("type", false).value_or(QStringLiteral("text"));
        if (type != QLatin1String("text") && type != QLatin1String("voice"))
            refuse(400, "INVALID_FIELD", QStringLiteral("type must be text or voice"), QStringLiteral("type"));
        // Category and visibility are checked before the channel is created. The other way round,
        // a bad value would be refused with a half-made channel left behind.
        const QVariant category = categoryOf(ctx.text("category_id", false));
        const QString visibility = visibilityOf(ctx.text("visibility", false));
        const QString id = createChannel(communityId, channelName, type);
        // createChannel takes the name and type; the other two values are filled in here, before
        // the row is read for the reply.
        core.db->exec(QStringLiteral("UPDATE channels SET category_id = ?, visibility = ? WHERE id = ?"),
                      {category, visibility, id});
        return jsonResponse(201, channelJson(channelRow(id)));
    }
    if (segmentsMatch(seg, {"channels", "*"}) && ctx.is("GET"))
        return jsonResponse(200, channelJson(core.accessOf(communityId, myId).require(seg[1])));
    // Who may see a channel: "all" when every member does, else their ids (the asker must see it).
    if (segmentsMatch(seg, {"channels", "*", "viewers"}) && ctx.is("GET")) {
        core.accessOf(communityId, myId).require(seg[1]);
        // The audience asks back through this function for the community-wide permissions of each
        // user it judges.
        ChannelAudience audience(*core.db, communityId, seg[1],
                                 [this, &communityId](const QString &userId) {
                                     return core.memberPermissions(communityId, userId);
                                 });
        Json ids = Json::array();
        // Turns false at the first member who cannot see the channel. The ids are collected from
        // the start, because it is not known until the end whether they are needed: with two of
        // three members able to see it, the reply is all false and those two ids.
        bool everyone = true;
        for (const QVariantMap &m : core.db->all(
                 QStringLiteral("SELECT user_id FROM members WHERE community_id = ? ORDER BY joined_at"), {communityId})) {
            const QString userId = m.value(QStringLiteral("user_id")).toString();
            if (audience.hears(userId))
                ids.push_back(s(userId));
            else
                everyone = false;
        }
        return jsonResponse(200, everyone ? Json{{"all", true}} : Json{{"all", false}, {"user_ids", ids}});
    }
    if (segmentsMatch(seg, {"channels", "*"}) && (ctx.is("PATCH") || ctx.is("DELETE"))) {
        need(mine, kManageChannels);
        channelRow(seg[1]);
        if (ctx.is("DELETE")) {
            // Messages and overrides refer to the channel by its id, so they are removed along
            // with it, before the channel row itself.
            core.db->exec(QStringLiteral("DELETE FROM messages WHERE channel_id = ?"), {seg[1]});
            core.db->exec(QStringLiteral("DELETE FROM channel_overrides WHERE channel_id = ?"), {seg[1]});
            core.db->exec(QStringLiteral("DELETE FROM channels WHERE id = ?"), {seg[1]});
            return jsonResponse(200, Json{{"ok", true}});
        }
        if (ctx.body().contains("name"))
            core.db->exec(QStringLiteral("UPDATE channels SET name = ? WHERE id = ?"),
                          {name(ctx, "name", true), seg[1]});
        if (ctx.body().contains("visibility"))
            core.db->exec(QStringLiteral("UPDATE channels SET visibility = ? WHERE id = ?"),
                          {visibilityOf(ctx.text("visibility")), seg[1]});
        if (ctx.body().contains("category_id"))
            core.db->exec(QStringLiteral("UPDATE channels SET category_id = ? WHERE id = ?"),
                          {categoryOf(ctx.text("category_id", false)), seg[1]});
        if (const auto position = ctx.integer("position"))
            core.db->exec(QStringLiteral("UPDATE channels SET position = ? WHERE id = ?"), {*position, seg[1]});
        // A topic that is left out stays as it is; an empty one is stored and so clears it.
        if (const auto topic = ctx.text("topic", false)) {
            if (topic->size() > 1024)
                refuse(400, "INVALID_FIELD", QStringLiteral("The topic is too long"), QStringLiteral("topic"));
            core.db->exec(QStringLiteral("UPDATE channels SET topic = ? WHERE id = ?"), {*topic, seg[1]});
        }
        return jsonResponse(200, channelJson(channelRow(seg[1])));
    }

    // Channel permission overrides.
    auto overrideJson = [](const QVariantMap &o) {
        return Json{{"id", s(o.value(QStringLiteral("id")).toString())},
                    {"channel_id", s(o.value(QStringLiteral("channel_id")).toString())},
                    {"target_type", s(o.value(QStringLiteral("target_type")).toString())},
                    {"target_id", s(o.value(QStringLiteral("target_id")).toString())},
                    {"allow", o.value(QStringLiteral("allow")).toLongLong()},
                    {"deny", o.value(QStringLiteral("deny")).toLongLong()}};
    };
    // An override's audit entry names its channel and whom it concerns.
    auto overrideAuditTarget = [&](const QString &channelId) {
        return AuditTarget{QStringLiteral("channel"), channelId,
                           channelRow(channelId).value(QStringLiteral("name")).toString()};
    };
    // Records names beside the ids, so the entry stays readable after a role or channel is renamed
    // or deleted. When the role is already gone, its name is left empty.
    auto overrideDetails = [&](const QString &channelId, const QString &type, const QString &targetId, qint64 allow,
                               qint64 deny) {
        QString name;
        if (type == QLatin1String("member"))
            name = memberTarget(targetId).name;
        else if (const auto role = core.db->one(QStringLiteral("SELECT name FROM roles WHERE id = ?"), {targetId}))
            name = role->value(QStringLiteral("name")).toString();
        return Json{{"override_target_type", s(type)},
                    {"override_target_id", s(targetId)},
                    {"override_target_name", s(name)},
                    {"channel_name", s(channelRow(channelId).value(QStringLiteral("name")).toString())},
                    {"allow", allow},
                    {"deny", deny}};
    };
    // Overrides tell who sees a channel: only for one who sees it and manages roles (a hidden
    // channel stays unknown to others).
    if (segmentsMatch(seg, {"channels", "*", "overrides"}) || segmentsMatch(seg, {"channels", "*", "overrides", "*"})) {
        // Stands ahead of the permission check on purpose: a caller who cannot see the channel
        // gets the refusal for that, whatever other rights they hold. It covers both override
        // paths and every method on them.
        core.accessOf(communityId, myId).require(seg[1]);
        need(mine, kManageRoles);
    }
    // Whom an override concerns: a role or member ranked below the caller, as every other
    // moderation is (the default role is below everyone). An override left by a deleted role or
    // a member who left may be removed by anyone who manages roles.
    auto overrideTarget = [&](const QString &type, const QString &targetId, bool mustExist) {
        if (type == QLatin1String("role")) {
            const auto role = mustExist ? std::optional<QVariantMap>(roleRow(targetId))
                                        : core.db->one(QStringLiteral("SELECT * FROM roles WHERE id = ? AND"
                                                                      " community_id = ?"),
                                                       {targetId, communityId});
            // The default role skips the rank test; any other role that exists has to be one the
            // caller can manage.
            if (role && !role->value(QStringLiteral("is_default")).toBool())
                rank.manageableRole(*role);
        } else if (memberRow(targetId)) {
            target(targetId);
        } else if (mustExist) {
            refuse(404, "MEMBER_NOT_FOUND", QStringLiteral("Member not found"));
        }
    };
    if (segmentsMatch(seg, {"channels", "*", "overrides"}) && ctx.is("GET")) {
        channelRow(seg[1]);
        Json list = Json::array();
        for (const QVariantMap &o : core.db->all(
                 QStringLiteral("SELECT * FROM channel_overrides WHERE channel_id = ? ORDER BY target_type, target_id"),
                 {seg[1]}))
            list.push_back(overrideJson(o));
        return jsonResponse(200, Json{{"overrides", list}});
    }
    if (segmentsMatch(seg, {"channels", "*", "overrides"}) && ctx.is("PUT")) {
        need(mine, kManageRoles);
        channelRow(seg[1]);
        const QString type = *ctx.text("target_type");
        const QString targetId = *ctx.text("target_id");
        // A mask that is left out counts as 0. A put replaces the stored pair as a whole, so
        // sending only allow clears the earlier deny.
        const qint64 allow = ctx.integer("allow").value_or(0);
        const qint64 deny = ctx.integer("deny").value_or(0);
        if (type != QLatin1String("role") && type != QLatin1String("member"))
            refuse(400, "INVALID_FIELD", QStringLiteral("target_type must be role or member"),
                   QStringLiteral("target_type"));
        overrideTarget(type, targetId, true);
        // Denying is held to the same limit as allowing: the caller cannot take away a bit they
        // could not grant.
        grantable(allow);
        grantable(deny);
        // Allow 5 (101) with deny 4 (100) shares the bit 4 and is refused, so a stored override
        // gives one clear answer for each bit.
        if ((allow & deny) != 0)
            refuse(400, "INVALID_FIELD", QStringLiteral("A bit cannot be allowed and denied"), QStringLiteral("deny"));
        // An override is identified by channel, target type and target. An existing one keeps its
        // id when replaced, so an id a client already holds still works for a later delete.
        const auto existing = core.db->one(QStringLiteral("SELECT id FROM channel_overrides WHERE channel_id = ? AND"
                                                          " target_type = ? AND target_id = ?"),
                                           {seg[1], type, targetId});
        const QString id = existing ? existing->value(QStringLiteral("id")).toString() : newId();
        core.db->exec(
            QStringLiteral("INSERT OR REPLACE INTO channel_overrides (id, channel_id, target_type, target_id, allow,"
                           " deny) VALUES (?, ?, ?, ?, ?, ?)"),
            {id, seg[1], type, targetId, allow, deny});
        recordAudit(communityId, myId, "override_set", overrideAuditTarget(seg[1]),
                    overrideDetails(seg[1], type, targetId, allow, deny));
        // The frame names the channel but not whose access changed or how, since it goes to the
        // community while overrides are shown only to those who manage roles.
        core.broadcastLater(communityId, Json{{"type", "channel_access_updated"}, {"channel_id", s(seg[1])}});
        return jsonResponse(
            200, overrideJson(*core.db->one(QStringLiteral("SELECT * FROM channel_overrides WHERE id = ?"), {id})));
    }
    if (segmentsMatch(seg, {"channels", "*", "overrides", "*"}) && ctx.is("DELETE")) {
        need(mine, kManageRoles);
        channelRow(seg[1]);
        // Read before the delete, both for the rank check and because the audit entry needs the
        // old target and masks. The channel is part of the match, so an override of another
        // channel is not found.
        const auto old = core.db->one(QStringLiteral("SELECT * FROM channel_overrides WHERE id = ? AND channel_id = ?"),
                                      {seg[3], seg[1]});
        if (old)
            overrideTarget(old->value(QStringLiteral("target_type")).toString(),
                           old->value(QStringLiteral("target_id")).toString(), false);
        core.db->exec(QStringLiteral("DELETE FROM channel_overrides WHERE id = ? AND channel_id = ?"),
                      {seg[3], seg[1]});
        // When no such override existed, the rank check was skipped and the delete changed
        // nothing, so the request ends here. Past this point the old row is known to exist and can
        // be read without a test.
        if (core.db->changed() == 0)
            refuse(404, "OVERRIDE_NOT_FOUND", QStringLiteral("Override not found"));
        recordAudit(communityId, myId, "override_delete", overrideAuditTarget(seg[1]),
                    overrideDetails(seg[1], old->value(QStringLiteral("target_type")).toString(),
                                    old->value(QStringLiteral("target_id")).toString(),
                                    old->value(QStringLiteral("allow")).toLongLong(),
                                    old->value(QStringLiteral("deny")).toLongLong()));
        core.broadcastLater(communityId, Json{{"type", "channel_access_updated"}, {"channel_id", s(seg[1])}});
        return jsonResponse(200, Json{{"ok", true}});
    }
    // No route here has answered: the path is unknown, the method does not fit, or it is a
    // permitted invite creation that another handler carries out.
    return std::nullopt;
}

} // namespace localsvc
