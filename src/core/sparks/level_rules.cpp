/*
 * Checks what an admin enters for the supporter levels: thresholds, names and the roles a level
 * may grant. The two list checks walk the levels in order and return a translated message for the
 * first problem, or none when all pass. Levels count from 1 while lists count from 0.
 */
#include "core/sparks/level_rules.h"

#include <algorithm>

#include "core/l10n/translations.h"
#include "core/models/role.h"
#include "core/sparks/supporter_levels.h"

namespace sparks {

namespace {

QString defaultName(int level)
{
    return defaultLadder().at(level - 1).name();
}

// U+200D, the zero-width joiner, is absent from the list, so emoji joined with it pass.
bool invisible(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xAD || c == 0x200B || c == 0x200C || c == 0x200E ||
           c == 0x200F || c == 0x2028 || c == 0x2029 || (c >= 0x202A && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) ||
           c == 0xFEFF;
}

} // namespace

qint64 thresholdFromText(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > kThresholdDigitsMax)
        return 0;
    // Only ASCII digits pass, so "-5", "+5" and "1 000" all give 0, the same result as an entered
    // "0".
    for (const QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
    return t.toLongLong();
}

qint64 lowestThreshold(int level)
{
    // Integer division rounds an odd default down, and a level outside the range is read as the
    // nearest valid one.
    return defaultLadder().at(std::clamp(level, 1, kLevelCount) - 1).threshold / 2;
}

std::optional<QString> levelsProblem(const QList<qint64> &thresholds)
{
    // Entries past kLevelCount are ignored, and a shorter list is checked as far as it goes.
    for (int i = 0; i < std::min<int>(int(thresholds.size()), kLevelCount); ++i) {
        const int level = i + 1;
        const qint64 least = lowestThreshold(level);
        if (thresholds[i] < least)
            return i18n::trArgs(
                QStringLiteral("sparks_levels_too_low"),
                {{QStringLiteral("name"), defaultName(level)}, {QStringLiteral("min"), QString::number(least)}});
        if (i > 0 && thresholds[i] <= thresholds[i - 1])
            return i18n::trArgs(QStringLiteral("sparks_levels_not_rising"),
                                {{QStringLiteral("name"), defaultName(level)}});
    }
    return std::nullopt;
}

bool levelNameOk(const QString &name)
{
    // Counted in code points, so an emoji stored as a surrogate pair counts once. An empty name
    // passes.
    const QList<uint> points = name.trimmed().toUcs4();
    if (points.size() > kLevelNameMax)
        return false;
    return std::none_of(points.cbegin(), points.cend(), [](uint c) { return invisible(char32_t(c)); });
}

std::optional<QString> levelNamesProblem(const QStringList &names)
{
    for (int i = 0; i < std::min<int>(int(names.size()), kLevelCount); ++i)
        if (!levelNameOk(names[i]))
            return i18n::trArgs(QStringLiteral("sparks_levels_name_bad"),
                                {{QStringLiteral("name"), defaultName(i + 1)},
                                 {QStringLiteral("max"), QString::number(kLevelNameMax)}});
    return std::nullopt;
}

QList<Role> grantableLevelRoles(const QList<Role> &roles)
{
    QList<Role> out;
    for (const Role &r : roles)
        if (!r.isDefault() && (r.permissions() & kAdministratorBit) == 0)
            out.push_back(r);
    // Highest position first; the stable sort keeps roles of equal position in their incoming
    // order.
    std::stable_sort(out.begin(), out.end(), [](const Role &a, const Role &b) { return a.position() > b.position(); });
    return out;
}

} // namespace sparks
