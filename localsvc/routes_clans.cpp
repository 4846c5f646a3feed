// A server's clan on the central service: the tag (PATCH "/servers/<id>" with "clan_tag", see
// routes_server_record.cpp), the fortress style and the clan banner. Members read; only the owner
// changes anything. Banners are bought from the server's Sparks wallet, one single-colour banner
// may be claimed free, and an owned banner flies. A purchase's request id is kept so that a
// repeated request does not charge twice. A member wearing the clan's tag wears its flying banner
// on their profile unless they hide it ("/rewards/me/clan-banner").
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "central_area.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
// Both choosing a style and storing the unlocked ones check against this list, so a new style must
// be added here before either accepts it.
const QStringList &fortressStyles()
{
    static const QStringList styles{"roman", "gothic", "medieval", "japanese", "desert"};
    return styles;
}

// The banners the shop sells and their prices; the single colours are the plain ones.
const QStringList &plainBanners()
{
    // This list also decides which banners may be claimed free, so adding an id here makes it both
    // buyable and claimable.
    static const QStringList ids{"red", "orange", "yellow", "green", "teal", "blue", "purple", "pink", "black", "white"};
    return ids;
}
const QStringList &patternBanners()
{
    static const QStringList ids{"stripes", "chevron", "checker", "stars", "waves", "runes"};
    return ids;
}
const QStringList &rareBanners()
{
    static const QStringList ids{"aurora", "embers", "royal", "storm"};
    return ids;
}

// No value means that the banner is not sold. bannersJson() dereferences the result unchecked for
// each listed id, so a new banner group needs a price here before it is shown there.
std::optional<qint64> bannerPrice(const QString &id)
{
    if (plainBanners().contains(id))
        return 50;
    if (patternBanners().contains(id))
        return 200;
    if (rareBanners().contains(id))
        return 500;
    return std::nullopt;
}

// The column holds a JSON array as text. NULL, empty or malformed text gives an empty list, and
// entries that are not strings are dropped: ["roman", 5] yields just roman.
QStringList storedList(const QVariant &value)
{
    QStringList out;
    for (const QJsonValue &v : QJsonDocument::fromJson(value.toString().toUtf8()).array())
        if (v.isString())
            out << v.toString();
    return out;
}
} // namespace

// This is the gate that the clan routes pass first. It tests existence, then membership, then
// ownership if change is set, so an outsider gets NOT_A_MEMBER and not NOT_OWNER. Off-grid
// communities count as not found. The returned row is a copy taken at this moment and does not
// follow later updates.
QVariantMap CentralArea::clanServer(Ctx &ctx, const QString &communityId, bool change)
{
    const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ? AND offgrid = 0"), {communityId});
    if (!c)
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    const QString myId = ctx.userId();
    if (!core.community->isMember(communityId, myId))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Join the server first"));
    if (change && c->value(QStringLiteral("owner_id")).toString() != myId)
        refuse(403, "NOT_OWNER", QStringLiteral("Only the server's owner may change its clan"));
    return *c;
}

// The community must exist, since the row is used without a test; callers make sure of that
// through clanServer(). The row is queried afresh, so a call after an update reports the new
// style.
Json CentralArea::fortressJson(const QString &communityId, const QString &myId)
{
    const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {communityId});
    Json unlocked = Json::array();
    for (const QString &style : storedList(c->value(QStringLiteral("fortress_unlocked"))))
        unlocked.push_back(Json{{"style", s(style)}});
    return Json{{"unlocked", unlocked},
                {"active", nullable(c->value(QStringLiteral("fortress_style")))},
                {"is_owner", c->value(QStringLiteral("owner_id")).toString() == myId}};
}

// As with fortressJson(), the community must exist, and the state is read anew. That is why the
// routes below call this after their writes and can answer with the resulting balance and banners.
Json CentralArea::bannersJson(const QString &communityId, const QString &myId)
{
    const auto c = core.db->one(QStringLiteral("SELECT * FROM communities WHERE id = ?"), {communityId});
    Json items = Json::array();
    // The lists are static, so their addresses stay valid throughout the loop. The bare id in ref
    // is the form that bannerPrice() and the buying route look up; the prefixed id is not found
    // there.
    for (const QStringList *group : {&plainBanners(), &patternBanners(), &rareBanners()})
        for (const QString &id : *group)
            items.push_back(Json{{"id", s(QStringLiteral("banner:") + id)},
                                 {"kind", "banner"},
                                 {"ref", s(id)},
                                 {"name", s(id)},
                                 {"price_sparks", *bannerPrice(id)}});
    Json owned = Json::array();
    for (const QVariantMap &row :
         core.db->all(QStringLiteral("SELECT banner_id FROM clan_banners WHERE community_id = ? ORDER BY banner_id"),
                      {communityId}))
        owned.push_back(s(row.value(QStringLiteral("banner_id")).toString()));
    return Json{{"items", items},
                {"owned", owned},
                {"active", nullable(c->value(QStringLiteral("clan_banner_id")))},
                {"balance", c->value(QStringLiteral("clan_wallet")).toLongLong()},
                {"clan_tag", nullable(c->value(QStringLiteral("clan_tag")))},
                {"free_available", !c->value(QStringLiteral("clan_free_used")).toBool()},
                {"is_owner", c->value(QStringLiteral("owner_id")).toString() == myId}};
}

// The remaining path is joined and compared as one text, so the segments banners and buy become
// "banners/buy". A known path with another method falls through to the final 404.
HttpResponse CentralArea::clans(Ctx &ctx, const QString &communityId, const QStringList &tail)
{
    const QString myId = ctx.userId();
    const QString what = tail.join(QLatin1Char('/'));
    if (what == QLatin1String("fortress-styles") && ctx.is("GET")) {
        // The returned row is not needed; the call is made for its refusals.
        clanServer(ctx, communityId, false);
        return jsonResponse(200, fortressJson(communityId, myId));
    }
    if (what == QLatin1String("fortress-style") && ctx.is("PUT")) {
        const QVariantMap c = clanServer(ctx, communityId, true);
        // An absent or empty style takes the active one down, which is stored as NULL. A named
        // style must be known and also unlocked, and the two failures have different codes.
        const QString style = ctx.text("style").value_or(QString());
        if (!style.isEmpty()) {
            if (!fortressStyles().contains(style))
                refuse(400, "STYLE_UNKNOWN", QStringLiteral("No such fortress style"), QStringLiteral("style"));
            if (!storedList(c.value(QStringLiteral("fortress_unlocked"))).contains(style))
                refuse(409, "STYLE_LOCKED", QStringLiteral("The clan has not unlocked that style"),
                       QStringLiteral("style"));
        }
        core.db->exec(QStringLiteral("UPDATE communities SET fortress_style = ? WHERE id = ?"),
                      {style.isEmpty() ? QVariant() : QVariant(style), communityId});
        return jsonResponse(200, fortressJson(communityId, myId));
    }
    if (what == QLatin1String("banners") && ctx.is("GET")) {
        clanServer(ctx, communityId, false);
        return jsonResponse(200, bannersJson(communityId, myId));
    }
    // The pair of server and banner is looked up at each call, so the answer follows the table and
    // not the row read earlier.
    const auto owns = [&](const QString &bannerId) {
        return core.db
            ->one(QStringLiteral("SELECT 1 FROM clan_banners WHERE community_id = ? AND banner_id = ?"),
                  {communityId, bannerId})
            .has_value();
    };
    if (what == QLatin1String("banners/buy") && ctx.is("POST")) {
        const QVariantMap c = clanServer(ctx, communityId, true);
        const QString bannerId = *ctx.text("banner_id");
        const QString requestId = *ctx.text("request_id");
        if (requestId.isEmpty() || requestId.size() > 64)
            refuse(400, "REQUEST_ID_INVALID", QStringLiteral("request_id is 1-64 characters"),
                   QStringLiteral("request_id"));
        // The same purchase sent again answers as the first did, without charging again.
        if (const auto done = core.db->one(QStringLiteral("SELECT community_id, banner_id FROM clan_banner_buys"
                                                          " WHERE request_id = ?"),
                                           {requestId})) {
            // A request id stands for one banner on one server. Sending it again for "red" repeats
            // the success, while using it for "blue" or from another server is refused.
            if (done->value(QStringLiteral("community_id")).toString() != communityId ||
                done->value(QStringLiteral("banner_id")).toString() != bannerId)
                refuse(409, "REQUEST_ID_USED", QStringLiteral("That request id belongs to another purchase"));
            // This answer has to come before the ownership and balance tests. The first purchase
            // made the server an owner, so a repeat that got further would be refused with
            // ALREADY_OWNED.
            return jsonResponse(200, bannersJson(communityId, myId));
        }
        const std::optional<qint64> price = bannerPrice(bannerId);
        if (!price)
            refuse(404, "NOT_FOR_SALE", QStringLiteral("No such banner on sale"), QStringLiteral("banner_id"));
        if (owns(bannerId))
            refuse(409, "ALREADY_OWNED", QStringLiteral("The server owns that banner already"),
                   QStringLiteral("banner_id"));
        // A balance equal to the price is enough: a wallet of 200 buys a pattern banner and is
        // left with 0.
        if (c.value(QStringLiteral("clan_wallet")).toLongLong() < *price)
            refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("The server's wallet holds too few Sparks"));
        // The price is subtracted from the stored balance within the statement, not written as a
        // total worked out from the earlier row.
        core.db->exec(QStringLiteral("UPDATE communities SET clan_wallet = clan_wallet - ? WHERE id = ?"),
                      {*price, communityId});
        core.db->exec(QStringLiteral("INSERT INTO clan_banners (community_id, banner_id) VALUES (?, ?)"),
                      {communityId, bannerId});
        // This row is what the lookup above finds when the same request id arrives again. Refused
        // purchases never get this far, so their id stays unused.
        core.db->exec(QStringLiteral("INSERT INTO clan_banner_buys (request_id, community_id, banner_id) VALUES (?, ?, ?)"),
                      {requestId, communityId, bannerId});
        // The wallet's history tells of the purchase, naming the banner and who bought it.
        const QVariantMap &buyer = ctx.user();
        const QString display = buyer.value(QStringLiteral("display_name")).toString();
        // The id doubles as the name, with its first letter raised: "red" becomes "Red banner".
        const QString itemName = bannerId.left(1).toUpper() + bannerId.mid(1) + QStringLiteral(" banner");
        // The amount is negative because Sparks leave the wallet. A buyer without a display name
        // is recorded by username.
        core.central->writeSparksHistory(
            QStringLiteral("server"), communityId, -*price, QStringLiteral("purchase"),
            display.isEmpty() ? buyer.value(QStringLiteral("username")) : QVariant(display), QVariant(), itemName);
        return jsonResponse(200, bannersJson(communityId, myId));
    }
    // The free claim leaves the wallet alone and writes neither a purchase record nor history. Its
    // limit is the flag on the community, so a repeated request is refused with FREE_USED.
    if (what == QLatin1String("banners/free") && ctx.is("POST")) {
        const QVariantMap c = clanServer(ctx, communityId, true);
        const QString bannerId = *ctx.text("banner_id");
        if (!plainBanners().contains(bannerId))
            refuse(404, "NOT_FOR_SALE", QStringLiteral("Only a single-colour banner is free"),
                   QStringLiteral("banner_id"));
        if (c.value(QStringLiteral("clan_free_used")).toBool())
            refuse(409, "FREE_USED", QStringLiteral("The free banner was claimed already"));
        // Owning the banner is tested before the flag is set, so the one free claim is not spent
        // on a banner the server already has.
        if (owns(bannerId))
            refuse(409, "ALREADY_OWNED", QStringLiteral("The server owns that banner already"),
                   QStringLiteral("banner_id"));
        core.db->exec(QStringLiteral("UPDATE communities SET clan_free_used = 1 WHERE id = ?"), {communityId});
        core.db->exec(QStringLiteral("INSERT INTO clan_banners (community_id, banner_id) VALUES (?, ?)"),
                      {communityId, bannerId});
        return jsonResponse(200, bannersJson(communityId, myId));
    }
    if (what == QLatin1String("banner") && ctx.is("PUT")) {
        clanServer(ctx, communityId, true);
        // An absent or empty id lowers the flying banner and skips the ownership test; it is
        // stored as NULL.
        const QString bannerId = ctx.text("banner_id").value_or(QString());
        if (!bannerId.isEmpty() && !owns(bannerId))
            refuse(404, "NOT_OWNED", QStringLiteral("The server does not own that banner"),
                   QStringLiteral("banner_id"));
        // Those affected are the users who wear this server's tag, not its whole membership.
        QStringList wearers;
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT id FROM users WHERE clan_server_id = ?"), {communityId}))
            wearers << row.value(QStringLiteral("id")).toString();
        // This snapshot must be taken before the update. Afterwards the old banner is gone, and
        // announceBanners() would find no difference to report.
        const QHash<QString, Json> before = wornBannersOf(wearers);
        core.db->exec(QStringLiteral("UPDATE communities SET clan_banner_id = ? WHERE id = ?"),
                      {bannerId.isEmpty() ? QVariant() : QVariant(bannerId), communityId});
        core.community->serversChangedForMembers(communityId);
        announceBanners(before);
        return jsonResponse(200, bannersJson(communityId, myId));
    }
    // refuse() does not return, which is why no response follows it.
    refuse(404, "NOT_FOUND", QStringLiteral("Not found"));
}

// The result is null when the user wears no clan, hides the banner, or wears the tag of a
// community that is missing, off-grid or flying nothing. The row passed in must include
// clan_server_id and clan_banner_hidden, so callers select whole user rows.
Json CentralArea::wornClanBanner(const QVariantMap &user)
{
    const QString clan = user.value(QStringLiteral("clan_server_id")).toString();
    if (clan.isEmpty() || user.value(QStringLiteral("clan_banner_hidden")).toBool())
        return Json();
    const auto c =
        core.db->one(QStringLiteral("SELECT clan_banner_id FROM communities WHERE id = ? AND offgrid = 0"), {clan});
    return c ? nullable(c->value(QStringLiteral("clan_banner_id"))) : Json();
}

// The choice belongs to the user, not to the clan, so no ownership is needed, only a worn tag.
HttpResponse CentralArea::clanBannerShown(Ctx &ctx)
{
    const QString myId = ctx.userId();
    const std::optional<bool> shown = ctx.flag("shown");
    if (!shown)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("shown is required"), QStringLiteral("shown"));
    if (ctx.user().value(QStringLiteral("clan_server_id")).toString().isEmpty())
        refuse(409, "NO_CLAN", QStringLiteral("Wear a clan's tag first"));
    // As with a change of the flying banner, the order is snapshot, update, announce.
    const QHash<QString, Json> before = wornBannersOf({myId});
    // The column stores the opposite of the request: shown true writes hidden false.
    core.db->exec(QStringLiteral("UPDATE users SET clan_banner_hidden = ? WHERE id = ?"), {!*shown, myId});
    announceBanners(before);
    // The user is read again so that the answer reflects the new setting. worn_banner_id can still
    // be null with shown true, when the clan flies no banner.
    const auto me = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {myId});
    return jsonResponse(200, Json{{"shown", *shown}, {"worn_banner_id", wornClanBanner(*me)}});
}

// This is the "before" half of a comparison that announceBanners() completes. Users without a row
// are left out, and a user wearing nothing is kept with a null value.
QHash<QString, Json> CentralArea::wornBannersOf(const QStringList &userIds)
{
    QHash<QString, Json> worn;
    for (const QString &id : userIds)
        if (const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id}))
            worn.insert(id, wornClanBanner(*u));
    return worn;
}

// Call this after the change, with the snapshot taken before it. Each user's banner is worked out
// again and those unchanged are skipped. The rest are gathered per recipient, so someone who
// shares servers with two changed wearers gets one frame naming both.
void CentralArea::announceBanners(const QHash<QString, Json> &before)
{
    QHash<QString, Json> heard; // recipient -> the "banners" object it is sent
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        const auto u = core.db->one(QStringLiteral("SELECT * FROM users WHERE id = ?"), {it.key()});
        // A user whose row has gone since the snapshot counts as wearing nothing.
        const Json now = u ? wornClanBanner(*u) : Json();
        if (now == *it)
            continue;
        // The set begins with the wearer, who is therefore told even without any membership. It
        // also keeps each recipient single.
        QSet<QString> to{it.key()};
        for (const QVariantMap &row :
             core.db->all(QStringLiteral("SELECT DISTINCT user_id FROM members WHERE community_id IN"
                                         " (SELECT community_id FROM members WHERE user_id = ?)"),
                          {it.key()}))
            to.insert(row.value(QStringLiteral("user_id")).toString());
        for (const QString &recipient : std::as_const(to)) {
            // The first access creates a null entry, which is turned into an object before user
            // ids are used as its keys.
            Json &banners = heard[recipient];
            if (!banners.is_object())
                banners = Json::object();
            // A null value is sent as well, and tells the recipient that this user's banner is
            // gone.
            banners[s(it.key())] = now;
        }
    }
    for (auto it = heard.cbegin(); it != heard.cend(); ++it)
        core.sendToUser(it.key(), Json{{"type", "banners_changed"}, {"banners", *it}});
}

// The frame names only the user and carries none of the changed values. The user is told directly
// and therefore excluded from the query, and DISTINCT keeps someone who shares several servers
// with them from being told twice.
void CentralArea::announceProfile(const QString &userId)
{
    const Json changed{{"type", "member_updated"}, {"user_id", s(userId)}};
    core.sendToUser(userId, changed);
    for (const QVariantMap &row :
         core.db->all(QStringLiteral("SELECT DISTINCT user_id FROM members WHERE user_id <> ? AND community_id IN"
                                     " (SELECT community_id FROM members WHERE user_id = ?)"),
                      {userId, userId}))
        core.sendToUser(row.value(QStringLiteral("user_id")).toString(), changed);
}

// Both values replace what was stored; nothing is added to the old balance or the old styles. A
// negative balance becomes 0 and unknown styles are dropped, so -5 with "roman" and "castle"
// stores 0 and ["roman"]. The styles are written as the compact JSON text that storedList() reads
// back.
void CentralArea::setClanTreasury(const QString &communityId, qint64 walletBalance, const QStringList &unlockedStyles)
{
    QJsonArray styles;
    for (const QString &style : unlockedStyles)
        if (fortressStyles().contains(style))
            styles.append(style);
    core.db->exec(QStringLiteral("UPDATE communities SET clan_wallet = ?, fortress_unlocked = ? WHERE id = ?"),
                  {qMax<qint64>(0, walletBalance), QString::fromUtf8(QJsonDocument(styles).toJson(QJsonDocument::Compact)),
                   communityId});
}

} // namespace localsvc
