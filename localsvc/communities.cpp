// Community records of the local service (communities, members, channels, invites, messages as
// JSON), the community routes every member shares (the public info, joining, the channel list and
// making an invite) and the central routes of the own server list and a server's deletion.
#include <algorithm>

#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "messages_area.h"

namespace localsvc {

// Keeps community records as rows reached through core.db and answers routes from them as JSON.
// Creating a community writes its row, then its owner's membership, then a first text channel.
// Joining runs through refusals, invite use, membership, a broadcast to the members and an
// optional greeting, which reuses the ordinary message insert and then marks the row as a welcome.
// Membership (members) and a user's own ordered list (server_list) are separate tables, so adding
// to one does not add to the other. Refusals leave a handler through refuse, which stops the steps
// after it.
QString CommunityArea::createCommunity(const QString &name, const QString &ownerId, bool isPublic, bool selfHosted)
{
    const QString id = newId();
    core.db->exec(
        QStringLiteral(
            "INSERT INTO communities (id, name, owner_id, is_public, offgrid, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, name, ownerId, isPublic, selfHosted, iso(core.nowMs())});
    // An empty owner id is allowed: the community then starts without members, and communityInfo
    // reports a null owner for a self-hosted one.
    if (!ownerId.isEmpty())
        addMember(id, ownerId);
    // The table holds no channel for this new id yet, so "general" gets position 0.
    createChannel(id, QStringLiteral("general"), QStringLiteral("text"));
    return id;
}

// Adding someone twice is harmless: the second insert is ignored and the first joined_at stays.
// Nobody is told here; joinCommunity does the broadcast itself.
void CommunityArea::addMember(const QString &communityId, const QString &userId)
{
    core.db->exec(QStringLiteral("INSERT OR IGNORE INTO members (community_id, user_id, joined_at) VALUES (?, ?, ?)"),
                  {communityId, userId, iso(core.nowMs())});
}

void CommunityArea::addToServerList(const QString &userId, const QString &communityId)
{
    // An aggregate query answers one row even when nothing matches, so last can be dereferenced.
    // COALESCE turns the empty case into -1, which makes the first position 0; with positions 0, 1
    // and 4 the next is 5, since gaps are not filled.
    const auto last = core.db->one(
        QStringLiteral("SELECT COALESCE(MAX(position), -1) AS p FROM server_list WHERE user_id = ?"), {userId});
    core.db->exec(
        QStringLiteral(
            "INSERT OR IGNORE INTO server_list (user_id, community_id, position, joined_at) VALUES (?, ?, ?, ?)"),
        {userId, communityId, last->value(QStringLiteral("p")).toLongLong() + 1, iso(core.nowMs())});
    // A server already on the list makes the insert a no-op with zero changed rows, and then the
    // user's programs are not told of a change that did not happen.
    if (core.db->changed() > 0)
        serversChanged(userId);
}

// The frame carries nothing but its type, so a receiver has to fetch the list again to learn what
// changed.
void CommunityArea::serversChanged(const QString &userId)
{
    core.sendToUser(userId, Json{{"type", "servers_changed"}});
}

// Goes by the members table, not by server_list: someone who merely has the community on their
// list is not reached here, unlike in the deletion route below, which reads server_list.
void CommunityArea::serversChangedForMembers(const QString &communityId)
{
    for (const QVariantMap &m :
         core.db->all(QStringLiteral("SELECT user_id FROM members WHERE community_id = ?"), {communityId}))
        serversChanged(m.value(QStringLiteral("user_id")).toString());
}

// Falls back to "invite" when the community is unknown, its settings are empty or unreadable, or
// the mode is not a string. A stored string is handed back as it is, without a check against the
// known modes.
QString CommunityArea::registrationMode(const QString &communityId)
{
    const auto row = core.db->one(QStringLiteral("SELECT settings FROM communities WHERE id = ?"), {communityId});
    const QString stored = row ? row->value(QStringLiteral("settings")).toString() : QString();
    if (!stored.isEmpty()) {
        // With exceptions switched off, broken JSON gives a discarded value instead of throwing,
        // so damaged settings end in the default rather than in a failed request.
        const Json saved = Json::parse(stored.toStdString(), nullptr, false);
        if (const Json *mode = memberOf(saved, "registration_mode"); mode && mode->is_string())
            return q(mode->get<std::string>());
    }
    return QStringLiteral("invite");
}

bool CommunityArea::isMember(const QString &communityId, const QString &userId)
{
    return core.db
        ->one(QStringLiteral("SELECT 1 FROM members WHERE community_id = ? AND user_id = ?"), {communityId, userId})
        .has_value();
}

// The new channel goes to the end of its community's order. Topic, category and visibility are not
// set here, so they take the table's defaults.
QString CommunityArea::createChannel(const QString &communityId, const QString &name, const QString &type)
{
    const QString id = newId();
    const auto last = core.db->one(
        QStringLiteral("SELECT COALESCE(MAX(position), -1) AS p FROM channels WHERE community_id = ?"), {communityId});
    core.db->exec(
        QStringLiteral(
            "INSERT INTO channels (id, community_id, name, type, position, created_at) VALUES (?, ?, ?, ?, ?, ?)"),
        {id, communityId, name, type, last->value(QStringLiteral("p")).toLongLong() + 1, iso(core.nowMs())});
    return id;
}

// Stores the invite and returns its code, which is the key other methods look it up by. An absent
// limit or expiry is stored as NULL. The arguments are not checked here; newInvite checks the use
// limit before it calls.
QString CommunityArea::createInvite(const QString &communityId, const QString &userId, std::optional<qint64> maxUses,
                                    std::optional<qint64> expiresMs)
{
    // 57 characters: 0, 1, I, O and l are left out because they are easily mistaken for one
    // another when a code is read or typed.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    QString code;
    do {
        code.clear();
        // Eight bytes give eight characters. The cast keeps a byte within 0 to 255 where char is
        // signed, and the minus one leaves out the literal's closing zero byte. Byte 200 gives 200
        // % 57 = 29, the letter "f".
        for (const char b : crypto::randomBytes(8))
            code += QLatin1Char(alphabet[quint8(b) % (sizeof alphabet - 1)]);
    } while (core.db->one(QStringLiteral("SELECT 1 FROM invites WHERE code = ?"), {code}));
    core.db->exec(
        QStringLiteral("INSERT INTO invites (code, community_id, created_by, created_at, expires_ms, max_uses) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {code, communityId, userId, iso(core.nowMs()), expiresMs ? QVariant(*expiresMs) : QVariant(),
         maxUses ? QVariant(*maxUses) : QVariant()});
    return code;
}

// hasAccess is passed in rather than worked out here, because it depends on the viewer and not on
// the channel's row. channelList uses it to show a channel's name to someone who may not open it.
Json CommunityArea::channelJson(const QVariantMap &row, bool hasAccess)
{
    return Json{{"id", s(row.value(QStringLiteral("id")).toString())},
                {"name", s(row.value(QStringLiteral("name")).toString())},
                {"type", s(row.value(QStringLiteral("type")).toString())},
                {"position", row.value(QStringLiteral("position")).toLongLong()},
                {"category_id", nullable(row.value(QStringLiteral("category_id")))},
                {"topic", nullable(row.value(QStringLiteral("topic")))},
                {"visibility", s(row.value(QStringLiteral("visibility")).toString())},
                {"has_access", hasAccess},
                {"created_at", s(row.value(QStringLiteral("created_at")).toString())}};
}

// Expects a messages row joined with its author's username, display_name and avatar_url, as
// postMessage and postWelcome select it. A column the query did not select reads as an invalid
// QVariant and is treated like NULL.
Json CommunityArea::messageJson(const QVariantMap &row)
{
    const auto time = [&row](const char *key) {
        const QVariant v = row.value(QLatin1String(key));
        return v.isNull() || !v.isValid() ? Json() : Json(s(iso(v.toLongLong())));
    };
    const auto nested = [&row](const char *key) {
        const QVariant v = row.value(QLatin1String(key));
        return v.isNull() || !v.isValid() ? Json() : Json::parse(v.toString().toStdString(), nullptr, false);
    };
    // A deleted message keeps its place, id and author, but its text goes out empty and its
    // attachment, preview and sticker as null, whatever the row still holds.
    const bool deleted = !row.value(QStringLiteral("deleted_ms")).isNull();
    Json message{{"id", s(row.value(QStringLiteral("id")).toString())},
                 {"channel_id", s(row.value(QStringLiteral("channel_id")).toString())},
                 {"author_id", s(row.value(QStringLiteral("author_id")).toString())},
                 {"content", deleted ? std::string() : s(row.value(QStringLiteral("content")).toString())},
                 {"created_at", s(iso(row.value(QStringLiteral("created_ms")).toLongLong()))},
                 {"author", Json{{"id", s(row.value(QStringLiteral("author_id")).toString())},
                                 {"username", s(row.value(QStringLiteral("username")).toString())},
                                 {"display_name", nullable(row.value(QStringLiteral("display_name")))},
                                 {"avatar_url", core.mediaUrl(row.value(QStringLiteral("avatar_url")))}}}};
    message["edited_at"] = time("edited_ms");
    // The key is present on deleted messages alone, while edited_at is there on any message and
    // null when it was not edited.
    if (deleted)
        message["deleted_at"] = time("deleted_ms");
    message["reply_to_id"] = nullable(row.value(QStringLiteral("reply_to_id")));
    message["attachment_url"] = deleted ? Json() : core.media->readableUrl(row.value(QStringLiteral("attachment_url")));
    message["attachment_preview"] = deleted ? Json() : nested("attachment_preview");
    message["sticker"] = deleted ? Json() : nested("sticker");
    message["forwarded"] = row.value(QStringLiteral("forwarded")).toBool();
    message["is_pinned"] = row.value(QStringLiteral("pinned")).toBool();
    if (const QVariant nonce = row.value(QStringLiteral("nonce")); !nonce.isNull() && nonce.isValid())
        message["nonce"] = s(nonce.toString());
    if (const QVariant welcomed = row.value(QStringLiteral("welcome_user_id"));
        !welcomed.isNull() && welcomed.isValid()) {
        // A greeting is the server's own message, drawn as a welcome row.
        message["is_system"] = true;
        message["welcome_user_id"] = s(welcomed.toString());
        message["welcome_overlay"] = nested("welcome_overlay");
    }
    // The pet's rows: a system row or a message of the pet's persona, with the event it tells of.
    if (const Json event = nested("pet_event"); event.is_object()) {
        // The event goes out for both kinds of row; pet_system decides whether the message also
        // counts as a system row, and a persona is added when one is stored as an object.
        message["pet_event"] = event;
        if (row.value(QStringLiteral("pet_system")).toBool())
            message["is_system"] = true;
        if (const Json persona = nested("pet_persona"); persona.is_object())
            message["persona"] = persona;
    }
    return message;
}

// Stores the message and returns its JSON without sending it to anyone; the caller broadcasts, as
// postWelcome does. That lets a caller add columns to the row before clients see it.
Json CommunityArea::postMessage(const QString &channelId, const QString &authorId, const QString &content)
{
    // Times are unique within a channel, so a time is a cursor without ties.
    const auto last =
        core.db->one(QStringLiteral("SELECT MAX(created_ms) AS t FROM messages WHERE channel_id = ?"), {channelId});
    // In an empty channel MAX is NULL, which reads as 0, so the clock wins. If the last message is
    // at 5000 and the clock says 5000 or has stepped back to 4990, the new one gets 5001 and still
    // sorts last.
    const qint64 at = std::max(core.nowMs(), last->value(QStringLiteral("t")).toLongLong() + 1);
    const QString id = newId();
    core.db->exec(
        QStringLiteral("INSERT INTO messages (id, channel_id, author_id, content, created_ms) VALUES (?, ?, ?, ?, ?)"),
        {id, channelId, authorId, content, at});
    // Read back with a LEFT JOIN, so the row is found even when the author has no users row; an
    // inner join would give no row to dereference.
    return messageJson(
        *core.db->one(QStringLiteral("SELECT m.*, u.username, u.display_name, u.avatar_url FROM messages m"
                                     " LEFT JOIN users u ON u.id = m.author_id WHERE m.id = ?"),
                      {id}));
}

// Serves callers with or without a login. A public community and the self-hosted one answer
// anyone; for the rest, membership is tried first and an invite second.
HttpResponse CommunityArea::communityInfo(Ctx &ctx)
{
    const bool selfHosted = ctx.communityId == core.selfHostedId;
    // A private community tells of itself only to its members and to one holding its invite.
    if (!selfHosted && !ctx.community->value(QStringLiteral("is_public")).toBool()) {
        bool known = false;
        if (!ctx.req.header("authorization").isEmpty()) {
            // A refused login must not end the request here: it leaves known false, so a caller
            // with a stale token can still get in by the invite.
            try {
                core.accounts->authenticate(ctx, kCentral);
                known = isMember(ctx.communityId, ctx.myId());
            } catch (const Refusal &) {
            }
        }
        if (const QString code = ctx.param("invite").trimmed(); !known && !code.isEmpty()) {
            // Counted before the lookup, so a wrong code counts as well. Members proven above skip
            // this whole step.
            core.central->countInviteLookup(ctx);
            const auto invite = core.central->validInvite(code);
            // A valid invite opens the community it was made for and no other.
            known = invite && invite->value(QStringLiteral("community_id")).toString() == ctx.communityId;
        }
        // The same 404 the deletion route gives for an unknown id, so the answer does not reveal
        // that a private community exists.
        if (!known)
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    }
    const Json server = core.central->serverJson(*ctx.community);
    Json info{{"server_id", server["id"]},
              {"name", server["name"]},
              {"offgrid", selfHosted},
              {"icon_url", Json()},
              {"member_count", server["member_count"]}};
    // These keys exist in the self-hosted answer alone, so a reader has to allow for their absence
    // elsewhere.
    if (selfHosted) {
        const QString owner = ctx.community->value(QStringLiteral("owner_id")).toString();
        info["owner_id"] = owner.isEmpty() ? Json() : Json(s(owner));
        info["registration_mode"] = s(registrationMode(ctx.communityId));
        // Tells merely whether a claim hash is stored; the hash itself stays out of the answer.
        info["claim_available"] =
            core.db->one(QStringLiteral("SELECT 1 FROM meta WHERE key = 'claim_hash'")).has_value();
        info["livekit_url"] = Json();
    }
    return jsonResponse(200, info);
}

// Runs after the join has been stored, and returns quietly when the settings are missing or
// unreadable, the welcome is off or its channel is unusable, so a badly set greeting does not turn
// the join into a refusal.
void CommunityArea::postWelcome(const QString &communityId, const QString &userId)
{
    const auto row = core.db->one(QStringLiteral("SELECT settings FROM communities WHERE id = ?"), {communityId});
    const QString stored = row ? row->value(QStringLiteral("settings")).toString() : QString();
    const Json saved = stored.isEmpty() ? Json() : Json::parse(stored.toStdString(), nullptr, false);
    if (!saved.is_object())
        return;
    // A missing key and a value of another type both read as an empty string, which the steps
    // below treat as not set.
    const auto textOf = [&saved](const char *key) {
        const auto it = saved.find(key);
        return it != saved.end() && it->is_string() ? q(it->get<std::string>()) : QString();
    };
    const auto on = saved.find("welcome_enabled");
    // The flag must be a real boolean true; a string "true" or a number leaves the welcome off.
    if (on == saved.end() || !on->is_boolean() || !on->get<bool>())
        return;
    const QString channelId = textOf("welcome_channel_id");
    // The channel must belong to this community as well as exist, so a setting naming a deleted
    // channel or another community's channel posts nothing.
    const auto channel =
        channelId.isEmpty()
            ? std::nullopt
            : core.db->one(QStringLiteral("SELECT type FROM channels WHERE id = ? AND community_id = ?"),
                           {channelId, communityId});
    if (!channel || channel->value(QStringLiteral("type")).toString() != QLatin1String("text"))
        return;
    QString text = textOf("welcome_message");
    if (text.isEmpty())
        text = QStringLiteral("Welcome to the server, {username}!");
    const auto user = core.db->one(QStringLiteral("SELECT username FROM users WHERE id = ?"), {userId});
    const QString username = user ? user->value(QStringLiteral("username")).toString() : QString();
    // Replaces each occurrence: "Hi {username}, {username}!" becomes "Hi ann, ann!" for ann. An
    // unknown user fills in an empty name.
    text.replace(QStringLiteral("{username}"), username);
    // The first picture of the list goes with the greeting, with its name box (and the name) when
    // the name is written on pictures.
    QString picture;
    if (const auto urls = saved.find("welcome_image_urls"); urls != saved.end() && urls->is_array())
        for (const Json &url : *urls)
            if (url.is_string() && !url.get<std::string>().empty()) {
                // Empty strings and entries that are not strings are passed over, so ["", "a.png",
                // "b.png"] picks "a.png".
                picture = q(url.get<std::string>());
                break;
            }
    // Stays NULL, and so reaches clients as null, unless there is a picture, the mode is
    // "name_on_image" and a box is stored under exactly that picture's URL.
    QVariant overlay;
    if (!picture.isEmpty() && textOf("welcome_mode") == QLatin1String("name_on_image"))
        if (const auto boxes = saved.find("welcome_image_overlays"); boxes != saved.end() && boxes->is_object())
            if (const auto box = boxes->find(s(picture)); box != boxes->end() && box->is_object()) {
                // The box goes with the newcomer's name, which the clients write into the picture.
                Json named = *box;
                // Written into a copy, so the stored settings keep the box without anyone's name.
                named["name"] = s(username);
                overlay = q(named.dump());
            }
    // The greeting is stored with the newcomer as author. The update below sets welcome_user_id,
    // which is what makes messageJson mark it as a system message.
    const Json posted = postMessage(channelId, userId, text);
    const QString id = q(posted["id"].get<std::string>());
    core.db->exec(QStringLiteral("UPDATE messages SET welcome_user_id = ?, welcome_overlay = ?, attachment_url = ?"
                                 " WHERE id = ?"),
                  {userId, overlay, picture.isEmpty() ? QVariant() : QVariant(Core::storedMediaRef(picture)), id});
    // The JSON from postMessage predates the update, so the row is read again; broadcasting the
    // earlier one would show an ordinary message without picture or overlay.
    const Json message =
        messageJson(*core.db->one(QStringLiteral("SELECT m.*, u.username, u.display_name, u.avatar_url FROM messages m"
                                                 " LEFT JOIN users u ON u.id = m.author_id WHERE m.id = ?"),
                                  {id}));
    core.broadcastLater(communityId, MessagesArea::messageFrame("new_message", message));
}

// The order matters: membership, ban, guest rule and member limit are checked before the invite is
// touched, so a join refused by one of them does not use up an invite.
HttpResponse CommunityArea::joinCommunity(Ctx &ctx)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.myId();
    const QString code = ctx.text("code", false).value_or(QString()).trimmed();
    if (isMember(communityId, myId))
        refuse(409, "ALREADY_MEMBER", QStringLiteral("Already a member"));
    if (core.isBanned(communityId, myId))
        refuse(403, "BANNED", QStringLiteral("You are banned from this server"));
    if (ctx.me->value(QStringLiteral("is_guest")).toBool() && !guestsMayJoin(*ctx.community))
        refuse(403, "GUESTS_NOT_ALLOWED", QStringLiteral("Guests cannot join this server"));
    core.central->checkMemberLimit(communityId);
    // A public community needs no code, but a code that is given is still checked: a wrong one
    // refuses the join there too.
    if (code.isEmpty()) {
        if (!ctx.community->value(QStringLiteral("is_public")).toBool())
            refuse(400, "INVITE_INVALID", QStringLiteral("Invalid invite code"), QStringLiteral("code"));
    } else {
        const auto invite = core.central->validInvite(code);
        if (!invite || invite->value(QStringLiteral("community_id")).toString() != communityId)
            refuse(400, "INVITE_INVALID", QStringLiteral("Invalid invite code"), QStringLiteral("code"));
        // Reached after the refusals above, with a code that belongs to this community. A use is
        // counted for a public community as well.
        core.db->exec(QStringLiteral("UPDATE invites SET uses = uses + 1 WHERE code = ?"), {code});
    }
    addMember(communityId, myId);
    // The members there hear of the newcomer, as they hear of a member who goes.
    if (const auto row = core.db->one(QStringLiteral("SELECT * FROM members WHERE community_id = ? AND user_id = ?"),
                                      {communityId, myId}))
        core.broadcastLater(communityId, Json{{"type", "member_joined"},
                                              {"server_id", s(communityId)},
                                              {"member", core.memberJson(communityId, *row)}});
    postWelcome(communityId, myId);
    return jsonResponse(200, Json{{"ok", true}, {"server", core.central->serverJson(*ctx.community)}});
}

// A channel the caller may not view is still listed, with has_access false, unless its visibility
// is "hidden"; then it is left out entirely. The same access object is handed on for the pinned
// threads.
HttpResponse CommunityArea::channelList(Ctx &ctx)
{
    MemberAccess access = core.accessOf(ctx.communityId, ctx.myId());
    Json list = Json::array();
    for (const QVariantMap &row : core.db->all(
             QStringLiteral("SELECT * FROM channels WHERE community_id = ? ORDER BY position"), {ctx.communityId})) {
        const bool sees = (access.channel(row) & kViewChannel) != 0;
        if (sees || row.value(QStringLiteral("visibility")).toString() != QLatin1String("hidden"))
            list.push_back(channelJson(row, sees));
    }
    return jsonResponse(200, Json{{"channels", list}, {"pinned_threads", pinnedThreadsJson(ctx.communityId, access)}});
}

HttpResponse CommunityArea::newInvite(Ctx &ctx)
{
    const QString myId = ctx.myId();
    const auto maxUses = ctx.integer("max_uses");
    const auto expires = ctx.text("expires_at", false);
    // An absent max_uses passes and is stored as NULL; a given 0 or negative number is refused.
    if (maxUses && *maxUses < 1)
        refuse(400, "INVALID_FIELD", QStringLiteral("max_uses must be at least 1"), QStringLiteral("max_uses"));
    std::optional<qint64> expiresMs;
    if (expires) {
        const QDateTime t = QDateTime::fromString(*expires, Qt::ISODateWithMs);
        if (!t.isValid())
            refuse(400, "INVALID_FIELD", QStringLiteral("expires_at must be an ISO-8601 time"),
                   QStringLiteral("expires_at"));
        // Kept as milliseconds since the epoch, so a time with a zone offset becomes one absolute
        // instant. The answer formats this number again and may look different from the text that
        // was sent.
        expiresMs = t.toMSecsSinceEpoch();
    }
    const QString code = createInvite(ctx.communityId, myId, maxUses, expiresMs);
    const auto row = core.db->one(QStringLiteral("SELECT * FROM invites WHERE code = ?"), {code});
    // The code doubles as the invite's id, and uses is 0 because the invite was made just now.
    return jsonResponse(201, Json{{"id", s(code)},
                                  {"code", s(code)},
                                  {"created_by", s(myId)},
                                  {"created_at", s(row->value(QStringLiteral("created_at")).toString())},
                                  {"expires_at", expiresMs ? Json(s(iso(*expiresMs))) : Json()},
                                  {"max_uses", maxUses ? Json(*maxUses) : Json()},
                                  {"uses", 0}});
}

// The own server list's order and a server's deletion by its owner, on the central service.
std::optional<HttpResponse> CommunityArea::centralCommunityRoutes(Ctx &ctx, const QStringList &seg)
{
    // An answer of nullopt at the end means that the path or method is not one of these two, so
    // the caller can go on looking for a route.
    if (seg == QStringList{QStringLiteral("me"), QStringLiteral("servers"), QStringLiteral("reorder")} &&
        ctx.is("PUT")) {
        const QString myId = ctx.userId();
        // A missing key becomes null, which fails the array check below and gives the 400. An
        // empty list is accepted and simply numbers the current order afresh from 0.
        const Json &ids = ctx.body().contains("server_ids") ? ctx.body()["server_ids"] : Json();
        if (!ids.is_array() || !std::all_of(ids.begin(), ids.end(), [](const Json &e) { return e.is_string(); }))
            refuse(400, "INVALID_FIELD", QStringLiteral("server_ids must be a list of ids"),
                   QStringLiteral("server_ids"));
        // One counter runs through both loops. With A, B, C stored and ["C"] sent, C gets 0, then
        // A gets 1 and B gets 2. An id that is not on the user's list updates no row but still
        // takes a number, which leaves a harmless gap.
        qint64 position = 0;
        for (const Json &id : ids)
            core.db->exec(QStringLiteral("UPDATE server_list SET position = ? WHERE user_id = ? AND community_id = ?"),
                          {position++, myId, q(id.get<std::string>())});
        // Servers not named keep their order after the named ones.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT community_id FROM server_list WHERE user_id = ? ORDER BY position"), {myId})) {
            const std::string id = s(row.value(QStringLiteral("community_id")).toString());
            if (std::find(ids.begin(), ids.end(), Json(id)) == ids.end())
                core.db->exec(
                    QStringLiteral("UPDATE server_list SET position = ? WHERE user_id = ? AND community_id = ?"),
                    {position++, myId, q(id)});
        }
        serversChanged(myId);
        return core.central->myServers(ctx, {});
    }
    if (seg.size() == 2 && seg[0] == QLatin1String("servers") && ctx.is("DELETE")) {
        const QString myId = ctx.userId();
        // The offgrid condition keeps the self-hosted community out of reach of this route: its id
        // answers 404.
        const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {seg[1]});
        // Comes before the owner check, so an outsider gets 404 for a private server, while a
        // member who is not the owner gets 403.
        if (!c || (!c->value(QStringLiteral("is_public")).toBool() && !isMember(seg[1], myId)))
            refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
        if (c->value(QStringLiteral("owner_id")).toString() != myId)
            refuse(403, "NOT_OWNER", QStringLiteral("Only the owner can delete the server"));
        const QString id = seg[1];
        // Must be read before the deletions, which empty server_list; afterwards nobody would be
        // left to tell.
        const QList<QVariantMap> listed =
            core.db->all(QStringLiteral("SELECT user_id FROM server_list WHERE community_id = ?"), {id});
        // Messages and overrides are found through the channels table, so they must go before the
        // channels do, or their subquery would match nothing and leave them behind. The
        // community's own row goes last. Each statement has a single placeholder, which is why one
        // loop can bind the id for them all.
        for (const char *sql :
             {"DELETE FROM messages WHERE channel_id IN (SELECT id FROM channels WHERE community_id = ?)",
              "DELETE FROM channel_overrides WHERE channel_id IN (SELECT id FROM channels WHERE community_id = ?)",
              "DELETE FROM channels WHERE community_id = ?", "DELETE FROM categories WHERE community_id = ?",
              "DELETE FROM member_roles WHERE community_id = ?", "DELETE FROM roles WHERE community_id = ?",
              "DELETE FROM members WHERE community_id = ?", "DELETE FROM bans WHERE community_id = ?",
              "DELETE FROM invites WHERE community_id = ?", "DELETE FROM server_list WHERE community_id = ?",
              "DELETE FROM communities WHERE id = ?"})
            core.db->exec(QString::fromLatin1(sql), {id});
        // Sent after the rows are gone, so a program that fetches its list on this frame no longer
        // finds the server there.
        for (const QVariantMap &row : listed)
            serversChanged(row.value(QStringLiteral("user_id")).toString());
        return jsonResponse(200, Json{{"ok", true}});
    }
    return std::nullopt;
}

} // namespace localsvc
