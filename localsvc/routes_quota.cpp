// Server limits of the local service: the free hosted servers an account may own ("/me/server-quota"
// and the check before a free server is made) and the member limit of a community (a test switch),
// which a join past it meets as 403 "member_limit_reached" with the limit in the body.
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {

constexpr int kFreeServersPerAccount = 3;
constexpr int kMemberCapOfFreeServers = 100; // reported with the quota; joins are limited by setMemberLimit

} // namespace

int CentralArea::freeServersOwnedBy(const QString &userId)
{
    // Free servers are the hosted ones registered without a server token.
    const auto row =
        core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM communities WHERE owner_id = ? AND offgrid = 0"
                                    " AND server_token_hash IS NULL"),
                     {userId});
    return row ? row->value(QStringLiteral("n")).toInt() : 0;
}

HttpResponse CentralArea::serverQuota(Ctx &ctx)
{
    const QVariantMap &me = ctx.user();
    const int used = freeServersOwnedBy(me.value(QStringLiteral("id")).toString());
    const bool guest = me.value(QStringLiteral("is_guest")).toBool();
    return jsonResponse(200, Json{{"free",
                                   {{"used", used},
                                    {"max", kFreeServersPerAccount},
                                    {"can_create", !guest && used < kFreeServersPerAccount}}},
                                  {"member_cap", kMemberCapOfFreeServers}});
}

void CentralArea::checkFreeServerQuota(const QString &userId)
{
    if (freeServersOwnedBy(userId) >= kFreeServersPerAccount)
        refuse(403, "FREE_TIER_LIMIT_REACHED",
               QStringLiteral("You already have %1 free servers").arg(kFreeServersPerAccount));
}

void CentralArea::setMemberLimit(int limit)
{
    m_memberLimit = limit;
}

void CentralArea::checkMemberLimit(const QString &communityId)
{
    // The listing's own cap, else the service's limit for every community.
    const auto cap = core.db->one(QStringLiteral("SELECT join_member_cap FROM communities WHERE id = ?"), {communityId});
    const qint64 own = cap ? cap->value(QStringLiteral("join_member_cap")).toLongLong() : 0;
    const qint64 limit = own >= 1 ? own : m_memberLimit;
    if (limit <= 0)
        return;
    const auto row =
        core.db->one(QStringLiteral("SELECT COUNT(*) AS n FROM members WHERE community_id = ?"), {communityId});
    if (row && row->value(QStringLiteral("n")).toLongLong() < limit)
        return;
    Refusal full{403, "MEMBER_LIMIT_REACHED", QStringLiteral("member_limit_reached")};
    full.extra = Json{{"limit", limit}};
    throw full;
}

} // namespace localsvc
