// The rows of the constant catalogues. Art bodies come from the built-in resources
// (":/cosmetics/hats/<id>.svg", ":/cosmetics/weapons/<id>.svg"); an item without art has an empty
// body and draws nothing.
#include "core/services/cosmetics/cosmetics_records.h"

#include <QFile>

// The resource's initialiser is declared at file scope by the macro, so it is called from here.
static void initCosmeticsArt()
{
    // When the resources sit in a static library, the linker can drop their self-registration, and
    // the art paths would then not open. This call forces it. Repeating it is harmless, so each
    // function that reads art makes the call itself.
    Q_INIT_RESOURCE(cosmetics);
}

namespace cosmetics {
namespace {

// Rows are filled by position, so the field order here must match the columns of kHats. The three
// flags at the end are all bool: swapping two of them still compiles and changes the hats
// silently. Plain C strings keep the table a compile-time constant; buildHats makes the QStrings.
struct HatRow
{
    const char *id;
    const char *name;
    HatRarity rarity;
    HatFit fit;
    double bandY, bandWidth, centerX;
    // Left edge, top edge and side length. The fedora's 2.5, -22.5, 95 is the square from 2.5 to
    // 97.5 across and from -22.5 to 72.5 down, which holds its whole box.
    HatCrop crop;
    // Left, top, right and bottom edges, not a width and height: the fedora's 5.5, 7, 95, 44 is
    // 89.5 wide and 37 high.
    HatBox box;
    bool back, tinted, lowGrip;
};

using R = HatRarity;
using F = HatFit;
// Short names that keep the flag columns narrow, read in the order back, tinted, lowGrip. The
// pumpkin's B, N, B means a back layer, no tint and the low grip; the beanie's N, B, N means
// tinted only.
constexpr bool B = true, N = false;

// around and hover rows hold the unread seat 50, 60, 50.
// clang-format off
constexpr HatRow kHats[] = {
    {"fedora", "Fedora", R::common, F::brimmed, 33, 48, 50, {2.5, -22.5, 95}, {5.5, 7, 95, 44}, B, N, N},
    {"sombrero", "Sombrero", R::rare, F::brimmed, 36, 50, 50, {-7.5, -29.5, 114.5}, {-4, 9, 104, 47}, B, N, N},
    {"stetson", "Stetson", R::rare, F::brimmed, 30, 44, 50, {-1, -28.5, 101.5}, {2.5, 3.5, 98, 41.5}, B, N, N},
    {"top_hat", "Top Hat", R::rare, F::brimmed, 32, 40, 50, {9, -29, 82.5}, {11.5, -17, 89, 41.5}, B, N, N},
    {"beret", "Beret", R::uncommon, F::snug, 35, 48, 50, {21, -9.5, 64.5}, {23, 5.5, 83.5, 40}, N, N, N},
    {"cap", "Cap", R::common, F::snug, 34, 56, 50, {19, -19, 83.5}, {21, 3.5, 100, 41.5}, N, N, N},
    {"cat_ears", "Cat Ears", R::rare, F::crown, 38, 55, 50, {17.5, -10, 65.5}, {19.5, 4, 81, 41.5}, N, N, N},
    {"crown", "Crown", R::legendary, F::crown, 34, 46, 50, {20.5, -9, 59}, {22.5, 2.5, 78, 38.5}, N, N, N},
    {"party_hat", "Party Hat", R::common, F::tall, 29.5, 33.8, 49.9, {24.5, -15, 51.5}, {32.5, -13.5, 67.5, 35}, N, N, N},
    {"graduation", "Graduation Cap", R::uncommon, F::snug, 34, 46, 50, {3, -29, 94.5}, {5.5, -2, 94.5, 38.5}, N, N, N},
    {"beanie", "Beanie", R::common, F::snug, 40, 56, 50, {17.5, -17.5, 65.5}, {19.5, -14, 81, 45}, N, B, N},
    {"wizard", "Wizard Hat", R::uncommon, F::brimmed, 32, 40, 50, {7, -32, 86.5}, {9.5, -17, 91, 42.5}, B, N, N},
    {"halo", "Halo", R::legendary, F::hover, 50, 60, 50, {19, -11, 62.5}, {21, 10, 79.5, 30.5}, B, N, N},
    {"pirate", "Pirate Hat", R::rare, F::snug, 34.5, 52, 50, {2, -29, 96}, {5, -3, 95.5, 41.5}, N, N, N},
    {"viking", "Viking Helmet", R::rare, F::helmet, 34, 52, 50, {6.5, -25.5, 87.5}, {9, -4.5, 91.5, 41}, N, N, N},
    {"santa", "Santa Hat", R::uncommon, F::snug, 33.5, 58, 50, {16, -22.5, 81}, {18.5, -6, 95, 41.5}, N, N, N},
    {"flower_crown", "Flower Crown", R::uncommon, F::wreath, 38, 56.5, 50, {15, -6.5, 70.5}, {17, 11.5, 83.5, 46}, N, N, N},
    {"hunter", "Hunter Hat", R::rare, F::brimmed, 35, 44, 50, {-2, -30, 103.5}, {1.5, -3, 99, 46}, B, N, N},
    {"chef", "Chef's Toque", R::common, F::tall, 34, 42, 50, {20.5, -17.5, 59}, {24.5, -16, 76, 39.5}, N, N, N},
    {"jester", "Jester's Cap", R::uncommon, F::snug, 34, 56, 50, {-4, -43, 108}, {-1, -19, 101, 41}, N, N, N},
    {"pumpkin", "Pumpkin Head", R::legendary, F::around, 50, 60, 50, {-1.5, -8, 103}, {4, -5, 96, 92}, B, N, B},
    {"knight_helm", "Knight's Helm", R::legendary, F::around, 50, 60, 50, {-5.5, -19, 115.5}, {8, -15.5, 97, 93}, B, N, B},
    {"kabuto", "Samurai Kabuto", R::legendary, F::helmet, 34, 52, 50, {-0.5, -27, 101}, {2.5, -12.5, 97.5, 60}, B, N, N},
    {"astronaut", "Astronaut Helmet", R::legendary, F::around, 50, 60, 50, {1, -1, 98.5}, {8.5, 2.5, 91.5, 94}, B, N, B},
    {"scout_hood", "Scout's Hood", R::legendary, F::around, 50, 60, 50, {1, -2.5, 98.5}, {4.5, 2, 95.5, 92}, B, N, B},
    {"shieldbearer_cap", "Shieldbearer's Cap", R::uncommon, F::around, 50, 60, 50, {15, -5.5, 70.5}, {17, -1, 83.5, 60.5}, N, N, N},
    {"conqueror_helm", "Conqueror's Helm", R::uncommon, F::around, 50, 60, 50, {12, -11, 77}, {14.5, -8.5, 86, 64}, N, N, N},
    {"victor_laurel", "Victor's Laurel", R::rare, F::wreath, 38, 55.4, 50, {9.5, 0, 78.5}, {11.5, 15.5, 85.5, 63.5}, B, N, N},
    {"explorer_hat", "Explorer's Hat", R::rare, F::brimmed, 32, 48, 50, {7, -24.5, 86.5}, {9.5, -6.5, 91, 44}, B, N, N},
    {"warlord_helm", "Warlord's Helm", R::legendary, F::helmet, 34, 52, 50, {0, -38, 100}, {3, -17, 97, 41}, B, N, N},
    {"usurper_crown", "Usurper's Crown", R::legendary, F::crown, 39.1, 53.6, 50.3, {14, -20.5, 66}, {16.5, -17.5, 78, 43.5}, N, N, N},
    {"broken_crown", "Broken Crown", R::uncommon, F::crown, 38.5, 54, 50.5, {13.5, -11.5, 67}, {15.5, -2.5, 78.5, 46.5}, N, N, N},
    {"queens_coronet", "Queen's Coronet", R::legendary, F::crown, 34, 46, 50, {20.5, -9, 59}, {21.5, -0.5, 78.5, 38.5}, N, N, N},
    {"engineer", "Engineer's Hard Hat", R::rare, F::helmet, 35, 54, 50, {13, -8.5, 74.5}, {16, 3.5, 84, 54}, N, N, N},
};
// clang-format on

struct WeaponRow
{
    // Also the name of the art resource, so changing an id here without renaming its file leaves
    // the weapon without art.
    const char *id;
    const char *name;
    HatRarity rarity;
    // Damage, reach and weight before WeaponStats::inBattle. Halfway from the base 8, 0, 0, the
    // war hammer's 14, 4, 4 becomes 11, 2, 2.
    WeaponStats stats;
    double baseScale;
};

// The row order becomes the catalogue order, because buildWeapons appends the rows as they come.
constexpr WeaponRow kWeapons[] = {
    {"wooden_sword", "Wooden Sword", R::common, {9.5, 4, 1}, 1.0},
    {"dagger", "Dagger", R::common, {8.5, 2, 0}, 0.85},
    {"sword", "Sword", R::uncommon, {10.5, 5, 2}, 1.0},
    {"spear", "Spear", R::uncommon, {10, 9, 2}, 1.12},
    {"axe", "Axe", R::rare, {12.5, 4, 3}, 1.0},
    {"war_hammer", "War Hammer", R::rare, {14, 4, 4}, 1.0},
    {"kings_sword", "King's Sword", R::legendary, {14, 4, 2}, 0.8},
    {"flail", "Flail", R::uncommon, {11, 5, 2}, 1.0},
    {"katana", "Katana", R::rare, {11, 5.5, 2}, 1.05},
    {"trident", "Trident", R::rare, {10.5, 9, 2}, 1.12},
    {"crystal_staff", "Crystal Staff", R::legendary, {10.5, 6, 1}, 1.1},
    {"usurper_sword", "Usurper's Sword", R::legendary, {13.5, 5, 2}, 1.0},
    {"broken_sword", "Broken Sword", R::uncommon, {10.75, 2.5, 1}, 1.0},
    {"wrench", "Wrench", R::rare, {11, 4.5, 2}, 1.0},
};

// Table values per hat (armor, dodge, health, regen, speed, reach, crit, thorns); the bonus in
// force is half of each.
struct BonusRow
{
    // Rows are matched to hats by this id and not by position: the warlord's helm stands before
    // the explorer's hat here but after it in kHats.
    const char *id;
    // The position picks the stat, in HatStatKind order. The halo's 1.5 at index 2 is health and
    // its 6 at index 3 is regen, so 0.75 and 3 are in force.
    std::array<double, kHatStatCount> values;
};
constexpr BonusRow kBonuses[] = {
    {"fedora", {1.5, 0, 0, 0, 0, 0, 0, 0}},
    {"sombrero", {0, 1.5, 0, 0, 0, 0, 0, 0}},
    {"stetson", {1, 0, 0, 0, 3, 0, 0, 0}},
    {"top_hat", {0, 0, 0, 0, 0, 0, 4, 0}},
    {"beret", {0, 1, 0, 0, 0, 0, 1.5, 0}},
    {"cap", {0, 0, 0, 0, 2, 0, 1, 0}},
    {"cat_ears", {0, 1, 0, 0, 4, 0, 0, 0}},
    {"crown", {1, 0, 1.5, 0, 0, 0, 1.5, 0}},
    {"party_hat", {0, 0, 0, 0, 5, 0, 0, 0}},
    {"graduation", {0, 0, 1, 0, 0, 0.5, 0, 0}},
    {"beanie", {0, 0, 1.5, 0, 0, 0, 0, 0}},
    {"wizard", {0, 0, 0, 0, 0, 0.5, 2, 0}},
    {"halo", {0, 0, 1.5, 6, 0, 0, 0, 0}},
    {"pirate", {0, 0, 0, 0, 0, 0, 1, 2.5}},
    {"viking", {1.5, 0, 1, 0, 0, 0, 0, 0}},
    {"santa", {0, 0, 1.5, 2, 0, 0, 0, 0}},
    {"flower_crown", {0, 0, 0, 3, 3, 0, 0, 0}},
    {"hunter", {0, 0, 0, 0, 0, 1, 0, 0}},
    {"chef", {0, 0, 1, 3, 0, 0, 0, 0}},
    {"jester", {0, 2, 0, 0, 0, 0, 0, 0}},
    {"pumpkin", {1, 0, 0, 0, 0, 0, 0, 1.5}},
    {"knight_helm", {2.5, 0, 0, 0, 0, 0, 0, 0}},
    {"kabuto", {1, 0, 0, 0, 0, 0, 2.5, 0}},
    {"astronaut", {0, 0, 2, 0, 2, 0, 0, 0}},
    {"scout_hood", {0, 0.5, 0, 0, 3, 0, 0, 0}},
    {"shieldbearer_cap", {2, 0, 0, 0, 0, 0, 0, 0}},
    {"conqueror_helm", {1, 0, 0, 0, 0, 0.5, 0, 0}},
    {"victor_laurel", {0, 0, 0, 4, 0, 0, 1, 0}},
    {"warlord_helm", {1.5, 0, 0, 0, 0, 0, 2, 1}},
    {"explorer_hat", {0, 1.5, 0, 0, 2, 0, 0, 0}},
    {"usurper_crown", {2, 0, 0, 0, 0, 0, 2.5, 1}},
    {"broken_crown", {1, 0, 0, 0, 0, 0, 1.25, 0.5}},
    {"queens_coronet", {0, 0, 1.5, 0, 3, 0, 1.5, 0}},
    {"engineer", {1.5, 0, 0, 2, 0, 0, 0, 0}},
};

// Reads a whole resource as UTF-8 text. A file that cannot be opened gives an empty string, which
// section and innerBody turn into an empty body, so a missing picture never stops a catalogue from
// being built.
QString readArt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// A hat's art file is a whole document: what follows "<!-- back -->" up to "<!-- front -->" is
// the back layer, what follows "<!-- front -->" up to "</svg>" the front layer.
QString section(const QString &doc, const QString &from, const QString &to)
{
    // Without the opening marker there is no layer, and the result is empty.
    const qsizetype start = doc.indexOf(from);
    if (start < 0)
        return {};
    const qsizetype body = start + from.size();
    // The search starts behind the opening marker, so an earlier occurrence of the closing text
    // cannot cut the layer short.
    const qsizetype end = doc.indexOf(to, body);
    // A missing end marker takes everything to the end of the text. With "[b] x [f] y" and the
    // markers "[b]" and "[f]", body is 3 and end is 6, so the three characters between them are
    // trimmed to "x".
    return (end < 0 ? doc.mid(body) : doc.mid(body, end - body)).trimmed();
}

// A weapon's art file is a whole document in the view box "0 0 100 100"; its body is what lies
// between the root's opening tag and "</svg>".
QString innerBody(const QString &doc)
{
    // Starting at the root tag skips an XML declaration or comment before it, as long as that text
    // does not contain the same characters.
    const qsizetype open = doc.indexOf(QStringLiteral("<svg"));
    // The first closing bracket after the tag name ends the opening tag, so the root's attribute
    // values must not contain that character unescaped.
    const qsizetype openEnd = open < 0 ? -1 : doc.indexOf(u'>', open);
    // The last closing tag is taken, so an svg element nested in the art does not end the body
    // early.
    const qsizetype close = doc.lastIndexOf(QStringLiteral("</svg>"));
    // Covers a missing root tag, an opening tag that never ends, and a closing tag that is absent
    // (-1) or comes too early. Past this check the length below cannot be negative.
    if (openEnd < 0 || close < openEnd)
        return {};
    // Leaves out both tags: with openEnd 4 and close 10 it takes the five characters at 5 to 9.
    return doc.mid(openEnd + 1, close - openEnd - 1).trimmed();
}

} // namespace

// Joins each table row with the layers cut from its art file. Every call reads all the files
// again, so the result is meant to be built once and kept.
std::vector<Hat> buildHats()
{
    // Must come before the first readArt; with the resources unregistered, the hats would be built
    // with empty art and no error.
    initCosmeticsArt();
    std::vector<Hat> hats;
    hats.reserve(std::size(kHats));
    for (const HatRow &row : kHats) {
        Hat hat;
        // Ids are plain ASCII, so Latin-1 is enough; names are decoded as UTF-8 and may hold other
        // letters.
        hat.id = QString::fromLatin1(row.id);
        hat.name = QString::fromUtf8(row.name);
        hat.rarity = row.rarity;
        hat.crop = row.crop;
        hat.tinted = row.tinted;
        hat.lowGrip = row.lowGrip;
        // The row's fit and band numbers move together into the seat. For around and hover the
        // numbers are placeholders.
        hat.seat = HatSeat{row.fit, row.bandY, row.bandWidth, row.centerX};
        hat.box = row.box;
        const QString doc = readArt(QStringLiteral(":/cosmetics/hats/%1.svg").arg(hat.id));
        // The front layer ends at the first closing svg tag after its marker, unlike innerBody,
        // which looks for the last one.
        hat.front = section(doc, QStringLiteral("<!-- front -->"), QStringLiteral("</svg>"));
        // The row's flag decides whether a back layer exists, not the file. Without the flag
        // hat.back stays none even if the file has the marker; with the flag but no marker it
        // holds an empty string, so having a value does not prove that there is something to draw.
        if (row.back)
            hat.back = section(doc, QStringLiteral("<!-- back -->"), QStringLiteral("<!-- front -->"));
        hats.push_back(std::move(hat));
    }
    return hats;
}

// Works like buildHats, but a weapon has a single layer, so the whole inside of its document is
// the art.
std::vector<Weapon> buildWeapons()
{
    initCosmeticsArt();
    std::vector<Weapon> weapons;
    weapons.reserve(std::size(kWeapons));
    for (const WeaponRow &row : kWeapons) {
        Weapon w;
        w.id = QString::fromLatin1(row.id);
        w.name = QString::fromUtf8(row.name);
        w.rarity = row.rarity;
        // Copied as the table has them; the softening for battle is left to WeaponStats::inBattle.
        w.stats = row.stats;
        w.baseScale = row.baseScale;
        w.art = innerBody(readArt(QStringLiteral(":/cosmetics/weapons/%1.svg").arg(w.id)));
        weapons.push_back(std::move(w));
    }
    return weapons;
}

// Reads "kings_sword_" + variant from the weapon art folder. The variant goes into the file name
// unchanged, so it is case-sensitive, and one without a resource gives an empty string.
QString kingsSwordVariantArt(const QString &variant)
{
    // Called here too, so that this function does not depend on a catalogue having been built
    // first.
    initCosmeticsArt();
    return innerBody(readArt(QStringLiteral(":/cosmetics/weapons/kings_sword_%1.svg").arg(variant)));
}

// Reads no resources: a vehicle's picture path follows from its id. Icons are not unique (the
// cruiser, brawler, dart and buggy share one), so they cannot identify a vehicle.
std::vector<VehicleItem> buildVehicles()
{
    return {
        {QStringLiteral("cruiser"), QStringLiteral("Cruiser"), QStringLiteral("directions_car")},
        {QStringLiteral("speedboat"), QStringLiteral("Speedboat"), QStringLiteral("directions_boat")},
        {QStringLiteral("jetski"), QStringLiteral("Jet Ski"), QStringLiteral("surfing")},
        {QStringLiteral("hoverboard"), QStringLiteral("Hoverboard"), QStringLiteral("skateboarding")},
        {QStringLiteral("brawler"), QStringLiteral("Brawler"), QStringLiteral("directions_car")},
        {QStringLiteral("dart"), QStringLiteral("Dart"), QStringLiteral("directions_car")},
        {QStringLiteral("ram"), QStringLiteral("Ram"), QStringLiteral("local_shipping")},
        {QStringLiteral("buggy"), QStringLiteral("Buggy"), QStringLiteral("directions_car")},
    };
}

// Tier, pattern and effect must agree: plain rows have neither pattern nor effect, pattern rows
// have a pattern and no effect, and animated rows have an effect and no pattern. Nothing checks
// this when a row is added.
std::vector<BannerItem> buildBanners()
{
    using T = BannerTier;
    using P = BannerPattern;
    using E = BannerEffect;
    // Colours are written as 0xAARRGGBB, so the leading FF makes them opaque. The second colour
    // stays none, which differs from a black one.
    auto plain = [](const char *id, const char *name, QRgb c) {
        return BannerItem{
            QString::fromLatin1(id), QString::fromLatin1(name), T::plain, c, std::nullopt, P::none, E::none};
    };
    // Serves both two-coloured tiers, so the caller names the tier and passes none for whichever
    // of pattern and effect does not apply.
    auto two = [](const char *id, const char *name, T tier, QRgb c, QRgb c2, P p, E e) {
        return BannerItem{QString::fromLatin1(id), QString::fromLatin1(name), tier, c, c2, p, e};
    };
    return {
        plain("red", "Red", 0xFFD64545),
        plain("orange", "Orange", 0xFFEE8434),
        plain("yellow", "Yellow", 0xFFF2C94C),
        plain("green", "Green", 0xFF3FAE6A),
        plain("teal", "Teal", 0xFF2BA7A0),
        plain("blue", "Blue", 0xFF3D7BE0),
        plain("purple", "Purple", 0xFF8E5BD6),
        plain("pink", "Pink", 0xFFE56BA8),
        plain("black", "Black", 0xFF24242B),
        plain("white", "White", 0xFFEDEDF0),
        two("stripes", "Stripes", T::pattern, 0xFF2E5AA8, 0xFFF2F2F2, P::stripes, E::none),
        two("chevron", "Chevron", T::pattern, 0xFFB8322F, 0xFFF4D35E, P::chevron, E::none),
        two("checker", "Checker", T::pattern, 0xFF1F1F26, 0xFFE9E9EE, P::checker, E::none),
        two("stars", "Stars", T::pattern, 0xFF1C2E5C, 0xFFF7E08A, P::stars, E::none),
        two("waves", "Waves", T::pattern, 0xFF15707A, 0xFFA7E8E1, P::waves, E::none),
        two("runes", "Runes", T::pattern, 0xFF3A2A4F, 0xFFB794F6, P::runes, E::none),
        two("vice", "Vice", T::pattern, 0xFF1A0B2E, 0xFFFF3FA4, P::vice, E::none),
        two("aurora", "Aurora", T::animated, 0xFF0E2433, 0xFF5BF0B5, P::none, E::aurora),
        two("embers", "Embers", T::animated, 0xFF3B1210, 0xFFFF9A3C, P::none, E::embers),
        two("royal", "Royal", T::animated, 0xFF5B1A6E, 0xFFE8C46A, P::none, E::royal),
        two("storm", "Storm", T::animated, 0xFF2A3140, 0xFFCFE3FF, P::none, E::storm),
    };
}

// Gives the row as written, not yet halved: for the fedora, armor 1.5 where 0.75 is in force. The
// first row with the id wins.
std::optional<HatStats> bonusRow(const QString &hatId)
{
    for (const BonusRow &row : kBonuses)
        if (hatId == QLatin1String(row.id))
            return HatStats{row.values};
    // None tells a hat without a row apart from a row whose values are all zero.
    return std::nullopt;
}

} // namespace cosmetics
