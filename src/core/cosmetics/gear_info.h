#pragma once
// What one hat, weapon or vehicle does, in the user's language: where it is used, the stats it
// gives, its visual effects; plus the stat numbers and colours the cards share and where the
// floating gear panel goes. Pure texts and numbers over constant tables.
#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {

enum class GearUse { avatar, quorinKingdom, chess, tivroDash, bubbles };
enum class GearEffect {
    embers,
    petals,
    water,
    sparkles,
    areaHit,
    variants,
    themed,
    tailTrail,
    waterSpray,
    hoverSparks,
    boostFlame
};
enum class ChessFinisher { strike, katana, staff, flail, trident };
enum class GearKnock { light, medium, heavy, huge };

QString textOf(GearUse value);   // "GearUse.bubbles"
QString textOf(GearKnock value); // "GearKnock.huge"

struct GearInfo
{
    std::vector<GearUse> uses;
    std::vector<GearEffect> effects;
    ChessFinisher finisher = ChessFinisher::strike;
};
// The row of the ref's key, or none.
const GearInfo *gearInfoOf(const GearRef &ref);

struct GearUseLine
{
    QString icon; // icon name of the Material set
    QStringList lines;
    QString place;
    GearUse use = GearUse::avatar;
};
struct GearStatLine
{
    QColor color;
    QString icon;
    QString text;
};

// The theme a stat colour is chosen for.
struct StatPalette
{
    bool dark = true;
    QColor primaryLight = QColor(0x8E, 0x6B, 0xF2);
};

std::vector<GearUseLine> gearUseLines(const GearRef &ref);
std::vector<GearStatLine> gearStatLines(const GearRef &ref, const StatPalette &palette = {});
QStringList gearEffectLines(const GearRef &ref);
QString gearEffectText(GearEffect effect);
QString gearFinisherText(ChessFinisher finisher);
GearKnock gearKnockOf(double strength);
GearKnock gearKnock(const QString &weaponId);
QString gearKnockText(const QString &weaponId);
QString gearSwingStyleText(const QString &weaponId);
// The whole description, lines joined by "\n".
QString gearInfoText(const GearRef &ref);
// "Name · Rarity", then the trimmed note on a second line when it is not blank.
QString rewardTooltip(const QString &name, const QString &rarityName, const std::optional<QString> &note);
// The floating panel's plain text: none without a ref or a row.
std::optional<QString> gearTooltipMessage(const std::optional<GearRef> &ref, const std::optional<QString> &rarityName,
                                          const std::optional<QString> &note);

// Rounded to hundredths, whole numbers without decimals, a decimal comma in the languages that
// write one (the current language, or `language` when given).
QString hatStatNumber(double value, const std::optional<QString> &language = std::nullopt);
QColor hatStatColor(HatStatKind kind, const StatPalette &palette = {});
QString hatStatIcon(HatStatKind kind);

// Top-left of a panel of `panel` size in an overlay of `overlay` size, beside `anchor`: below or
// above it (10 px from the edges, 8 px from the anchor), else beside it.
QPointF gearPanelPosition(const QSizeF &panel, bool preferBelow, const QSizeF &overlay, const QRectF &anchor);

} // namespace cosmetics
