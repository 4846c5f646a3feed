// The operator's switches over the listing: who is staff by the account's own mark (`--staff`
// with an e-mail address; the staff routes are in routes_admin.cpp), and what only the service
// grants a listing (the official mark, the Brazle perk, a cap on members). Never a request.
#include "central_area.h"
#include "database.h"
#include "handler_support.h"

namespace localsvc {

bool CentralArea::makeStaff(const QString &account)
{
    const auto row = core.db->one(QStringLiteral("SELECT id FROM users WHERE realm = ? AND is_guest = 0 AND "
                                                 "(lower(email) = lower(?) OR lower(username) = lower(?))"),
                                  {kCentral, account, account});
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
