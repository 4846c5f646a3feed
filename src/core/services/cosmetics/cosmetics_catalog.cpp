/*
 * Keeps the hats, weapons, vehicles and banners in four constant tables, each built on first use,
 * and answers look-ups, names, stats and validity checks from them. The public functions choose a
 * table by their type or by a CatalogKind, and GearRef does the same through its kind. Values read
 * from JSON pass through the resolve functions, which let only catalogued ids through. Since the
 * tables do not change once built, the record pointers and list references handed out stay valid
 * while the program runs.
 */
#include "core/services/cosmetics/cosmetics_catalog.h"

#include <QHash>
#include <QLocale>
#include <QSet>

#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_records.h"
#include "core/theme/color_math.h"

namespace cosmetics {
namespace {

// Rows stay in the order the builder gave them; `index` maps an id to its position and `ids`
// repeats the same order for listing.
template <typename Record> struct Table
{
    std::vector<Record> records;
    QHash<QString, qsizetype> index;
    QStringList ids;

    explicit Table(std::vector<Record> rows) : records(std::move(rows))
    {
        for (qsizetype i = 0; i < qsizetype(records.size()); ++i) {
            // Ids must be unique within a table: with a repeated one the index would point to the
            // last such row, while `records` and `ids` would hold both.
            index.insert(records[size_t(i)].id, i);
            ids.append(records[size_t(i)].id);
        }
    }
    // Null for no id as well as for an unknown one. The pointer refers into `records`, so it
    // depends on that vector never growing after construction.
    const Record *find(const std::optional<QString> &id) const
    {
        if (!id)
            return nullptr;
        auto it = index.constFind(*id);
        return it == index.constEnd() ? nullptr : &records[size_t(*it)];
    }
};

// The static local is built by the first call, and the language makes that initialisation happen
// once even with several threads. The three accessors below work alike.
const Table<Hat> &hats()
{
    static const Table<Hat> table(buildHats());
    return table;
}
const Table<Weapon> &weapons()
{
    static const Table<Weapon> table(buildWeapons());
    return table;
}
const Table<VehicleItem> &vehicles()
{
    static const Table<VehicleItem> table(buildVehicles());
    return table;
}
const Table<BannerItem> &banners()
{
    static const Table<BannerItem> table(buildBanners());
    return table;
}

// The id comes back unchanged or not at all: missing text, empty text and an id outside the
// catalog all give none.
std::optional<QString> resolve(CatalogKind kind, const Json &value)
{
    auto text = json::text(value);
    if (!text || text->isEmpty() || !inCatalog(kind, *text))
        return std::nullopt;
    return text;
}

// Shortest decimal form with ".0" for whole numbers.
QString statDecimal(double value)
{
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    // 2 prints as "2" and becomes "2.0", while 0.25 stays as it is. The letters keep exponents,
    // "nan" and "inf" from getting a suffix.
    if (!text.contains(u'.') && !text.contains(u'e') && !text.contains(u'n') && !text.contains(u'i'))
        text += QStringLiteral(".0");
    return text;
}

// Prefix and id form the translation key, for example "weapon_katana"; the record's own name is
// used when there is no translation.
QString displayName(const QString &prefix, const QString &id, const QString &fallback)
{
    return i18n::trOr(prefix + id, fallback);
}

} // namespace

// In each nameOf the enumerator's number is the array index, with no range check. The strings must
// follow the enum's order, and a new enumerator needs its string here, or the read goes past the
// end.
QString nameOf(HatRarity value)
{
    static const char *const names[] = {"common", "uncommon", "rare", "legendary"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(HatFit value)
{
    static const char *const names[] = {"snug", "brimmed", "tall", "crown", "wreath", "helmet", "around", "hover"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(HatStatKind value)
{
    static const char *const names[] = {"armor", "dodge", "health", "regen", "speed", "reach", "crit", "thorns"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(GearKind value)
{
    static const char *const names[] = {"hat", "weapon", "vehicle"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(BannerTier value)
{
    static const char *const names[] = {"plain", "pattern", "animated"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(BannerPattern value)
{
    static const char *const names[] = {"none", "stripes", "chevron", "checker", "stars", "waves", "runes", "vice"};
    return QString::fromLatin1(names[int(value)]);
}
QString nameOf(BannerEffect value)
{
    static const char *const names[] = {"none", "aurora", "embers", "royal", "storm"};
    return QString::fromLatin1(names[int(value)]);
}
// The textOf functions put the type's name in front, as in "BannerTier.animated"; nameOf gives the
// bare word that rarityNamed and GearRef::of compare with.
QString textOf(BannerTier value)
{
    return QStringLiteral("BannerTier.") + nameOf(value);
}
QString textOf(BannerPattern value)
{
    return QStringLiteral("BannerPattern.") + nameOf(value);
}
QString textOf(BannerEffect value)
{
    return QStringLiteral("BannerEffect.") + nameOf(value);
}
QString textOf(HatRarity value)
{
    return QStringLiteral("HatRarity.") + nameOf(value);
}
QString textOf(HatFit value)
{
    return QStringLiteral("HatFit.") + nameOf(value);
}
QString textOf(HatStatKind value)
{
    return QStringLiteral("HatStatKind.") + nameOf(value);
}

// The match is exact, so "Rare" gives none. A new rarity must be added to this list to be found.
std::optional<HatRarity> rarityNamed(const QString &name)
{
    for (HatRarity r : {HatRarity::common, HatRarity::uncommon, HatRarity::rare, HatRarity::legendary})
        if (nameOf(r) == name)
            return r;
    return std::nullopt;
}

// The values are written 0xAARRGGBB, here fully opaque. Legendary shares the final return with any
// value outside the enum.
QRgb rarityColour(HatRarity rarity)
{
    switch (rarity) {
    case HatRarity::common:
        return 0xFF9BA0AA;
    case HatRarity::uncommon:
        return 0xFF5FA356;
    case HatRarity::rare:
        return 0xFF4C85FF;
    case HatRarity::legendary:
        break;
    }
    return 0xFFE8B23A;
}

// `around` and `hover` have no rule, so callers must handle none.
std::optional<HatFitRule> fitRule(HatFit fit)
{
    switch (fit) {
    case HatFit::snug:
        return HatFitRule{0.25, 1.05};
    case HatFit::brimmed:
        return HatFitRule{0.15, 1.0};
    case HatFit::tall:
        return HatFitRule{0.1, 1.05};
    case HatFit::crown:
    case HatFit::wreath:
        return HatFitRule{0.3, 1.0};
    case HatFit::helmet:
        return HatFitRule{0.25, 1.05};
    case HatFit::around:
    case HatFit::hover:
        break;
    }
    return std::nullopt;
}

// Follows the order of HatStatKind and leaves out zeros; a negative value is kept. The cast relies
// on the array position being the enumerator's number.
std::vector<std::pair<HatStatKind, double>> HatStats::entries() const
{
    std::vector<std::pair<HatStatKind, double>> out;
    for (int i = 0; i < kHatStatCount; ++i)
        if (values[size_t(i)] != 0)
            out.emplace_back(HatStatKind(i), values[size_t(i)]);
    return out;
}

// Halves without rounding, so 5 becomes 2.5. Applying it twice quarters the stats, and hatStatsOf
// has already applied it once.
HatStats HatStats::scaled() const
{
    HatStats half;
    for (int i = 0; i < kHatStatCount; ++i)
        half.values[size_t(i)] = values[size_t(i)] / 2;
    return half;
}

// Gives for example "HatStats(armor: 2.0, speed: 0.5)", or "HatStats()" when all values are zero.
QString HatStats::toString() const
{
    QStringList parts;
    for (const auto &[kind, value] : entries())
        parts.append(nameOf(kind) + QStringLiteral(": ") + statDecimal(value));
    return QStringLiteral("HatStats(") + parts.join(QStringLiteral(", ")) + u')';
}

size_t qHash(const HatStats &stats, size_t seed)
{
    // The running seed goes into each step, so a value's position counts: the same number under
    // armor and under dodge normally hashes differently.
    for (double v : stats.values)
        seed = ::qHash(v, seed) ^ (seed << 1);
    return seed;
}

// Damage is pulled halfway towards 8 instead of being halved: 12 becomes 10, 4 becomes 6 and 8
// stays. Reach and weight are simply halved.
WeaponStats WeaponStats::inBattle() const
{
    return WeaponStats{8 + (damage - 8) * 0.5, reach * 0.5, weight * 0.5};
}

// The id doubles as the file name, so changing an id means renaming its image.
QString VehicleItem::image() const
{
    return QStringLiteral("assets/vehicles/") + id + QStringLiteral(".png");
}

const std::vector<Hat> &hatCatalog()
{
    return hats().records;
}
const std::vector<Weapon> &weaponCatalog()
{
    return weapons().records;
}
const std::vector<VehicleItem> &vehicleCatalog()
{
    return vehicles().records;
}
const std::vector<BannerItem> &bannerCatalog()
{
    return banners().records;
}

const Hat *hatById(const std::optional<QString> &id)
{
    return hats().find(id);
}
const Weapon *weaponById(const std::optional<QString> &id)
{
    return weapons().find(id);
}
const VehicleItem *vehicleById(const std::optional<QString> &id)
{
    return vehicles().find(id);
}
const BannerItem *bannerById(const std::optional<QString> &id)
{
    return banners().find(id);
}

// Answers half of the hat's bonus row, so a row value of 6 is seen as 3. An id without a row gets
// the default stats rather than an error.
HatStats hatStatsOf(const QString &hatId)
{
    return bonusRow(hatId).value_or(HatStats{}).scaled();
}

// An id outside the catalog is refused first, even with `inQuorinKingdom` set. With the flag,
// every catalogued weapon belongs; without it, only the ones listed below.
bool weaponInCollection(const QString &weaponId, bool inQuorinKingdom)
{
    if (!weaponById(weaponId))
        return false;
    if (inQuorinKingdom)
        return true;
    static const QSet<QString> collection{QStringLiteral("flail"), QStringLiteral("katana"), QStringLiteral("trident"),
                                          QStringLiteral("crystal_staff")};
    return collection.contains(weaponId);
}

QString hatDisplayName(const Hat &hat)
{
    return displayName(QStringLiteral("hat_"), hat.id, hat.name);
}
QString weaponDisplayName(const Weapon &weapon)
{
    return displayName(QStringLiteral("weapon_"), weapon.id, weapon.name);
}
QString vehicleDisplayName(const VehicleItem &vehicle)
{
    return displayName(QStringLiteral("vehicle_"), vehicle.id, vehicle.name);
}
QString bannerDisplayName(const BannerItem &banner)
{
    return displayName(QStringLiteral("banner_"), banner.id, banner.name);
}

// Both parts are checked: the kind must match a name exactly and the id must be in that kind's
// table. "banner" is not a gear kind and gives none.
std::optional<GearRef> GearRef::of(const QString &kindName, const QString &id)
{
    for (GearKind kind : {GearKind::hat, GearKind::weapon, GearKind::vehicle}) {
        if (nameOf(kind) != kindName)
            continue;
        GearRef ref{kind, id};
        return ref.known() ? std::optional<GearRef>(ref) : std::nullopt;
    }
    return std::nullopt;
}

bool GearRef::known() const
{
    switch (kind) {
    case GearKind::hat:
        return hatById(id) != nullptr;
    case GearKind::weapon:
        return weaponById(id) != nullptr;
    case GearKind::vehicle:
        break;
    }
    // The vehicle case ends here, after the switch, so that every path returns a value.
    return vehicleById(id) != nullptr;
}

QString GearRef::name() const
{
    switch (kind) {
    case GearKind::hat:
        if (const Hat *hat = hatById(id))
            return hatDisplayName(*hat);
        break;
    case GearKind::weapon:
        if (const Weapon *weapon = weaponById(id))
            return weaponDisplayName(*weapon);
        break;
    case GearKind::vehicle:
        if (const VehicleItem *vehicle = vehicleById(id))
            return vehicleDisplayName(*vehicle);
        break;
    }
    // A GearRef built without of() may hold an unknown id; the bare id then stands in for the
    // name.
    return id;
}

// None has two meanings: the item is a vehicle, for which no rarity is given, or its id is not in
// the catalog.
std::optional<HatRarity> GearRef::rarity() const
{
    if (kind == GearKind::hat)
        if (const Hat *hat = hatById(id))
            return hat->rarity;
    if (kind == GearKind::weapon)
        if (const Weapon *weapon = weaponById(id))
            return weapon->rarity;
    return std::nullopt;
}

// The kind keeps equal ids of different tables apart, as in "weapon:katana". For vehicles this is
// the prefixed form that resolveVehicle accepts.
QString GearRef::key() const
{
    return nameOf(kind) + u':' + id;
}

// Lists the ids in table order and returns a reference to the table's own list, so nothing is
// copied.
const QStringList &catalogIds(CatalogKind kind)
{
    switch (kind) {
    case CatalogKind::hat:
        return hats().ids;
    case CatalogKind::weapon:
        return weapons().ids;
    case CatalogKind::vehicle:
        return vehicles().ids;
    case CatalogKind::banner:
        break;
    }
    return banners().ids;
}

bool inCatalog(CatalogKind kind, const QString &id)
{
    switch (kind) {
    case CatalogKind::hat:
        return hats().index.contains(id);
    case CatalogKind::weapon:
        return weapons().index.contains(id);
    case CatalogKind::vehicle:
        return vehicles().index.contains(id);
    case CatalogKind::banner:
        break;
    }
    return banners().index.contains(id);
}

std::optional<QString> resolveGlobalHat(const Json &value)
{
    return resolve(CatalogKind::hat, value);
}
std::optional<QString> resolveWeapon(const Json &value)
{
    return resolve(CatalogKind::weapon, value);
}

// An unknown id also gives false, so false does not prove that the banner has a pattern or an
// animation.
bool bannerIsPlain(const QString &id)
{
    const BannerItem *banner = bannerById(id);
    return banner && banner->tier == BannerTier::plain;
}

std::optional<QString> resolveBanner(const Json &value)
{
    return resolve(CatalogKind::banner, value);
}

// Takes a bare id or a GearRef key and answers the bare id in both cases. The prefix is removed
// once, and "vehicle:" alone leaves an empty id, which gives none.
std::optional<QString> resolveVehicle(const Json &value)
{
    auto text = json::text(value);
    if (!text || text->isEmpty())
        return std::nullopt;
    static const QString kPrefix = QStringLiteral("vehicle:");
    QString id = text->startsWith(kPrefix) ? text->mid(kPrefix.size()) : *text;
    if (id.isEmpty() || !inCatalog(CatalogKind::vehicle, id))
        return std::nullopt;
    return id;
}

// The comparison is strict, so a luminance of exactly 0.5 does not count as light.
bool BannerItem::isLight() const
{
    return colors::relativeLuminance(QColor::fromRgba(colour)) > 0.5;
}

} // namespace cosmetics
