/*
 * Builds a server description from the caller's URL and the server's JSON, then derives the name
 * to show: displayName falls back to host, which falls back to the raw URL.
 */
#include "core/models/offgrid_server_info.h"

#include <QUrl>

#include "core/base/json.h"
#include "core/models/record_rules.h"

namespace {
QString readRegistrationMode(const Json &object)
{
    // A missing or unknown mode becomes "invite", so needsInvite and isClosed can compare against
    // a closed set of three texts.
    const auto mode = rules::text(object, "registration_mode");
    if (mode && (*mode == QLatin1String("open") || *mode == QLatin1String("closed")))
        return *mode;
    return QStringLiteral("invite");
}
} // namespace

OffgridServerInfo OffgridServerInfo::fromJson(const QString &url, const Json &object)
{
    OffgridServerInfo info;
    info.m_url = url;
    info.m_serverId = rules::text(object, "server_id", {});
    info.m_offgrid = rules::flag(object, "offgrid");
    info.m_name = rules::text(object, "name", {});
    info.m_iconUrl = rules::text(object, "icon_url", {});
    info.m_ownerId = rules::text(object, "owner_id", {});
    info.m_registrationMode = readRegistrationMode(object);
    info.m_claimAvailable = rules::flag(object, "claim_available");
    // Stays optional, so an unreported count differs from zero.
    info.m_memberCount = rules::integer(object, "member_count");
    info.m_livekitUrl = rules::text(object, "livekit_url", {});
    return info;
}

QString OffgridServerInfo::host() const
{
    // Port and path are dropped. A bare host name without a scheme parses as a path with no host,
    // so the URL is returned whole.
    const QUrl parsed(m_url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return m_url;
    return parsed.host();
}

QString OffgridServerInfo::displayName() const
{
    return m_name.isEmpty() ? host() : m_name;
}
