/*
 * Reads a raw profile, which may lack keys or hold wrong types, and derives the facts a profile
 * view shows. Most strings pass through text(), where a missing or mistyped value becomes an empty
 * one, so callers check for emptiness alone. The birthday pill builds on publicBirthday and the
 * join id on mayJoinActivity. wornHatFacts takes a hat already chosen, while wornWeaponFacts
 * chooses the weapon itself; both set a reason only for an item the profile itself names as worn.
 */
#include "core/people/profile_facts.h"

#include "core/base/json.h"
#include "core/home/server_status_rules.h"
#include "core/l10n/translations.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/hat_tints.h"

namespace people {

namespace {

QString text(const Json &profile, const char *key)
{
    if (!profile.is_object())
        return {};
    const auto it = profile.find(key);
    return it != profile.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

QString profileShownName(const Json &profile)
{
    if (const QString display = text(profile, "display_name"); !display.isEmpty())
        return display;
    if (const QString username = text(profile, "username"); !username.isEmpty())
        return username;
    return i18n::tr(QStringLiteral("anonymous"));
}

QString profileHandle(const Json &profile)
{
    const QString username = text(profile, "username");
    return QLatin1Char('@') + (username.isEmpty() ? QStringLiteral("unknown") : username);
}

std::optional<ProfileBirthday> publicBirthday(const Json &profile)
{
    if (!profile.is_object())
        return std::nullopt;
    const auto shown = profile.find("birthday_public");
    // Only an explicit false hides the birthday: a missing or non-boolean flag lets it through.
    if (shown != profile.end() && shown->is_boolean() && !shown->get<bool>())
        return std::nullopt;
    const auto birthday = profile.find("birthday");
    return birthday == profile.end() ? std::nullopt : ProfileBirthday::tryParse(*birthday);
}

bool showsBirthdayPill(const Json &profile)
{
    if (!profile.is_object())
        return false;
    const auto today = profile.find("birthday_today");
    // Here the default is the other way round: anything but a true boolean means no pill, and a
    // hidden or unreadable birthday suppresses it even on the day.
    return today != profile.end() && today->is_boolean() && today->get<bool>() && publicBirthday(profile);
}

StatusPill statusPill(const QString &status)
{
    if (status == QLatin1String("online"))
        return {QStringLiteral("status_online"), StatusTone::online};
    if (status == QLatin1String("busy"))
        return {QStringLiteral("status_busy"), StatusTone::busy};
    if (status == QLatin1String("away"))
        return {QStringLiteral("status_away"), StatusTone::away};
    if (status == QLatin1String("offline"))
        return {QStringLiteral("status_offline"), StatusTone::other};
    // A status outside the four, an empty one included, gets its own text but shares offline's
    // tone.
    return {QStringLiteral("unknown"), StatusTone::other};
}

QStringList activityDetailLines(const Json &profile)
{
    QStringList lines;
    for (const char *key : {"activity_details", "activity_state"})
        if (const QString line = text(profile, key).trimmed(); !line.isEmpty())
            lines << line;
    return lines;
}

bool mayJoinActivity(const Json &profile, bool isFriend)
{
    const QString visibility = text(profile, "activity_join_visibility");
    if (visibility == QLatin1String("everyone"))
        return true;
    if (visibility == QLatin1String("nobody"))
        return false;
    // Friends only is the default, for a missing or unfamiliar visibility too.
    return isFriend;
}

std::optional<QString> activityJoinId(const Json &profile, bool activityActive, bool isMe, bool isFriend)
{
    if (!activityActive || isMe)
        return std::nullopt;
    const QString id = text(profile, "activity_join_id");
    if (id.isEmpty() || !mayJoinActivity(profile, isFriend))
        return std::nullopt;
    return id;
}

std::optional<QString> memberSince(const Json &profile, const QString &localeName)
{
    const QDateTime created = QDateTime::fromString(text(profile, "created_at"), Qt::ISODateWithMs);
    if (!created.isValid())
        return std::nullopt;
    // The day is taken after conversion to local time: 23:30 UTC falls on the next day in a zone
    // two hours ahead.
    return home::mediumDate(created.toLocalTime().date(), localeName);
}

std::optional<QString> shownHat(const std::optional<QString> &given, const Json &profile)
{
    return given ? given : cosmetics::resolveHatFromProfile(profile);
}

std::optional<WornHatFacts> wornHatFacts(const Json &profile, const std::optional<QString> &shownHat, bool isMe,
                                         const rewards::ReasonScope &scope)
{
    const cosmetics::Hat *hat = cosmetics::hatById(shownHat);
    if (!hat)
        return std::nullopt;
    WornHatFacts facts;
    facts.hatId = hat->id;
    facts.rarityName = cosmetics::nameOf(hat->rarity);
    facts.value =
        cosmetics::hatDisplayName(*hat) + QStringLiteral(" · ") + rewards::rewardRarityLabel(facts.rarityName);
    // value() works on objects only and throws for other JSON types, so anything else becomes a
    // null id.
    const Json worn = profile.is_object() ? profile.value("worn_hat_id", Json()) : Json();
    // The shown hat may come from the caller instead of the profile. worn_hat_source speaks of the
    // profile's own worn hat, so a reason is set only when both are the same hat; otherwise it
    // keeps its default.
    if (cosmetics::resolveGlobalHat(worn) == hat->id) {
        const QString itemId = QStringLiteral("hat:") + hat->id;
        const QString source = text(profile, "worn_hat_source");
        facts.reason = isMe ? rewards::rewardReasonForOwner(source, itemId, scope)
                            : rewards::rewardReasonNeutral(source, itemId, scope);
    }
    return facts;
}

std::optional<WornWeaponFacts> wornWeaponFacts(const Json &profile, const std::optional<QString> &knownWeapon,
                                               bool isMe, const rewards::ReasonScope &scope)
{
    const Json worn = profile.is_object() ? profile.value("worn_weapon_id", Json()) : Json();
    const std::optional<QString> own = cosmetics::resolveWeapon(worn);
    // The profile's own weapon wins; knownWeapon fills in only when the worn id resolves to none.
    const cosmetics::Weapon *weapon = cosmetics::weaponById(own ? own : knownWeapon);
    if (!weapon)
        return std::nullopt;
    WornWeaponFacts facts;
    facts.weaponId = weapon->id;
    facts.rarityName = cosmetics::nameOf(weapon->rarity);
    facts.value =
        cosmetics::weaponDisplayName(*weapon) + QStringLiteral(" · ") + rewards::rewardRarityLabel(facts.rarityName);
    // With knownWeapon in use own is empty, so the comparison fails and no reason is set:
    // worn_weapon_source speaks of the profile's own weapon.
    if (own == weapon->id) {
        const QString source = text(profile, "worn_weapon_source");
        const QString itemId = QStringLiteral("weapon:") + weapon->id;
        // Unlike for a hat, an empty source gives a reason only for a forge item. isForgeItem is
        // tested before the call because a scope may come without one.
        if (!source.isEmpty() || (scope.isForgeItem && scope.isForgeItem(itemId)))
            facts.reason = isMe ? rewards::rewardReasonForOwner(source, itemId, scope)
                                : rewards::rewardReasonNeutral(source, itemId, scope);
    }
    return facts;
}

} // namespace people
