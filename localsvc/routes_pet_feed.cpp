// Calling the kitten into a channel and feeding it.
//
// - POST "/pet/summon" {"kind", "channel_id"}: holders of the summon bit or administrators; a
//   top-level text or voice channel of the community that the caller may view and, for voice,
//   join or, for text, write in (else 403); 409 "away" while the pet visits elsewhere. The pet
//   moves there, says so in the channel (text) and the community hears "pet_state".
// - Central POST "/servers/<id>/pet/feed" {"pack", "request_id"}: the caller's Sparks pay the
//   pack: the balance goes down and the food up in one transaction, or 402 with nothing changed.
//   A request id seen before answers as it did, without charging again.
// - POST "/pet/fed" {"request_id"}: the paid feeding's "fed" row, posted once (409 "already
//   posted"); only the member who paid, for this community.
// - POST "/pet/feed-server" {"pack", "request_id"}: holders of the feed bit or administrators;
//   the server wallet pays unless it would dig into what the hosting plan keeps (its debt and
//   daily cost for the minimum start days): 409 "hosting" with "days_left" and "sparks"; 402
//   when it holds too few without a plan. A request id seen before answers again without
//   charging.
#include "access.h"
#include "community_area.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"
#include "pet_area.h"

namespace localsvc {

namespace {

constexpr qint64 kPlanMinStartDays = 7;
constexpr qsizetype kFeedRequestIdMax = 64;

QString requestIdOf(Ctx &ctx)
{
    const QString id = *ctx.text("request_id");
    if (id.isEmpty() || id.size() > kFeedRequestIdMax)
        refuse(400, "REQUEST_ID_INVALID", QStringLiteral("request_id is 1-64 characters"),
               QStringLiteral("request_id"));
    return id;
}

} // namespace

bool PetArea::packOf(const QString &id, qint64 &sparks, qint64 &answers)
{
    static const struct
    {
        const char *id;
        qint64 sparks;
        qint64 answers;
    } packs[] = {{"snack", 5, 50}, {"meal", 10, 100}, {"feast", 25, 250}};
    for (const auto &p : packs)
        if (id == QLatin1String(p.id)) {
            sparks = p.sparks;
            answers = p.answers;
            return true;
        }
    return false;
}

void PetArea::postFed(const QString &communityId, const QString &userId, const QString &pack, bool fromServer, Pet &pet)
{
    const QString channelId = talkChannel(communityId, pet);
    if (channelId.isEmpty())
        return;
    const Json event{{"kind", "fed"}, {"by", s(userId)}, {"pack", s(pack)}, {"server", fromServer}};
    postAsPet(communityId, channelId, event, QStringLiteral("Fed a %1. Thank you!").arg(pack), true, pet);
}

HttpResponse PetArea::feedRoutes(Ctx &ctx, const QStringList &seg)
{
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    Pet &pet = petOf(communityId);
    if (!pet.hatched)
        refuse(404, "NO_PET", QStringLiteral("The egg has not hatched"));
    const QString what = seg.value(1);
    const qint64 bits = core.memberPermissions(communityId, myId);
    if (what == QLatin1String("summon")) {
        if ((bits & (kSummonPets | kAdministrator)) == 0)
            refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Summon pets permission"));
        const QString kind = *ctx.text("kind");
        const QString channelId = *ctx.text("channel_id");
        if (kind != QLatin1String("text") && kind != QLatin1String("voice"))
            refuse(400, "INVALID_FIELD", QStringLiteral("kind is text or voice"), QStringLiteral("kind"));
        const auto channel =
            core.db->one(QStringLiteral("SELECT id, type FROM channels WHERE id = ? AND community_id = ?"),
                         {channelId, communityId});
        if (!channel || channel->value(QStringLiteral("type")).toString() != kind)
            refuse(403, "NO_CHANNEL_ACCESS", QStringLiteral("The pet cannot be called there"));
        MemberAccess access = core.accessOf(communityId, myId);
        const qint64 here = access.channel(channelId);
        const qint64 needed = kind == QLatin1String("voice") ? kConnect : kSendMessages;
        const bool admin = (here & kAdministrator) != 0;
        if (!admin && ((here & kViewChannel) == 0 || (here & needed) == 0))
            refuse(403, "NO_CHANNEL_ACCESS", QStringLiteral("The pet cannot be called there"));
        if (pet.placeKind == QLatin1String("away"))
            refuse(409, "away", QStringLiteral("away"));
        pet.placeKind = kind;
        pet.placeChannel = channelId;
        if (kind == QLatin1String("text"))
            postAsPet(communityId, channelId, Json{{"kind", "summoned"}, {"by", s(myId)}},
                      QStringLiteral("I came over."), true, pet);
        core.broadcastLater(communityId, stateFrame(pet));
        return jsonResponse(200, Json{{"place", {{"kind", s(kind)}, {"channel_id", s(channelId)}}}});
    }
    if (what == QLatin1String("fed")) {
        const QString requestId = requestIdOf(ctx);
        const auto it = m_feedings.find(requestId);
        if (it == m_feedings.end() || it->communityId != communityId || it->userId != myId)
            refuse(404, "FEEDING_NOT_FOUND", QStringLiteral("No such feeding"));
        if (it->posted)
            refuse(409, "ALREADY_POSTED", QStringLiteral("already posted"));
        it->posted = true;
        postFed(communityId, myId, it->pack, false, pet);
        return jsonResponse(200, Json{{"food", pet.food}});
    }
    // "feed-server"
    if ((bits & (kFeedPetsFromWallet | kAdministrator)) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("That needs the Feed pets permission"));
    const QString pack = *ctx.text("pack");
    const QString requestId = requestIdOf(ctx);
    qint64 price = 0;
    qint64 answers = 0;
    if (!packOf(pack, price, answers))
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown pack"), QStringLiteral("pack"));
    if (const std::optional<HttpResponse> again = feedingAgain(requestId, communityId, myId))
        return *again;
    const qint64 balance =
        core.db->one(QStringLiteral("SELECT clan_wallet FROM communities WHERE id = ?"), {communityId})
            ->value(QStringLiteral("clan_wallet"))
            .toLongLong();
    qint64 reserve = 0;
    std::optional<qint64> daysLeft;
    if (const auto plan =
            core.db->one(QStringLiteral("SELECT * FROM sparks_plans WHERE community_id = ?"), {communityId})) {
        const QString state = plan->value(QStringLiteral("state")).toString();
        const qint64 cost = plan->value(QStringLiteral("daily_cost")).toLongLong();
        if (state == QLatin1String("active") || state == QLatin1String("grace") ||
            state == QLatin1String("cancelled")) {
            reserve = plan->value(QStringLiteral("debt")).toLongLong() + cost * kPlanMinStartDays;
            if (cost > 0)
                daysLeft = state == QLatin1String("grace") ? 0 : balance / cost;
        }
    }
    if (balance < price && reserve == 0)
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("The server wallet holds too few Sparks"));
    if (balance - price < reserve) {
        Refusal r{409, "HOSTING", QStringLiteral("hosting"), {}};
        r.extra = Json{{"days_left", daysLeft ? Json(*daysLeft) : Json(nullptr)}, {"sparks", balance}};
        throw r;
    }
    core.db->transaction();
    core.db->exec(
        QStringLiteral("UPDATE communities SET clan_wallet = clan_wallet - ? WHERE id = ? AND clan_wallet >= ?"),
        {price, communityId, price});
    if (core.db->changed() != 1) {
        core.db->rollback();
        refuse(409, "HOSTING", QStringLiteral("hosting"));
    }
    core.db->commit();
    pet.food += answers;
    m_feedings.insert(requestId, Feeding{communityId, myId, pack, pet.food, true});
    postFed(communityId, myId, pack, true, pet);
    core.broadcastLater(communityId, stateFrame(pet));
    return jsonResponse(200, Json{{"food", pet.food}});
}

// The same feeding asked again (its answer was lost) answers as the first did; another's id is refused.
std::optional<HttpResponse> PetArea::feedingAgain(const QString &requestId, const QString &communityId,
                                                 const QString &userId) const
{
    const auto done = m_feedings.constFind(requestId);
    if (done == m_feedings.cend())
        return std::nullopt;
    if (done->communityId != communityId || done->userId != userId)
        refuse(409, "REQUEST_ID_USED", QStringLiteral("That request id belongs to another feeding"));
    return jsonResponse(200, Json{{"food", done->food}});
}

HttpResponse PetArea::centralFeed(Ctx &ctx, const QString &communityId)
{
    if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ?"), {communityId}))
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    const QString myId = ctx.userId();
    if (!core.community->isMember(communityId, myId))
        refuse(403, "NOT_A_MEMBER", QStringLiteral("Not a member of this server"));
    const QString pack = *ctx.text("pack");
    const QString requestId = requestIdOf(ctx);
    qint64 price = 0;
    qint64 answers = 0;
    if (!packOf(pack, price, answers))
        refuse(400, "INVALID_FIELD", QStringLiteral("Unknown pack"), QStringLiteral("pack"));
    if (const std::optional<HttpResponse> again = feedingAgain(requestId, communityId, myId))
        return *again;
    const auto it = m_pets.find(communityId);
    if (it == m_pets.end() || !it->hatched)
        refuse(404, "NO_PET", QStringLiteral("This server has no pet"));
    core.db->transaction();
    // The debit's own condition keeps the balance from going below 0.
    core.db->exec(
        QStringLiteral("UPDATE users SET sparks_balance = sparks_balance - ? WHERE id = ? AND sparks_balance >= ?"),
        {price, myId, price});
    if (core.db->changed() != 1) {
        core.db->rollback();
        refuse(402, "NOT_ENOUGH_SPARKS", QStringLiteral("Not enough Sparks"));
    }
    core.db->commit();
    it->food += answers;
    m_feedings.insert(requestId, Feeding{communityId, myId, pack, it->food, false});
    core.broadcastLater(communityId, stateFrame(*it));
    return jsonResponse(200, Json{{"food", it->food}, {"request_id", s(requestId)}});
}

} // namespace localsvc
