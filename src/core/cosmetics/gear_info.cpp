/*
 * Describes a piece of gear by joining a constant table, the cosmetics catalogue and translated
 * texts. gearInfoOf looks up the row that holds uses, effects and finisher; gearUseLines and
 * gearEffectLines turn that row into text, while gearStatLines reads the catalogue's stats
 * instead. gearInfoText puts these parts together, and gearTooltipMessage sets the name, rarity
 * and note above them. The table is built once on first use and not changed afterwards; texts are
 * translated anew on each call. Several lookups index arrays by enum value, so those arrays must
 * keep the order of their enums.
 */
#include "core/cosmetics/gear_info.h"

#include <QHash>
#include <QLocale>

#include <algorithm>
#include <cmath>

#include "core/l10n/translations.h"
#include "core/voice_view/bubble_swing.h"

namespace cosmetics {
namespace {

using U = GearUse;
using E = GearEffect;

// Builds the rows in two passes: each hat and weapon of the catalogue first gets a plain row, then
// the special ones are refined. Vehicles have no first pass, so a vehicle not named here has no
// row and counts as unknown to gearInfoOf.
QHash<QString, GearInfo> buildTable()
{
    const std::vector<GearUse> hatUses{U::avatar, U::quorinKingdom, U::chess, U::tivroDash};
    const std::vector<GearUse> weaponUses{U::avatar, U::quorinKingdom, U::chess, U::bubbles};
    const std::vector<GearUse> vehicleUses{U::tivroDash};
    QHash<QString, GearInfo> table;
    for (const QString &id : catalogIds(CatalogKind::hat))
        table.insert(QStringLiteral("hat:") + id, GearInfo{hatUses, {}, ChessFinisher::strike});
    // Changes the effects alone, so the uses set by the loop above stay.
    table[QStringLiteral("hat:beanie")].effects = {E::themed};
    for (const QString &id : catalogIds(CatalogKind::weapon))
        table.insert(QStringLiteral("weapon:") + id, GearInfo{weaponUses, {}, ChessFinisher::strike});
    // Inserting under an existing key replaces the whole row, so the uses are given again here.
    // These calls must come after the loop over the catalogue, or the plain rows would overwrite
    // them.
    auto weapon = [&](const char *id, std::vector<GearEffect> effects, ChessFinisher finisher) {
        table.insert(QStringLiteral("weapon:") + QLatin1String(id), GearInfo{weaponUses, std::move(effects), finisher});
    };
    weapon("kings_sword", {E::variants}, ChessFinisher::strike);
    weapon("flail", {E::embers, E::areaHit}, ChessFinisher::flail);
    weapon("katana", {E::petals}, ChessFinisher::katana);
    weapon("trident", {E::water}, ChessFinisher::trident);
    weapon("crystal_staff", {E::sparkles, E::areaHit}, ChessFinisher::staff);
    auto vehicle = [&](const char *id, GearEffect effect) {
        table.insert(QStringLiteral("vehicle:") + QLatin1String(id),
                     GearInfo{vehicleUses, {effect}, ChessFinisher::strike});
    };
    vehicle("cruiser", E::tailTrail);
    vehicle("speedboat", E::waterSpray);
    vehicle("jetski", E::waterSpray);
    vehicle("hoverboard", E::hoverSparks);
    // These four share one effect; a further vehicle with a boost flame needs just its id in this
    // list.
    for (const char *id : {"brawler", "dart", "ram", "buggy"})
        vehicle(id, E::boostFlame);
    return table;
}

QString t(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// Gives the sentences for one use, worded by the kind of gear. The table decides which pairs
// occur: hats and vehicles reach tivroDash, and weapons alone reach bubbles, so the other wordings
// need no case here.
QStringList useText(const GearRef &ref, const GearInfo &info, GearUse use)
{
    const bool weapon = ref.kind == GearKind::weapon;
    switch (use) {
    case U::avatar:
        return {t(weapon ? "gear_use_weapon_avatar" : "gear_use_hat_avatar")};
    case U::quorinKingdom:
        if (weapon)
            return {i18n::trArgs(QStringLiteral("gear_use_weapon_quorin"),
                                 {{QStringLiteral("style"), gearSwingStyleText(ref.id)}})};
        return {t("gear_use_hat_quorin")};
    case U::chess:
        // A weapon gets a second sentence naming its finisher. Hats carry a finisher in their row
        // too, but it is not shown.
        if (weapon)
            return {t("gear_use_weapon_chess"),
                    i18n::trArgs(QStringLiteral("gear_use_weapon_finisher"),
                                 {{QStringLiteral("finisher"), gearFinisherText(info.finisher)}})};
        return {t("gear_use_hat_chess")};
    case U::tivroDash:
        return {t(ref.kind == GearKind::vehicle ? "gear_use_vehicle_tivrodash" : "gear_use_hat_tivrodash")};
    // Leaves the switch for the return below it, so the function ends in a return whichever value
    // comes in.
    case U::bubbles:
        break;
    }
    return {
        i18n::trArgs(QStringLiteral("gear_use_weapon_bubbles"), {{QStringLiteral("style"), gearSwingStyleText(ref.id)},
                                                                 {QStringLiteral("knock"), gearKnockText(ref.id)}})};
}

QString shortest(double value)
{
    // Writes the fewest digits that read back as the same double, so 0.1 stays "0.1" with no
    // rounding tail.
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

} // namespace

QString textOf(GearUse value)
{
    // Indexed by the enum's value: the names must follow the order of GearUse, and a new use needs
    // its name here.
    static const char *const names[] = {"avatar", "quorinKingdom", "chess", "tivroDash", "bubbles"};
    return QStringLiteral("GearUse.") + QLatin1String(names[int(value)]);
}

QString textOf(GearKnock value)
{
    static const char *const names[] = {"light", "medium", "heavy", "huge"};
    return QStringLiteral("GearKnock.") + QLatin1String(names[int(value)]);
}

const GearInfo *gearInfoOf(const GearRef &ref)
{
    // Filled by the first call and constant from then on, so the returned pointer stays valid
    // while the program runs and must not be deleted.
    static const QHash<QString, GearInfo> table = buildTable();
    auto it = table.constFind(ref.key());
    return it == table.constEnd() ? nullptr : &*it;
}

std::vector<GearUseLine> gearUseLines(const GearRef &ref)
{
    std::vector<GearUseLine> out;
    const GearInfo *info = gearInfoOf(ref);
    // Gear without a row gives an empty list, not an error; gearEffectLines does the same.
    if (!info)
        return out;
    // The lines come out in the order of the row's uses, so the vectors in buildTable also set the
    // order on screen.
    for (GearUse use : info->uses) {
        GearUseLine line;
        line.use = use;
        line.lines = useText(ref, *info, use);
        switch (use) {
        case U::avatar:
            line.icon = QStringLiteral("account_circle_outlined");
            line.place = t("gear_avatar");
            break;
        case U::quorinKingdom:
            line.icon = QStringLiteral("castle_outlined");
            line.place = t("quorin_view");
            break;
        case U::chess:
            line.icon = QStringLiteral("emoji_events_outlined");
            line.place = t("chess_view");
            break;
        case U::tivroDash:
            line.icon = QStringLiteral("music_note_outlined");
            line.place = t("tivrodash_view");
            break;
        case U::bubbles:
            line.icon = QStringLiteral("bubble_chart_outlined");
            line.place = t("bubble_view");
            break;
        }
        out.push_back(std::move(line));
    }
    return out;
}

// Hats list whatever entries their stats hold, weapons always the same three values, and vehicles
// nothing. An id the catalogue does not know also gives an empty list, which gearInfoText shows as
// having no stats.
std::vector<GearStatLine> gearStatLines(const GearRef &ref, const StatPalette &palette)
{
    std::vector<GearStatLine> out;
    if (ref.kind == GearKind::hat) {
        if (!hatById(ref.id))
            return out;
        // The translation key is made from the stat's name, so each kind of stat needs a text
        // under "hat_stat_" plus that name.
        for (const auto &[kind, value] : hatStatsOf(ref.id).entries())
            out.push_back({hatStatColor(kind, palette), hatStatIcon(kind),
                           i18n::trArgs(QStringLiteral("hat_stat_") + nameOf(kind),
                                        {{QStringLiteral("v"), hatStatNumber(value)}})});
    } else if (ref.kind == GearKind::weapon) {
        const Weapon *weapon = weaponById(ref.id);
        if (!weapon)
            return out;
        // Shows the values as inBattle() returns them, whereas gearKnock works on the catalogue's
        // stats directly, so the knock cannot be recomputed from the numbers on the card.
        const WeaponStats s = weapon->stats.inBattle();
        // Weapon stats have no colours of their own and borrow those of hat stats: damage that of
        // crit, reach its own, weight that of armor.
        auto line = [&](HatStatKind colourOf, const char *icon, const char *key, double v) {
            out.push_back(
                {hatStatColor(colourOf, palette), QString::fromLatin1(icon), t(key) + u' ' + hatStatNumber(v)});
        };
        line(HatStatKind::crit, "flash_on", "weapon_stat_damage", s.damage);
        line(HatStatKind::reach, "straighten", "weapon_stat_reach", s.reach);
        line(HatStatKind::armor, "fitness_center", "weapon_stat_weight", s.weight);
    }
    return out;
}

QStringList gearEffectLines(const GearRef &ref)
{
    QStringList out;
    if (const GearInfo *info = gearInfoOf(ref))
        for (GearEffect effect : info->effects)
            out.append(gearEffectText(effect));
    return out;
}

QString gearEffectText(GearEffect effect)
{
    // One key for each GearEffect in the order of the enum; inserting an effect in the middle of
    // one list alone would shift every later text.
    static const char *const keys[] = {"gear_fx_embers", "gear_fx_petals",       "gear_fx_water",  "gear_fx_sparkles",
                                       "gear_fx_area",   "gear_fx_variants",     "gear_fx_themed", "gear_fx_tail",
                                       "gear_fx_spray",  "gear_fx_hover_sparks", "gear_fx_boost"};
    return t(keys[int(effect)]);
}

QString gearFinisherText(ChessFinisher finisher)
{
    static const char *const keys[] = {"gear_finisher_strike", "gear_finisher_katana", "gear_finisher_staff",
                                       "gear_finisher_flail", "gear_finisher_trident"};
    return t(keys[int(finisher)]);
}

// Sorts a strength into four classes, each lower bound belonging to the stronger one: 0.6 is
// already medium and 1.25 heavy.
GearKnock gearKnockOf(double s)
{
    if (s < 0.6)
        return GearKnock::light;
    if (s < 1.25)
        return GearKnock::medium;
    if (s < 1.8)
        return GearKnock::heavy;
    return GearKnock::huge; // 1.8 and above, and not a number
}

GearKnock gearKnock(const QString &weaponId)
{
    // The bubble view's knock formula over the catalogue's stats; an id that is not a weapon
    // knocks with the plain stats.
    const WeaponStats s = weaponById(weaponId) ? weaponById(weaponId)->stats : WeaponStats{};
    // Damage counts only above 8; less adds nothing and takes nothing away. For example, weight 1,
    // damage 10 and reach 20 give 0.25 + 0.35 + 0.1 + 0.3 = 1.0, which is medium.
    return gearKnockOf(0.25 + 0.35 * s.weight + 0.05 * std::max(0.0, s.damage - 8) + 0.015 * s.reach);
}

QString gearKnockText(const QString &weaponId)
{
    static const char *const keys[] = {"gear_knock_light", "gear_knock_medium", "gear_knock_heavy", "gear_knock_huge"};
    return t(keys[int(gearKnock(weaponId))]);
}

QString gearSwingStyleText(const QString &weaponId)
{
    using S = voice_view::BubbleSwingStyle;
    switch (voice_view::bubbleSwingStyle(weaponId)) {
    case S::quick:
        return t("gear_style_quick");
    case S::chop:
        return t("gear_style_chop");
    case S::thrust:
        return t("gear_style_thrust");
    case S::whirl:
        return t("gear_style_whirl");
    case S::slam:
        return t("gear_style_slam");
    // Every style without a case of its own is described as a slash.
    default:
        return t("gear_style_slash");
    }
}

// Joins the parts in a fixed order: uses, stats, effects. The headings for uses and stats appear
// even when nothing follows them, with a sentence in place of missing stats, while the effects
// heading is left out when there are none.
QString gearInfoText(const GearRef &ref)
{
    QStringList lines{t("gear_used_in")};
    for (const GearUseLine &use : gearUseLines(ref))
        lines.append(use.place + QStringLiteral(": ") + use.lines.join(u' '));
    lines.append(t("gear_stats"));
    const auto stats = gearStatLines(ref);
    if (stats.empty()) {
        lines.append(t("gear_no_stats"));
    } else {
        if (ref.kind != GearKind::vehicle)
            lines.append(t("hat_bonus_intro"));
        for (const GearStatLine &stat : stats)
            lines.append(stat.text);
    }
    const QStringList effects = gearEffectLines(ref);
    if (!effects.isEmpty()) {
        lines.append(t("gear_effects"));
        lines.append(effects);
    }
    return lines.join(u'\n');
}

QString rewardTooltip(const QString &name, const QString &rarityName, const std::optional<QString> &note)
{
    // The rarity becomes part of a translation key, so it must be the internal name, such as
    // "common", and not a translated word.
    QString text = name + QStringLiteral(" · ") + i18n::tr(QStringLiteral("reward_rarity_") + rarityName);
    if (note && !note->trimmed().isEmpty())
        text += u'\n' + note->trimmed();
    return text;
}

std::optional<QString> gearTooltipMessage(const std::optional<GearRef> &ref, const std::optional<QString> &rarityName,
                                          const std::optional<QString> &note)
{
    // Checked before anything is built, because gearInfoText would still return headings for gear
    // that has no row.
    if (!ref || !gearInfoOf(*ref))
        return std::nullopt;
    QString rarity = rarityName.value_or(QString());
    // An empty name counts as none given. The gear's own rarity is used next, and "common" when it
    // has none either.
    if (rarity.isEmpty())
        rarity = ref->rarity() ? nameOf(*ref->rarity()) : QStringLiteral("common");
    return rewardTooltip(ref->name(), rarity, note) + u'\n' + gearInfoText(*ref);
}

QString hatStatNumber(double value, const std::optional<QString> &language)
{
    const double rounded = std::round(value * 100) / 100; // half away from zero
    // The finite check is needed because infinity equals its own rounding and would otherwise be
    // converted to qint64, which is undefined. So 3.0 gives "3", and 0.125 is rounded to 0.13
    // first and keeps its decimals.
    QString text = std::isfinite(rounded) && rounded == std::round(rounded)
                       ? QString::number(qint64(std::round(rounded)))
                       : shortest(rounded);
    static const QStringList comma{QStringLiteral("pl"), QStringLiteral("de"), QStringLiteral("ru"),
                                   QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("pt"),
                                   QStringLiteral("tr")};
    // The code must match a list entry exactly: "de" turns 2.5 into "2,5", while "en" keeps the
    // point.
    if (comma.contains(language.value_or(i18n::currentLanguage())))
        text.replace(u'.', u',');
    return text;
}

// Related stats share a colour, with a lighter tone for a dark theme and a darker one for a light
// theme. Speed and reach take the palette's primaryLight in both, so the caller has to supply one
// that fits the theme.
QColor hatStatColor(HatStatKind kind, const StatPalette &palette)
{
    const bool dark = palette.dark;
    switch (kind) {
    case HatStatKind::armor:
    case HatStatKind::dodge:
        return dark ? QColor(0x10, 0xB9, 0x81) : QColor(0x03, 0x5E, 0x44);
    case HatStatKind::health:
    case HatStatKind::regen:
        return dark ? QColor(0xE5, 0x73, 0x73) : QColor(0xA8, 0x23, 0x1C);
    case HatStatKind::speed:
    case HatStatKind::reach:
        return palette.primaryLight;
    // These two leave the switch for the gold returned at the end.
    case HatStatKind::crit:
    case HatStatKind::thorns:
        break;
    }
    return dark ? QColor(0xE8, 0xC9, 0x8A) : QColor(0x6B, 0x4F, 0x14);
}

QString hatStatIcon(HatStatKind kind)
{
    static const char *const icons[] = {
        "shield_outlined", "air", "favorite_border", "healing", "speed", "straighten", "bolt", "grass"};
    return QString::fromLatin1(icons[int(kind)]);
}

QPointF gearPanelPosition(const QSizeF &panel, bool preferBelow, const QSizeF &overlay, const QRectF &anchor)
{
    constexpr double margin = 10, gap = 8;
    // The outer maximum keeps the upper bound from falling below the margin, since std::clamp
    // requires ordered bounds. A panel too large for the overlay then starts at the margin and
    // runs over the far edge.
    const double maxX = std::max(margin, overlay.width() - margin - panel.width());
    const double maxY = std::max(margin, overlay.height() - margin - panel.height());
    const double x = std::clamp(anchor.center().x() - panel.width() / 2, margin, maxX);
    const double belowY = anchor.bottom() + gap;
    const double aboveY = anchor.top() - gap - panel.height();
    const bool fitsBelow = belowY + panel.height() <= overlay.height() - margin;
    const bool fitsAbove = aboveY >= margin;
    // Below wins when it fits and is either preferred or the only choice. With a 200 x 100 panel,
    // an 800 x 600 overlay and a 40 x 40 anchor at (300, 520), below would end at 668, past 590,
    // so the panel goes above, at (220, 412).
    if (fitsBelow && (preferBelow || !fitsAbove))
        return {x, belowY};
    if (fitsAbove)
        return {x, aboveY};
    // Neither fits, so the right side is tried and then the left. If both are too narrow, x stays
    // centred on the anchor and the panel covers it.
    double besideX = x;
    if (anchor.right() + gap <= maxX)
        besideX = anchor.right() + gap;
    else if (anchor.left() - gap - panel.width() >= margin)
        besideX = anchor.left() - gap - panel.width();
    return {besideX, std::clamp(anchor.center().y() - panel.height() / 2, margin, maxY)};
}

} // namespace cosmetics
