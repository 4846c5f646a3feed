#pragma once
// What the forge knows of a shop item without drawing it: its shelf, whether the client can draw
// it, its display name, whether it is worn, the notes under its price, the pack that covers a
// shortfall and the perk's next end. Pure; the forge's views and their tests share it.
#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "core/models/rewards.h"
#include "core/sparks/sparks_records.h"

namespace forge {

enum class Shelf { hats, weapons, vehicles };
inline constexpr Shelf kShelves[] = {Shelf::hats, Shelf::weapons, Shelf::vehicles};

// The item kind a shelf shows ("hat", "weapon", "vehicle") and its name in element keys.
QString shelfKind(Shelf shelf);
QString shelfName(Shelf shelf);

// The price of an item, a missing one counting as 0.
qint64 priceOf(const RewardItem &item);
// Whether the item's ref is in the catalogue of its kind (hats, weapons, vehicles only).
bool drawable(const RewardItem &item);
// The drawable items of the shelf's kind, in the shop's order.
QList<RewardItem> shelfItems(const ShopState &shop, Shelf shelf);
// The vehicles tab shows when some vehicle item of the shop is drawable.
bool vehiclesShown(const ShopState &shop);
// The catalogue's translated name of a drawable item, else the item's own name.
QString nameOf(const RewardItem &item);
// Whether the rewards say the item is worn (no rewards: nothing is).
bool isWorn(const RewardItem &item, const std::optional<Rewards> &rewards);
QColor rarityColor(const QString &rarity);
// The upper-cased rarity label of cards and the preview.
QString rarityLabel(const QString &rarity);

// The "to go" note of a card: the shortfall when the user has some Sparks but not enough and the
// card is not selected; none otherwise.
std::optional<qint64> cardToGo(qint64 price, qint64 balance, bool selected);

// Among the packs of at least `gap` Sparks, the one with the fewest (the first of equals).
std::optional<SparksPack> suggestedPack(const QList<SparksPack> &packs, qint64 gap);

// The perk runs 30 days past the later of now and its present end.
inline constexpr qint64 kPerkSeconds = 30 * 24 * 3600;
QDateTime perkNewEnd(const std::optional<QDateTime> &until, const QDateTime &now);
// Local time, short weekday, short month and day, no year.
QString dateText(const QDateTime &instant);

} // namespace forge
