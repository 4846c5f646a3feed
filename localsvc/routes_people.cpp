// The signed-in account's own records (/profiles/me and below, the clan tag's community step),
// friends and blocks (/friends).
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

#include "database.h"
#include "dm_area.h"
#include "handler_support.h"
#include "picture_size.h"

namespace localsvc {
namespace {
// Milliseconds, to match the clock core.nowMs() that the expiry is added to: 5 * 60 * 1000 is
// 300000. The PUT on /clan writes the expiry and memberClan compares against it.
constexpr qint64 kClanRequestTtlMs = 5 * 60 * 1000; // a clan request must be confirmed within this
constexpr int kFriendRequestsPerWindow = 10;        // of one account, to anyone
constexpr qint64 kFriendRequestWindowMs = 10 * 60 * 1000;
constexpr qint64 kFriendCoolDownMs = 10 * 60 * 1000; // before asking again whom one asked last

// These two words are what friendships.status holds. The same constants are written on insert and
// accept and used as filters in the lists, so changing one would strand the rows already stored.
const QString kPending = QStringLiteral("pending");
const QString kFriendAccepted = QStringLiteral("accepted");

// A community's clan tag: the one its owner set on the server record (three capitals or digits);
// empty when it has none.
QString clanTagOf(const QVariantMap &community)
{
    // The row must have been selected with its clan_tag column. A NULL there comes out as an empty
    // string too, so callers test isEmpty() and need no separate check for NULL.
    return community.value(QStringLiteral("clan_tag")).toString();
}

// An account's picture, when it is an upload of this service: a PNG of at most 512 px a side, or a
// GIF of at most 4 MiB, 240 frames and 256 px a side. Anything else is refused (413).
constexpr int kStillAvatarSide = 512;
constexpr int kAnimatedAvatarSide = 256;
constexpr qint64 kAnimatedAvatarBytes = 4 * 1024 * 1024;
constexpr int kAnimatedAvatarFrames = 240;

// Works on the file's bytes, not on a declared type or file name. A PNG is limited by its sides
// alone in this function, while a GIF must also pass the byte, frame count and frame size limits.
bool avatarFits(const QByteArray &file)
{
    const std::optional<QSize> size = pictureSize(file);
    // Bytes whose size cannot be read, and pictures with a side of zero, end here, so the checks
    // below deal with real dimensions.
    if (!size || size->isEmpty())
        return false;
    if (file.startsWith("\x89PNG"))
        return size->width() <= kStillAvatarSide && size->height() <= kStillAvatarSide;
    // The byte limit comes before gifFrames, so an oversized GIF is turned down without its frames
    // being walked. Exactly 4194304 bytes still fits.
    if (!file.startsWith("GIF") || file.size() > kAnimatedAvatarBytes)
        return false;
    const std::optional<GifFrames> frames = gifFrames(file);
    // A frame may be larger than the size read above, so each side takes the greater of the two.
    // With a size of 200x100 and a largest frame of 100x300 the result is 200x300, which fails on
    // its height of 300.
    const QSize largest = frames ? size->expandedTo(frames->largest) : QSize();
    // The test of frames has to come first: without frames, largest is a default QSize of -1 by
    // -1, which would pass both side limits.
    return frames && frames->count >= 1 && frames->count <= kAnimatedAvatarFrames &&
           largest.width() <= kAnimatedAvatarSide && largest.height() <= kAnimatedAvatarSide;
}

bool validDay(qint64 month, qint64 day)
{
    // February has 29 days because a birthday is kept without its year: 2/29 is accepted and 2/30
    // is not.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month range is checked before the table is indexed. Month 13 stops at the second test
    // and never reaches days[12], which is past the end.
    return month >= 1 && month <= 12 && day >= 1 && day <= days[month - 1];
}
} // namespace

// ---- profile fields others read ------------------------------------------------------------

void PeopleArea::addAccountFields(Json &j, const QVariantMap &u, bool self)
{
    j["accent_color"] = nullable(u.value(QStringLiteral("accent_color")));
    j["accent_secondary"] = nullable(u.value(QStringLiteral("accent_secondary")));
    const bool birthdayPublic = u.value(QStringLiteral("birthday_public")).toBool();
    const QVariant month = u.value(QStringLiteral("birthday_month"));
    // The owner sees the birthday whatever the setting, others only when it is public. Otherwise
    // the key is still there with null, and since birthday_public goes to the owner alone, another
    // reader cannot tell a hidden birthday from one that was not set.
    if ((self || birthdayPublic) && !month.isNull() && month.isValid())
        j["birthday"] =
            Json{{"month", month.toLongLong()}, {"day", u.value(QStringLiteral("birthday_day")).toLongLong()}};
    else
        j["birthday"] = Json();
    if (self)
        j["birthday_public"] = birthdayPublic;
    // The column is called join_visibility while the field clients read and send is
    // activity_join_visibility. An account that has not chosen yet is reported as "friends".
    const QString visibility = u.value(QStringLiteral("join_visibility")).toString();
    j["activity_join_visibility"] = visibility.isEmpty() ? "friends" : s(visibility);
    // The default of true counts only when the map has no calls_enabled entry at all, as with a
    // row selected without that column.
    j["calls_enabled"] = u.value(QStringLiteral("calls_enabled"), true).toBool();

    // The three clan fields start as null so that a reader finds the keys in every profile. They
    // are filled together or not at all.
    j["clan_tag"] = Json();
    j["clan_server_id"] = Json();
    j["clan_server_name"] = Json();
    if (const QString clan = u.value(QStringLiteral("clan_server_id")).toString(); !clan.isEmpty()) {
        // The tag is looked up in the community at each read, not copied to the account. If the
        // community is gone or its owner cleared the tag, all three fields stay null even though
        // the account's clan_server_id is still set.
        if (const auto c =
                core.db->one(QStringLiteral("SELECT name, clan_tag FROM communities WHERE id = ?"), {clan})) {
            const QString name = c->value(QStringLiteral("name")).toString();
            if (const QString tag = clanTagOf(*c); !tag.isEmpty()) {
                j["clan_tag"] = s(tag);
                j["clan_server_id"] = s(clan);
                j["clan_server_name"] = s(name);
            }
        }
    }
    j["worn_banner_id"] = core.central->wornClanBanner(u);
    if (self)
        j["clan_banner_hidden"] = u.value(QStringLiteral("clan_banner_hidden")).toBool();

    j["activity_name"] = nullable(u.value(QStringLiteral("activity_name")));
    j["activity_kind"] = nullable(u.value(QStringLiteral("activity_kind")));
    j["activity_started_at"] = nullable(u.value(QStringLiteral("activity_started_at")));
    j["activity_updated_at"] = nullable(u.value(QStringLiteral("activity_updated_at")));
    j["activity_join_id"] = nullable(u.value(QStringLiteral("activity_join_id")));
}

// ---- the own account ---------------------------------------------------------------------------

HttpResponse PeopleArea::myProfile(Ctx &ctx, const QStringList &seg)
{
    const QVariantMap &me = ctx.user();
    const QString myId = me.value(QStringLiteral("id")).toString();
    // me is the row this request began with, so answering from it after an UPDATE would show old
    // values. The branches that change the profile answer with reread() instead, with self set to
    // true so that the owner's private fields are included.
    const auto reread = [&] {
        return core.central->userJson(*core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {myId}), true);
    };

    if (seg.isEmpty() && ctx.is("GET"))
        return jsonResponse(200, core.central->userJson(me, true));

    if (seg.isEmpty() && ctx.is("PATCH")) {
        const Json &body = ctx.body();
        // The picture is checked before the first UPDATE of this branch, so an avatar that is too
        // large is refused while the row is still untouched. An empty avatar_url skips the check
        // because it only clears the picture.
        if (const auto avatar = body.contains("avatar_url") ? ctx.text("avatar_url", false) : std::nullopt;
            avatar && !avatar->trimmed().isEmpty()) {
            const QString ref = core.storedMediaRef(avatar->trimmed());
            // Only references to this service's uploads have bytes here to measure. The prefix
            // "/uploads/" is nine characters long, so mid(9) leaves the id: "/uploads/abc" gives
            // "abc".
            if (ref.startsWith(QLatin1String("/uploads/"))) {
                const auto upload = core.db->one(QStringLiteral("SELECT data FROM uploads WHERE id = ?"), {ref.mid(9)});
                if (upload && !avatarFits(upload->value(QStringLiteral("data")).toByteArray()))
                    refuse(
                        413, "AVATAR_TOO_LARGE",
                        QStringLiteral("An avatar is a PNG up to 512 px, or a GIF up to 256 px, 240 frames and 4 MiB"),
                        QStringLiteral("avatar_url"));
            }
        }
        // Each key is both the JSON field and the column name. The number is the greatest length
        // QString::size() may give, which counts UTF-16 units: an emoji outside the basic plane
        // takes two, so a display_name holds 16 of those.
        const std::pair<const char *, int> texts[] = {
            {"display_name", 32}, {"bio", 190}, {"avatar_url", 2048}, {"status_message", 128}};
        for (const auto &[key, max] : texts) {
            // A field that is not in the body keeps its stored value, which is what lets a client
            // send just the fields it changes.
            if (!body.contains(key))
                continue;
            const auto value = ctx.text(key, false);
            if (value && value->size() > max)
                refuse(400, "FIELD_TOO_LONG", QStringLiteral("%1 is too long").arg(QLatin1String(key)),
                       QLatin1String(key));
            // The column name comes from the fixed list above, never from the request.
            QVariant stored;
            // stored stays an invalid QVariant, written as NULL, when the field came without text.
            // Sending "" is therefore the way to clear a field. An avatar goes through
            // storedMediaRef so that the column holds the service's own form of the reference.
            if (value && !value->isEmpty())
                stored = qstrcmp(key, "avatar_url") == 0 ? core.storedMediaRef(*value) : *value;
            core.db->exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(QLatin1String(key)),
                          {stored, myId});
        }
        static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}$"));
        for (const char *key : {"accent_color", "accent_secondary"}) {
            if (!body.contains(key))
                continue;
            const auto value = ctx.text(key, false);
            // Unlike the text fields above, an empty string does not clear a colour: it fails the
            // pattern and is refused. A field present without a value is what writes NULL.
            if (value && !colour.match(*value).hasMatch())
                refuse(400, "INVALID_FIELD", QStringLiteral("%1 must be a colour like #1a2b3c").arg(QLatin1String(key)),
                       QLatin1String(key));
            // Colours are stored in lower case, so "#1A2B3C" is kept and later shown as "#1a2b3c".
            core.db->exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(QLatin1String(key)),
                          {value ? QVariant(value->toLower()) : QVariant(), myId});
        }
        // Month and day are written or cleared in one statement, so the row does not end up with
        // one and not the other. This matters to addAccountFields, which looks at the month alone
        // to decide whether there is a birthday.
        if (const auto it = body.find("birthday"); it != body.end()) {
            if (it->is_null()) {
                core.db->exec(
                    QStringLiteral("UPDATE users SET birthday_month = NULL, birthday_day = NULL WHERE id = ?"), {myId});
            } else {
                // Both pointers stay null unless birthday is an object with that key, so a string,
                // an array or a half-filled object reaches the same refusal as a bad date.
                // is_number_integer also turns away "3" and 3.5.
                const Json *month = it->is_object() && it->contains("month") ? &(*it)["month"] : nullptr;
                const Json *day = it->is_object() && it->contains("day") ? &(*it)["day"] : nullptr;
                if (!month || !day || !month->is_number_integer() || !day->is_number_integer() ||
                    !validDay(month->get<qint64>(), day->get<qint64>()))
                    refuse(400, "INVALID_FIELD", QStringLiteral("birthday must hold a valid month and day"),
                           QStringLiteral("birthday"));
                core.db->exec(QStringLiteral("UPDATE users SET birthday_month = ?, birthday_day = ? WHERE id = ?"),
                              {month->get<qint64>(), day->get<qint64>(), myId});
            }
        }
        if (const auto isPublic = ctx.flag("birthday_public"))
            core.db->exec(QStringLiteral("UPDATE users SET birthday_public = ? WHERE id = ?"), {*isPublic, myId});
        if (const auto visibility = ctx.text("activity_join_visibility", false)) {
            // The words are matched exactly, with no change of case. What passes here is what
            // addAccountFields later hands to readers as it is.
            if (*visibility != QLatin1String("nobody") && *visibility != QLatin1String("friends") &&
                *visibility != QLatin1String("everyone"))
                refuse(400, "INVALID_FIELD",
                       QStringLiteral("activity_join_visibility must be nobody, friends or everyone"),
                       QStringLiteral("activity_join_visibility"));
            core.db->exec(QStringLiteral("UPDATE users SET join_visibility = ? WHERE id = ?"), {*visibility, myId});
        }
        if (const auto calls = ctx.flag("calls_enabled"))
            core.db->exec(QStringLiteral("UPDATE users SET calls_enabled = ? WHERE id = ?"), {*calls, myId});
        // Everyone who may show the profile (the user and the members of the user's servers)
        // hears of the change on the core socket.
        const Json changed{{"type", "member_updated"}, {"user_id", s(myId)}};
        core.sendToUser(myId, changed);
        // DISTINCT makes someone who shares three communities with the account hear once instead
        // of three times. The account itself is left out because it was told just above.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT DISTINCT m.user_id FROM members m WHERE m.user_id <> ? AND"
                                         " m.community_id IN (SELECT community_id FROM members WHERE user_id = ?)"),
                          {myId, myId}))
            core.sendToUser(row.value(QStringLiteral("user_id")).toString(), changed);
        return jsonResponse(200, reread());
    }

    if (seg.isEmpty() && ctx.is("DELETE")) {
        // Only hosted communities hold the deletion back. One marked offgrid does not count, even
        // when this account owns it.
        if (core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE owner_id = ? AND offgrid = 0"), {myId}))
            refuse(409, "OWNS_HOSTED_SERVER",
                   QStringLiteral("You still own a server. Transfer or delete it before deleting your account."));
        // The partners are collected now because the statements below delete the friendships they
        // are read from. There is no filter on the status, so people with a request still open are
        // told as well as friends.
        QStringList partners;
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT CASE WHEN requester_id = ? THEN addressee_id ELSE requester_id END AS other"
                                " FROM friendships WHERE requester_id = ? OR addressee_id = ?"),
                 {myId, myId, myId}))
            partners << row.value(QStringLiteral("other")).toString();
        // The users row goes last, after the rows that refer to the account. A new table that
        // stores a user id needs its own line here, placed before that one.
        const QStringList byUser = {
            QStringLiteral("DELETE FROM refresh_tokens WHERE user_id = ?"),
            QStringLiteral("DELETE FROM mail_tokens WHERE user_id = ?"),
            QStringLiteral("DELETE FROM settings WHERE user_id = ?"),
            QStringLiteral("DELETE FROM members WHERE user_id = ?"),
            QStringLiteral("DELETE FROM server_list WHERE user_id = ?"),
            QStringLiteral("DELETE FROM messages WHERE author_id = ?"),
            QStringLiteral("DELETE FROM invites WHERE created_by = ?"),
            QStringLiteral("DELETE FROM uploads WHERE user_id = ?"),
            QStringLiteral("DELETE FROM friendships WHERE requester_id = ? OR addressee_id = ?"),
            QStringLiteral("DELETE FROM blocks WHERE blocker_id = ? OR blocked_id = ?"),
            QStringLiteral("DELETE FROM voice_volumes WHERE user_id = ? OR target_user_id = ?"),
            QStringLiteral("DELETE FROM people_listings WHERE user_id = ?"),
            QStringLiteral("DELETE FROM people_answers WHERE user_id = ?"),
            QStringLiteral("DELETE FROM people_hidden WHERE user_id = ? OR hidden_id = ?"),
            QStringLiteral("DELETE FROM clan_requests WHERE user_id = ?"),
            QStringLiteral("DELETE FROM activity_joins WHERE user_id = ?"),
            QStringLiteral("DELETE FROM feedback WHERE user_id = ?"),
            QStringLiteral("DELETE FROM provider_identities WHERE user_id = ?"),
            QStringLiteral("DELETE FROM users WHERE id = ?"),
        };
        for (const QString &sql : byUser) {
            QVariantList args;
            // Each placeholder is bound to the account's id, one per question mark: the
            // friendships statement has two and gets myId twice. A statement that needs any other
            // value, or has a question mark inside a literal, does not fit this list.
            for (qsizetype i = sql.count(QLatin1Char('?')); i > 0; --i)
                args << myId;
            core.db->exec(sql, args);
        }
        for (const QString &other : std::as_const(partners))
            core.sendToUser(other, Json{{"type", "friend_removed"}, {"user_id", s(myId)}});
        // The account's sockets end once the deletion is written.
        QMetaObject::invokeMethod(
            &core,
            [this, myId] {
                // Closing may drop the peer from the list at once, so the sockets are taken first.
                QList<QPointer<QWebSocket>> sockets;
                // Only the sockets are kept, not the Peer pointers, since a Peer may be gone after
                // the first close. QPointer turns null when its socket is destroyed, which is why
                // the second loop tests each one again.
                for (const Peer *p : std::as_const(core.peers))
                    if (p->userId == myId && p->ws)
                        sockets.append(p->ws);
                for (const QPointer<QWebSocket> &ws : sockets)
                    if (ws)
                        ws->close(QWebSocketProtocol::CloseCode(4001), QStringLiteral("account deleted"));
            },
            Qt::QueuedConnection);
        core.log(QStringLiteral("account %1 deleted").arg(myId));
        return jsonResponse(200, Json{{"ok", true}, {"already", false}});
    }

    // A new username needs a full account: a guest is refused before the name itself is looked at.
    // The text is trimmed first, so spaces around it count neither for validity nor for the search
    // for duplicates.
    if (seg == QStringList{QStringLiteral("username")} && ctx.is("PATCH")) {
        const QString username = ctx.text("username")->trimmed();
        if (me.value(QStringLiteral("is_guest")).toBool())
            refuse(403, "GUEST_NOT_ALLOWED", QStringLiteral("Create an account to choose a username"));
        if (!validUsername(username))
            refuse(400, "USERNAME_INVALID", QStringLiteral("Username must be 3-32 characters"),
                   QStringLiteral("username"));
        // Names are compared without regard to case, so "Anna" is taken once someone has "anna".
        // Leaving out the account's own id lets it change just the case of its own name.
        if (core.db->one(
                QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?) AND id <> ?"),
                {kCentral, username, myId}))
            refuse(409, "USERNAME_TAKEN", QStringLiteral("Username already taken"), QStringLiteral("username"));
        core.db->exec(QStringLiteral("UPDATE users SET username = ? WHERE id = ?"), {username, myId});
        return jsonResponse(200, reread());
    }

    // The first half of wearing a clan tag. It records a request and leaves the profile as it is;
    // clan_server_id is set only when memberClan confirms the request for the same community.
    if (seg == QStringList{QStringLiteral("clan")} && ctx.is("PUT")) {
        const QString serverId = *ctx.text("server_id");
        const auto community =
            core.db->one(QStringLiteral("SELECT clan_tag FROM communities WHERE id = ? AND offgrid = 0"), {serverId});
        if (!community)
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"), QStringLiteral("server_id"));
        // The server must have a tag and be in the account's own server list. Both cases share one
        // refusal, so the answer does not say which of them failed.
        if (clanTagOf(*community).isEmpty() ||
            !core.db->one(QStringLiteral("SELECT 1 FROM server_list WHERE user_id = ? AND community_id = ?"),
                          {myId, serverId}))
            refuse(403, "CLAN_NOT_REQUESTABLE",
                   QStringLiteral("This server has no clan tag, or it is not in your server list"));
        const qint64 expires = core.nowMs() + kClanRequestTtlMs;
        // An account has at most one open request, since the conflict is on user_id. Asking for B
        // two minutes after A replaces A and starts the five minutes again, so A can no longer be
        // confirmed.
        core.db->exec(QStringLiteral("INSERT INTO clan_requests (user_id, community_id, expires_ms) VALUES (?, ?, ?)"
                                     " ON CONFLICT (user_id) DO UPDATE SET community_id = excluded.community_id,"
                                     " expires_ms = excluded.expires_ms"),
                      {myId, serverId, expires});
        return jsonResponse(200, Json{{"ok", true}, {"server_id", s(serverId)}, {"expires_at", s(iso(expires))}});
    }
    if (seg == QStringList{QStringLiteral("clan")} && ctx.is("DELETE")) {
        // What the account wears has to be read before the UPDATE, because announceBanners is
        // given the earlier state and it could not be read afterwards.
        const QHash<QString, Json> before = core.central->wornBannersOf({myId});
        core.db->exec(QStringLiteral("UPDATE users SET clan_server_id = NULL WHERE id = ?"), {myId});
        core.central->announceBanners(before);
        core.central->announceProfile(myId);
        // An open request goes too. Otherwise it could still be confirmed within its five minutes
        // and put a tag back on an account that has just taken its tag off.
        core.db->exec(QStringLiteral("DELETE FROM clan_requests WHERE user_id = ?"), {myId});
        return jsonResponse(200, reread());
    }

    // Gathers the account's data into one answer and changes nothing. A table that should appear
    // in the export needs its own query here, as nothing is picked up by itself.
    if (seg == QStringList{QStringLiteral("export")} && ctx.is("GET")) {
        Json settingsList = Json::array();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT key, value FROM settings WHERE user_id = ? ORDER BY key"), {myId}))
            settingsList.push_back(Json{
                {"key", s(row.value(QStringLiteral("key")).toString())},
                {"value", Json::parse(row.value(QStringLiteral("value")).toString().toStdString(), nullptr, false)}});
        Json volumes = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT target_user_id, volume FROM voice_volumes WHERE user_id = ? ORDER BY 1"),
                 {myId}))
            volumes.push_back(Json{{"target_user_id", s(row.value(QStringLiteral("target_user_id")).toString())},
                                   {"volume", row.value(QStringLiteral("volume")).toDouble()}});
        Json relations = Json::array();
        // There is no filter on the status, so "friends" also holds requests still open in either
        // direction; the status of each entry tells them apart.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT * FROM friendships WHERE requester_id = ? OR addressee_id = ?"
                                         " ORDER BY created_at"),
                          {myId, myId})) {
            const QString requester = row.value(QStringLiteral("requester_id")).toString();
            relations.push_back(
                friendJson(row, requester == myId ? row.value(QStringLiteral("addressee_id")).toString() : requester));
        }
        Json blocked = Json::array();
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT blocked_id FROM blocks WHERE blocker_id = ? ORDER BY created_at"), {myId}))
            blocked.push_back(s(row.value(QStringLiteral("blocked_id")).toString()));
        Json servers = Json::array();
        // The list comes from memberships, not from the server list the account keeps. The inner
        // join leaves out a membership whose community row no longer exists.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT c.id, c.name, c.owner_id FROM members m JOIN communities c"
                                         " ON c.id = m.community_id WHERE m.user_id = ? ORDER BY m.joined_at"),
                          {myId}))
            servers.push_back(Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                                   {"name", s(row.value(QStringLiteral("name")).toString())},
                                   {"owner", row.value(QStringLiteral("owner_id")).toString() == myId}});
        // Messages are counted and their text is not exported. COUNT gives a row even when there
        // are none, so the result can be used without a check.
        const auto messages =
            core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM messages WHERE author_id = ?"), {myId});
        return jsonResponse(200, Json{{"exported_at", s(iso(core.nowMs()))},
                                      {"profile", core.central->userJson(me, true)},
                                      {"settings", settingsList},
                                      {"voice_volumes", volumes},
                                      {"friends", relations},
                                      {"blocked", blocked},
                                      {"servers", servers},
                                      {"message_count", messages->value(QStringLiteral("n")).toLongLong()}});
    }

    // Serves two purposes: a status or activity that changed, and the repeated sign that the
    // account is still there. Status and activity are both optional, and a post with neither still
    // renews last_seen_ms.
    if (seg == QStringList{QStringLiteral("presence")} && ctx.is("POST")) {
        const auto status = ctx.text("status", false);
        bool statusMoved = false;
        ctx.flag("activity_live"); // checked for its kind; the stand-in keeps no live marker
        if (status) {
            static const QStringList allowed = {QStringLiteral("online"), QStringLiteral("away"),
                                                QStringLiteral("busy"), QStringLiteral("offline"),
                                                QStringLiteral("invisible")};
            if (!allowed.contains(*status))
                refuse(400, "INVALID_FIELD", QStringLiteral("Unknown status"), QStringLiteral("status"));
            // The stored status has to be read before it is overwritten, since the comparison
            // decides whether the communities are told. Posting "online" again and again is
            // announced once, at the change.
            const auto before = core.db->one(QStringLiteral("SELECT status FROM users WHERE id = ?"), {myId});
            statusMoved = !before || before->value(QStringLiteral("status")).toString() != *status;
            core.db->exec(QStringLiteral("UPDATE users SET status = ? WHERE id = ?"), {*status, myId});
        }
        // Every presence post is a sign of life: others see the account's status while it keeps posting.
        core.db->exec(QStringLiteral("UPDATE users SET last_seen_ms = ? WHERE id = ?"), {core.nowMs(), myId});
        // A new status is told to the account's communities; a plain sign of life is not.
        if (statusMoved)
            core.presenceChanged(myId);
        const Json &body = ctx.body();
        // A body with none of these three fields leaves the activity alone, so a plain sign of
        // life does not end the game being shown.
        if (body.contains("game_key") || body.contains("activity_name") || body.contains("activity_kind")) {
            const QString key = ctx.text("game_key", false).value_or(QString());
            const QString name = ctx.text("activity_name", false).value_or(QString()).trimmed();
            const QString kind = ctx.text("activity_kind", false).value_or(QString());
            if (key.size() > 128 || name.size() > 128 || kind.size() > 32)
                refuse(400, "FIELD_TOO_LONG", QStringLiteral("The activity record is too long"));
            const QString now = iso(core.nowMs());
            // An empty key and an empty name together mean that the activity has ended. A body
            // with nothing but activity_kind also lands here and clears it. activity_updated_at is
            // set instead of cleared, so the time of the ending stays known.
            if (key.isEmpty() && name.isEmpty()) {
                core.db->exec(QStringLiteral("UPDATE users SET game_key = NULL, activity_name = NULL,"
                                             " activity_kind = NULL, activity_started_at = NULL,"
                                             " activity_join_id = NULL, activity_updated_at = ? WHERE id = ?"),
                              {now, myId});
            } else {
                // Another game starts afresh and is not joinable through the last game's id.
                if (me.value(QStringLiteral("game_key")).toString() != key)
                    core.db->exec(QStringLiteral("UPDATE users SET activity_started_at = ?, activity_join_id = NULL"
                                                 " WHERE id = ?"),
                                  {now, myId});
                core.db->exec(QStringLiteral("UPDATE users SET game_key = ?, activity_name = ?, activity_kind = ?,"
                                             " activity_updated_at = ? WHERE id = ?"),
                              {key, name, kind.isEmpty() ? QStringLiteral("game") : kind, now, myId});
            }
        }
        // The answer is read back from the table, so a post that sent neither field still gets the
        // current values. The owner sees "invisible" as it is stored, while friendJson shows
        // others "offline".
        const auto row = core.db->one(QStringLiteral("SELECT status, activity_name FROM users WHERE id = ?"), {myId});
        return jsonResponse(200, Json{{"status", s(row->value(QStringLiteral("status")).toString())},
                                      {"activity_name", nullable(row->value(QStringLiteral("activity_name")))}});
    }
    // refuse does not come back, which is why this function can end without a return value and why
    // the code after each refusal above can rely on the condition it tested.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// The community's half of wearing its clan tag: confirms a request the account made on the
// central service within the last five minutes.
HttpResponse PeopleArea::memberClan(Ctx &, const QString &communityId, const QString &userId)
{
    // The community must exist: the row is used at once, without a test, so the caller has to have
    // settled that beforehand.
    const auto community =
        core.db->one(QStringLiteral("SELECT clan_tag, offgrid FROM communities WHERE id = ?"), {communityId});
    if (community->value(QStringLiteral("offgrid")).toBool())
        refuse(404, "CLAN_UNSUPPORTED", QStringLiteral("This server does not hand out clan tags"));
    const QString tag = clanTagOf(*community);
    if (tag.isEmpty())
        refuse(409, "CLAN_NO_TAG", QStringLiteral("This server has no clan tag"));
    // One row has to match on account, community and time. A request for another community does
    // not count, and neither does one whose expiry equals the present moment, because the
    // comparison is strict.
    if (!core.db->one(
            QStringLiteral("SELECT 1 FROM clan_requests WHERE user_id = ? AND community_id = ? AND expires_ms > ?"),
            {userId, communityId, core.nowMs()}))
        refuse(409, "CLAN_NOT_REQUESTED", QStringLiteral("Ask for the tag on the central service first"));
    // The request is used up by being confirmed, so a second confirmation ends in
    // CLAN_NOT_REQUESTED until the account asks again.
    core.db->exec(QStringLiteral("DELETE FROM clan_requests WHERE user_id = ?"), {userId});
    // Same order as when a tag is taken off: read what is worn, update, then announce. The UPDATE
    // replaces a tag worn from another community, so an account wears one at a time.
    const QHash<QString, Json> before = core.central->wornBannersOf({userId});
    core.db->exec(QStringLiteral("UPDATE users SET clan_server_id = ? WHERE id = ?"), {communityId, userId});
    core.central->announceBanners(before);
    core.central->announceProfile(userId);
    return jsonResponse(200, Json{{"ok", true}, {"clan_tag", s(tag)}});
}

// ---- friends -----------------------------------------------------------------------------------

// A friendship or request as the friends lists carry it, with the other user's profile.
Json PeopleArea::friendJson(const QVariantMap &r, const QString &otherId)
{
    // Stays null when the other user's row does not exist. The entry is still returned then, with
    // "friend" as null, so readers must be ready for that.
    Json profile;
    if (const auto u =
            core.db->one(QStringLiteral("SELECT id, username, display_name, avatar_url, status, status_message,"
                                        " last_seen_ms FROM users WHERE id = ?"),
                         {otherId})) {
        const QString status = u->value(QStringLiteral("status")).toString();
        // Someone who is invisible is shown as "offline", the same word as for an account that set
        // itself offline.
        profile = Json{{"id", s(otherId)},
                       {"username", s(u->value(QStringLiteral("username")).toString())},
                       {"display_name", nullable(u->value(QStringLiteral("display_name")))},
                       {"avatar_url", core.mediaUrl(u->value(QStringLiteral("avatar_url")))},
                       {"status", status == QLatin1String("invisible") ? "offline" : s(status)},
                       {"last_seen", lastSeenOf(*u)},
                       {"status_message", nullable(u->value(QStringLiteral("status_message")))}};
    }
    // user_id is the one who asked and friend_id the one who was asked, whoever is reading. If A
    // asks B, both see user_id A and friend_id B; only "friend" differs, holding B's profile for A
    // and A's for B.
    return Json{{"id", s(r.value(QStringLiteral("id")).toString())},
                {"user_id", s(r.value(QStringLiteral("requester_id")).toString())},
                {"friend_id", s(r.value(QStringLiteral("addressee_id")).toString())},
                {"status", s(r.value(QStringLiteral("status")).toString())},
                {"created_at", s(r.value(QStringLiteral("created_at")).toString())},
                {"friend", profile}};
}

// Describes the relation as myId sees it, so swapping the arguments can change the answer: an open
// request from A to B is "pending_out" for A and "pending_in" for B. A block is reported only when
// myId made it, and it comes before any friendship.
QString PeopleArea::friendState(const QString &myId, const QString &otherId)
{
    if (core.db->one(QStringLiteral("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?"), {myId, otherId}))
        return QStringLiteral("blocked");
    // A pair is stored once, with the asker first, so both orders have to be searched.
    const auto r = core.db->one(QStringLiteral("SELECT requester_id, status FROM friendships WHERE"
                                               " (requester_id = ? AND addressee_id = ?) OR"
                                               " (requester_id = ? AND addressee_id = ?)"),
                                {myId, otherId, otherId, myId});
    if (!r)
        return QStringLiteral("none");
    if (r->value(QStringLiteral("status")).toString() == kFriendAccepted)
        return QStringLiteral("friends");
    return r->value(QStringLiteral("requester_id")).toString() == myId ? QStringLiteral("pending_out")
                                                                       : QStringLiteral("pending_in");
}

HttpResponse PeopleArea::friends(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // Gives the end of a friendship that is not the caller. It expects a row that the caller is
    // part of; each query whose rows reach it filters on myId.
    const auto otherOf = [&](const QVariantMap &r) {
        const QString requester = r.value(QStringLiteral("requester_id")).toString();
        return requester == myId ? r.value(QStringLiteral("addressee_id")).toString() : requester;
    };
    // The condition is joined into the SQL as text, so callers pass fixed strings and put their
    // values in args. A condition that contains OR has to bracket it, as the list of friends does.
    const auto listOf = [&](const QString &where, const QVariantList &args) {
        Json list = Json::array();
        for (const QVariantMap &r : core.db->all(QStringLiteral("SELECT * FROM friendships WHERE ") + where +
                                                     QStringLiteral(" ORDER BY created_at"),
                                                 args))
            list.push_back(friendJson(r, otherOf(r)));
        return list;
    };
    // The user a request names, or a refusal.
    const auto userNamed = [&](const QString &id) {
        const auto u = core.db->one(QStringLiteral("SELECT id FROM users WHERE id = ? AND realm = ?"), {id, kCentral});
        if (!u)
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"), QStringLiteral("user_id"));
        if (id == myId)
            refuse(400, "CANNOT_ADD_SELF", QStringLiteral("You cannot do that to yourself"), QStringLiteral("user_id"));
        return id;
    };

    // Once accepted, a friendship counts the same from both sides, so either end may be the
    // caller. The two request lists below do depend on the side: incoming looks at the addressee,
    // outgoing at the requester.
    if (seg.isEmpty() && ctx.is("GET"))
        return jsonResponse(
            200, Json{{"friends", listOf(QStringLiteral("status = ? AND (requester_id = ? OR addressee_id = ?)"),
                                         {kFriendAccepted, myId, myId})}});
    if (seg == QStringList{QStringLiteral("requests"), QStringLiteral("incoming")} && ctx.is("GET"))
        return jsonResponse(
            200, Json{{"requests", listOf(QStringLiteral("status = ? AND addressee_id = ?"), {kPending, myId})}});
    if (seg == QStringList{QStringLiteral("requests"), QStringLiteral("outgoing")} && ctx.is("GET"))
        return jsonResponse(
            200, Json{{"requests", listOf(QStringLiteral("status = ? AND requester_id = ?"), {kPending, myId})}});

    if (seg == QStringList{QStringLiteral("request")} && ctx.is("POST")) {
        const QString username = ctx.text("username")->trimmed();
        const auto target =
            core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND lower(username) = lower(?)"),
                         {kCentral, username});
        if (!target)
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"), QStringLiteral("username"));
        const QString otherId = target->value(QStringLiteral("id")).toString();
        if (otherId == myId)
            refuse(400, "CANNOT_ADD_SELF", QStringLiteral("You cannot add yourself"), QStringLiteral("username"));
        // Blocks are checked in both directions, each with its own answer. As the caller's own
        // block is refused here, friendState below cannot return "blocked" and that case is not
        // handled.
        if (core.db->one(QStringLiteral("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?"),
                         {myId, otherId}))
            refuse(403, "BLOCKED_BY_YOU", QStringLiteral("You blocked this user"));
        if (core.db->one(QStringLiteral("SELECT 1 FROM blocks WHERE blocker_id = ? AND blocked_id = ?"),
                         {otherId, myId}))
            refuse(403, "BLOCKED_BY_THEM", QStringLiteral("This user does not take friend requests from you"));
        const QString state = friendState(myId, otherId);
        if (state == QLatin1String("friends"))
            refuse(409, "ALREADY_FRIENDS", QStringLiteral("You are friends already"));
        if (state == QLatin1String("pending_out"))
            refuse(409, "REQUEST_EXISTS", QStringLiteral("You asked this user already"));
        // A request in the other direction is not accepted on the caller's behalf. It is refused
        // with the same code as a repeated one, so that there is never a second row for the pair
        // from this path.
        if (state == QLatin1String("pending_in"))
            refuse(409, "REQUEST_EXISTS", QStringLiteral("This user asked you already: accept their request"));
        // Asking the same person again soon after taking a request back, or after they declined,
        // and asking many people at once, are held back: each request is a notice to someone.
        const qint64 now = core.nowMs();
        // The key is asker|asked, built in the same order as where a request is removed further
        // down. The direction matters: a wait on "A|B" does not keep B from asking A.
        refuseWhileWaiting(m_friendCoolDowns.waitFor(myId + QLatin1Char('|') + otherId, 1, kFriendCoolDownMs, now),
                           QStringLiteral("You asked this user a moment ago; try again later"));
        // This comes after the other checks, so a request refused for a block, an existing
        // relation or the cool-down does not use up one of the ten in ten minutes.
        refuseWhileWaiting(m_friendRequests.take(myId, kFriendRequestsPerWindow, kFriendRequestWindowMs, now),
                           QStringLiteral("Too many friend requests; try again later"));
        const QString id = newId();
        core.db->exec(QStringLiteral("INSERT INTO friendships (id, requester_id, addressee_id, status, created_at)"
                                     " VALUES (?, ?, ?, ?, ?)"),
                      {id, myId, otherId, kPending, iso(core.nowMs())});
        // The row is read back so that both sides get exactly what was stored. The same row is
        // then shaped twice: the notice carries the caller's profile, the answer carries the other
        // user's.
        const QVariantMap row = *core.db->one(QStringLiteral("SELECT * FROM friendships WHERE id = ?"), {id});
        core.sendToUser(otherId, Json{{"type", "friend_request"}, {"request", friendJson(row, myId)}});
        return jsonResponse(201, friendJson(row, otherId));
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("requests") && seg[2] == QLatin1String("accept") && ctx.is("PUT")) {
        // Only the addressee can accept, so a requester cannot confirm their own request. The
        // status must still be pending, which makes a second accept a 404 and not another notice.
        const auto row =
            core.db->one(QStringLiteral("SELECT * FROM friendships WHERE id = ? AND addressee_id = ? AND status = ?"),
                         {seg[1], myId, kPending});
        if (!row)
            refuse(404, "REQUEST_NOT_FOUND", QStringLiteral("Friend request not found"));
        core.db->exec(QStringLiteral("UPDATE friendships SET status = ? WHERE id = ?"), {kFriendAccepted, seg[1]});
        // row was read before the update and still says pending, so the entry is fetched again for
        // the notice and the answer. The old row is good enough for the requester, which does not
        // change.
        const QVariantMap accepted = *core.db->one(QStringLiteral("SELECT * FROM friendships WHERE id = ?"), {seg[1]});
        const QString requester = row->value(QStringLiteral("requester_id")).toString();
        core.sendToUser(requester, Json{{"type", "friend_accepted"}, {"friend", friendJson(accepted, myId)}});
        return jsonResponse(200, Json{{"ok", true}, {"friend", friendJson(accepted, requester)}});
    }
    if (seg.size() == 2 && seg[0] == QLatin1String("requests") && ctx.is("DELETE")) {
        // The addressee declines, or the requester takes it back.
        const auto row = core.db->one(QStringLiteral("SELECT * FROM friendships WHERE id = ? AND status = ? AND"
                                                     " (requester_id = ? OR addressee_id = ?)"),
                                      {seg[1], kPending, myId, myId});
        if (!row)
            refuse(404, "REQUEST_NOT_FOUND", QStringLiteral("Friend request not found"));
        core.db->exec(QStringLiteral("DELETE FROM friendships WHERE id = ?"), {seg[1]});
        // The key is built from the row and not from myId, so the wait falls on the one who asked,
        // whoever ended the request. If A asked B and B declines, "A|B" must wait ten minutes
        // while B may ask A at once.
        m_friendCoolDowns.take(row->value(QStringLiteral("requester_id")).toString() + QLatin1Char('|') +
                                   row->value(QStringLiteral("addressee_id")).toString(),
                               1, kFriendCoolDownMs, core.nowMs());
        core.sendToUser(otherOf(*row), Json{{"type", "friend_removed"}, {"user_id", s(myId)}});
        return jsonResponse(200, Json{{"ok", true}});
    }

    if (seg == QStringList{QStringLiteral("blocked")} && ctx.is("GET")) {
        Json list = Json::array();
        for (const QVariantMap &b : core.db->all(
                 QStringLiteral("SELECT blocked_id, created_at FROM blocks WHERE blocker_id = ? ORDER BY created_at"),
                 {myId})) {
            const QString other = b.value(QStringLiteral("blocked_id")).toString();
            // A block is given the shape of a friendship so that clients read one kind of entry.
            // It has no id of its own here, so the blocked user's id stands in, which is also what
            // DELETE /blocked/<id> expects.
            list.push_back(
                friendJson(QVariantMap{{QStringLiteral("id"), other},
                                       {QStringLiteral("requester_id"), myId},
                                       {QStringLiteral("addressee_id"), other},
                                       {QStringLiteral("status"), QStringLiteral("blocked")},
                                       {QStringLiteral("created_at"), b.value(QStringLiteral("created_at"))}},
                           other));
        }
        return jsonResponse(200, Json{{"blocked", list}});
    }
    if (seg == QStringList{QStringLiteral("block")} && ctx.is("POST")) {
        const QString otherId = userNamed(*ctx.text("user_id"));
        // Removes whatever stands between the two, friendship or open request, in either
        // direction. Lifting the block later does not bring it back.
        core.db->exec(QStringLiteral("DELETE FROM friendships WHERE (requester_id = ? AND addressee_id = ?) OR"
                                     " (requester_id = ? AND addressee_id = ?)"),
                      {myId, otherId, otherId, myId});
        // changed() refers to the statement just run, so it has to be read before the INSERT below
        // gives it another value.
        const bool hadRelation = core.db->changed() > 0;
        // Blocking someone twice is no error: the existing row and its created_at stay and the
        // answer is still ok.
        core.db->exec(
            QStringLiteral("INSERT OR IGNORE INTO blocks (blocker_id, blocked_id, created_at) VALUES (?, ?, ?)"),
            {myId, otherId, iso(core.nowMs())});
        // The other user gets this event only when there was something to remove. Blocking a
        // stranger sends them no friend_removed.
        if (hadRelation)
            core.sendToUser(otherId, Json{{"type", "friend_removed"}, {"user_id", s(myId)}});
        core.dm->endCallOnBlock(myId, otherId);
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (seg.size() == 2 && seg[0] == QLatin1String("blocked") && ctx.is("DELETE")) {
        core.db->exec(QStringLiteral("DELETE FROM blocks WHERE blocker_id = ? AND blocked_id = ?"), {myId, seg[1]});
        // The number of deleted rows serves as the check, so no lookup is needed beforehand. An id
        // that belongs to nobody gets the same 404 as a user who is not blocked.
        if (core.db->changed() == 0)
            refuse(404, "NOT_BLOCKED", QStringLiteral("This user is not blocked"));
        return jsonResponse(200, Json{{"ok", true}});
    }
    // The single segment is the friend's user id, not the id of the friendship. The other
    // one-segment paths above use GET or POST, so they do not collide with this DELETE.
    if (seg.size() == 1 && ctx.is("DELETE")) {
        core.db->exec(
            QStringLiteral("DELETE FROM friendships WHERE status = ? AND"
                           " ((requester_id = ? AND addressee_id = ?) OR (requester_id = ? AND addressee_id = ?))"),
            {kFriendAccepted, myId, seg[0], seg[0], myId});
        if (core.db->changed() == 0)
            refuse(404, "NOT_FRIENDS", QStringLiteral("You are not friends with this user"));
        core.sendToUser(seg[0], Json{{"type", "friend_removed"}, {"user_id", s(myId)}});
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
