// Rewards and the forge on the central service: the catalogue with its rules, the caller's
// grants, what the caller wears and whether the collection is public, the introduction and seen
// marks, the Quorin Kingdom grant, another account's collection and a server's community quests;
// the shop and its purchases with personal Sparks. A purchase is one transaction: the debit, the
// grant (source "shop") or the perk's new end, the request id and the Sparks history; the same
// request id sent again answers the shop without charging. The operator's hooks block an
// account's purchases and grant rewards.
#include <algorithm>

#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {

namespace {

// Counted in QString units, so a request id of 64 passes shopBuy's check and one of 65 is refused
// with 400.
constexpr qsizetype kShopRequestIdMax = 64;
// The LL suffix makes the whole product 64-bit: 30 * 24 * 3600 * 1000 is 2,592,000,000, which is
// above the 32-bit int limit of 2,147,483,647.
constexpr qint64 kPerkDaysMs = 30LL * 24 * 3600 * 1000; // time one perk purchase adds
// Shared by the catalogue row and by shopBuy, which compares the bought id with it to choose the
// perk branch. Were the two to differ, a perk purchase would fall through to insertGrant, which
// turns perks down.
constexpr auto kAnimatePerk = "perk:animated_avatar";

// The pointers refer to string literals, so rows need no ownership or cleanup. The default on the
// last field lets a row leave it out.
struct CatalogueItem
{
    // Built as kind, colon, ref in every row. The vehicle code in rewards() and rewardsJson() cuts
    // off and puts back that prefix, so a new vehicle row has to keep the form.
    const char *id;
    const char *kind;
    // The part of the id after the colon. Hats and weapons are worn by this value, vehicles by the
    // full id.
    const char *ref;
    const char *name;
    const char *rarity;
    qint64 price; // 0: not sold
    // Null leaves the item's metadata an empty object.
    const char *variant = nullptr;
};

// Ids of the program's catalogues; the forge sells the priced ones.
const CatalogueItem kRewardCatalogue[] = {
    {"hat:fedora", "hat", "fedora", "Fedora", "common", 50},
    {"hat:cap", "hat", "cap", "Cap", "common", 60},
    {"hat:beret", "hat", "beret", "Beret", "common", 80},
    {"hat:cat_ears", "hat", "cat_ears", "Cat ears", "uncommon", 120},
    {"hat:pirate", "hat", "pirate", "Pirate hat", "uncommon", 200},
    {"hat:top_hat", "hat", "top_hat", "Top hat", "rare", 150},
    {"hat:wizard", "hat", "wizard", "Wizard hat", "rare", 300},
    {"hat:crown", "hat", "crown", "Crown", "legendary", 600},
    {"hat:party_hat", "hat", "party_hat", "Party hat", "common", 0},
    {"hat:graduation", "hat", "graduation", "Graduation cap", "uncommon", 0},
    {"hat:halo", "hat", "halo", "Halo", "rare", 0},
    {"hat:beanie", "hat", "beanie", "Beanie", "common", 0},
    {"weapon:wooden_sword", "weapon", "wooden_sword", "Wooden sword", "common", 40},
    {"weapon:dagger", "weapon", "dagger", "Dagger", "uncommon", 90},
    {"weapon:katana", "weapon", "katana", "Katana", "rare", 400},
    {"weapon:kings_sword", "weapon", "kings_sword", "King's sword", "legendary", 0, "regal"},
    {"vehicle:cruiser", "vehicle", "cruiser", "Cruiser", "rare", 250},
    {"vehicle:buggy", "vehicle", "buggy", "Buggy", "uncommon", 180},
    {"vehicle:hoverboard", "vehicle", "hoverboard", "Hoverboard", "legendary", 500},
    {"token:banner_choice", "token", "banner_choice", "Banner of your choice", "rare", 0},
    {kAnimatePerk, "perk", "animated_avatar", "Animated avatar", "legendary", 300},
};

// Ties a trigger to the item it grants. Lookups go through ruleItemFor, which hands back the item
// id alone; the sparks amount is read here just to list the rule in rewardsJson.
struct RuleRow
{
    const char *trigger;
    const char *itemId;
    qint64 sparks;
};

// Each itemId has to name a catalogue row that is not a perk, or insertGrant returns false and the
// rule grants nothing.
const RuleRow kRules[] = {
    {"register", "hat:party_hat", 0},
    {"feedback", "hat:graduation", 25},
    {"referral", "hat:halo", 50},
    {"streak_7", "hat:beanie", 10},
    {"create_server", "token:banner_choice", 0},
    {"quorin_kingdom", "weapon:kings_sword", 0},
};

// Exact, case-sensitive scan of the table. The result points into the static array, so it stays
// valid for the whole run and must not be freed; an unknown id gives null, which callers have to
// check.
const CatalogueItem *catalogueItem(const QString &id)
{
    const auto it = std::find_if(std::begin(kRewardCatalogue), std::end(kRewardCatalogue),
                                 [&id](const CatalogueItem &item) { return id == QLatin1String(item.id); });
    return it == std::end(kRewardCatalogue) ? nullptr : it;
}

// Optional parts are left out rather than sent as null: an unsold item has no price_sparks key,
// and metadata gets a variant key only when the row sets one. The order is passed in because the
// row does not know its own position.
Json catalogueJson(const CatalogueItem &item, int order)
{
    Json j{{"id", item.id},         {"kind", item.kind},   {"ref", item.ref},           {"name", item.name},
           {"rarity", item.rarity}, {"sort_order", order}, {"metadata", Json::object()}};
    if (item.variant)
        j["metadata"]["variant"] = item.variant;
    if (item.price > 0)
        j["price_sparks"] = item.price;
    return j;
}

// The first matching row wins, and null means no rule has that trigger. Both callers test for null
// before they build a QString from the result.
const char *ruleItemFor(const char *trigger)
{
    // qstrcmp compares the characters; a plain == would compare the addresses of two literals.
    for (const RuleRow &rule : kRules)
        if (qstrcmp(rule.trigger, trigger) == 0)
            return rule.itemId;
    return nullptr;
}

} // namespace

// The rowid settles ties between grants made in the same millisecond, so the list keeps a stable
// order from one call to the next.
QList<QVariantMap> CentralArea::rewardGrants(const QString &userId)
{
    return core.db->all(QStringLiteral("SELECT * FROM reward_grants WHERE user_id = ? ORDER BY granted_at_ms, rowid"),
                        {userId});
}

// Name, rarity and the rest come from the grant row, not from the catalogue, so a later change to
// a catalogue row does not alter what was already granted. withNew adds the is_new mark, which the
// owner's view needs and userCollection leaves out.
Json CentralArea::grantsJson(const QString &userId, bool withNew)
{
    Json owned = Json::array();
    for (const QVariantMap &row : rewardGrants(userId)) {
        Json g{{"item_id", s(row.value(QStringLiteral("item_id")).toString())},
               {"kind", s(row.value(QStringLiteral("kind")).toString())},
               {"ref", s(row.value(QStringLiteral("ref")).toString())},
               {"name", s(row.value(QStringLiteral("name")).toString())},
               {"rarity", s(row.value(QStringLiteral("rarity")).toString())},
               {"source", s(row.value(QStringLiteral("source")).toString())},
               {"granted_at", s(iso(row.value(QStringLiteral("granted_at_ms")).toLongLong()))}};
        if (withNew)
            g["is_new"] = row.value(QStringLiteral("is_new")).toBool();
        owned.push_back(g);
    }
    return owned;
}

// The full state for the owner. The handlers that change what is worn or its visibility answer
// with it again, so the client can replace what it holds.
Json CentralArea::rewardsJson(const QString &userId)
{
    // The row is used below without a test, so userId has to belong to an existing account.
    const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    Json items = Json::array();
    int order = 0;
    for (const CatalogueItem &item : kRewardCatalogue)
        items.push_back(catalogueJson(item, order++));
    Json rules = Json::array();
    for (const RuleRow &rule : kRules)
        rules.push_back(
            Json{{"trigger", rule.trigger}, {"item_id", rule.itemId}, {"is_enabled", true}, {"sparks", rule.sparks}});
    // withNew must be true here, because the count below reads is_new from each entry.
    const Json owned = grantsJson(userId, true);
    qint64 unseen = 0;
    for (const Json &g : owned)
        unseen += g["is_new"].get<bool>() ? 1 : 0;
    // The column holds the bare ref, and the prefix is put back for the client: a stored "cruiser"
    // goes out as "vehicle:cruiser". Without the emptiness test, no vehicle would go out as
    // "vehicle:".
    const QString vehicle = u->value(QStringLiteral("worn_vehicle_id")).toString();
    return Json{{"items", items},
                {"owned", owned},
                {"rules", rules},
                {"worn_hat_id", nullable(u->value(QStringLiteral("worn_hat_id")))},
                {"worn_weapon_id", nullable(u->value(QStringLiteral("worn_weapon_id")))},
                {"worn_banner_id", Json()},
                {"worn_vehicle_id", vehicle.isEmpty() ? Json() : Json(s(QStringLiteral("vehicle:") + vehicle))},
                {"streak_days", 0},
                {"collection_public", u->value(QStringLiteral("collection_public")).toBool()},
                {"onboarded", u->value(QStringLiteral("rewards_onboarded")).toBool()},
                {"unseen_count", unseen},
                {"progress", Json::object()}};
}

Json CentralArea::shopJson(const QString &userId)
{
    const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userId});
    Json items = Json::array();
    int order = 0;
    for (const CatalogueItem &item : kRewardCatalogue) {
        // The order also advances for unsold items, so sort_order agrees with rewardsJson. The
        // wooden sword gets 12 although it is the ninth item listed here, since four unsold hats
        // come before it.
        if (item.price > 0)
            items.push_back(catalogueJson(item, order));
        ++order;
    }
    // Perks do not appear in this list, as insertGrant keeps them out of the table; their state is
    // the end time below.
    Json owned = Json::array();
    for (const QVariantMap &row : rewardGrants(userId))
        owned.push_back(s(row.value(QStringLiteral("item_id")).toString()));
    // Sent as stored, even when it already lies in the past. Null means no end time has been set.
    const QVariant until = u->value(QStringLiteral("avatar_animated_until_ms"));
    return Json{{"items", items},
                {"owned", owned},
                {"balance", u->value(QStringLiteral("sparks_balance")).toLongLong()},
                {"blocked", u->value(QStringLiteral("shop_blocked")).toBool()},
                {"avatar_animated_until", until.isNull() ? Json() : Json(s(iso(until.toLongLong())))}};
}

// Works on a user row the caller has already read, so it runs no query. The vehicle goes out in
// its stored form, such as "cruiser", without the prefix that rewardsJson adds.
void CentralArea::addRewardFields(Json &profile, const QVariantMap &u)
{
    profile["worn_hat_id"] = nullable(u.value(QStringLiteral("worn_hat_id")));
    profile["worn_weapon_id"] = nullable(u.value(QStringLiteral("worn_weapon_id")));
    profile["worn_vehicle_id"] = nullable(u.value(QStringLiteral("worn_vehicle_id")));
    const QVariant until = u.value(QStringLiteral("avatar_animated_until_ms"));
    profile["avatar_animated_until"] = until.isNull() || !until.isValid() ? Json() : Json(s(iso(until.toLongLong())));
}

// Adds one grant and tells whether a row was really added. False covers an unknown id, a perk and
// an insert the table ignored. It sends no event; callers that want one send it after a true
// result.
bool CentralArea::insertGrant(const QString &userId, const QString &itemId, const QString &source)
{
    const CatalogueItem *item = catalogueItem(itemId);
    // A perk runs out, so it is kept as an end time on the user row instead of a grant.
    if (!item || QLatin1String(item->kind) == QLatin1String("perk"))
        return false;
    // The catalogue values are copied into the row. is_new starts at 1 and stays so until the
    // me/seen call clears it.
    core.db->exec(QStringLiteral("INSERT OR IGNORE INTO reward_grants (user_id, item_id, kind, ref, name, rarity,"
                                 " source, granted_at_ms, is_new) VALUES (?, ?, ?, ?, ?, ?, ?, ?, 1)"),
                  {userId, itemId, QString::fromLatin1(item->kind), QString::fromLatin1(item->ref),
                   QString::fromLatin1(item->name), QString::fromLatin1(item->rarity), source, core.nowMs()});
    // changed() refers to the statement just run, so no other write may come between the two.
    return core.db->changed() == 1;
}

// The event goes out after the insert has succeeded, so granting an item twice returns false the
// second time and does not notify the user again.
bool CentralArea::grantReward(const QString &userId, const QString &itemId, const QString &source)
{
    // Accounts of another realm count as unknown here.
    if (!core.db->one(QStringLiteral("SELECT 1 FROM users WHERE id = ? AND realm = ?"), {userId, kCentral}))
        return false;
    if (!insertGrant(userId, itemId, source.isEmpty() ? QStringLiteral("grant") : source))
        return false;
    core.sendToUser(userId, Json{{"type", "reward_granted"}, {"item_id", s(itemId)}});
    return true;
}

bool CentralArea::grantFeedbackReward(const QString &userId)
{
    const char *itemId = ruleItemFor("feedback");
    return itemId && grantReward(userId, QString::fromLatin1(itemId), QStringLiteral("feedback"));
}

// An unknown id matches no row and passes without an error. The flag is read at each new purchase,
// so a change applies from the next one.
void CentralArea::blockShop(const QString &userId, bool blocked)
{
    core.db->exec(QStringLiteral("UPDATE users SET shop_blocked = ? WHERE id = ?"), {blocked ? 1 : 0, userId});
}

HttpResponse CentralArea::shop(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    if (seg.size() == 1 && ctx.is("GET"))
        return jsonResponse(200, shopJson(myId));
    if (seg.size() == 2 && seg[1] == QLatin1String("buy") && ctx.is("POST"))
        return shopBuy(ctx);
    // refuse does not come back to its caller, which is why no return follows it.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// The order of steps matters: a repeated request id is answered before any other check, all
// refusals that need no write come before the debit, and the request id is recorded once the item
// or perk is in place.
HttpResponse CentralArea::shopBuy(Ctx &ctx)
{
    const QString myId = ctx.userId();
    const QString itemId = *ctx.text("item_id");
    const QString requestId = *ctx.text("request_id");
    if (requestId.isEmpty() || requestId.size() > kShopRequestIdMax)
        refuse(400, "REQUEST_ID_INVALID", QStringLiteral("request_id is 1-64 characters"),
               QStringLiteral("request_id"));
    // The same purchase sent again (its answer was lost) answers as the first did.
    if (const auto done =
            core.db->one(QStringLiteral("SELECT user_id, item_id FROM shop_buys WHERE request_id = ?"), {requestId})) {
        // Both the account and the item must match. The answer is the shop as it is now, so it can
        // differ from the first one if something changed in between.
        if (done->value(QStringLiteral("user_id")).toString() != myId ||
            done->value(QStringLiteral("item_id")).toString() != itemId)
            refuse(409, "REQUEST_ID_USED", QStringLiteral("That request id belongs to another purchase"));
        return jsonResponse(200, shopJson(myId));
    }
    const auto me = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {myId});
    // Placed after the repeat check, so a purchase that went through before the block still gets
    // its answer.
    if (me->value(QStringLiteral("shop_blocked")).toBool())
        refuse(403, "SHOP_BLOCKED", QStringLiteral("Purchases are blocked for this account"));
    const CatalogueItem *item = catalogueItem(itemId);
    // An unknown id and an unsold item, such as the halo with price 0, get the same 404.
    if (!item || item->price <= 0)
        refuse(404, "NOT_FOR_SALE", QStringLiteral("No such item on sale"), QStringLiteral("item_id"));
    // A perk may be bought again to add time, so the ownership check is skipped for it.
    const bool perk = itemId == QLatin1String(kAnimatePerk);
    if (!perk &&
        core.db->one(QStringLiteral("SELECT 1 FROM reward_grants WHERE user_id = ? AND item_id = ?"), {myId, itemId}))
        refuse(409, "ALREADY_OWNED", QStringLiteral("You own that item already"), QStringLiteral("item_id"));
    if (me->value(QStringLiteral("sparks_balance")).toLongLong() < item->price)
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("Your balance holds too few Sparks"));
    // The request runs in one transaction: a refusal below undoes the debit with everything else.
    core.db->exec(
        QStringLiteral("UPDATE users SET sparks_balance = sparks_balance - ? WHERE id = ? AND sparks_balance >= ?"),
        {item->price, myId, item->price});
    // The UPDATE repeats the balance test in its WHERE clause, so the balance cannot drop below
    // zero even if it changed since the row was read. With 100 Sparks and a price of 120 no row
    // matches and changed() is 0.
    if (core.db->changed() != 1)
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("Your balance holds too few Sparks"));
    if (perk) {
        const QVariant until = me->value(QStringLiteral("avatar_animated_until_ms"));
        // Time is added to the later of now and the current end. With 10 days left the new end is
        // 40 days away; with an end in the past or none it is 30 days away. The qint64(0) keeps
        // both arguments of std::max the same type.
        const qint64 from = std::max(core.nowMs(), until.isNull() ? qint64(0) : until.toLongLong());
        core.db->exec(QStringLiteral("UPDATE users SET avatar_animated_until_ms = ? WHERE id = ?"),
                      {from + kPerkDaysMs, myId});
    } else if (!insertGrant(myId, itemId, QStringLiteral("shop"))) {
        // The Sparks are already taken at this point, and the refusal is what gives them back.
        refuse(409, "ALREADY_OWNED", QStringLiteral("You own that item already"), QStringLiteral("item_id"));
    }
    // Written in the same transaction as the debit, so a refused purchase leaves its request id
    // free for another try.
    core.db->exec(QStringLiteral("INSERT INTO shop_buys (request_id, user_id, item_id) VALUES (?, ?, ?)"),
                  {requestId, myId, itemId});
    // The amount is negative for a purchase: a fedora is written as -50, with its display name as
    // the text.
    writeSparksHistory(QStringLiteral("user"), myId, -item->price, QStringLiteral("shop"), QVariant(), QVariant(),
                       QString::fromLatin1(item->name));
    // shopJson reads the tables again, so the answer carries the new balance and the new item.
    return jsonResponse(200, shopJson(myId));
}

HttpResponse CentralArea::rewards(Ctx &ctx, const QStringList &seg)
{
    const QString myId = ctx.userId();
    // Drops the first segment and joins the others, so the segments rewards, me, hat become
    // "me/hat".
    const QString what = seg.mid(1).join(QLatin1Char('/'));
    // The account id is part of this path, so it is matched by segments and not by the joined
    // text.
    if (seg.size() == 3 && seg[1] == QLatin1String("users") && ctx.is("GET"))
        return userCollection(ctx, seg[2]);
    if (what == QLatin1String("me") && ctx.is("GET"))
        return jsonResponse(200, rewardsJson(myId));
    // The column name is put into the SQL text, because a placeholder cannot stand for a name. It
    // must be a constant from this code; the value from the request is bound.
    const auto ownsGrant = [&](const char *kind, const QString &column, const QString &value) {
        return core.db
            ->one(QStringLiteral("SELECT 1 FROM reward_grants WHERE user_id = ? AND kind = ? AND %1 = ?").arg(column),
                  {myId, QString::fromLatin1(kind), value})
            .has_value();
    };
    // A worn item must be owned; "" or null takes it off.
    const auto wear = [&](const char *key, const char *kind, const QString &matchColumn, const QString &usersColumn,
                          const QString &prefix) {
        // A missing field counts as empty here, so it takes the item off as well.
        const QString value = ctx.text(key, false).value_or(QString());
        if (!value.isEmpty() && !ownsGrant(kind, matchColumn, value))
            refuse(403, "NOT_OWNED", QStringLiteral("You do not own that item"), QLatin1String(key));
        // Turns "vehicle:cruiser" into "cruiser". Hats and weapons pass an empty prefix, which
        // every string starts with, so mid(0) keeps their value whole.
        const QString stored = value.startsWith(prefix) ? value.mid(prefix.size()) : value;
        // An empty value is stored as NULL, not as an empty string.
        core.db->exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(usersColumn),
                      {stored.isEmpty() ? QVariant() : QVariant(stored), myId});
        announceProfile(myId);
        return jsonResponse(200, rewardsJson(myId));
    };
    if (what == QLatin1String("me/hat") && ctx.is("PUT"))
        return wear("hat_id", "hat", QStringLiteral("ref"), QStringLiteral("worn_hat_id"), QString());
    if (what == QLatin1String("me/weapon") && ctx.is("PUT"))
        return wear("weapon_id", "weapon", QStringLiteral("ref"), QStringLiteral("worn_weapon_id"), QString());
    // Vehicles arrive as the full item id, so they are matched on item_id before the prefix is cut
    // off for storage.
    if (what == QLatin1String("me/vehicle") && ctx.is("PUT"))
        return wear("item_id", "vehicle", QStringLiteral("item_id"), QStringLiteral("worn_vehicle_id"),
                    QStringLiteral("vehicle:"));
    if (what == QLatin1String("me/visibility") && ctx.is("PUT")) {
        // The optional keeps a missing field apart from false, so leaving it out cannot make a
        // collection private by accident.
        const std::optional<bool> visible = ctx.flag("public");
        if (!visible)
            refuse(400, "FIELD_REQUIRED", QStringLiteral("public is required"), QStringLiteral("public"));
        core.db->exec(QStringLiteral("UPDATE users SET collection_public = ? WHERE id = ?"), {*visible ? 1 : 0, myId});
        return jsonResponse(200, rewardsJson(myId));
    }
    if (what == QLatin1String("me/onboarded") && ctx.is("POST")) {
        // The condition on rewards_onboarded lets the first call alone change the row. That call
        // answers first: true and later ones first: false, even when two arrive close together.
        core.db->exec(QStringLiteral("UPDATE users SET rewards_onboarded = 1 WHERE id = ? AND rewards_onboarded = 0"),
                      {myId});
        return jsonResponse(200, Json{{"first", core.db->changed() == 1}});
    }
    if (what == QLatin1String("me/seen") && ctx.is("POST")) {
        core.db->exec(QStringLiteral("UPDATE reward_grants SET is_new = 0 WHERE user_id = ?"), {myId});
        return jsonResponse(200, Json{{"ok", true}});
    }
    if (what == QLatin1String("me/quorin-kingdom") && ctx.is("POST")) {
        // A repeated call finds the sword already granted, so it sends no event and still answers
        // with the full state.
        if (const char *itemId = ruleItemFor("quorin_kingdom");
            itemId && insertGrant(myId, QString::fromLatin1(itemId), QStringLiteral("quorin_kingdom")))
            core.sendToUser(myId, Json{{"type", "reward_granted"}, {"item_id", itemId}});
        return jsonResponse(200, rewardsJson(myId));
    }
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

HttpResponse CentralArea::userCollection(Ctx &ctx, const QString &userId)
{
    const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ? AND realm = ?"), {userId, kCentral});
    if (!u)
        refuse(404, "USER_NOT_FOUND", QStringLiteral("User not found"));
    // The owner may always read their own collection; the flag applies to everyone else. An
    // unknown account has already been answered with 404 above.
    if (userId != ctx.userId() && !u->value(QStringLiteral("collection_public")).toBool())
        refuse(403, "COLLECTION_PRIVATE", QStringLiteral("This collection is private"));
    const Json owned = grantsJson(userId, false);
    return jsonResponse(200, Json{{"owned", owned}, {"total", owned.size()}});
}

// An offgrid server gets the same 404 as one that does not exist, and that check comes before the
// one for membership.
HttpResponse CentralArea::communityQuests(Ctx &ctx, const QString &communityId)
{
    const auto c =
        core.db->one(QStringLiteral("SELECT 1 FROM communities WHERE id = ? AND offgrid = 0"), {communityId});
    if (!c)
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    if (!core.community->isMember(communityId, ctx.userId()))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Join the server first"));
    // No server sets quests of its own here.
    return jsonResponse(200, Json{{"data", Json::array()}});
}

} // namespace localsvc
