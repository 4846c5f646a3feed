/*
 * Parses server members and their timeouts, writes members back, and works out what to show for a
 * member. Name and avatar prefer the member's own values and fall back to the embedded profile,
 * while the hat goes the other way round and asks the profile first. Timeouts are normalised to
 * UTC on reading, and the time left is computed from a time the caller passes in.
 */
#include "core/models/member.h"

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/models/attachment_url.h"
#include "core/models/record_rules.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace {
// ISO-8601 in UTC with milliseconds, as the server writes times.
QString utcText(const QDateTime &time)
{
    // The conversion comes first so that the text carries the UTC mark: 14:00 at +02:00 is written
    // as 12:00:00.000Z.
    return time.toUTC().toString(Qt::ISODateWithMs);
}
} // namespace

MemberTimeout::MemberTimeout(QDateTime until, QString reason) : m_until(std::move(until)), m_reason(std::move(reason))
{}

std::optional<MemberTimeout> MemberTimeout::tryParse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto untilText = rules::anyAsText(value, "until");
    if (!untilText || untilText->isEmpty())
        return std::nullopt;
    const auto until = rules::parseTime(*untilText);
    if (!until)
        return std::nullopt;
    return MemberTimeout(until->toUTC(), rules::anyAsText(value, "reason").value_or(QString()));
}

std::chrono::milliseconds MemberTimeout::remaining(qint64 nowMs) const
{
    // With an end at 10000, a now of 9000 leaves 1000 ms; a now of 12000 gives -2000, which is
    // raised to 0. At exactly 10000 the timeout already counts as expired.
    const qint64 left = m_until.toMSecsSinceEpoch() - nowMs;
    return std::chrono::milliseconds(left > 0 ? left : 0);
}

Member Member::fromJson(const Json &object)
{
    Member m;
    m.m_id = rules::text(object, {"member_id", "id"}, {});
    m.m_userId = rules::text(object, "user_id", {});
    m.m_nickname = rules::text(object, "nickname");
    m.m_avatarUrl = rules::text(object, "avatar_url");
    m.m_joinedAt = rules::text(object, "joined_at", {});
    m.m_roles = rules::recordList<Role>(object, "roles");
    m.m_wornHatId = rules::text(object, "worn_hat_id");
    // An empty object counts as no profile; otherwise effectiveName() would return that profile's
    // blank name instead of the translated fallback. Either key is accepted, but toJson() writes
    // "profiles".
    if (const Json *profile = rules::value(object, {"profiles", "profile"});
        profile && profile->is_object() && !profile->empty())
        m.m_profile = User::fromJson(*profile);
    const Json *role = rules::value(object, "role");
    // The type test must precede get_ref, which throws when the value is not a string.
    m.m_isOwner = role && role->is_string() && role->get_ref<const std::string &>() == "owner";
    m.m_isBot = rules::strictFlag(object, "is_bot", false);
    m.m_botOnline = rules::strictFlag(object, "bot_online", false);
    // This key holds the bare end time, so it is wrapped into the object shape tryParse expects;
    // the reason is then empty and isAutomatic() is false. Without the key, the member object
    // itself is searched for "until" and "reason".
    if (const Json *until = rules::value(object, "timed_out_until"))
        m.m_timeout = MemberTimeout::tryParse(Json{{"until", *until}});
    else
        m.m_timeout = MemberTimeout::tryParse(object);
    return m;
}

Json Member::toJson() const
{
    using rules::nullable;
    Json j = Json::object();
    j["id"] = m_id;
    j["user_id"] = m_userId;
    j["nickname"] = nullable(m_nickname);
    j["avatar_url"] = nullable(m_avatarUrl);
    j["joined_at"] = m_joinedAt;
    j["worn_hat_id"] = nullable(m_wornHatId);
    Json roles = Json::array();
    for (const Role &r : m_roles)
        roles.push_back(r.toJson());
    j["roles"] = std::move(roles);
    if (m_profile)
        j["profiles"] = m_profile->toJson();
    j["role"] = m_isOwner ? "owner" : "member";
    j["is_bot"] = m_isBot;
    j["bot_online"] = m_botOnline;
    // Only the end time is written, not the reason.
    if (m_timeout)
        j["timed_out_until"] = utcText(m_timeout->until());
    return j;
}

QString Member::effectiveName() const
{
    if (m_nickname && !m_nickname->isEmpty())
        return *m_nickname;
    if (m_profile) {
        if (m_profile->displayName())
            return *m_profile->displayName();
        return m_profile->username();
    }
    return i18n::tr(QStringLiteral("user"));
}

std::optional<QString> Member::effectiveAvatarUrl(const QString &serverBaseUrl) const
{
    // An empty avatar text counts as none. Only the member's own avatar is resolved against the
    // server; the profile's is returned as the profile gives it.
    if (m_avatarUrl && !m_avatarUrl->isEmpty())
        return models::resolveAttachmentUrl(*m_avatarUrl, serverBaseUrl);
    if (m_profile)
        return m_profile->avatarUrl();
    return std::nullopt;
}

std::optional<QString> Member::wornHat() const
{
    // A profile hat that the catalogue does not resolve does not end the search; the hats of the
    // roles are tried next.
    if (m_profile && m_profile->wornHatId()) {
        if (auto hat = cosmetics::resolveGlobalHat(Json(*m_profile->wornHatId())))
            return hat;
    }
    return legacyResolveWornHat(m_roles, m_wornHatId);
}

QString Member::toString() const
{
    return QStringLiteral("Member(userId: ") + m_userId + QStringLiteral(", nickname: ") +
           m_nickname.value_or(QStringLiteral("null")) + QLatin1Char(')');
}
