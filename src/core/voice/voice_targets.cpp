/*
 * Turns a server channel or a direct-message call into what a join needs: target info, the
 * identity to show, permission bits and a media grant. A channel gets its permissions from the
 * supplied loader and its grant through the token cache. A call has fixed permissions and gets its
 * grant by joining through its port, where API errors become VoiceJoinRefused with a message key.
 */
#include "core/voice/voice_targets.h"

#include "core/api/api_errors.h"
#include "core/base/caught.h"
#include "core/dm/dm_call_service.h"
#include "core/l10n/translations.h"
#include "core/models/user.h"
#include "core/services/community/channel_service.h"
#include "core/voice/voice_token_cache.h"

namespace voice {

namespace {

QString jsonId(const Json &channel)
{
    const Json *id = json::member(channel, "id");
    if (!id || id->is_null())
        return QString();
    if (id->is_string())
        return QString::fromStdString(id->get<std::string>());
    // An id that is not a string is taken as its JSON text, so the number 42 gives "42".
    return QString::fromStdString(id->dump());
}

std::optional<QString> textMember(const std::optional<Json> &map, std::string_view key)
{
    if (!map)
        return std::nullopt;
    const Json *value = json::member(*map, key);
    return value ? json::text(*value) : std::nullopt;
}

VoiceIdentity shown(std::optional<QString> avatar, QString name)
{
    // Both kinds of target pass through here, so an empty name never reaches the others in the
    // room.
    if (name.isEmpty())
        name = i18n::tr(QStringLiteral("user"));
    return {std::move(avatar), std::move(name)};
}

} // namespace

// The id is read from m_channel, not from the moved-from parameter, so m_channel must be declared
// before m_id.
ChannelVoiceTarget::ChannelVoiceTarget(Json channel, CommunityTarget server, LoadPermissions permissions,
                                       VoiceTokenCache &tokens)
    : m_channel(std::move(channel)), m_id(jsonId(m_channel)), m_server(std::move(server)),
      m_permissions(std::move(permissions)), m_tokens(tokens)
{}

VoiceTargetInfo ChannelVoiceTarget::info() const
{
    return {VoiceTargetInfo::Kind::Channel, m_id, textMember(m_channel, "name").value_or(QString()), m_channel};
}

VoiceIdentity ChannelVoiceTarget::identity(const std::optional<User> &user,
                                           const std::optional<QString> &fallbackAvatarUrl,
                                           const std::optional<Json> &profileMap) const
{
    if (!user)
        return shown(fallbackAvatarUrl, i18n::tr(QStringLiteral("user")));
    // The name is the server profile's, then the user's display name, then the username. value_or
    // replaces only a missing value; an empty one is left to shown().
    QString name = textMember(profileMap, "display_name").value_or(user->displayName().value_or(user->username()));
    std::optional<QString> avatar = textMember(profileMap, "avatar_url");
    if (!avatar)
        avatar = user->avatarUrl() ? user->avatarUrl() : fallbackAvatarUrl;
    return shown(std::move(avatar), std::move(name));
}

QCoro::Task<ChannelPermissionsResult> ChannelVoiceTarget::loadPermissions()
{
    return m_permissions(m_id);
}

QCoro::Task<std::optional<MediaGrant>> ChannelVoiceTarget::fetchToken(QString displayName)
{
    return m_tokens.getOrFetch(m_server, roomName(), displayName);
}

DmCallTarget::DmCallTarget(QString conversationId, QString title, DmCallPort calls)
    : m_conversationId(std::move(conversationId)), m_title(std::move(title)), m_calls(std::move(calls))
{}

VoiceTargetInfo DmCallTarget::info() const
{
    return {VoiceTargetInfo::Kind::Call, m_conversationId, m_title, Json()};
}

VoiceIdentity DmCallTarget::identity(const std::optional<User> &user, const std::optional<QString> &fallbackAvatarUrl,
                                     const std::optional<Json> &) const
{
    if (!user)
        return shown(fallbackAvatarUrl, i18n::tr(QStringLiteral("user")));
    return shown(user->avatarUrl() ? user->avatarUrl() : fallbackAvatarUrl,
                 user->displayName().value_or(user->username()));
}

QCoro::Task<ChannelPermissionsResult> DmCallTarget::loadPermissions()
{
    ChannelPermissionsResult result;
    // A call asks no server for bits, so this task finishes without waiting.
    result.permissions = kCallPermissions;
    co_return result;
}

QCoro::Task<std::optional<MediaGrant>> DmCallTarget::fetchToken(QString)
{
    // An ended call gives no grant and no error, unlike a refused one, which throws.
    if (ended())
        co_return std::nullopt;
    auto joining = caught([&] { return m_calls.join(m_conversationId); });
    const Caught<std::optional<dm::DmCallJoin>> joined = co_await std::move(joining);
    if (joined.error) {
        try {
            // Rethrown to sort by type: an ApiException becomes a refusal with a message key, and
            // anything else leaves this coroutine unchanged.
            std::rethrow_exception(joined.error);
        } catch (const ApiException &e) {
            throw VoiceJoinRefused(refusalKey(e.status, e.code));
        }
    }
    // Tests both levels, the value caught() holds and the optional join inside it, since both are
    // dereferenced below.
    if (!joined.value || !*joined.value)
        throw VoiceJoinRefused(QStringLiteral("dm_call_failed"));
    // Set only once the join succeeded, so a refused or failed call never sets it here.
    m_joined = true;
    co_return MediaGrant{(*joined.value)->token, (*joined.value)->url};
}

// The order of the tests decides when status and code disagree: 429 with BLOCKED_BY_YOU gives
// dm_call_rate_limited, while 503 with CALLS_FRIENDS_ONLY gives dm_call_friends_only. A missing
// code counts as empty, so only the status can then match.
QString DmCallTarget::refusalKey(qint64 status, const std::optional<QString> &code)
{
    const QString c = code.value_or(QString());
    if (status == 429 || c == QLatin1String("RATE_LIMITED"))
        return QStringLiteral("dm_call_rate_limited");
    if (c == QLatin1String("BLOCKED_BY_YOU") || c == QLatin1String("BLOCKED_BY_THEM"))
        return QStringLiteral("dm_call_blocked");
    if (c == QLatin1String("CALLS_FRIENDS_ONLY"))
        return QStringLiteral("dm_call_friends_only");
    if (status == 503 || c == QLatin1String("CALLS_OFF"))
        return QStringLiteral("dm_call_unavailable");
    return QStringLiteral("dm_call_failed");
}

} // namespace voice
