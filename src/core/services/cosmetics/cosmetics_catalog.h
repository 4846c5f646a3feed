#pragma once
// The built-in cosmetics catalogues (hats, weapons, vehicles, banners) as constant records in
// catalogue order, the hats' battle bonuses, the lookups that turn a value from the wire into a
// catalogue id, and GearRef, the name of one hat, weapon or vehicle.
#include <QRgb>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/json_fwd.h"

namespace cosmetics {

enum class CatalogKind { hat, weapon, vehicle, banner };

enum class HatRarity { common, uncommon, rare, legendary }; // hats and weapons alike
enum class HatFit { snug, brimmed, tall, crown, wreath, helmet, around, hover };
enum class HatStatKind { armor, dodge, health, regen, speed, reach, crit, thorns };
enum class GearKind { hat, weapon, vehicle };
enum class BannerTier { plain, pattern, animated };
enum class BannerPattern { none, stripes, chevron, checker, stars, waves, runes, vice };
enum class BannerEffect { none, aurora, embers, royal, storm };

// The value's own name ("legendary", "snug", "armor", "vehicle", ...).
QString nameOf(HatRarity value);
QString nameOf(HatFit value);
QString nameOf(HatStatKind value);
QString nameOf(GearKind value);
QString nameOf(BannerTier value);
QString nameOf(BannerPattern value);
QString nameOf(BannerEffect value);
// The enum's name, a point and the value's name: "HatRarity.legendary".
QString textOf(HatRarity value);
QString textOf(HatFit value);
QString textOf(HatStatKind value);
QString textOf(BannerTier value);
QString textOf(BannerPattern value);
QString textOf(BannerEffect value);

// The rarity whose name is `name`, or none.
std::optional<HatRarity> rarityNamed(const QString &name);
// One opaque colour per rarity, for rings, labels and tooltips.
QRgb rarityColour(HatRarity rarity);

// A hat's art is drawn in the view box "-10 -25 120 120"; these are in its units.
struct HatCrop
{
    double x = 0, y = 0, size = 0; // the preview's square
};
struct HatSeat
{
    HatFit fit = HatFit::snug;
    double bandY = 50, bandWidth = 60, centerX = 50; // not read for around and hover
};
struct HatBox
{
    double left = 0, top = 0, right = 0, bottom = 0; // everything the hat draws
};
// How deep a fit's band sits on the head (share of the head's diameter below its top) and how
// wide it is drawn (relative to the head's width at that depth).
struct HatFitRule
{
    double depth = 0;
    double widthFactor = 1;
};
// None for around and hover (their art is centred on the head at the avatar's scale).
std::optional<HatFitRule> fitRule(HatFit fit);

inline constexpr int kHatStatCount = 8;
struct HatStats
{
    std::array<double, kHatStatCount> values{}; // in HatStatKind order

    double of(HatStatKind kind) const { return values[static_cast<int>(kind)]; }
    // The non-zero bonuses in kind order.
    std::vector<std::pair<HatStatKind, double>> entries() const;
    HatStats scaled() const; // every number halved
    // "HatStats(armor: 0.75, regen: 3.0)"; "HatStats()" when all are zero.
    QString toString() const;
    friend bool operator==(const HatStats &, const HatStats &) = default;
};
size_t qHash(const HatStats &stats, size_t seed = 0);

struct Hat
{
    QString id;
    QString name; // English; see hatDisplayName
    HatRarity rarity = HatRarity::common;
    QString front; // SVG body of the layer over the avatar
    HatCrop crop;
    bool tinted = false;         // colour slots {k1} .. {r2} take the wearer's colours
    std::optional<QString> back; // SVG body of the layer behind the avatar
    bool lowGrip = false;        // a held weapon moves to the lowered, outer grip
    HatSeat seat;
    HatBox box;
};

struct WeaponStats
{
    double damage = 8;
    double reach = 0;
    double weight = 0;
    // Halfway from the base (8, 0, 0) towards the weapon's own numbers.
    WeaponStats inBattle() const;
};

struct Weapon
{
    QString id;
    QString name;
    HatRarity rarity = HatRarity::common;
    WeaponStats stats;
    QString art; // SVG body in a 100 x 100 box
    double baseScale = 1;
};

struct VehicleItem
{
    QString id;
    QString name;
    QString icon; // glyph shown when the picture cannot be loaded
    // "assets/vehicles/" + id + ".png"
    QString image() const;
};

struct BannerItem
{
    QString id;
    QString name;
    BannerTier tier = BannerTier::plain;
    QRgb colour = 0;
    std::optional<QRgb> colour2;
    BannerPattern pattern = BannerPattern::none;
    BannerEffect effect = BannerEffect::none;

    // Whether the base colour's relative luminance is above 0.5.
    bool isLight() const;
};

// Every record of one catalogue, in catalogue order.
const std::vector<Hat> &hatCatalog();
const std::vector<Weapon> &weaponCatalog();
const std::vector<VehicleItem> &vehicleCatalog();
const std::vector<BannerItem> &bannerCatalog();

// None for none or an id outside the catalogue. The records live for the process.
const Hat *hatById(const std::optional<QString> &id);
const Weapon *weaponById(const std::optional<QString> &id);
const VehicleItem *vehicleById(const std::optional<QString> &id);
const BannerItem *bannerById(const std::optional<QString> &id);

// The bonus in force: half of the hat's table row; all zero for an unknown id.
HatStats hatStatsOf(const QString &hatId);
// Whether a weapon counts in a collection: any catalogue weapon when the collection is used in
// the kingdom game, else only the four collection weapons.
bool weaponInCollection(const QString &weaponId, bool inQuorinKingdom);

// "hat_" / "weapon_" / "vehicle_" / "banner_" + id in the current language, then English, then
// the record's name.
QString hatDisplayName(const Hat &hat);
QString weaponDisplayName(const Weapon &weapon);
QString vehicleDisplayName(const VehicleItem &vehicle);
QString bannerDisplayName(const BannerItem &banner);

// One hat, weapon or vehicle.
struct GearRef
{
    GearKind kind = GearKind::hat;
    QString id;

    // `kindName` must be "hat", "weapon" or "vehicle" exactly, and the id in that catalogue.
    static std::optional<GearRef> of(const QString &kindName, const QString &id);
    bool known() const;
    // The display name, or the raw id outside the catalogue.
    QString name() const;
    // Hats and weapons of the catalogue; none for vehicles.
    std::optional<HatRarity> rarity() const;
    // "hat:fedora"
    QString key() const;
    friend bool operator==(const GearRef &, const GearRef &) = default;
};

// Every id of one catalogue, in catalogue order.
const QStringList &catalogIds(CatalogKind kind);
bool inCatalog(CatalogKind kind, const QString &id);

// A single-colour banner (the banners' plain tier).
bool bannerIsPlain(const QString &id);

// The value itself when it is a non-empty text naming an item of the catalogue, else none.
std::optional<QString> resolveGlobalHat(const Json &value);
std::optional<QString> resolveWeapon(const Json &value);
std::optional<QString> resolveBanner(const Json &value);
// As above, after removing a leading "vehicle:" (the prefix of vehicle reward items); the result
// is always the bare id.
std::optional<QString> resolveVehicle(const Json &value);

} // namespace cosmetics
