/*
 * Answers questions about shop items from the values passed in, keeping no state. The catalogue
 * check in drawable is the gate for the rest: shelfItems filters by it, vehiclesShown counts what
 * passes, and nameOf uses translated catalogue names only for items that pass.
 */
#include "features/forge/forge_items.h"

#include <QLocale>

#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace {

// Kinds other than these three have no catalogue, so drawable turns them away.
std::optional<cosmetics::CatalogKind> catalogOf(const RewardItem &item)
{
    if (item.isHat())
        return cosmetics::CatalogKind::hat;
    if (item.isWeapon())
        return cosmetics::CatalogKind::weapon;
    if (item.isVehicle())
        return cosmetics::CatalogKind::vehicle;
    return std::nullopt;
}

// Turns "top_hat" into "Top hat". The empty check guards the access to the first character.
QString spacedId(const QString &id)
{
    QString name = id;
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    if (!name.isEmpty())
        name[0] = name[0].toUpper();
    return name;
}

} // namespace

QString forge::shelfKind(Shelf shelf)
{
    switch (shelf) {
    case Shelf::hats:
        return QStringLiteral("hat");
    case Shelf::weapons:
        return QStringLiteral("weapon");
    case Shelf::vehicles:
        return QStringLiteral("vehicle");
    }
    return {};
}

QString forge::shelfName(Shelf shelf)
{
    return shelfKind(shelf) + QLatin1Char('s');
}

qint64 forge::priceOf(const RewardItem &item)
{
    return item.priceSparks().value_or(0);
}

bool forge::drawable(const RewardItem &item)
{
    const std::optional<cosmetics::CatalogKind> kind = catalogOf(item);
    return kind && cosmetics::inCatalog(*kind, item.ref());
}

QList<RewardItem> forge::shelfItems(const ShopState &shop, Shelf shelf)
{
    QList<RewardItem> out;
    for (const RewardItem &item : shop.ofKind(shelfKind(shelf)))
        if (drawable(item))
            out.append(item);
    return out;
}

bool forge::vehiclesShown(const ShopState &shop)
{
    return !shelfItems(shop, Shelf::vehicles).isEmpty();
}

QString forge::nameOf(const RewardItem &item)
{
    if (!drawable(item))
        return item.name();
    // The catalogue's translated name; without a translation the catalogue id spelled out.
    const QString prefix = item.isHat()      ? QStringLiteral("hat_name_")
                           : item.isWeapon() ? QStringLiteral("weapon_")
                                             : QStringLiteral("vehicle_");
    return i18n::trOr(prefix + item.ref(), spacedId(item.ref()));
}

bool forge::isWorn(const RewardItem &item, const std::optional<Rewards> &rewards)
{
    if (!rewards)
        return false;
    // Points at the worn id of the item's own kind, so a hat is never matched against a worn
    // weapon with the same id. It stays null for other kinds, which are never worn.
    const std::optional<QString> *worn = nullptr;
    if (item.isHat())
        worn = &rewards->wornHatId();
    else if (item.isWeapon())
        worn = &rewards->wornWeaponId();
    else if (item.isVehicle())
        worn = &rewards->wornVehicleId();
    return worn && worn->has_value() && **worn == item.ref();
}

QColor forge::rarityColor(const QString &rarity)
{
    return rewards::rewardRarityColor(rarity);
}

QString forge::rarityLabel(const QString &rarity)
{
    return rewards::rewardRarityLabel(rarity).toUpper();
}

std::optional<qint64> forge::cardToGo(qint64 price, qint64 balance, bool selected)
{
    const qint64 shortfall = price - balance;
    // Price 500 with balance 120 gives 380. Balance 0 makes the shortfall equal the price and
    // balance 500 makes it 0; both give no note.
    if (selected || shortfall <= 0 || shortfall >= price)
        return std::nullopt;
    return shortfall;
}

std::optional<SparksPack> forge::suggestedPack(const QList<SparksPack> &packs, qint64 gap)
{
    std::optional<SparksPack> best;
    // The packs may come in any order. For a gap of 380, packs of 1000, 100 and 500 give 500; if
    // none is large enough the result is empty.
    for (const SparksPack &pack : packs)
        if (pack.sparks >= gap && (!best || pack.sparks < best->sparks))
            best = pack;
    return best;
}

QDateTime forge::perkNewEnd(const std::optional<QDateTime> &until, const QDateTime &now)
{
    // A running perk is extended, a lapsed or missing one starts from now: an end 10 days ahead
    // moves to 40 days ahead.
    const QDateTime base = until && *until > now ? *until : now;
    return base.addSecs(kPerkSeconds);
}

QString forge::dateText(const QDateTime &instant)
{
    // Converted to local time before the date is taken, since the day can differ from the stored
    // zone's.
    return QLocale().toString(instant.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
}
