#include "core/services/cosmetics/cosmetics_catalog.h"

#include <QSet>

#include "core/base/json.h"

namespace cosmetics {
namespace {

constexpr const char *kHatIds[] = {
    "fedora",         "sombrero",
    "stetson",        "top_hat",
    "beret",          "cap",
    "cat_ears",       "crown",
    "party_hat",      "graduation",
    "beanie",         "wizard",
    "halo",           "pirate",
    "viking",         "santa",
    "flower_crown",   "hunter",
    "chef",           "jester",
    "pumpkin",        "knight_helm",
    "kabuto",         "astronaut",
    "scout_hood",     "shieldbearer_cap",
    "conqueror_helm", "victor_laurel",
    "explorer_hat",   "warlord_helm",
    "usurper_crown",  "broken_crown",
    "queens_coronet", "engineer",
};
constexpr const char *kWeaponIds[] = {
    "wooden_sword", "dagger", "sword",   "spear",         "axe",           "war_hammer",   "kings_sword",
    "flail",        "katana", "trident", "crystal_staff", "usurper_sword", "broken_sword", "wrench",
};
constexpr const char *kVehicleIds[] = {
    "cruiser", "speedboat", "jetski", "hoverboard", "brawler", "dart", "ram", "buggy",
};
constexpr const char *kBannerIds[] = {
    "red",     "orange",  "yellow", "green", "teal",  "blue", "purple", "pink",   "black", "white", "stripes",
    "chevron", "checker", "stars",  "waves", "runes", "vice", "aurora", "embers", "royal", "storm",
};

struct Catalog
{
    QStringList ids;
    QSet<QString> set;
};

template <std::size_t N> Catalog makeCatalog(const char *const (&ids)[N])
{
    Catalog c;
    for (const char *id : ids)
        c.ids.append(QString::fromLatin1(id));
    c.set = QSet<QString>(c.ids.cbegin(), c.ids.cend());
    return c;
}

const Catalog &catalog(CatalogKind kind)
{
    static const Catalog hats = makeCatalog(kHatIds);
    static const Catalog weapons = makeCatalog(kWeaponIds);
    static const Catalog vehicles = makeCatalog(kVehicleIds);
    static const Catalog banners = makeCatalog(kBannerIds);
    switch (kind) {
    case CatalogKind::hat:
        return hats;
    case CatalogKind::weapon:
        return weapons;
    case CatalogKind::vehicle:
        return vehicles;
    case CatalogKind::banner:
        break;
    }
    return banners;
}

std::optional<QString> resolve(CatalogKind kind, const Json &value)
{
    auto text = json::text(value);
    if (!text || text->isEmpty() || !inCatalog(kind, *text))
        return std::nullopt;
    return text;
}

} // namespace

const QStringList &catalogIds(CatalogKind kind)
{
    return catalog(kind).ids;
}

bool inCatalog(CatalogKind kind, const QString &id)
{
    return catalog(kind).set.contains(id);
}

std::optional<QString> resolveGlobalHat(const Json &value)
{
    return resolve(CatalogKind::hat, value);
}
std::optional<QString> resolveWeapon(const Json &value)
{
    return resolve(CatalogKind::weapon, value);
}
bool bannerIsPlain(const QString &id)
{
    // The first ten banners of the catalogue are the single colours.
    const QStringList &ids = catalogIds(CatalogKind::banner);
    const qsizetype at = ids.indexOf(id);
    return at >= 0 && at < 10;
}

std::optional<QString> resolveBanner(const Json &value)
{
    return resolve(CatalogKind::banner, value);
}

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

} // namespace cosmetics
