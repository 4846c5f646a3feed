// The service staff's tools on the central service: GET "/admin/me" answers only for a staff
// account (403 for anyone else), and PATCH "/admin/servers/<id>/public-listing-ban" bans a
// server from the public listing or lifts the ban, with an optional reason. Accounts become staff
// only through the operator's switch (`--staff`), never through a request.
#include "central_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {
namespace {
constexpr int kMaxReason = 500;

void needStaff(Core &core, Ctx &ctx)
{
    const auto row = core.db->one(QStringLiteral("SELECT is_staff FROM users WHERE id = ?"), {ctx.userId()});
    if (!row || !row->value(QStringLiteral("is_staff")).toBool())
        refuse(403, "FORBIDDEN", QStringLiteral("Staff only"));
}
} // namespace

HttpResponse CentralArea::adminMe(Ctx &ctx)
{
    needStaff(core, ctx);
    return jsonResponse(200, Json{{"id", s(ctx.userId())}, {"is_staff", true}});
}

HttpResponse CentralArea::adminListingBan(Ctx &ctx, const QString &communityId)
{
    needStaff(core, ctx);
    const std::optional<bool> banned = ctx.flag("banned");
    if (!banned)
        refuse(400, "INVALID_FIELD", QStringLiteral("banned must be true or false"), QStringLiteral("banned"));
    const QString reason = ctx.text("reason", false).value_or(QString()).trimmed();
    if (reason.size() > kMaxReason)
        refuse(400, "INVALID_FIELD", QStringLiteral("The reason is too long"), QStringLiteral("reason"));
    if (!core.db->one(QStringLiteral("SELECT id FROM communities WHERE id = ? AND offgrid = 0"), {communityId}))
        refuse(404, "SERVER_NOT_FOUND", QStringLiteral("Server not found"));
    core.db->exec(QStringLiteral("UPDATE communities SET public_listing_banned = ?, ban_reason = ? WHERE id = ?"),
                  {*banned ? 1 : 0, *banned && !reason.isEmpty() ? QVariant(reason) : QVariant(), communityId});
    return jsonResponse(200, Json{{"ok", true}, {"public_listing_banned", *banned}});
}

bool CentralArea::makeStaff(const QString &email)
{
    const auto row = core.db->one(
        QStringLiteral("SELECT id FROM users WHERE realm = ? AND is_guest = 0 AND lower(email) = lower(?)"),
        {kCentral, email});
    if (!row)
        return false;
    core.db->exec(QStringLiteral("UPDATE users SET is_staff = 1 WHERE id = ?"), {row->value(QStringLiteral("id"))});
    return true;
}

void CentralArea::setListingPerks(const QString &communityId, bool official, bool brazled,
                                  std::optional<qint64> memberCap)
{
    core.db->exec(QStringLiteral("UPDATE communities SET is_official = ?, brazled = ?, join_member_cap = ? WHERE id = ?"),
                  {official ? 1 : 0, brazled ? 1 : 0,
                   memberCap && *memberCap >= 1 ? QVariant(*memberCap) : QVariant(), communityId});
}

} // namespace localsvc
