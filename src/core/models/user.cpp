/*
 * Parses and writes user profiles, including the birthday and the worn cosmetics that travel with
 * a profile. User::fromJson fills the plain fields first, then hands the same JSON to
 * WornRecord::of, which keeps the cosmetic keys in raw form. User::toJson writes only the plain
 * fields, so keys held solely by the worn record, such as "worn_banner_id", are not written back.
 */
#include "core/models/user.h"

#include "core/base/json.h"

namespace {

// Days of each month in a leap year.
constexpr int kMonthLength[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

} // namespace

// A bad birthday gives none instead of an error, so it never costs the rest of the profile.
std::optional<ProfileBirthday> ProfileBirthday::tryParse(const Json &value)
{
    const Json *month = rules::value(value, "month");
    const Json *day = rules::value(value, "day");
    // Both must be numbers before numberValue is dereferenced below.
    if (!month || !day || !month->is_number() || !day->is_number())
        return std::nullopt;
    const qint64 m = *rules::numberValue(*month);
    const qint64 d = *rules::numberValue(*day);
    // The month range is tested before the table is indexed; the short-circuit keeps m - 1 within
    // 0..11. For 30 February, kMonthLength[1] is 29 and 30 > 29, so the result is none; 29
    // February passes, since no year is known.
    if (m < 1 || m > 12 || d < 1 || d > kMonthLength[m - 1])
        return std::nullopt;
    return ProfileBirthday(int(m), int(d));
}

Json ProfileBirthday::toJson() const
{
    return Json{{"month", m_month}, {"day", m_day}};
}

QString ProfileBirthday::toString() const
{
    return QStringLiteral("ProfileBirthday(%1/%2)").arg(m_month).arg(m_day);
}

// Copies the listed keys out of the profile unparsed, beside the already parsed accent colours and
// avatar URL. The caller passes the user id separately, so this works on any JSON that carries
// these keys.
WornRecord WornRecord::of(const QString &userId, const Json &profile, const std::optional<QString> &accentColor,
                          const std::optional<QString> &accentSecondary, const std::optional<QString> &avatarUrl,
                          bool withClan)
{
    static constexpr std::string_view kKeys[] = {
        "accent_color", "worn_weapon_id", "worn_banner_id",   "worn_vehicle_id",
        "clan_tag",     "clan_server_id", "clan_server_name", "avatar_animated_until"};
    Json keys = Json::object();
    // Only keys the profile holds are copied, so a key that was left out stays distinguishable
    // from one that was sent with a null value.
    for (std::string_view key : kKeys)
        if (rules::has(profile, key))
            keys[std::string(key)] = rules::raw(profile, key);
    // The keys pointer stays null when the profile carried none of them; readers must test it
    // before use.
    WornRecord record{userId, nullptr, accentColor, accentSecondary, avatarUrl, withClan};
    // Shared and const: copies of a User point to the same JSON instead of duplicating it.
    if (!keys.empty())
        record.keys = std::make_shared<const Json>(std::move(keys));
    return record;
}

// Unset optional texts stay none, while id and username fall back to empty strings. Since users
// compare and hash by id alone, profiles without an id all count as equal.
User User::fromJson(const Json &o)
{
    User u;
    u.m_id = rules::text(o, "id", QString());
    u.m_username = rules::text(o, "username", QString());
    u.m_tag = rules::text(o, "tag");
    u.m_email = rules::text(o, "email");
    u.m_displayName = rules::text(o, "display_name");
    u.m_avatarUrl = rules::text(o, "avatar_url");
    u.m_bio = rules::text(o, "bio");
    // The same default as the member initialiser, so a profile without a status reads as offline.
    u.m_status = rules::text(o, "status", QStringLiteral("offline"));
    u.m_statusMessage = rules::text(o, "status_message");
    u.m_activityName = rules::text(o, "activity_name");
    u.m_activityIcon = rules::text(o, "activity_icon");
    u.m_activityKind = rules::text(o, "activity_kind");
    u.m_activityUpdatedAt = rules::timeText(o, "activity_updated_at");
    u.m_activityDetails = rules::text(o, "activity_details");
    u.m_activityState = rules::text(o, "activity_state");
    u.m_activityStartedAt = rules::timeText(o, "activity_started_at");
    u.m_activityJoinId = rules::text(o, "activity_join_id");
    u.m_activityJoinVisibility = rules::text(o, "activity_join_visibility");
    u.m_musicName = rules::text(o, "music_name");
    u.m_musicIcon = rules::text(o, "music_icon");
    u.m_musicUpdatedAt = rules::timeText(o, "music_updated_at");
    u.m_voiceDeafened = rules::flag(o, "voice_deafened");
    u.m_isGuest = rules::flag(o, "is_guest");
    u.m_lastSeen = rules::timeText(o, "last_seen");
    u.m_createdAt = rules::timeText(o, "created_at");
    u.m_wornHatId = rules::text(o, "worn_hat_id");
    u.m_wornHatSource = rules::text(o, "worn_hat_source");
    u.m_wornWeaponId = rules::text(o, "worn_weapon_id");
    u.m_wornWeaponSource = rules::text(o, "worn_weapon_source");
    u.m_accentColor = rules::text(o, "accent_color");
    u.m_accentSecondary = rules::text(o, "accent_secondary");
    u.m_clanTag = rules::text(o, "clan_tag");
    u.m_clanServerId = rules::text(o, "clan_server_id");
    u.m_clanServerName = rules::text(o, "clan_server_name");
    u.m_clanBannerHidden = rules::flag(o, "clan_banner_hidden");
    // The raw value goes to tryParse, which sorts out absent and malformed birthdays alike.
    u.m_birthday = ProfileBirthday::tryParse(rules::raw(o, "birthday"));
    u.m_birthdayPublic = rules::strictFlag(o, "birthday_public");
    u.m_birthdayToday = rules::flag(o, "birthday_today");

    // Must stay after the fields above, because it takes the id, accent colours and avatar URL
    // from u rather than parsing them again.
    u.m_worn = WornRecord::of(u.m_id, o, u.m_accentColor, u.m_accentSecondary, u.m_avatarUrl, /*withClan=*/true);
    return u;
}

// Unset values are written in two ways: most keys appear with null, while tag, email, the accent
// colours and the birthday keys are left out. Keep a key in its group when editing, as a reader
// may tell null from absent.
Json User::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["username"] = m_username;
    if (m_tag)
        j["tag"] = *m_tag;
    if (m_email)
        j["email"] = *m_email;
    j["display_name"] = nullable(m_displayName);
    j["avatar_url"] = nullable(m_avatarUrl);
    j["bio"] = nullable(m_bio);
    j["status"] = m_status;
    j["status_message"] = nullable(m_statusMessage);
    j["activity_name"] = nullable(m_activityName);
    j["activity_icon"] = nullable(m_activityIcon);
    j["activity_kind"] = nullable(m_activityKind);
    j["activity_updated_at"] = nullable(m_activityUpdatedAt);
    j["activity_details"] = nullable(m_activityDetails);
    j["activity_state"] = nullable(m_activityState);
    j["activity_started_at"] = nullable(m_activityStartedAt);
    j["activity_join_id"] = nullable(m_activityJoinId);
    j["activity_join_visibility"] = nullable(m_activityJoinVisibility);
    j["music_name"] = nullable(m_musicName);
    j["music_icon"] = nullable(m_musicIcon);
    j["music_updated_at"] = nullable(m_musicUpdatedAt);
    j["voice_deafened"] = m_voiceDeafened;
    j["is_guest"] = m_isGuest;
    j["last_seen"] = nullable(m_lastSeen);
    j["created_at"] = nullable(m_createdAt);
    j["worn_hat_id"] = nullable(m_wornHatId);
    j["worn_hat_source"] = nullable(m_wornHatSource);
    j["worn_weapon_id"] = nullable(m_wornWeaponId);
    j["worn_weapon_source"] = nullable(m_wornWeaponSource);
    if (m_accentColor)
        j["accent_color"] = *m_accentColor;
    if (m_accentSecondary)
        j["accent_secondary"] = *m_accentSecondary;
    j["clan_tag"] = nullable(m_clanTag);
    j["clan_server_id"] = nullable(m_clanServerId);
    j["clan_server_name"] = nullable(m_clanServerName);
    // Written only when true, unlike "voice_deafened" and "is_guest", which are written either
    // way.
    if (m_clanBannerHidden)
        j["clan_banner_hidden"] = true;
    if (m_birthday)
        j["birthday"] = m_birthday->toJson();
    // Tests whether an answer is held, not its value: a stated false is still written.
    if (m_birthdayPublic)
        j["birthday_public"] = *m_birthdayPublic;
    if (m_birthdayToday)
        j["birthday_today"] = true;
    return j;
}

QString User::toString() const
{
    return QStringLiteral("User(id: %1, username: %2)").arg(m_id, m_username);
}
