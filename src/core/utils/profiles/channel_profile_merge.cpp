/*
 * Builds the JSON profile maps for one server by laying the member overlay over whatever is known
 * of the user. buildAuthorProfileMap() chooses between the full merge, a bot map, a partial map
 * and none. The "_partial" mark it sets is what shouldReplaceAuthorProfile() later reads to keep a
 * cached full map from being downgraded.
 */
#include "core/utils/profiles/channel_profile_merge.h"

#include "core/api/api_config.h"
#include "core/cache/cache_manager.h"
#include "core/models/user.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "core/utils/misc/deep_equals.h"

namespace profiles {
namespace {

// The name a bot author shows when its server gives none.
constexpr auto kBotFallbackName = "Bot";

// Treats an empty text like a missing one, so a blank server nickname or avatar falls back instead
// of blanking the profile.
std::optional<QString> nonEmptyProfileText(const std::optional<QString> &value)
{
    return value && !value->isEmpty() ? value : std::nullopt;
}

// A missing key or a value of another type counts as false; the type is checked before get<bool>()
// is called.
bool isTrue(const Json &map, const char *key)
{
    const Json *value = json::member(map, key);
    return value && value->is_boolean() && value->get<bool>();
}

} // namespace

QString communityMemberOverlayKey(const CommunityTarget &server, const QString &userId)
{
    return CacheManager::overlayKey(server.baseUrl, userId);
}

std::optional<CommunityMemberOverlay> overlayOn(CacheManager &caches, const CommunityTarget &server,
                                                const QString &userId)
{
    return caches.memberOverlays.get(communityMemberOverlayKey(server, userId));
}

Json buildChannelProfileMap(const User &user, const std::optional<CommunityMemberOverlay> &overlay,
                            const CommunityTarget &server, WornCosmetics &worn)
{
    QString displayName;
    if (overlay && nonEmptyProfileText(overlay->nickname))
        displayName = *overlay->nickname;
    else if (user.displayName())
        displayName = *user.displayName();
    else
        displayName = user.username();

    std::optional<QString> avatar = user.avatarUrl();
    if (overlay && nonEmptyProfileText(overlay->avatarUrl)) {
        avatar = ApiConfig::resolveAttachmentUrl(*overlay->avatarUrl, server.baseUrl);
        worn.rememberAvatarUrl(user.id(), avatar);
    }

    // The global profile is the base and the merged name and avatar are written last, so they win
    // over the same keys in it. Keyed writes need an object, hence the fallback.
    Json map = user.toJson();
    if (!map.is_object())
        map = Json::object();
    map["display_name"] = displayName;
    map["avatar_url"] = avatar ? Json(*avatar) : Json(nullptr);
    return map;
}

// Carries no "_partial" mark, so it counts as a full map and a partial one can't replace it.
Json buildBotProfileMap(const CommunityMemberOverlay &overlay, const CommunityTarget &server)
{
    const auto nickname = nonEmptyProfileText(overlay.nickname);
    const auto avatar = nonEmptyProfileText(overlay.avatarUrl);
    return Json{{"display_name", nickname ? *nickname : QString::fromLatin1(kBotFallbackName)},
                {"avatar_url", avatar ? Json(ApiConfig::resolveAttachmentUrl(*avatar, server.baseUrl)) : Json(nullptr)},
                {"is_bot", true}};
}

std::optional<Json> buildAuthorProfileMap(const User *user, const std::optional<CommunityMemberOverlay> &overlay,
                                          const CommunityTarget &server, WornCosmetics &worn)
{
    if (user)
        return buildChannelProfileMap(*user, overlay, server, worn);
    if (!overlay)
        return std::nullopt;
    // Comes before the test for empty fields, so a bot with neither nickname nor avatar still gets
    // a map.
    if (overlay->isBot)
        return buildBotProfileMap(*overlay, server);
    const auto nickname = nonEmptyProfileText(overlay->nickname);
    const auto avatar = nonEmptyProfileText(overlay->avatarUrl);
    if (!nickname && !avatar)
        return std::nullopt;
    // Unknown fields are left out rather than set to null.
    Json map = Json::object();
    if (nickname)
        map["display_name"] = *nickname;
    if (avatar)
        map["avatar_url"] = ApiConfig::resolveAttachmentUrl(*avatar, server.baseUrl);
    map["_partial"] = true;
    return map;
}

bool isProvisionalProfileMap(const std::optional<Json> &map)
{
    return map && isTrue(*map, "_partial");
}

bool shouldReplaceAuthorProfile(const std::optional<Json> &current, const std::optional<Json> &next)
{
    if (!next)
        return false;
    if (!current)
        return true;
    if (isTrue(*current, "_deleted"))
        return false;
    // A partial map may still replace another partial one, if their contents differ.
    if (isProvisionalProfileMap(next) && !isProvisionalProfileMap(current))
        return false;
    return !deepEquals(*current, *next);
}

} // namespace profiles
