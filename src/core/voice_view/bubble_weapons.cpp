#include "core/voice_view/bubble_weapons.h"

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace voice_view {

std::optional<Weapon> weaponById(const std::optional<QString> &id)
{
    // The catalogue's record is the one source: its raw stats and its size in the hand.
    const cosmetics::Weapon *record = cosmetics::weaponById(id);
    if (!record)
        return std::nullopt;
    Weapon weapon;
    weapon.id = record->id;
    weapon.stats = {record->stats.damage, record->stats.reach, record->stats.weight};
    weapon.ownHeldScale = record->baseScale;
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
