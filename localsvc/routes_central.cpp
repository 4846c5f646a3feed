// Central records of the local service: profiles, settings, picture uploads, the own server list,
// servers and invite previews.
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
constexpr qint64 kImageLimit = 8 * 1024 * 1024; // bytes of an uploaded image
// The texts of the refusals spell out both limits of 100, so they must change along with these
// constants.
constexpr int kMaxNameLength = 100;
constexpr int kMaxBatch = 100;
constexpr size_t kMaxSettingBytes = 64 * 1024; // of one setting's value as JSON

// The tags of a community row, stored as a JSON list.
Json storedTags(const QVariant &stored)
{
    // Parsing without exceptions gives a discarded value for unreadable or empty text. That is no
    // array, so it ends as an empty list, like any stored value of another kind.
    Json tags = Json::parse(s(stored.toString()), nullptr, false);
    return tags.is_array() ? tags : Json::array();
}
} // namespace

// `self` decides between two views: the account's own, with its email and sign-in flags, and the
// one for others, with last_seen and the masked status. Pass true only for the signed-in account's
// own row. The row should be a full users row, since a column left out of the query would silently
// read as empty.
Json CentralArea::userJson(const QVariantMap &u, bool self)
{
    Json j{{"id", s(u.value(QStringLiteral("id")).toString())},
           {"username", s(u.value(QStringLiteral("username")).toString())},
           {"display_name", nullable(u.value(QStringLiteral("display_name")))},
           {"avatar_url", core.mediaUrl(u.value(QStringLiteral("avatar_url")))},
           {"bio", nullable(u.value(QStringLiteral("bio")))},
           {"status", s(u.value(QStringLiteral("status")).toString())},
           {"status_message", nullable(u.value(QStringLiteral("status_message")))},
           {"is_guest", u.value(QStringLiteral("is_guest")).toBool()},
           {"created_at", s(u.value(QStringLiteral("created_at")).toString())}};
    // Others see an invisible account as offline, and when it last told its presence.
    if (!self)
        j["last_seen"] = lastSeenOf(u);
    if (!self && j["status"] == "invisible")
        j["status"] = "offline";
    if (self) {
        j["email"] = nullable(u.value(QStringLiteral("email")));
        j["email_verified"] = u.value(QStringLiteral("email_verified")).toBool();
        j["must_change_password"] = u.value(QStringLiteral("must_change_password")).toBool();
    }
    core.people->addAccountFields(j, u, self);
    addRewardFields(j, u);
    return j;
}

// All three routes show accounts as others see them, even when callers ask for their own id.
// Queries are bound to the central realm, so an id from another realm counts as unknown.
HttpResponse CentralArea::profiles(Ctx &ctx, const QStringList &seg)
{
    if (seg.isEmpty() && ctx.is("GET")) {
        const QString prefix = ctx.param("username").trimmed();
        if (prefix.isEmpty())
            refuse(400, "FIELD_REQUIRED", QStringLiteral("username is required"), QStringLiteral("username"));
        // The wildcards are escaped so that they match as plain characters, the backslash first so
        // that the added ones are not doubled. "an_" becomes "an\_%", which finds "an_na" but not
        // "anna". With no leading %, only the start of a name matches.
        QString pattern = prefix.toLower();
        pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
            .replace(QLatin1Char('%'), QStringLiteral("\\%"))
            .replace(QLatin1Char('_'), QStringLiteral("\\_"));
        Json data = Json::array();
        // Guests are left out of the search but can still be read by id through the two routes
        // below.
        for (const QVariantMap &u : core.db->all(
                 QStringLiteral(
                     "SELECT * FROM users WHERE realm = ? AND is_guest = 0 AND lower(username) LIKE ? ESCAPE '\\'"
                     " ORDER BY username LIMIT 20"),
                 {kCentral, pattern + QLatin1Char('%')}))
            data.push_back(userJson(u, false));
        return jsonResponse(200, Json{{"data", data}});
    }
    if (seg.size() == 1 && seg[0] == QLatin1String("batch") && ctx.is("POST")) {
        const Json &b = ctx.body();
        const auto ids = b.find("user_ids");
        if (ids == b.end() || !ids->is_array() || ids->size() > kMaxBatch)
            refuse(400, "INVALID_FIELD", QStringLiteral("user_ids must be a list of at most 100 ids"),
                   QStringLiteral("user_ids"));
        Json list = Json::array();
        for (const Json &id : *ids) {
            if (!id.is_string())
                refuse(400, "INVALID_FIELD", QStringLiteral("user_ids must hold texts"), QStringLiteral("user_ids"));
            // Unknown ids are skipped, so the list may be shorter than the request. It keeps the
            // order of the ids, and an id sent twice is answered twice.
            if (const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"),
                                            {q(id.get<std::string>()), kCentral}))
                list.push_back(userJson(*u, false));
        }
        return jsonResponse(200, Json{{"profiles", list}});
    }
    if (seg.size() == 1 && ctx.is("GET")) {
        const auto u =
            core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"), {seg[0], kCentral});
        if (!u)
            refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"));
        return jsonResponse(200, userJson(*u, false));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Each setting is one row per account and key, its value kept as JSON text, so a client may store
// any kind of value without a change here.
HttpResponse CentralArea::settings(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // Handed over before any method is tested, so voiceVolumes has to deal with all the methods of
    // this path itself.
    if (seg.size() == 2 && seg[0] == QLatin1String("voice") && seg[1] == QLatin1String("volumes"))
        return voiceVolumes(ctx, myId);
    if (seg.isEmpty() && ctx.is("GET")) {
        Json data = Json::array();
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT key, value FROM settings WHERE user_id = ? ORDER BY key"), {myId}))
            data.push_back(Json{
                {"key", s(row.value(QStringLiteral("key")).toString())},
                {"value", Json::parse(row.value(QStringLiteral("value")).toString().toStdString(), nullptr, false)}});
        return jsonResponse(200, Json{{"data", data}});
    }
    if (seg.isEmpty() && ctx.is("PUT")) {
        const QString key = *ctx.text("key");
        if (key.isEmpty() || key.size() > 128)
            refuse(400, "INVALID_FIELD", QStringLiteral("key must be 1-128 characters"), QStringLiteral("key"));
        // Tests for presence, not content, so an explicit null is a value that can be stored. It
        // must come before the value is read.
        if (!ctx.body().contains("value"))
            refuse(400, "FIELD_REQUIRED", QStringLiteral("value is required"), QStringLiteral("value"));
        const Json value = ctx.body()["value"];
        // Measured on the dumped text, the form that is stored, so quotes and escapes count: the
        // text abc takes 5 bytes.
        if (value.dump().size() > kMaxSettingBytes)
            refuse(400, "FIELD_TOO_LONG", QStringLiteral("value is too long"), QStringLiteral("value"));
        // The consent to being clipped is a yes or no, written as text.
        if (key == QLatin1String("voice_allow_clip") && value != Json("true") && value != Json("false"))
            refuse(400, "INVALID_FIELD", QStringLiteral("voice_allow_clip is \"true\" or \"false\""),
                   QStringLiteral("value"));
        // The second write of a key updates its row instead of failing. This needs user_id and key
        // to be unique together in the table.
        core.db->exec(QStringLiteral("INSERT INTO settings (user_id, key, value) VALUES (?, ?, ?)"
                                     " ON CONFLICT (user_id, key) DO UPDATE SET value = excluded.value"),
                      {myId, key, QString::fromStdString(value.dump())});
        return jsonResponse(200, Json{{"key", s(key)}, {"value", value}});
    }
    if (seg.size() == 1 && ctx.is("DELETE")) {
        // Deleting a key that isn't there is answered with ok as well, so a client can repeat the
        // request.
        core.db->exec(QStringLiteral("DELETE FROM settings WHERE user_id = ? AND key = ?"), {myId, seg[0]});
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Reading comes first and returns before the user id is asked for; that order lets a picture load
// without a session. Everything after it needs an account.
HttpResponse CentralArea::uploads(Ctx &ctx, const QStringList &seg)
{
    if (seg.size() == 1 && ctx.is("GET")) {
        // Pictures are public, as the image cache fetches them without a session.
        const auto row = core.db->one(QStringLiteral("SELECT content_type, data FROM uploads WHERE id = ?"), {seg[0]});
        if (!row)
            refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
        HttpResponse r;
        r.contentType = row->value(QStringLiteral("content_type")).toByteArray();
        r.body = row->value(QStringLiteral("data")).toByteArray();
        return r;
    }
    if (!(seg.size() == 1 && seg[0] == QLatin1String("image") && ctx.is("POST")))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const QString myId = ctx.userId();
    // The direct-message part sees the upload first. When it gives an answer, that one is final;
    // otherwise the form is handled here as a plain picture.
    if (std::optional<HttpResponse> attachment = core.dm->dmAttachmentUpload(ctx, myId))
        return *attachment;
    QByteArray file;
    bool attachment = false; // a picture of a direct message: only its conversation reads it
    // The parts may come in either order, as nothing is decided until the loop ends. Of two parts
    // with the same name the later one counts, and parts with other names are ignored.
    for (const FormPart &part : formParts(ctx.req)) {
        if (part.name == "file")
            file = part.data;
        else if (part.name == "purpose")
            attachment = part.data == "attachment";
    }
    if (file.isEmpty())
        refuse(400, "INVALID_UPLOAD", QStringLiteral("The form holds no file"), QStringLiteral("file"));
    // A file of exactly 8 MiB (8388608 bytes) still passes.
    if (file.size() > kImageLimit)
        refuse(413, "FILE_TOO_LARGE", QStringLiteral("The image is too large"), QStringLiteral("file"));
    // The type is taken from the bytes of the file, not from what the form claims. It is stored,
    // and later sent as the content type when the picture is read.
    const QByteArray contentType = pictureType(file);
    if (contentType.isEmpty())
        refuse(415, "UNSUPPORTED_MEDIA_TYPE", QStringLiteral("Only PNG, JPEG, GIF and WebP pictures"),
               QStringLiteral("file"));
    // Charged only after the checks above, so a file refused for its size or type costs the
    // account nothing.
    core.media->chargeUpload(ctx, myId, file.size());
    const QString id = newId();
    core.db->exec(QStringLiteral("INSERT INTO uploads (id, user_id, content_type, data, created_at, purpose)"
                                 " VALUES (?, ?, ?, ?, ?, ?)"),
                  {id, myId, QString::fromLatin1(contentType), file, iso(core.nowMs()),
                   attachment ? QVariant(QStringLiteral("dm")) : QVariant()});
    // The key is the bare id, which the GET route takes as its path segment.
    return jsonResponse(201, Json{{"url", core.media->readableUrl(QStringLiteral("/uploads/") + id)}, {"key", s(id)}});
}

// Expects a full communities row; the joined rows of myServers work too, as they hold c.* and
// more. Each call runs a query for the member count, so a list of 30 servers costs at least 30
// more queries.
Json CentralArea::serverJson(const QVariantMap &c)
{
    const QString id = c.value(QStringLiteral("id")).toString();
    const auto count = core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM members WHERE community_id = ?"), {id});
    // join_member_cap is tested for NULL by hand because toLongLong would turn "no cap" into a cap
    // of 0.
    return Json{{"id", s(id)},
                {"name", s(c.value(QStringLiteral("name")).toString())},
                {"owner_id", s(c.value(QStringLiteral("owner_id")).toString())},
                {"api_url", s(listedApiUrl(id))},
                {"slug", s(c.value(QStringLiteral("slug")).toString())},
                {"description", nullable(c.value(QStringLiteral("description")))},
                {"icon_url", core.mediaUrl(c.value(QStringLiteral("icon_url")))},
                {"banner_url", core.mediaUrl(c.value(QStringLiteral("banner_url")))},
                {"banner_position", c.value(QStringLiteral("banner_position")).toDouble()},
                {"is_public", c.value(QStringLiteral("is_public")).toBool()},
                {"public_listing_banned", c.value(QStringLiteral("public_listing_banned")).toBool()},
                {"search_indexing", c.value(QStringLiteral("search_indexing")).toBool()},
                {"tags", storedTags(c.value(QStringLiteral("tags")))},
                {"category", nullable(c.value(QStringLiteral("category")))},
                {"name_color", nullable(c.value(QStringLiteral("name_color")))},
                {"clan_tag", nullable(c.value(QStringLiteral("clan_tag")))},
                {"clan_banner_id", nullable(c.value(QStringLiteral("clan_banner_id")))},
                // Every community is served from here, so each is online while the service runs
                // (unless a test hook took it away).
                {"online", listedOnline(id)},
                {"member_count", count ? count->value(QStringLiteral("n")).toLongLong() : 0},
                {"is_official", c.value(QStringLiteral("is_official")).toBool()},
                {"brazled", c.value(QStringLiteral("brazled")).toBool()},
                {"tier", s(sparksTier(id))},
                {"join_member_cap", c.value(QStringLiteral("join_member_cap")).isNull()
                                        ? Json()
                                        : Json(c.value(QStringLiteral("join_member_cap")).toLongLong())},
                {"created_at", s(c.value(QStringLiteral("created_at")).toString())}};
}

// Works on the account's list of servers, which is kept apart from membership: adding demands that
// the account is a member already, and removing an entry doesn't end the membership.
HttpResponse CentralArea::myServers(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    if (seg.isEmpty() && (ctx.is("GET") || ctx.is("PUT"))) { // PUT: the answer of a reorder
        Json list = Json::array();
        // The aliases keep the list's position and joined_at from clashing with columns of the
        // same name that c.* may bring, since the values are looked up by name.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral(
                     "SELECT c.*, l.position AS list_position, l.last_channel_id, l.joined_at AS list_joined_at"
                     " FROM server_list l JOIN communities c ON c.id = l.community_id"
                     " WHERE l.user_id = ? ORDER BY l.position"),
                 {myId}))
            list.push_back(Json{{"server", serverJson(row)},
                                {"position", row.value(QStringLiteral("list_position")).toLongLong()},
                                {"last_channel_id", nullable(row.value(QStringLiteral("last_channel_id")))},
                                {"joined_at", s(row.value(QStringLiteral("list_joined_at")).toString())}});
        return jsonResponse(200, Json{{"servers", list}});
    }
    if (seg.size() == 1 && ctx.is("POST")) {
        if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ? AND offgrid = 0"), {seg[0]}))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        if (!core.community->isMember(seg[0], myId))
            refuse(403, "NOT_A_MEMBER", QStringLiteral("Join the server first"));
        // Asked beforehand so that a repeated request gets a clear 409 and never reaches
        // addToServerList.
        if (core.db->one(QStringLiteral("SELECT 1 FROM server_list WHERE user_id = ? AND community_id = ?"),
                         {myId, seg[0]}))
            refuse(409, "ALREADY_IN_LIST", QStringLiteral("The server is already in your list"));
        core.community->addToServerList(myId, seg[0]);
        return jsonResponse(201, Json{{"ok", true}});
    }
    if (seg.size() == 1 && ctx.is("DELETE")) {
        core.db->exec(QStringLiteral("DELETE FROM server_list WHERE user_id = ? AND community_id = ?"), {myId, seg[0]});
        // changed() tells how many rows the delete above removed, so no other statement may come
        // between them. With 0 rows nothing is announced.
        if (core.db->changed() == 0)
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("The server is not in your list"));
        core.community->serversChanged(myId);
        return jsonResponse(200, Json{{"ok", true}});
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse CentralArea::servers(Ctx &ctx, const QStringList &seg)
{
    const QVariantMap &me = ctx.user();
    const QString myId = me.value(QStringLiteral("id")).toString();
    if (seg.isEmpty() && ctx.is("POST")) {
        const QString name = ctx.text("name")->trimmed();
        if (name.isEmpty() || name.size() > kMaxNameLength)
            refuse(400, "NAME_INVALID", QStringLiteral("The name must be 1-100 characters"), QStringLiteral("name"));
        const bool isPublic = ctx.flag("is_public").value_or(false);
        ctx.text("api_url", false); // accepted for the program's request shape; every server is hosted here
        // A free server is hosted and needs no token; any other is a self-hosted registration,
        // whose one-time token its own server will present.
        const bool free = ctx.text("tier", false).value_or(QString()) == QLatin1String("free");
        if (me.value(QStringLiteral("is_guest")).toBool())
            refuse(403, "GUEST_NOT_ALLOWED", QStringLiteral("Create an account to make a server"));
        // The quota is checked before anything is created, so a refusal leaves no community
        // behind.
        if (free)
            checkFreeServerQuota(myId);
        // The creator also gets a list entry, without which myServers would not show the new
        // server.
        const QString id = core.community->createCommunity(name, myId, isPublic, false);
        core.community->addToServerList(myId, id);
        // Both answers read the row back by the id just created, which is why the result is used
        // without a test.
        if (free)
            return jsonResponse(
                201, Json{{"server",
                           serverJson(*core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {id}))}});
        // The token is in this answer alone; the table keeps its hash, so it can't be shown again.
        const QString token = crypto::randomToken(32);
        core.db->exec(QStringLiteral("UPDATE communities SET server_token_hash = ? WHERE id = ?"),
                      {crypto::sha256Hex(token), id});
        return jsonResponse(
            201,
            Json{{"server", serverJson(*core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {id}))},
                 {"token", s(token)}});
    }
    if (seg.size() == 1 && ctx.is("GET")) {
        const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {seg[0]});
        // To an outsider a private server looks the same as one that doesn't exist. Members can
        // read it, public or not.
        if (!c || (!c->value(QStringLiteral("is_public")).toBool() && !core.community->isMember(seg[0], myId)))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        return jsonResponse(200, serverJson(*c));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// Returns the invite's row if it can still be used, otherwise nullopt without saying why. It only
// reads: the use count is not raised here.
std::optional<QVariantMap> CentralArea::validInvite(const QString &code)
{
    if (code.isEmpty())
        return std::nullopt;
    const auto invite = core.db->one(QStringLiteral("SELECT * FROM invites WHERE code = ?"), {code});
    if (!invite)
        return std::nullopt;
    // NULL in either column means no such limit. An invite expires at its very millisecond, since
    // the test is <=. With max_uses 5, an invite used 4 times is valid and one used 5 times is
    // not.
    const QVariant expires = invite->value(QStringLiteral("expires_ms"));
    const QVariant maxUses = invite->value(QStringLiteral("max_uses"));
    if ((!expires.isNull() && expires.toLongLong() <= core.nowMs()) ||
        (!maxUses.isNull() && invite->value(QStringLiteral("uses")).toLongLong() >= maxUses.toLongLong()))
        return std::nullopt;
    return invite;
}

// A sliding window per network: it keeps the times of the look-ups in the last 60 seconds and
// refuses when there are 20 already. It must run before the code is looked up.
void CentralArea::countInviteLookup(Ctx &ctx)
{
    constexpr qint64 kWindowMs = 60 * 1000;
    constexpr int kLookups = 20; // per network in the window
    const qint64 now = core.nowMs();
    // Times are appended in order, so last() is the newest, and a network whose newest is too old
    // has nothing left to count. This must happen before the reference below is taken, as removing
    // entries could make it invalid.
    if (m_inviteLookups.size() > 10000) // networks seen once are forgotten when the table grows
        m_inviteLookups.removeIf([&](const auto &it) { return it.value().isEmpty() || it.value().last() <= now - kWindowMs; });
    // operator[] makes an empty list for a network seen for the first time.
    QList<qint64> &times = m_inviteLookups[networkOf(ctx.req.peer)];
    times.removeIf([&](qint64 t) { return t <= now - kWindowMs; });
    if (times.size() >= kLookups) {
        Refusal r{429, "RATE_LIMITED", QStringLiteral("Too many invite look-ups; try again later"), QString()};
        // The wait lasts until the oldest look-up leaves the window, rounded up to whole seconds.
        // With the oldest at 10000 and now at 55500, 14500 ms remain; (14500 + 999) / 1000 gives
        // 15.
        r.retryAfterSecs = std::max<qint64>(1, (times.first() + kWindowMs - now + 999) / 1000);
        throw r;
    }
    // Refused look-ups never get here, so a client that keeps trying does not prolong its own
    // wait.
    times.append(now);
}

HttpResponse CentralArea::invitePreview(Ctx &ctx, const QString &code)
{
    // Counted before the code is checked, so wrong codes use up the allowance too, which slows
    // down guessing.
    countInviteLookup(ctx);
    const auto invite = validInvite(code);
    const auto c = invite ? core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"),
                                         {invite->value(QStringLiteral("community_id"))})
                          : std::nullopt;
    // An unusable invite and a community that is missing or off-grid end in the same answer. Past
    // this line `invite` is known to be set, as `c` is read only through it.
    if (!c)
        refuse(404, "INVITE_NOT_FOUND", QStringLiteral("Invite not found"));
    // The full record is built, but only a few of its fields are copied into the answer; holders
    // of a code need not be members, so add fields with care.
    const Json server = serverJson(*c);
    const auto inviter = core.db->one(QStringLiteral("SELECT username, display_name FROM users WHERE id = ?"),
                                      {invite->value(QStringLiteral("created_by"))});
    // The inviter's display name comes first, then the username, and an empty text when the
    // account no longer exists.
    const QString display = inviter ? inviter->value(QStringLiteral("display_name")).toString() : QString();
    return jsonResponse(200, Json{{"code", s(code)},
                                  {"server_id", server["id"]},
                                  {"api_url", server["api_url"]},
                                  {"name", server["name"]},
                                  {"member_count", server["member_count"]},
                                  {"inviter_name", s(!display.isEmpty() ? display
                                                     : inviter ? inviter->value(QStringLiteral("username")).toString()
                                                               : QString())}});
}

} // namespace localsvc
