/*
 * Answers what an avatar in a list wears by trying sources in order: the given profile map, what
 * WornCosmetics remembers, or constant defaults. It stores nothing itself.
 */
#include "core/services/cosmetics/hat_tints.h"

#include "core/base/json.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {

std::optional<HatTint> hatTintOf(const WornCosmetics &worn, const QString &userId, const QString &me)
{
    if (userId.isEmpty() || userId == me)
        return std::nullopt;
    if (auto stored = worn.storedHatTint(userId))
        return stored;
    return HatTint{QColor::fromRgba(kDefaultHatPrimary), QColor::fromRgba(kDefaultHatSecondary)};
}

std::optional<QString> resolveHatFromProfile(const Json &profile)
{
    if (!profile.is_object())
        return std::nullopt;
    const auto it = profile.find("worn_hat_id");
    return it == profile.end() ? std::nullopt : resolveGlobalHat(*it);
}

std::optional<ClanTag> clanForMember(const WornCosmetics &worn, const QString &userId, const Json &profile, bool isBot)
{
    // A clan_tag that is present but invalid gives none here; it does not fall back to the
    // remembered clan.
    if (!isBot && profile.is_object() && profile.contains("clan_tag"))
        return ClanTag::fromProfile(profile);
    return userId.isEmpty() ? std::nullopt : worn.clanOf(userId);
}

} // namespace cosmetics
