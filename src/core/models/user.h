#pragma once
// One account's profile as the central service or a self-hosted community server sends it:
// names, avatar, status, activity and music, worn cosmetics, accent colours, clan and birthday.
// Parsing is pure: the worn cosmetics the profile carried stay with it (worn()) for the session
// that takes it in.
#include <QHashFunctions>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"
#include "core/models/record_rules.h"
#include "core/models/worn_record.h"

// A birthday: month 1-12 and a day valid for that month in a leap year (29 February is valid).
class ProfileBirthday
{
public:
    ProfileBirthday() = default;
    ProfileBirthday(int month, int day) : m_month(month), m_day(day) {}

    // None unless `value` is an object whose "month" and "day" are numbers (a real is cut toward
    // zero) forming a valid date. Never throws.
    static std::optional<ProfileBirthday> tryParse(const Json &value);
    Json toJson() const;

    int month() const { return m_month; }
    int day() const { return m_day; }
    QString toString() const;
    friend bool operator==(const ProfileBirthday &, const ProfileBirthday &) = default;

private:
    int m_month = 1;
    int m_day = 1;
};

inline size_t qHash(const ProfileBirthday &b, size_t seed = 0)
{
    return qHashMulti(seed, b.month(), b.day());
}

class User
{
public:
    User() = default;
    // Throws RecordParseError when a text key or "birthday_public" holds another kind of value.
    static User fromJson(const Json &object);
    Json toJson() const;

    const QString &id() const { return m_id; }
    const QString &username() const { return m_username; }
    const std::optional<QString> &tag() const { return m_tag; }
    const std::optional<QString> &email() const { return m_email; }
    const std::optional<QString> &displayName() const { return m_displayName; }
    const std::optional<QString> &avatarUrl() const { return m_avatarUrl; }
    const std::optional<QString> &bio() const { return m_bio; }
    const QString &status() const { return m_status; }
    const std::optional<QString> &statusMessage() const { return m_statusMessage; }
    const std::optional<QString> &activityName() const { return m_activityName; }
    const std::optional<QString> &activityIcon() const { return m_activityIcon; }
    const std::optional<QString> &activityKind() const { return m_activityKind; }
    const std::optional<rules::TimeText> &activityUpdatedAt() const { return m_activityUpdatedAt; }
    const std::optional<QString> &activityDetails() const { return m_activityDetails; }
    const std::optional<QString> &activityState() const { return m_activityState; }
    const std::optional<rules::TimeText> &activityStartedAt() const { return m_activityStartedAt; }
    const std::optional<QString> &activityJoinId() const { return m_activityJoinId; }
    const std::optional<QString> &activityJoinVisibility() const { return m_activityJoinVisibility; }
    const std::optional<QString> &musicName() const { return m_musicName; }
    const std::optional<QString> &musicIcon() const { return m_musicIcon; }
    const std::optional<rules::TimeText> &musicUpdatedAt() const { return m_musicUpdatedAt; }
    bool voiceDeafened() const { return m_voiceDeafened; }
    bool isGuest() const { return m_isGuest; }
    const std::optional<rules::TimeText> &lastSeen() const { return m_lastSeen; }
    const std::optional<rules::TimeText> &createdAt() const { return m_createdAt; }
    const std::optional<QString> &wornHatId() const { return m_wornHatId; }
    const std::optional<QString> &wornHatSource() const { return m_wornHatSource; }
    const std::optional<QString> &wornWeaponId() const { return m_wornWeaponId; }
    const std::optional<QString> &wornWeaponSource() const { return m_wornWeaponSource; }
    const std::optional<QString> &accentColor() const { return m_accentColor; }
    const std::optional<QString> &accentSecondary() const { return m_accentSecondary; }
    const std::optional<QString> &clanTag() const { return m_clanTag; }
    const std::optional<QString> &clanServerId() const { return m_clanServerId; }
    const std::optional<QString> &clanServerName() const { return m_clanServerName; }
    bool clanBannerHidden() const { return m_clanBannerHidden; }
    const std::optional<ProfileBirthday> &birthday() const { return m_birthday; }
    // None: not stated.
    std::optional<bool> birthdayPublic() const { return m_birthdayPublic; }
    bool birthdayToday() const { return m_birthdayToday; }
    // The worn cosmetics the parse saw (clan included), for WornCosmetics::remember.
    const WornRecord &worn() const { return m_worn; }

    QString toString() const;
    friend bool operator==(const User &a, const User &b) { return a.m_id == b.m_id; }

private:
    QString m_id;
    QString m_username;
    std::optional<QString> m_tag;
    std::optional<QString> m_email;
    std::optional<QString> m_displayName;
    std::optional<QString> m_avatarUrl;
    std::optional<QString> m_bio;
    QString m_status = QStringLiteral("offline");
    std::optional<QString> m_statusMessage;
    std::optional<QString> m_activityName;
    std::optional<QString> m_activityIcon;
    std::optional<QString> m_activityKind;
    std::optional<rules::TimeText> m_activityUpdatedAt;
    std::optional<QString> m_activityDetails;
    std::optional<QString> m_activityState;
    std::optional<rules::TimeText> m_activityStartedAt;
    std::optional<QString> m_activityJoinId;
    std::optional<QString> m_activityJoinVisibility;
    std::optional<QString> m_musicName;
    std::optional<QString> m_musicIcon;
    std::optional<rules::TimeText> m_musicUpdatedAt;
    bool m_voiceDeafened = false;
    bool m_isGuest = false;
    std::optional<rules::TimeText> m_lastSeen;
    std::optional<rules::TimeText> m_createdAt;
    std::optional<QString> m_wornHatId;
    std::optional<QString> m_wornHatSource;
    std::optional<QString> m_wornWeaponId;
    std::optional<QString> m_wornWeaponSource;
    std::optional<QString> m_accentColor;
    std::optional<QString> m_accentSecondary;
    std::optional<QString> m_clanTag;
    std::optional<QString> m_clanServerId;
    std::optional<QString> m_clanServerName;
    bool m_clanBannerHidden = false;
    std::optional<ProfileBirthday> m_birthday;
    std::optional<bool> m_birthdayPublic;
    bool m_birthdayToday = false;
    WornRecord m_worn;
};

inline size_t qHash(const User &u, size_t seed = 0)
{
    return qHash(u.id(), seed);
}
