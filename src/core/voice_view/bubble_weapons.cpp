#include "core/voice_view/bubble_weapons.h"

#include <array>

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace voice_view {

namespace {

struct WeaponRow
{
    const char *id;
    WeaponStats stats;
    double held;
};

// Stats of every catalogue weapon; an id missing here (a weapon newer than this table) swings
// with the plain stats.
constexpr std::array<WeaponRow, 14> kWeaponRows{{
    {"wooden_sword", {6, 3, 1}, 0.95},
    {"dagger", {7, 1, 0.5}, 0.75},
    {"sword", {10.5, 5, 2}, 1},
    {"spear", {11, 9, 2.5}, 1.25},
    {"axe", {13, 4, 3.5}, 1.05},
    {"war_hammer", {15, 4, 4.5}, 1.1},
    {"kings_sword", {14, 6, 3}, 1.2},
    {"flail", {12, 6, 3.5}, 1.1},
    {"katana", {12, 6, 1.5}, 1.15},
    {"trident", {12.5, 8, 3}, 1.2},
    {"crystal_staff", {11, 7, 2}, 1.15},
    {"usurper_sword", {13.5, 5, 2.5}, 1.1},
    {"broken_sword", {7.5, 3, 1.5}, 0.85},
    {"wrench", {9, 2, 2.5}, 0.85},
}};

} // namespace

std::optional<Weapon> weaponById(const std::optional<QString> &id)
{
    if (!id || !cosmetics::inCatalog(cosmetics::CatalogKind::weapon, *id))
        return std::nullopt;
    Weapon weapon;
    weapon.id = *id;
    for (const WeaponRow &row : kWeaponRows)
        if (*id == QLatin1String(row.id)) {
            weapon.stats = row.stats;
            weapon.ownHeldScale = row.held;
        }
    return weapon;
}

double heldScale(const std::optional<QString> &id, const std::optional<QString> &variant)
{
    const auto weapon = weaponById(id);
    if (!weapon)
        return 1;
    if (weapon->id == QLatin1String("kings_sword") && variant == QStringLiteral("regal"))
        return 1;
    return weapon->ownHeldScale;
}

double variantScale(const std::optional<QString> &id, const std::optional<QString> &variant)
{
    return id == QStringLiteral("kings_sword") && variant == QStringLiteral("big") ? 5.0 : 1.0;
}

} // namespace voice_view
