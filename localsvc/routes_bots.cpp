// The bots an account owns (/bots on the central part): the list with whether the account may
// make one, creation (the key and secret answered once, the secret kept only as a hash; at most
// a few per owner), edits, deletion, a new secret, a new owner, and the clan tag a bot wears. Every
// change is for the owner alone: another account's bot answers as if it did not exist. Public
// bots the staff have not kept out of the listing are found through "/bots/discover" and read by
// anyone; a private one only by its owner.
#include <QSet>
#include <QUrl>

#include <limits>

#include "crypto.h"
#include "database.h"
#include "handler_support.h"
#include "json_reader.h"

namespace localsvc {
namespace {

// Lengths are in QString units. The refusal texts in readFields and in the clan look-up spell
// these numbers out, so a changed limit needs its text changed too.
constexpr int kBotMaxNameLength = 32;
constexpr int kBotMaxDescriptionLength = 400;
constexpr int kBotMaxUsageLength = 200;
constexpr int kBotMaxIconUrlLength = 2048;
// Each id in the look-up costs one query, so this also bounds the work of a single request.
constexpr size_t kBotMaxClanLookups = 200;
constexpr int kBotDiscoverMaxLimit = 50;
constexpr int kBotDiscoverDefaultLimit = 20;
// Every permission bit a bot may ask for: the server permission table's bits.
constexpr qint64 kBotRequestableBits = 0x1 | 0x2 | 0x4 | 0x8 | 0x10 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 |
                                    0x800 | 0x1000 | 0x2000 | 0x4000 | 0x8000 | 0x10000 | 0x20000 | 0x40000 |
                                    0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x800000 | 0x1000000 | 0x2000000;

// A bot's clan tag: the first three ASCII letters and digits of its community's name, upper-cased;
// empty when the name has fewer.
QString botClanTagOf(const QString &name)
{
    // "Blue Fox" gives "BLU" and "A-1 b" gives "A1B", as other characters are skipped. "A1" ends
    // the loop with two characters and gives no tag at all, never a shorter one.
    QString tag;
    for (const QChar c : name) {
        // The ASCII test is needed beside isLetterOrNumber, which also accepts letters and digits
        // of other scripts.
        if (c.unicode() < 128 && c.isLetterOrNumber())
            tag += c.toUpper();
        if (tag.size() == 3)
            return tag;
    }
    return QString();
}

// Callers pass whole own_bots rows, which also hold bot_key and secret_hash. Only the columns
// named here leave the service, so a new column stays private until it is added. The server count
// comes from the caller, since the table doesn't hold it.
Json botJson(const QVariantMap &b, qint64 serverCount)
{
    return Json{{"id", s(b.value(QStringLiteral("id")).toString())},
                {"name", s(b.value(QStringLiteral("name")).toString())},
                {"description", s(b.value(QStringLiteral("description")).toString())},
                {"usage", s(b.value(QStringLiteral("usage")).toString())},
                {"icon_url", s(b.value(QStringLiteral("icon_url")).toString())},
                {"is_public", b.value(QStringLiteral("is_public")).toBool()},
                {"requested_permissions", b.value(QStringLiteral("requested_permissions")).toLongLong()},
                {"server_count", serverCount}};
}

// A LIKE pattern that matches `text` anywhere, the wildcards in it taken literally.
QString botContainsPattern(const QString &text)
{
    // The backslash must be doubled first; done last, it would also double the ones put before %
    // and _. "50%" becomes "%50\%%": anything, the text 50%, anything. The query has to lower-case
    // its column and name the backslash in ESCAPE, as discoverBots does.
    QString pattern = text.toLower();
    pattern.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('%'), QStringLiteral("\\%"))
        .replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return QLatin1Char('%') + pattern + QLatin1Char('%');
}

// A whole-number query parameter within [min, max]; `fallback` when absent, else 400.
int botQueryNumber(Ctx &ctx, const char *name, int fallback, int min, int max)
{
    const QString text = ctx.param(name);
    // A parameter that is present but empty counts as absent and takes the fallback, which is not
    // checked against the range.
    if (text.isEmpty())
        return fallback;
    bool ok = false;
    const int value = text.toInt(&ok);
    // toInt also reports failure for numbers too large for an int, so "99999999999" is refused
    // rather than wrapped round. Both bounds are allowed: with a maximum of 50, 50 passes and 51
    // does not.
    if (!ok || value < min || value > max)
        refuse(400, "INVALID_FIELD", QStringLiteral("%1 is out of range").arg(QLatin1String(name)),
               QLatin1String(name));
    return value;
}

// The texts of a create or an edit, each checked; `fallback` holds the bot's present values.
// Texts are never null (the columns are NOT NULL): an absent one is empty.
struct BotFields
{
    // The later texts copy `name`, which works because members are initialised in the order they
    // are declared. The edit route fills this struct by position, so the order here must match the
    // list there.
    QString name = QString(QLatin1String("")), description = name, usage = name, iconUrl = name;
    bool isPublic = false;
    qint64 requested = 0;
};

// Starts from the fallback, lays the sent fields over it and checks the merged result, so an edit
// that sends only "usage" keeps the rest. It writes nothing itself: callers store the result after
// every check has passed.
BotFields readFields(Ctx &ctx, const BotFields &fallback, bool nameRequired)
{
    BotFields f = fallback;
    if (auto name = ctx.text("name", nameRequired))
        f.name = name->trimmed();
    // The check follows the trimming, so a name of blanks alone is refused as empty, in an edit as
    // well as at creation.
    if (f.name.isEmpty() || f.name.size() > kBotMaxNameLength)
        refuse(400, "INVALID_FIELD", QStringLiteral("name must be 1 to 32 characters"), QStringLiteral("name"));
    // Sending an empty text clears the description, while leaving the field out keeps it; usage
    // and icon_url behave alike.
    if (auto description = ctx.text("description", false))
        f.description = description->trimmed();
    if (f.description.size() > kBotMaxDescriptionLength)
        refuse(400, "INVALID_FIELD", QStringLiteral("description must be at most 400 characters"),
               QStringLiteral("description"));
    if (auto usage = ctx.text("usage", false))
        f.usage = usage->trimmed();
    if (f.usage.size() > kBotMaxUsageLength)
        refuse(400, "INVALID_FIELD", QStringLiteral("usage must be at most 200 characters"), QStringLiteral("usage"));
    if (auto icon = ctx.text("icon_url", false))
        f.iconUrl = icon->trimmed();
    // An empty address means "no icon" and skips the checks.
    if (!f.iconUrl.isEmpty()) {
        const QUrl url(f.iconUrl, QUrl::StrictMode);
        if (f.iconUrl.size() > kBotMaxIconUrlLength || !url.isValid() || url.host().isEmpty() ||
            (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http")))
            refuse(400, "INVALID_FIELD", QStringLiteral("icon_url must be an http or https address"),
                   QStringLiteral("icon_url"));
    }
    if (auto isPublic = ctx.flag("is_public"))
        f.isPublic = *isPublic;
    if (auto requested = ctx.integer("requested_permissions"))
        f.requested = *requested;
    // The allowed bits run from 0x1 to 0x2000000 without a gap, together 0x3FFFFFF. A request for
    // 5 (0x1 and 0x4) passes; 0x4000000 leaves a bit outside the mask and is refused.
    if (f.requested < 0 || (f.requested & ~kBotRequestableBits) != 0)
        refuse(400, "INVALID_FIELD", QStringLiteral("requested_permissions holds an unknown bit"),
               QStringLiteral("requested_permissions"));
    return f;
}

} // namespace

// The limit is compared only when a bot is created, so lowering it leaves existing bots alone, and
// 0 stops new ones.
void CentralArea::setBotLimit(int limit)
{
    m_botLimit = limit;
}

// Why the caller may not own a bot, empty when they may.
QString CentralArea::botRefusalReason(Ctx &ctx)
{
    // Guest is tested first, so a guest without a confirmed address is told "guest". The creation
    // route compares against this exact word to choose its error code, and the "mine" list hands
    // it to the client as it is.
    if (ctx.user().value(QStringLiteral("is_guest")).toBool())
        return QStringLiteral("guest");
    if (!ctx.user().value(QStringLiteral("email_verified")).toBool())
        return QStringLiteral("unconfirmed");
    return QString();
}

// The gate for the owner's routes. The owner is part of the query, so a missing bot and someone
// else's end in the same 404, and callers can use the row without testing it. It also serves to
// read a bot back after a write.
QVariantMap CentralArea::ownBot(Ctx &ctx, const QString &botId)
{
    const auto bot = core.db->one(QStringLiteral("SELECT * FROM own_bots WHERE id = ? AND owner_id = ?"),
                                  {botId, ctx.userId()});
    if (!bot)
        refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
    return *bot;
}

// Builds the view for other accounts and doesn't look at is_public, so callers must decide first
// whether the bot may be seen: discoverBots does so in its query, the details route with its own
// test.
Json CentralArea::publicBotJson(const QVariantMap &b)
{
    const QString id = b.value(QStringLiteral("id")).toString();
    Json bot = botJson(b, botServerCount(id));
    bot["owner_id"] = s(b.value(QStringLiteral("owner_id")).toString());
    // own_bots keeps the creation time as milliseconds, so it is turned into text here; the users
    // table holds that text already.
    bot["created_at"] = s(iso(b.value(QStringLiteral("created_at")).toLongLong()));
    // The commands it registered for whole servers, each name once.
    Json commands = Json::array();
    // The table is created by the command routes on their first request, so on a fresh database it
    // may not exist yet and the query below would fail.
    if (core.db->one(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'bot_commands'"))) {
        QSet<QString> seen;
        for (const QVariantMap &c :
             core.db->all(QStringLiteral(
                              "SELECT name, description, options FROM bot_commands WHERE bot_id = ? AND channel_id = ''"
                              " ORDER BY name, community_id"),
                          {id})) {
            const QString name = c.value(QStringLiteral("name")).toString();
            // A bot in three communities may have registered "play" three times. The rows are
            // sorted by name and then community, so the one with the lowest community id is kept,
            // and the choice stays the same between calls.
            if (seen.contains(name))
                continue;
            seen.insert(name);
            commands.push_back(
                Json{{"name", s(name)},
                     {"description", s(c.value(QStringLiteral("description")).toString())},
                     {"options", readJson(c.value(QStringLiteral("options")).toByteArray()).value_or(Json::array())}});
        }
    }
    // The count has to be taken before the list is moved away in the next statement.
    bot["command_count"] = commands.size();
    bot["commands"] = std::move(commands);
    return bot;
}

HttpResponse CentralArea::discoverBots(Ctx &ctx)
{
    const int limit = botQueryNumber(ctx, "limit", kBotDiscoverDefaultLimit, 1, kBotDiscoverMaxLimit);
    const int offset = botQueryNumber(ctx, "offset", 0, 0, std::numeric_limits<int>::max());
    // The count and the page are built from this same text, so the total always fits the filter of
    // the list.
    QString where = QStringLiteral(" FROM own_bots b WHERE b.is_public = 1"
                                   " AND NOT EXISTS (SELECT 1 FROM bot_listing_bans l WHERE l.bot_id = b.id)");
    QVariantList args;
    if (const QString query = ctx.param("q").trimmed(); !query.isEmpty()) {
        where += QStringLiteral(" AND (lower(b.name) LIKE ? ESCAPE '\\' OR lower(b.description) LIKE ? ESCAPE '\\')");
        // The pattern is added twice because the condition has two placeholders, one for the name
        // and one for the description.
        args << botContainsPattern(query) << botContainsPattern(query);
    }
    // Counts all matches, not those of the page: with 45 matches, limit 20 and offset 40 the page
    // holds 5 bots and the total stays 45.
    const auto total = core.db->one(QStringLiteral("SELECT COUNT(*) AS n") + where, args);
    // A copy, because limit and offset belong to placeholders that only the page query has. Its
    // second sort key, the id, gives bots created in the same millisecond a fixed order, so paging
    // neither repeats nor skips them.
    QVariantList pageArgs = args;
    pageArgs << limit << offset;
    Json list = Json::array();
    for (const QVariantMap &b : core.db->all(QStringLiteral("SELECT b.*") + where +
                                                 QStringLiteral(" ORDER BY b.created_at, b.id LIMIT ? OFFSET ?"),
                                             pageArgs)) {
        Json bot = publicBotJson(b);
        bot.erase("commands"); // the list carries the count; the details carry the commands
        list.push_back(std::move(bot));
    }
    return jsonResponse(200,
                        Json{{"bots", list}, {"total", total ? total->value(QStringLiteral("n")).toLongLong() : 0}});
}

qint64 CentralArea::botServerCount(const QString &botId)
{
    const auto row = core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM members WHERE user_id = ?"), {botId});
    return row ? row->value(QStringLiteral("n")).toLongLong() : 0;
}

// Here seg[0] is "bots" itself. The fixed paths "mine", "clans" and "discover" must be tested
// before "/bots/{id}", which would take such a word for an id. Below the ownBot call everything is
// for the owner alone, so a public route has to stand above it.
HttpResponse CentralArea::bots(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // An account that may not make bots still gets its list, with the reason beside it. can_create
    // speaks of the account only; the number of bots is checked at creation.
    if (segmentsMatch(seg, {"bots", "mine"}) && ctx.is("GET")) {
        const QString reason = botRefusalReason(ctx);
        Json list = Json::array();
        for (const QVariantMap &b : core.db->all(
                 QStringLiteral("SELECT * FROM own_bots WHERE owner_id = ? ORDER BY created_at, id"), {myId}))
            list.push_back(botJson(b, botServerCount(b.value(QStringLiteral("id")).toString())));
        return jsonResponse(200, Json{{"bots", list}, {"can_create", reason.isEmpty()}, {"reason", s(reason)}});
    }
    if (segmentsMatch(seg, {"bots"}) && ctx.is("POST")) {
        if (const QString reason = botRefusalReason(ctx); !reason.isEmpty())
            refuse(403, reason == QLatin1String("guest") ? "guest_account" : "unconfirmed",
                   QStringLiteral("This account may not own a bot"));
        const BotFields f = readFields(ctx, BotFields{}, true);
        const auto count =
            core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM own_bots WHERE owner_id = ?"), {myId});
        // With a limit of 3, the request that finds three bots is refused.
        if (count && count->value(QStringLiteral("n")).toLongLong() >= m_botLimit) {
            // Built and thrown by hand because the answer carries the limit in `extra`.
            Refusal refusal{409, "too_many_bots", QStringLiteral("too_many_bots"), QString()};
            refusal.extra = Json{{"limit", m_botLimit}};
            throw refusal;
        }
        // One id serves both rows, the users account and the own_bots entry. Editing, deleting and
        // the membership queries rely on the two being equal.
        const QString id = newId();
        const QString key = QStringLiteral("vbk_") + crypto::randomToken(18);
        const QString secret = crypto::randomToken(32);
        const QString now = iso(core.nowMs());
        // The account the bot signs in as; its username is its own, its shown name the bot's.
        core.db->exec(QStringLiteral("INSERT INTO users (id, realm, username, display_name, avatar_url, created_at)"
                                     " VALUES (?, ?, ?, ?, ?, ?)"),
                      {id, kCentral, QStringLiteral("bot_") + id.left(8), f.name, f.iconUrl, now});
        core.db->exec(QStringLiteral("INSERT INTO own_bots (id, owner_id, name, description, usage, icon_url,"
                                     " is_public, requested_permissions, bot_key, secret_hash, created_at)"
                                     " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                      {id, myId, f.name, f.description, f.usage, f.iconUrl, f.isPublic ? 1 : 0, f.requested, key,
                       crypto::sha256Hex(secret), core.nowMs()});
        // Reads the stored row back. The count is 0 without a query, as an id just made can't be
        // in any community.
        Json bot = botJson(ownBot(ctx, id), 0);
        // botJson leaves both out, so they are added for this answer. The secret can't be read
        // back from its hash; an owner who loses it has to rotate it.
        bot["key"] = s(key);
        bot["secret"] = s(secret);
        return jsonResponse(201, bot);
    }
    if (segmentsMatch(seg, {"bots", "clans"}) && ctx.is("POST")) {
        // Any signed-in account: the tags bots wear are shown next to their names everywhere.
        const Json &body = ctx.body();
        // find also gives end() when the body is not an object, so such a body reaches the refusal
        // below.
        const auto found = body.find("bot_ids");
        const Json *ids = found == body.end() ? nullptr : &*found;
        if (!ids || !ids->is_array() || ids->size() > kBotMaxClanLookups)
            refuse(400, "INVALID_FIELD", QStringLiteral("bot_ids must be a list of at most 200 ids"), QStringLiteral("bot_ids"));
        Json clans = Json::object();
        for (const Json &id : *ids) {
            if (!id.is_string())
                continue;
            // The join on members drops a tag whose community the bot has left, though
            // clan_server_id still names it. A bot that wears none has NULL there and matches no
            // community.
            const auto row = core.db->one(
                QStringLiteral("SELECT b.clan_server_id, c.name FROM own_bots b JOIN communities c ON c.id = b.clan_server_id"
                               " JOIN members m ON m.community_id = c.id AND m.user_id = b.id WHERE b.id = ?"),
                {q(id.get<std::string>())});
            if (!row)
                continue;
            // The tag is worked out from the present name on each call, so a renamed community
            // changes it without any write.
            const QString tag = botClanTagOf(row->value(QStringLiteral("name")).toString());
            // The answer is keyed by bot id: ids without a tag are simply missing, and an id sent
            // twice appears once.
            if (!tag.isEmpty())
                clans[id.get<std::string>()] = Json{{"clan_tag", s(tag)},
                                                   {"clan_server_id", s(row->value(QStringLiteral("clan_server_id")).toString())},
                                                   {"clan_server_name", s(row->value(QStringLiteral("name")).toString())}};
        }
        return jsonResponse(200, Json{{"clans", clans}});
    }
    if (segmentsMatch(seg, {"bots", "discover"}) && ctx.is("GET"))
        return discoverBots(ctx);
    // Also guarantees that seg[1] exists for all the routes below.
    if (seg.size() < 2 || seg[0] != QLatin1String("bots"))
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    if (seg.size() == 2 && ctx.is("GET")) {
        // Public to anyone, private to its owner; nobody learns that a private one exists.
        const auto found = core.db->one(QStringLiteral("SELECT * FROM own_bots WHERE id = ?"), {seg[1]});
        if (!found || (!found->value(QStringLiteral("is_public")).toBool() &&
                       found->value(QStringLiteral("owner_id")).toString() != myId))
            refuse(404, "BOT_NOT_FOUND", QStringLiteral("No such bot"));
        return jsonResponse(200, publicBotJson(*found));
    }
    // From here on the caller is known to own the bot; any other caller has been refused with a
    // 404.
    const QVariantMap bot = ownBot(ctx, seg[1]);
    const QString botId = seg[1];
    if (seg.size() == 2 && ctx.is("PATCH")) {
        const BotFields present{bot.value(QStringLiteral("name")).toString(),
                                bot.value(QStringLiteral("description")).toString(),
                                bot.value(QStringLiteral("usage")).toString(),
                                bot.value(QStringLiteral("icon_url")).toString(),
                                bot.value(QStringLiteral("is_public")).toBool(),
                                bot.value(QStringLiteral("requested_permissions")).toLongLong()};
        const BotFields f = readFields(ctx, present, false);
        core.db->exec(QStringLiteral("UPDATE own_bots SET name = ?, description = ?, usage = ?, icon_url = ?,"
                                     " is_public = ?, requested_permissions = ? WHERE id = ?"),
                      {f.name, f.description, f.usage, f.iconUrl, f.isPublic ? 1 : 0, f.requested, botId});
        // The bot's account carries its own copy of the name and picture, so both tables must be
        // written together. The username stays as it was.
        core.db->exec(QStringLiteral("UPDATE users SET display_name = ?, avatar_url = ? WHERE id = ?"),
                      {f.name, f.iconUrl, botId});
        return jsonResponse(200, botJson(ownBot(ctx, botId), botServerCount(botId)));
    }
    if (seg.size() == 2 && ctx.is("DELETE")) {
        // Memberships go before the bot and its account, so none is left pointing to a deleted
        // account.
        for (const QVariantMap &m :
             core.db->all(QStringLiteral("SELECT community_id FROM members WHERE user_id = ?"), {botId}))
            core.db->exec(QStringLiteral("DELETE FROM members WHERE community_id = ? AND user_id = ?"),
                          {m.value(QStringLiteral("community_id")), botId});
        core.db->exec(QStringLiteral("DELETE FROM own_bots WHERE id = ?"), {botId});
        core.db->exec(QStringLiteral("DELETE FROM users WHERE id = ?"), {botId});
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (segmentsMatch(seg, {"bots", "*", "rotate-secret"}) && ctx.is("POST")) {
        const QString secret = crypto::randomToken(32);
        // Overwriting the hash ends the old secret at once, as only one is stored; the key stays
        // the same.
        core.db->exec(QStringLiteral("UPDATE own_bots SET secret_hash = ? WHERE id = ?"), {crypto::sha256Hex(secret), botId});
        return jsonResponse(200, Json{{"secret", s(secret)}});
    }
    if (segmentsMatch(seg, {"bots", "*", "transfer"}) && ctx.is("POST")) {
        const QString email = ctx.text("email")->trimmed();
        const auto next = core.db->one(
            QStringLiteral("SELECT id, is_guest FROM users WHERE realm = ? AND lower(email) = lower(?)"), {kCentral, email});
        // The test for an empty address matters even when a row was found: an account stored with
        // an empty email would otherwise match an empty request.
        if (email.isEmpty() || !next)
            refuse(404, "no_such_account", QStringLiteral("No account uses that address"), QStringLiteral("email"));
        if (next->value(QStringLiteral("is_guest")).toBool())
            refuse(409, "guest_account", QStringLiteral("A guest account cannot own a bot"), QStringLiteral("email"));
        if (next->value(QStringLiteral("id")).toString() == myId)
            refuse(409, "already_owner", QStringLiteral("You own this bot already"), QStringLiteral("email"));
        // Once this is stored, ownBot refuses the caller, so no later step of this route may call
        // it.
        core.db->exec(QStringLiteral("UPDATE own_bots SET owner_id = ? WHERE id = ?"),
                      {next->value(QStringLiteral("id")), botId});
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (segmentsMatch(seg, {"bots", "*", "clan"})) {
        // The communities the bot is in whose name gives a tag (never a self-hosted one).
        Json choices = Json::array();
        // Communities without a tag are entered too, with an empty text. That lets PUT tell "the
        // bot is not in that community" from "that community has no tag".
        QHash<QString, QString> tags;
        for (const QVariantMap &c : core.db->all(
                 QStringLiteral("SELECT c.id, c.name FROM members m JOIN communities c ON c.id = m.community_id"
                                " WHERE m.user_id = ? AND c.offgrid = 0 ORDER BY m.joined_at, c.id"),
                 {botId})) {
            const QString tag = botClanTagOf(c.value(QStringLiteral("name")).toString());
            tags.insert(c.value(QStringLiteral("id")).toString(), tag);
            if (!tag.isEmpty())
                choices.push_back(Json{{"server_id", s(c.value(QStringLiteral("id")).toString())},
                                       {"server_name", s(c.value(QStringLiteral("name")).toString())},
                                       {"clan_tag", s(tag)}});
        }
        QString worn = bot.value(QStringLiteral("clan_server_id")).toString();
        // value() gives an empty text for an unknown key, so one test covers a community that was
        // left and one whose name no longer yields a tag. Only the answer changes; the stored
        // column is kept.
        if (!worn.isEmpty() && tags.value(worn).isEmpty())
            worn.clear(); // left the community, or its name lost its tag
        if (ctx.is("GET"))
            return jsonResponse(200, Json{{"worn_server_id", worn.isEmpty() ? Json() : Json(s(worn))},
                                          {"clan_tag", worn.isEmpty() ? Json() : Json(s(tags.value(worn)))},
                                          {"choices", choices}});
        if (ctx.is("PUT")) {
            const QString serverId = *ctx.text("server_id");
            // Membership is tested first because value() alone could not tell the two refusals
            // apart.
            if (!tags.contains(serverId))
                refuse(409, "BOT_NOT_IN_COMMUNITY", QStringLiteral("The bot is not in that community"),
                       QStringLiteral("server_id"));
            if (tags.value(serverId).isEmpty())
                refuse(409, "CLAN_NO_TAG", QStringLiteral("That community has no clan tag"), QStringLiteral("server_id"));
            core.db->exec(QStringLiteral("UPDATE own_bots SET clan_server_id = ? WHERE id = ?"), {serverId, botId});
            return jsonResponse(200, Json{{"ok", true}, {"clan_tag", s(tags.value(serverId))}});
        }
        if (ctx.is("DELETE")) {
            core.db->exec(QStringLiteral("UPDATE own_bots SET clan_server_id = NULL WHERE id = ?"), {botId});
            return jsonResponse(200, Json{{"ok", true}});
        }
    }
    // Ends requests that matched no route or used another method. No return follows, so this
    // relies on refuse throwing.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

} // namespace localsvc
