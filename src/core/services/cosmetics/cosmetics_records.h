#pragma once
// The catalogue rows, built once by cosmetics_catalog.cpp. Not for other callers: use the
// lookups of cosmetics_catalog.h.
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {

std::vector<Hat> buildHats();
std::vector<Weapon> buildWeapons();
std::vector<VehicleItem> buildVehicles();
std::vector<BannerItem> buildBanners();
// The table row of a hat's bonuses (before halving), or none.
std::optional<HatStats> bonusRow(const QString &hatId);
// The body of one art variant of the king's sword; empty when there is none.
QString kingsSwordVariantArt(const QString &variant);

} // namespace cosmetics
