// The operator's staff on the central service ("/admin/..."): who is staff (the accounts named
// with --staff), a user as a staff sheet reads it, an account's ban (never one's own, never
// another staff member's), resetting a picture or a display name, and keeping a server or a bot
// out of the public listing. Anyone else is refused with 403 "STAFF_NOT_ALLOWED", guests always.
#include "central_area.h"
#include "database.h"
#include "handler_support.h"
#include "service_core.h"

namespace localsvc {

namespace {

// Guests are turned away before either staff test, so a guest whose username equals a staff name
// still gets false. After that, the row's own is_staff mark or a name match is enough.
bool isStaff(const Core &core, const QVariantMap &user)
{
    if (user.value(QStringLiteral("is_guest")).toBool())
        return false;
    if (user.value(QStringLiteral("is_staff")).toBool()) // marked by the operator's switch
        return true;
    const QString name = user.value(QStringLiteral("username")).toString();
    // Names match without regard to case, so "Alice" in the options covers an account called
    // "alice". The empty check keeps an account without a username from matching an empty entry in
    // the list.
    for (const QString &staff : core.options.staffUsernames)
        if (!name.isEmpty() && staff.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

HttpResponse CentralArea::admin(Ctx &ctx, const QStringList &seg)
{
    const QVariantMap &me = ctx.user();
    // This check comes before any path is looked at, so a caller who isn't staff gets the same 403
    // for real and unknown addresses. refuse() doesn't return; it throws, and the code below
    // relies on that.
    if (!isStaff(core, me))
        refuse(403, "STAFF_NOT_ALLOWED", QStringLiteral("Staff only"));
    const QString myId = me.value(QStringLiteral("id")).toString();
    if (seg == QStringList{QStringLiteral("me")})
        return jsonResponse(200, Json{{"staff", true}, {"user_id", s(myId)}});

    // Looks up only accounts of the central realm, and its 404 ends the request. Branches call it
    // before they write, because an UPDATE with an unknown id would match no row and still be
    // answered with 200.
    const auto userNamed = [&](const QString &id) {
        const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"), {id, kCentral});
        if (!u)
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"));
        return *u;
    };
    // A missing reason becomes an empty string, and whether that is acceptable is left to the
    // caller. The limit applies after trimming, so 500 characters surrounded by spaces still pass.
    const auto reasonOf = [&] {
        const QString reason = ctx.text("reason", false).value_or(QString()).trimmed();
        if (reason.size() > 500)
            refuse(400, "INVALID_FIELD", QStringLiteral("The reason is too long"), QStringLiteral("reason"));
        return reason;
    };
    // An absent flag is refused rather than read as false; otherwise a request with an empty body
    // would lift a ban.
    const auto bannedOf = [&] {
        const auto banned = ctx.flag("banned");
        if (!banned)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("banned is required"), QStringLiteral("banned"));
        return *banned;
    };

    if (seg.size() == 2 && seg[0] == QLatin1String("users") && ctx.is("GET")) {
        const QVariantMap u = userNamed(seg[1]);
        Json j{{"id", s(u.value(QStringLiteral("id")).toString())},
               {"username", s(u.value(QStringLiteral("username")).toString())}};
        if (const QString name = u.value(QStringLiteral("display_name")).toString(); !name.isEmpty())
            j["display_name"] = s(name);
        if (u.value(QStringLiteral("banned")).toBool()) {
            // A ban made by email through AccountsArea::banAccount writes no banned_at_ms, so the
            // column can be null on a banned account. The sheet then gives the current time.
            const QVariant at = u.value(QStringLiteral("banned_at_ms"));
            j["banned_at"] = s(iso(at.isNull() ? core.nowMs() : at.toLongLong()));
            if (const QString reason = u.value(QStringLiteral("ban_reason")).toString(); !reason.isEmpty())
                j["ban_reason"] = s(reason);
        }
        Json servers = Json::array();
        for (const QVariantMap &c : core.db->all(
                 QStringLiteral("SELECT id, name, public_listing_banned FROM communities WHERE owner_id = ? ORDER BY name"),
                 {seg[1]}))
            servers.push_back(Json{{"id", s(c.value(QStringLiteral("id")).toString())},
                                   {"name", s(c.value(QStringLiteral("name")).toString())},
                                   {"public_listing_banned", c.value(QStringLiteral("public_listing_banned")).toBool()}});
        j["servers"] = servers;
        return jsonResponse(200, j);
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("users") && seg[2] == QLatin1String("ban") && ctx.is("PATCH")) {
        const QVariantMap u = userNamed(seg[1]);
        const bool banned = bannedOf();
        // Read for both directions, so an overlong reason is refused even when the ban is being
        // lifted.
        const QString reason = reasonOf();
        // The three guards apply only to setting a ban. Lifting one needs no reason and also works
        // on a staff account. All guards run before the first write, so a refused request changes
        // nothing.
        if (banned) {
            if (seg[1] == myId)
                refuse(409, "CANNOT_BAN_SELF", QStringLiteral("You cannot ban your own account"));
            if (isStaff(core, u))
                refuse(409, "CANNOT_BAN_STAFF", QStringLiteral("That account is staff"));
            if (reason.isEmpty())
                refuse(400, "FIELD_REQUIRED", QStringLiteral("A ban needs a reason"), QStringLiteral("reason"));
            core.db->exec(QStringLiteral("UPDATE users SET banned = 1, ban_reason = ?, banned_at_ms = ? WHERE id = ?"),
                          {reason, core.nowMs(), seg[1]});
            // Every session of the account ends.
            core.db->exec(QStringLiteral("UPDATE refresh_tokens SET used = 1 WHERE user_id = ?"), {seg[1]});
            // Comes after the refresh tokens are marked used, so a client that is cut off here
            // can't renew its session with an old token.
            core.closeMemberSockets(QString(), seg[1]);
        } else {
            core.db->exec(QStringLiteral("UPDATE users SET banned = 0, ban_reason = NULL, ban_contact = NULL,"
                                         " banned_at_ms = NULL WHERE id = ?"),
                          {seg[1]});
        }
        return jsonResponse(200, Json{{"ok", true}, {"banned", banned}, {"public_listing_banned", banned}});
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("users") && ctx.is("POST") &&
        (seg[2] == QLatin1String("reset-avatar") || seg[2] == QLatin1String("reset-display-name"))) {
        // Called only for its 404; the returned row isn't needed.
        userNamed(seg[1]);
        // The condition above admits just two values of seg[2], so whatever isn't "reset-avatar"
        // is the display name. NULL clears the field, and the user sheet then leaves display_name
        // out.
        core.db->exec(seg[2] == QLatin1String("reset-avatar")
                          ? QStringLiteral("UPDATE users SET avatar_url = NULL WHERE id = ?")
                          : QStringLiteral("UPDATE users SET display_name = NULL WHERE id = ?"),
                      {seg[1]});
        return jsonResponse(200, Json{{"ok", true}});
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("servers") && seg[2] == QLatin1String("public-listing-ban") &&
        ctx.is("PATCH")) {
        if (!core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE id = ? AND offgrid = 0"), {seg[1]}))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        const bool banned = bannedOf();
        // reasonOf() runs only when banning, and before the statement executes, so a refused
        // reason leaves the row untouched. Here a ban may go without a reason, unlike an account
        // ban. Lifting it sets ban_reason to NULL.
        core.db->exec(QStringLiteral("UPDATE communities SET public_listing_banned = ?, ban_reason = ? WHERE id = ?"),
                      {banned ? 1 : 0, banned ? QVariant(reasonOf()) : QVariant(), seg[1]});
        return jsonResponse(200, Json{{"ok", true}, {"banned", banned}, {"public_listing_banned", banned}});
    }

    if (seg.size() == 3 && seg[0] == QLatin1String("bots") && seg[2] == QLatin1String("public-listing-ban") &&
        ctx.is("PATCH")) {
        // A bot is looked up in the users table like any other account, so an unknown id gets
        // USER_NOT_FOUND.
        userNamed(seg[1]);
        // A bot's listing ban is the presence of a row, not a flag. Banning again replaces the row
        // with the new reason and time, and lifting a ban that isn't there deletes nothing and
        // still answers 200.
        if (bannedOf())
            core.db->exec(QStringLiteral("INSERT OR REPLACE INTO bot_listing_bans (bot_id, reason, created_at_ms)"
                                         " VALUES (?, ?, ?)"),
                          {seg[1], reasonOf(), core.nowMs()});
        else
            core.db->exec(QStringLiteral("DELETE FROM bot_listing_bans WHERE bot_id = ?"), {seg[1]});
        return jsonResponse(200, Json{{"ok", true}});
    }
    // A known path with the wrong method also ends here, so it is answered with 404 and not 405.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
