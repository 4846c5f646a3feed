#pragma once
// A user's look on one community server: the global profile merged with the server's member
// overlay (server nickname and avatar, bot flag), as the profile maps that message lists, voice
// lists, profile cards and search results show.
#include <QString>

#include <optional>

#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/models/community_member_overlay.h"

class CacheManager;
class User;
class WornCosmetics;

namespace profiles {

// The key of a user's overlay on the community server `server`: its base URL, U+001F and the
// user id.
QString communityMemberOverlayKey(const CommunityTarget &server, const QString &userId);
// The live overlay of the user on `server`, from the session's overlay cache.
std::optional<CommunityMemberOverlay> overlayOn(CacheManager &caches, const CommunityTarget &server,
                                                const QString &userId);

// The user's profile (User::toJson) with the server's nickname and avatar over the global ones.
// A server avatar is resolved against `server` and remembered in `worn` as the user's.
Json buildChannelProfileMap(const User &user, const std::optional<CommunityMemberOverlay> &overlay,
                            const CommunityTarget &server, WornCosmetics &worn);
// A bot author known only from its server overlay.
Json buildBotProfileMap(const CommunityMemberOverlay &overlay, const CommunityTarget &server);
// The author map of a message: merged when the user is known, a bot map for a bot overlay, a
// provisional map ("_partial": true) from an overlay that has a nickname or avatar, else none.
std::optional<Json> buildAuthorProfileMap(const User *user, const std::optional<CommunityMemberOverlay> &overlay,
                                          const CommunityTarget &server, WornCosmetics &worn);
bool isProvisionalProfileMap(const std::optional<Json> &map);
// Whether a freshly built author map should replace the cached one: never over a deleted
// account's map, never a provisional map over a full one, otherwise when they differ.
bool shouldReplaceAuthorProfile(const std::optional<Json> &current, const std::optional<Json> &next);

} // namespace profiles
