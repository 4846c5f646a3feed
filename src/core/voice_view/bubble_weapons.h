#pragma once
// The weapons of the cosmetics catalogue as the bubble chart swings them: their stats (raw, not
// the battle stats), how long they are held relative to the avatar and how large their art is
// drawn. Ids outside the weapon catalogue have no entry.
#include <QString>

#include <optional>

namespace voice_view {

struct WeaponStats
{
    double damage = 8;
    double reach = 0;
    double weight = 0;
};

struct Weapon
{
    QString id;
    WeaponStats stats;
    double ownHeldScale = 1; // length in hand relative to a plain sword
};

// The catalogue weapon of `id`; none for none or an id that is not in the weapon catalogue.
std::optional<Weapon> weaponById(const std::optional<QString> &id);
// The length in hand: 1 for "kings_sword" in its "regal" art variant, else the weapon's own; 1
// without a weapon.
double heldScale(const std::optional<QString> &id, const std::optional<QString> &variant = {});
// The size of the drawn art: 5 for "kings_sword" in its "big" variant, else 1.
double variantScale(const std::optional<QString> &id, const std::optional<QString> &variant = {});

} // namespace voice_view
