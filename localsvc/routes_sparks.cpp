// Sparks on the central service: the caller's balance, contributions and history, a server's
// wallet, its members' levels and history, the transfer of Sparks to a server's wallet (the one
// the banner shop charges), the owner's level ladder, and the operator's hooks that complete a
// checkout or grant Sparks. A transfer is one transaction: the giver's debit, the wallet's credit,
// the contribution and both histories; the same request id sent again answers without charging.
#include <QUrlQuery>

#include <algorithm>

#include "access.h"
#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {

// Both the default page length and the largest a caller may ask for. The refusal text in
// sparksHistoryPage spells the number out, so the two must change together.
constexpr int kHistoryMax = 30;
// storedLevels drops a saved ladder of any other length, so changing this count makes the ladders
// already saved read as none, and those servers fall back to the default thresholds.
constexpr int kLevelCount = 8;
// Used while a server has no ladder of its own. Half of each value is also the lowest threshold an
// owner may set for that level: 25 for level 1, 5000 for level 8.
constexpr qint64 kDefaultThresholds[kLevelCount] = {50, 100, 250, 500, 1000, 2500, 5000, 10000};
constexpr int kLevelNameMax = 24;
constexpr qsizetype kRequestIdMax = 64;
// Tested against a role's permissions in sparksSetLevels; a role that carries this bit cannot be
// tied to a level.
constexpr qint64 kAdministratorBit = 0x40;
// Thresholds are at most nine digits, as the editor takes them.
constexpr qint64 kThresholdMax = 999'999'999;

// Covers control characters, the soft hyphen, zero-width spaces, line separators and the marks
// that change text direction, which would let a level name look blank or read differently from
// what it holds. The zero-width joiner 0x200D is absent from the list, so joined emoji pass.
bool invisibleCodePoint(uint c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200E ||
           c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF;
}

// The configured ladder of a server, or none.
std::optional<Json> storedLevels(Database &db, const QString &communityId)
{
    const auto row = db.one(QStringLiteral("SELECT levels FROM sparks_levels WHERE community_id = ?"), {communityId});
    if (!row)
        return std::nullopt;
    // The last argument turns exceptions off: text that does not parse comes back as a discarded
    // value, which the next check treats like a missing ladder.
    Json levels = Json::parse(row->value(QStringLiteral("levels")).toByteArray().toStdString(), nullptr, false);
    // Callers index entries 0 to 7 without a check of their own, so a ladder of another length
    // must not get past here.
    if (levels.is_discarded() || !levels.is_array() || levels.size() != kLevelCount)
        return std::nullopt;
    return levels;
}

// Starts from the defaults and overwrites all eight when a ladder is saved, so the result has
// kLevelCount entries either way. An entry without a threshold counts as 0.
std::vector<qint64> thresholdsOf(const std::optional<Json> &levels)
{
    std::vector<qint64> out(std::begin(kDefaultThresholds), std::end(kDefaultThresholds));
    if (levels)
        for (std::size_t i = 0; i < out.size(); ++i)
            out[i] = (*levels)[i].value("threshold", qint64(0));
    return out;
}

// Gives the number of the last threshold the total reaches, or 0 when it reaches none. With the
// defaults, 249 is level 2 and 250 is level 3, since an equal total counts as reached. It relies
// on rising thresholds, which sparksSetLevels enforces when it saves.
int levelFor(qint64 total, const std::vector<qint64> &thresholds)
{
    int level = 0;
    for (std::size_t i = 0; i < thresholds.size(); ++i)
        if (thresholds[i] <= total)
            level = int(i) + 1;
    return level;
}

// Turns a row written by writeSparksHistory into its reply form. Columns that are NULL are left
// out of source rather than sent as null, so a gift shows a server in the giver's history and a
// user in the server's.
Json historyJson(const QVariantMap &row)
{
    Json source{{"type", s(row.value(QStringLiteral("type")).toString())}};
    if (!row.value(QStringLiteral("user_name")).isNull())
        source["user"] = Json{{"name", s(row.value(QStringLiteral("user_name")).toString())}};
    if (!row.value(QStringLiteral("server_name")).isNull())
        source["server"] = Json{{"name", s(row.value(QStringLiteral("server_name")).toString())}};
    // A purchase's note is the name of what was bought.
    if (!row.value(QStringLiteral("note")).isNull())
        source[row.value(QStringLiteral("type")).toString() == QLatin1String("purchase") ? "item_name" : "note"] =
            s(row.value(QStringLiteral("note")).toString());
    return Json{{"id", row.value(QStringLiteral("id")).toLongLong()},
                {"created_at", s(iso(row.value(QStringLiteral("created_at_ms")).toLongLong()))},
                {"delta", row.value(QStringLiteral("delta")).toLongLong()},
                {"source", source}};
}

// Prefers the display name and falls back to the username when that is empty. An unknown user
// gives an empty string, not a refusal.
QString nameOf(Database &db, const QString &userId)
{
    const auto u = db.one(QStringLiteral("SELECT username, display_name FROM users WHERE id = ?"), {userId});
    if (!u)
        return {};
    const QString display = u->value(QStringLiteral("display_name")).toString();
    return display.isEmpty() ? u->value(QStringLiteral("username")).toString() : display;
}

} // namespace

// Users and servers share one table, told apart by ownerKind, "user" or "server". The method opens
// no transaction: called inside the caller's, its row is kept or undone together with the balance
// change it records. Names are stored as text, so a later rename does not alter old entries. Pass
// an empty QVariant for a column that does not apply; historyJson then omits it.
void CentralArea::writeSparksHistory(const QString &ownerKind, const QString &ownerId, qint64 delta,
                                     const QString &type, const QVariant &userName, const QVariant &serverName,
                                     const QVariant &note)
{
    core.db->exec(
        QStringLiteral("INSERT INTO sparks_history (owner_kind, owner_id, delta, type, user_name, server_name,"
                       " note, created_at_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
        {ownerKind, ownerId, delta, type, userName, serverName, note, core.nowMs()});
}

// Pages run from newest to oldest by id. One row more than the limit is read, purely to learn
// whether another page exists: with limit 30 and 31 matching rows, 30 are returned with a cursor,
// while exactly 30 rows give a null cursor.
HttpResponse CentralArea::sparksHistoryPage(Ctx &ctx, const QString &ownerKind, const QString &ownerId)
{
    bool ok = false;
    const int limit = ctx.query.hasQueryItem(QStringLiteral("limit"))
                          ? ctx.query.queryItemValue(QStringLiteral("limit")).toInt(&ok)
                          : kHistoryMax;
    // ok is still false when no limit was sent, so the parameter's presence has to be tested again
    // before ok means anything. A limit of at least 1 also keeps rows[limit - 1] below in range.
    if (ctx.query.hasQueryItem(QStringLiteral("limit")) && (!ok || limit < 1 || limit > kHistoryMax))
        refuse(400, "INVALID_FIELD", QStringLiteral("limit is 1-30"), QStringLiteral("limit"));
    // Without a cursor the bound is the largest id possible, so the same query serves the first
    // page and the later ones.
    qint64 before = std::numeric_limits<qint64>::max();
    if (ctx.query.hasQueryItem(QStringLiteral("before"))) {
        before = ctx.query.queryItemValue(QStringLiteral("before")).toLongLong(&ok);
        if (!ok)
            refuse(400, "INVALID_FIELD", QStringLiteral("before is a cursor of this list"), QStringLiteral("before"));
    }
    const QList<QVariantMap> rows =
        core.db->all(QStringLiteral("SELECT * FROM sparks_history WHERE owner_kind = ? AND owner_id = ? AND id < ?"
                                    " ORDER BY id DESC LIMIT ?"),
                     {ownerKind, ownerId, before, limit + 1});
    Json items = Json::array();
    for (qsizetype i = 0; i < std::min<qsizetype>(rows.size(), limit); ++i)
        items.push_back(historyJson(rows[i]));
    Json page{{"items", items}};
    // The cursor is the id of the last row returned, not of the extra one. The query asks for ids
    // below it, so the extra row opens the next page and nothing is skipped or sent twice.
    page["next_cursor"] =
        rows.size() > limit ? Json(s(rows[limit - 1].value(QStringLiteral("id")).toString())) : Json();
    return jsonResponse(200, page);
}

// The gate for the routes that name a server: it gives the community's row to members and refuses
// everyone else. Code after a refuse, here and throughout, relies on it not returning; the
// dereference at the end would otherwise meet an empty row. The row is a snapshot, so a wallet
// balance that may have moved since must be read again.
QVariantMap CentralArea::sparksServer(Ctx &ctx, const QString &communityId)
{
    const auto c =
        core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {communityId});
    if (!c)
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    // A server's wallet is its members' business: to anyone else it does not exist.
    if (!core.community->isMember(communityId, ctx.userId()))
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    return *c;
}

// Dispatches on the path segments. For billing/sparks/servers/ID/contribution/visibility, what is
// "servers", communityId is ID and tail is "contribution/visibility". Membership is checked before
// the tail is looked at, so a stranger gets SERVER_NOT_FOUND even for a path that does not exist.
HttpResponse CentralArea::sparks(Ctx &ctx, const QStringList &seg)
{
    // seg: "billing", "sparks", ...
    const QString what = seg.value(2);
    const QString myId = ctx.userId();
    if (what == QLatin1String("me") && seg.size() == 3) {
        // The row is used without a check, so the caller must already be a user in the table.
        const qint64 balance = core.db->one(QStringLiteral("SELECT sparks_balance FROM users WHERE id = ?"), {myId})
                                   ->value(QStringLiteral("sparks_balance"))
                                   .toLongLong();
        Json contributions = Json::array();
        // The join drops contributions whose community row is gone. Membership is not asked for,
        // so a server the caller has since left stays in the list.
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT c.community_id, c.total, m.icon_url FROM sparks_contributions c"
                                         " JOIN communities m ON m.id = c.community_id"
                                         " WHERE c.user_id = ? ORDER BY c.total DESC"),
                          {myId})) {
            const QString communityId = row.value(QStringLiteral("community_id")).toString();
            const std::optional<Json> levels = storedLevels(*core.db, communityId);
            Json entry{{"server_id", s(communityId)},
                       {"icon_url", s(row.value(QStringLiteral("icon_url")).toString())},
                       {"total", row.value(QStringLiteral("total")).toLongLong()}};
            // Thresholds are sent for every entry, the defaults included, so a client can show
            // progress without knowing them. The levels field appears only when the owner has
            // saved a ladder.
            Json thresholds = Json::array();
            for (const qint64 t : thresholdsOf(levels))
                thresholds.push_back(t);
            entry["thresholds"] = thresholds;
            if (levels)
                entry["levels"] = *levels;
            contributions.push_back(entry);
        }
        return jsonResponse(200, Json{{"balance", balance}, {"contributions", contributions}});
    }
    if (what == QLatin1String("me") && seg.value(3) == QLatin1String("history"))
        return sparksHistoryPage(ctx, QStringLiteral("user"), myId);
    if (what == QLatin1String("transfer"))
        return sparksTransfer(ctx);
    // The length check must come before seg[3] is read below; seg.value, used above, gives an
    // empty string for a missing segment instead.
    if (what != QLatin1String("servers") || seg.size() < 4)
        refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
    const QString communityId = seg[3];
    const QString tail = seg.mid(4).join(QLatin1Char('/'));
    const QVariantMap server = sparksServer(ctx, communityId);
    const std::optional<Json> levels = storedLevels(*core.db, communityId);
    if (tail == QLatin1String("plan") && (ctx.is("POST") || ctx.is("DELETE")))
        return sparksPlan(ctx, server);
    if (tail == QLatin1String("contribution/visibility") && ctx.is("PUT"))
        return sparksVisibility(ctx, communityId);
    if (tail.isEmpty()) {
        // Runs before the balance is read, and the balance comes from a fresh query rather than
        // from the server row fetched earlier, so the reply shows the wallet as it stands after
        // this call.
        settleSparksPlan(communityId);
        const qint64 balance =
            core.db->one(QStringLiteral("SELECT clan_wallet FROM communities WHERE id = ?"), {communityId})
                ->value(QStringLiteral("clan_wallet"))
                .toLongLong();
        Json contributors = Json::array();
        // Stays empty when the caller has never contributed here. The reply then says total 0 and
        // show_publicly true, which keeps "no contribution yet" apart from "contributed but
        // hidden".
        std::optional<qint64> myTotal;
        bool showMe = false;
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral("SELECT user_id, total, show_publicly FROM sparks_contributions WHERE community_id = ?"
                                " ORDER BY total DESC"),
                 {communityId})) {
            const bool shown = row.value(QStringLiteral("show_publicly")).toBool();
            const QString userId = row.value(QStringLiteral("user_id")).toString();
            if (userId == myId) {
                myTotal = row.value(QStringLiteral("total")).toLongLong();
                showMe = shown;
            }
            // A hidden contributor keeps a place and a total in the list but loses the user id, so
            // the totals still add up. This blanks the caller's own hidden row too; their figures
            // are in "me".
            contributors.push_back(Json{{"user_id", shown ? s(userId) : std::string()},
                                        {"total", row.value(QStringLiteral("total")).toLongLong()},
                                        {"public", shown}});
        }
        Json wallet{{"balance", balance}, {"contributors", contributors}, {"levels", levels.value_or(Json::array())}};
        wallet["me"] = Json{{"total", myTotal.value_or(0)}, {"show_publicly", myTotal ? showMe : true}};
        addSparksPlan(wallet, communityId, balance);
        return jsonResponse(200, wallet);
    }
    if (tail == QLatin1String("member-levels") && ctx.is("GET")) {
        const std::vector<qint64> thresholds = thresholdsOf(levels);
        Json members = Json::array();
        // Hidden contributors are left out altogether here, because an entry without a user id
        // would be of no use in a list of who holds which level.
        for (const QVariantMap &row : core.db->all(
                 QStringLiteral(
                     "SELECT user_id, total FROM sparks_contributions WHERE community_id = ? AND show_publicly = 1"),
                 {communityId})) {
            const int level = levelFor(row.value(QStringLiteral("total")).toLongLong(), thresholds);
            // Level 0 means the first threshold is not reached; such members are absent from the
            // reply, not listed with a 0.
            if (level > 0)
                members.push_back(
                    Json{{"user_id", s(row.value(QStringLiteral("user_id")).toString())}, {"level", level}});
        }
        Json reply{{"members", members}};
        if (levels)
            reply["levels"] = *levels;
        return jsonResponse(200, reply);
    }
    if (tail == QLatin1String("history") && ctx.is("GET"))
        return sparksHistoryPage(ctx, QStringLiteral("server"), communityId);
    if (tail == QLatin1String("levels") && ctx.is("PUT"))
        return sparksSetLevels(ctx, server);
    // Also reached when the tail is known but the method is not the one its branch takes.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// The checks run in a fixed order: the input, membership, a repeat of the request, then the
// balance. The repeat has to come before the balance: someone who gives 100 of 100 Sparks and
// sends the same request again now holds 0, and would otherwise be told they have too few for a
// gift that went through.
HttpResponse CentralArea::sparksTransfer(Ctx &ctx)
{
    const QString myId = ctx.userId();
    const QString communityId = *ctx.text("server_id");
    const QString requestId = *ctx.text("request_id");
    if (requestId.isEmpty() || requestId.size() > kRequestIdMax)
        refuse(400, "REQUEST_ID_INVALID", QStringLiteral("request_id is 1-64 characters"),
               QStringLiteral("request_id"));
    const Json &body = ctx.body();
    const auto amountIt = body.find("amount");
    // A value such as 5.0 or "5" is refused as well, since the JSON library does not hold either
    // as an integer.
    if (amountIt == body.end() || !amountIt->is_number_integer())
        refuse(400, "INVALID_FIELD", QStringLiteral("amount is a whole number"), QStringLiteral("amount"));
    // The JSON library keeps non-negative integers as unsigned. A value of 2^63 or more would turn
    // negative when read as qint64, so the range is checked before the conversion.
    if (amountIt->is_number_unsigned() && amountIt->get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
        refuse(400, "INVALID_FIELD", QStringLiteral("amount is out of range"), QStringLiteral("amount"));
    const qint64 amount = amountIt->get<qint64>();
    if (amount < 1)
        refuse(400, "INVALID_FIELD", QStringLiteral("amount is at least 1"), QStringLiteral("amount"));
    const QVariantMap server = sparksServer(ctx, communityId);
    // The same give sent again (its answer was lost) answers as the first did.
    if (const auto done = core.db->one(
            QStringLiteral("SELECT user_id, community_id, amount FROM sparks_transfers WHERE request_id = ?"),
            {requestId})) {
        // A repeat must match the giver, the server and the amount. If one differs, answering ok
        // would confirm a transfer that was never made.
        if (done->value(QStringLiteral("user_id")).toString() != myId ||
            done->value(QStringLiteral("community_id")).toString() != communityId ||
            done->value(QStringLiteral("amount")).toLongLong() != amount)
            refuse(409, "REQUEST_ID_USED", QStringLiteral("That request id belongs to another transfer"));
        return jsonResponse(200, Json{{"ok", true}});
    }
    // This read serves to give a clear 402. It does not protect the balance; the condition in the
    // UPDATE below does.
    const qint64 balance = core.db->one(QStringLiteral("SELECT sparks_balance FROM users WHERE id = ?"), {myId})
                               ->value(QStringLiteral("sparks_balance"))
                               .toLongLong();
    if (amount > balance)
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("Your balance holds too few Sparks"));
    const QString serverName = server.value(QStringLiteral("name")).toString();
    const QString giverName = nameOf(*core.db, myId);
    // The debit's own condition keeps the balance from going below 0 whatever the transaction does.
    core.db->transaction();
    try {
        core.db->exec(
            QStringLiteral("UPDATE users SET sparks_balance = sparks_balance - ? WHERE id = ? AND sparks_balance >= ?"),
            {amount, myId, amount});
        // No row changed means the balance no longer covers the amount. Throwing leads to the
        // rollback below, before the wallet is credited.
        if (core.db->changed() != 1)
            throw std::runtime_error("balance changed");
        core.db->exec(QStringLiteral("UPDATE communities SET clan_wallet = clan_wallet + ? WHERE id = ?"),
                      {amount, communityId});
        // The first gift to a server creates the row and later ones add to it: 40 and then 60
        // leave a total of 100. This total decides levels and does not fall when the wallet is
        // spent from, as it is stored apart from clan_wallet.
        core.db->exec(
            QStringLiteral("INSERT INTO sparks_contributions (community_id, user_id, total) VALUES (?, ?, ?)"
                           " ON CONFLICT (community_id, user_id) DO UPDATE SET total = total + excluded.total"),
            {communityId, myId, amount});
        // Written in the same transaction as the debit, so a transfer that is rolled back leaves
        // no trace of its request id and the same id can be tried again.
        core.db->exec(
            QStringLiteral(
                "INSERT INTO sparks_transfers (request_id, user_id, community_id, amount) VALUES (?, ?, ?, ?)"),
            {requestId, myId, communityId, amount});
        // The two entries mirror each other. For a gift of 50 the giver's history gets -50 with
        // the server's name, and the server's gets 50 with the giver's name.
        writeSparksHistory(QStringLiteral("user"), myId, -amount, QStringLiteral("gift"), QVariant(), serverName,
                           QVariant());
        writeSparksHistory(QStringLiteral("server"), communityId, amount, QStringLiteral("gift"), giverName, QVariant(),
                           QVariant());
        // commit reports failure by its return value, so it is turned into an exception to share
        // the rollback path.
        if (!core.db->commit())
            throw std::runtime_error("commit failed");
    } catch (const std::exception &) {
        core.db->rollback();
        refuse(409, "TRANSFER_FAILED", QStringLiteral("The transfer did not go through; try again"));
    }
    // Sent after the commit, so the owner never hears of a gift that was undone. An owner who
    // gives to their own server gets no message.
    const QString ownerId = server.value(QStringLiteral("owner_id")).toString();
    if (ownerId != myId)
        core.sendToUser(ownerId, Json{{"type", "sparks_received"},
                                      {"server_id", s(communityId)},
                                      {"server_name", s(serverName)},
                                      {"from_name", s(giverName)},
                                      {"amount", amount},
                                      {"givers", 1}});
    return jsonResponse(200, Json{{"ok", true}});
}

// Replaces the whole ladder. All eight levels are validated before the single write at the end, so
// a refusal at any of them leaves the stored ladder as it was. Members' roles are not touched
// here; sparksSyncLevelRoles applies the ladder to them.
HttpResponse CentralArea::sparksSetLevels(Ctx &ctx, const QVariantMap &server)
{
    const QString communityId = server.value(QStringLiteral("id")).toString();
    if (server.value(QStringLiteral("owner_id")).toString() != ctx.userId())
        refuse(403, "NOT_OWNER", QStringLiteral("Only the server's owner may change its levels"));
    const Json &body = ctx.body();
    const auto list = body.find("levels");
    if (list == body.end() || !list->is_array() || list->size() != kLevelCount)
        refuse(400, "INVALID_FIELD", QStringLiteral("levels holds eight levels"), QStringLiteral("levels"));
    // Roles a level may hand out: those of this server that are neither its default role nor
    // administrators. Without the second condition, a member could gain administrator rights by
    // giving Sparks.
    QSet<QString> grantable;
    for (const QVariantMap &role : core.db->all(
             QStringLiteral("SELECT id, permissions, is_default FROM roles WHERE community_id = ?"), {communityId}))
        if (!role.value(QStringLiteral("is_default")).toBool() &&
            (role.value(QStringLiteral("permissions")).toLongLong() & kAdministratorBit) == 0)
            grantable.insert(role.value(QStringLiteral("id")).toString());
    Json saved = Json::array();
    qint64 previous = 0;
    for (int i = 0; i < kLevelCount; ++i) {
        const Json &level = (*list)[std::size_t(i)];
        // Reads an optional text of the current level. Missing and null both give an empty string,
        // while any other type is refused, naming the level by its index from 0.
        const auto field = [&](const char *key) -> QString {
            const auto it = level.is_object() ? level.find(key) : level.end();
            if (!level.is_object() || (it != level.end() && !it->is_null() && !it->is_string()))
                refuse(400, "INVALID_FIELD",
                       QStringLiteral("levels[%1].%2 must be a text").arg(i).arg(QLatin1String(key)),
                       QStringLiteral("levels"));
            return it == level.end() || it->is_null() ? QString() : q(it->get<std::string>());
        };
        const auto threshold = level.is_object() ? level.find("threshold") : level.end();
        if (threshold == level.end() || !threshold->is_number_integer())
            refuse(400, "INVALID_FIELD", QStringLiteral("levels[%1].threshold is a whole number").arg(i),
                   QStringLiteral("levels"));
        const qint64 t = threshold->get<qint64>();
        // The floor is half the default for the same position, so the third level needs at least
        // 125. It keeps an owner from making the upper levels almost free.
        if (t < kDefaultThresholds[i] / 2 || t > kThresholdMax)
            refuse(400, "LEVEL_TOO_LOW", QStringLiteral("levels[%1].threshold is out of range").arg(i),
                   QStringLiteral("levels"));
        // Equal neighbours are refused too: with 100 and 100, levelFor would skip the lower level
        // and no total could ever land on it.
        if (i > 0 && t <= previous)
            refuse(400, "LEVELS_NOT_RISING", QStringLiteral("levels[%1].threshold does not rise").arg(i),
                   QStringLiteral("levels"));
        previous = t;
        const QString name = field("name").trimmed();
        // The length is counted in code points, so an emoji that takes two UTF-16 units counts as
        // one of the 24. An empty name passes.
        const QList<uint> points = name.toUcs4();
        if (points.size() > kLevelNameMax || std::any_of(points.cbegin(), points.cend(), invisibleCodePoint))
            refuse(400, "LEVEL_NAME_INVALID", QStringLiteral("levels[%1].name is not allowed").arg(i),
                   QStringLiteral("levels"));
        const QString roleId = field("role_id");
        if (!roleId.isEmpty() && !grantable.contains(roleId))
            refuse(400, "ROLE_NOT_GRANTABLE",
                   QStringLiteral("levels[%1].role_id is not a role of this server it may grant").arg(i),
                   QStringLiteral("levels"));
        // The entry is built afresh from known fields, so other keys in the request are not
        // stored. The level number comes from the position, whatever the request says, and role_id
        // is left out when there is none.
        Json out{{"level", i + 1}, {"threshold", t}};
        if (!roleId.isEmpty())
            out["role_id"] = s(roleId);
        out["name"] = s(name);
        out["icon"] = s(field("icon"));
        out["color"] = s(field("color"));
        saved.push_back(out);
    }
    core.db->exec(QStringLiteral("INSERT INTO sparks_levels (community_id, levels) VALUES (?, ?)"
                                 " ON CONFLICT (community_id) DO UPDATE SET levels = excluded.levels"),
                  {communityId, QString::fromStdString(saved.dump())});
    return jsonResponse(200, Json{{"levels", saved}});
}

// Stores the user, the pack and the number of Sparks under a new session id before anything is
// credited. completeSparksCheckout takes all of these from the row, so the URL it is given needs
// to carry nothing but the session.
QString CentralArea::recordSparksCheckout(const QString &userId, const QString &pack, qint64 sparks)
{
    const QString session = newId();
    core.db->exec(QStringLiteral("INSERT INTO sparks_checkouts (session, user_id, pack, sparks) VALUES (?, ?, ?, ?)"),
                  {session, userId, pack, sparks});
    return session;
}

// Credits a recorded checkout once. Returns true only for the call that did the crediting, and
// false for a missing or unknown session or one already credited.
bool CentralArea::completeSparksCheckout(const QString &url)
{
    const QString session = QUrlQuery(QUrl(url).query()).queryItemValue(QStringLiteral("session"));
    const auto row = core.db->one(QStringLiteral("SELECT * FROM sparks_checkouts WHERE session = ?"), {session});
    if (session.isEmpty() || !row || row->value(QStringLiteral("credited")).toBool())
        return false;
    const QString userId = row->value(QStringLiteral("user_id")).toString();
    const qint64 sparks = row->value(QStringLiteral("sparks")).toLongLong();
    core.db->transaction();
    // The earlier look at credited is a shortcut; this conditional update decides. If another call
    // has marked the session in between, no row changes and the balance is left alone. The mark
    // and the credit share a transaction, so they stand or fall together.
    core.db->exec(QStringLiteral("UPDATE sparks_checkouts SET credited = 1 WHERE session = ? AND credited = 0"),
                  {session});
    if (core.db->changed() != 1) {
        core.db->rollback();
        return false;
    }
    core.db->exec(QStringLiteral("UPDATE users SET sparks_balance = sparks_balance + ? WHERE id = ?"),
                  {sparks, userId});
    writeSparksHistory(QStringLiteral("user"), userId, sparks, QStringLiteral("topup"), QVariant(), QVariant(),
                       QVariant());
    core.db->commit();
    // The id is built from the session, for instance "topup:abc" for session abc, so it is the
    // same for a given checkout however often it is seen.
    core.sendToUser(userId, Json{{"type", "sparks_credited"},
                                 {"sparks", sparks},
                                 {"pack", s(row->value(QStringLiteral("pack")).toString())},
                                 {"topup_id", s(session)},
                                 {"id", s(QStringLiteral("topup:") + session)},
                                 {"source", "pack"}});
    return true;
}

// Adds Sparks without a checkout. An amount below 1 does nothing, so this cannot be used to take
// Sparks away, and the caller is not told.
void CentralArea::grantSparks(const QString &userId, qint64 amount, const QString &note)
{
    if (amount < 1)
        return;
    core.db->exec(QStringLiteral("UPDATE users SET sparks_balance = sparks_balance + ? WHERE id = ?"),
                  {amount, userId});
    // An unknown user changes no row; stopping here avoids a history entry and a message for a
    // grant nobody received.
    if (core.db->changed() != 1)
        return;
    writeSparksHistory(QStringLiteral("user"), userId, amount, QStringLiteral("grant"), QVariant(), QVariant(),
                       note.isEmpty() ? QVariant() : QVariant(note));
    Json frame{{"type", "sparks_granted"}, {"amount", amount}};
    if (!note.isEmpty())
        frame["note"] = s(note);
    core.sendToUser(userId, frame);
}

// Brings members' roles into line with the saved ladder and answers how many members changed.
// Running it again with nothing new changes nobody. Without a saved ladder no role is touched and
// the count is 0, because the default thresholds carry no roles.
HttpResponse CentralArea::sparksSyncLevelRoles(Ctx &ctx)
{
    const QString communityId = ctx.communityId;
    const auto c = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    if (!c)
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    if (c->value(QStringLiteral("owner_id")).toString() != ctx.userId())
        refuse(403, "NOT_OWNER", QStringLiteral("Only the server's owner may sync its level roles"));
    const std::optional<Json> levels = storedLevels(*core.db, communityId);
    const std::vector<qint64> thresholds = thresholdsOf(levels);
    int changed = 0;
    // The join limits this to people who are still members. Contributors who hide their
    // contribution are included, since show_publicly is not consulted.
    for (const QVariantMap &row : core.db->all(
             QStringLiteral("SELECT c.user_id, c.total FROM sparks_contributions c JOIN members m"
                            " ON m.community_id = c.community_id AND m.user_id = c.user_id WHERE c.community_id = ?"),
             {communityId})) {
        const QString userId = row.value(QStringLiteral("user_id")).toString();
        const int level = levelFor(row.value(QStringLiteral("total")).toLongLong(), thresholds);
        bool touched = false;
        // Every level is visited, not just the one reached: roles up to the member's level are
        // added and those above it removed. The removal does not ask how the role was obtained, so
        // one given by hand goes too.
        for (int i = 0; levels && i < kLevelCount; ++i) {
            const QString roleId = q((*levels)[std::size_t(i)].value("role_id", std::string()));
            if (roleId.isEmpty())
                continue;
            // Selecting the id from roles means a role deleted since the ladder was saved inserts
            // nothing. OR IGNORE passes over a role the member already has, which then does not
            // count as a change.
            if (level >= i + 1)
                core.db->exec(QStringLiteral("INSERT OR IGNORE INTO member_roles (community_id, user_id, role_id)"
                                             " SELECT ?, ?, id FROM roles WHERE id = ? AND community_id = ?"),
                              {communityId, userId, roleId, communityId});
            else
                core.db->exec(
                    QStringLiteral("DELETE FROM member_roles WHERE community_id = ? AND user_id = ? AND role_id = ?"),
                    {communityId, userId, roleId});
            // changed reports on the latest statement, so it must be read before another one runs.
            // One real change among the eight levels is enough to mark the member.
            touched = touched || core.db->changed() > 0;
        }
        if (touched) {
            ++changed;
            // The member is announced once, after all their roles are settled, and members whose
            // roles stayed the same cause no broadcast.
            if (const auto member =
                    core.db->one(QStringLiteral("SELECT * FROM members WHERE community_id = ? AND user_id = ?"),
                                 {communityId, userId}))
                core.broadcastLater(
                    communityId, Json{{"type", "member_updated"}, {"member", core.memberJson(communityId, *member)}});
        }
    }
    return jsonResponse(200, Json{{"members_changed", changed}});
}

// An unknown user has a balance of 0 rather than an error, so a caller cannot tell the two apart
// from the result.
qint64 CentralArea::sparksBalance(const QString &userId)
{
    const auto row = core.db->one(QStringLiteral("SELECT sparks_balance FROM users WHERE id = ?"), {userId});
    return row ? row->value(QStringLiteral("sparks_balance")).toLongLong() : 0;
}

} // namespace localsvc
