#pragma once
// What an author's avatar wears as the lists draw it: the hat's colours, the hat a profile map
// names, and the clan tag a member shows beside the name.
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/services/cosmetics/worn_cosmetics.h"

namespace cosmetics {

// The colours hats are drawn in when the user chose none.
inline constexpr QRgb kDefaultHatPrimary = 0xFF8445EE;
inline constexpr QRgb kDefaultHatSecondary = 0xFF0ABCEA;

// None for an empty id or for the current user `me` (whose own hats follow the palette);
// otherwise the user's remembered tint, else the default one.
std::optional<HatTint> hatTintOf(const WornCosmetics &worn, const QString &userId, const QString &me);

// The profile map's "worn_hat_id" when the catalogue knows it.
std::optional<QString> resolveHatFromProfile(const Json &profile);

// The clan a member wears: from the profile map when it has "clan_tag", else the remembered one;
// for a bot only the remembered one.
std::optional<ClanTag> clanForMember(const WornCosmetics &worn, const QString &userId, const Json &profile, bool isBot);

} // namespace cosmetics
