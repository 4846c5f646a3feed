#pragma once
// A user's look on one community server: the global profile merged with the server's member
// overlay (server nickname and avatar, bot flag), as the profile maps that message lists, voice
// lists, profile cards and search results show.
#include <QString>

#include <optional>

#include "core/base/json.h"
#include "core/base/reactive.h"
#include "core/models/community_member_overlay.h"

class User;

namespace profiles {

// The key of a user's overlay on the open community server: its base URL (the current server,
// else "" in offgrid mode and the default server otherwise), U+001F and the user id.
QString communityMemberOverlayKey(const QString &userId);
// The live overlay of the user on the open server, from the shared overlay cache.
std::optional<CommunityMemberOverlay> overlayForCurrentCommunity(const QString &userId);

// The user's profile (User::toJson) with the server's nickname and avatar over the global ones.
// A server avatar is resolved against the open server and remembered as the user's.
Json buildChannelProfileMap(const User &user, const std::optional<CommunityMemberOverlay> &overlay);
// A bot author known only from its server overlay.
Json buildBotProfileMap(const CommunityMemberOverlay &overlay);
// The author map of a message: merged when the user is known, a bot map for a bot overlay, a
// provisional map ("_partial": true) from an overlay that has a nickname or avatar, else none.
std::optional<Json> buildAuthorProfileMap(const User *user, const std::optional<CommunityMemberOverlay> &overlay);
bool isProvisionalProfileMap(const std::optional<Json> &map);
// Whether a freshly built author map should replace the cached one: never over a deleted
// account's map, never a provisional map over a full one, otherwise when they differ.
bool shouldReplaceAuthorProfile(const std::optional<Json> &current, const std::optional<Json> &next);

// Grows by one whenever overlays were stored or changed; views of merged profiles rebuild.
reactive::ValueNotifier<int> &communityOverlaysChanged();
void notifyCommunityOverlaysChanged();

void resetForTesting();

} // namespace profiles
