// The soundboard of a community as far as the voice room uses it: its state for the member
// (GET "/soundboard": no sounds of its own yet, the member's rights and block, and the blocked
// members for those who may block) and a member's block (PUT "/soundboard/blocks/<user id>"),
// which the administrator, soundboard managers and those who may mute members may set.
#include "access.h"
#include "database.h"
#include "handler_support.h"
#include "permissions.h"

namespace localsvc {

namespace {

constexpr qint64 kMayBlock = kAdministrator | kManageSoundboard | kMuteMembers;

} // namespace

std::optional<HttpResponse> CommunityArea::soundboardRoutes(Ctx &ctx, const QStringList &seg)
{
    if (seg.isEmpty() || seg[0] != QLatin1String("soundboard"))
        return std::nullopt;
    const QString &communityId = ctx.communityId;
    const QString myId = ctx.userId();
    const qint64 bits = core.accessOf(communityId, myId).community();
    QSet<QString> &blocked = m_soundboardBlocks[communityId];
    if (seg.size() == 1 && ctx.is("GET")) {
        Json users = Json::array();
        if ((bits & kMayBlock) != 0) {
            QStringList sorted(blocked.cbegin(), blocked.cend());
            sorted.sort();
            for (const QString &id : std::as_const(sorted))
                users.push_back(s(id));
        }
        const bool mayUse = (bits & (kAdministrator | kUseSoundboard)) != 0;
        const bool isBlocked = blocked.contains(myId);
        return jsonResponse(200, Json{{"sounds", Json::array()},
                                      {"hidden_defaults", Json::array()},
                                      {"can_use", mayUse && !isBlocked},
                                      {"has_use", mayUse},
                                      {"blocked", isBlocked},
                                      {"blocked_users", users}});
    }
    if (seg.size() != 3 || seg[1] != QLatin1String("blocks") || !ctx.is("PUT"))
        return std::nullopt;
    const QString userId = seg[2];
    if ((bits & kMayBlock) == 0)
        refuse(403, "MISSING_PERMISSION", QStringLiteral("You may not block soundboard sounds"));
    const std::optional<bool> block = ctx.flag("blocked");
    if (!block)
        refuse(400, "FIELD_REQUIRED", QStringLiteral("blocked is required"), QStringLiteral("blocked"));
    if (userId == myId)
        refuse(400, "CANNOT_TARGET_SELF", QStringLiteral("You cannot do that to yourself"));
    if (!isMember(communityId, userId))
        refuse(404, "NOT_A_MEMBER", QStringLiteral("That user is not a member"));
    const auto community = core.db->one(QStringLiteral("SELECT owner_id FROM communities WHERE id = ?"), {communityId});
    if (community && community->value(QStringLiteral("owner_id")).toString() == userId)
        refuse(403, "CANNOT_TARGET_OWNER", QStringLiteral("The owner cannot be blocked"));
    if (*block)
        blocked.insert(userId);
    else
        blocked.remove(userId);
    return jsonResponse(200, Json{{"ok", true}, {"user_id", s(userId)}, {"blocked", *block}});
}

} // namespace localsvc
