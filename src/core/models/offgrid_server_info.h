#pragma once
// The public description of a self-hosted community server, from its "/info" document.
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class OffgridServerInfo
{
public:
    // `url` is the base URL the caller fetched the document from.
    static OffgridServerInfo fromJson(const QString &url, const Json &object);

    const QString &url() const { return m_url; }
    const QString &serverId() const { return m_serverId; }
    bool offgrid() const { return m_offgrid; }
    const QString &name() const { return m_name; }
    const QString &iconUrl() const { return m_iconUrl; }
    const QString &ownerId() const { return m_ownerId; }
    // "open", "invite" or "closed".
    const QString &registrationMode() const { return m_registrationMode; }
    // The owner account can still be claimed with the claim token the server's setup printed.
    bool claimAvailable() const { return m_claimAvailable; }
    std::optional<qint64> memberCount() const { return m_memberCount; }
    // The media server its voice rooms use.
    const QString &livekitUrl() const { return m_livekitUrl; }

    // The host of `url`; the whole `url` when it does not parse or names no host.
    QString host() const;
    // `name` when not empty, else `host`.
    QString displayName() const;
    bool needsInvite() const { return m_registrationMode == QLatin1String("invite"); }
    bool isClosed() const { return m_registrationMode == QLatin1String("closed"); }

private:
    QString m_url;
    QString m_serverId;
    bool m_offgrid = false;
    QString m_name;
    QString m_iconUrl;
    QString m_ownerId;
    QString m_registrationMode;
    bool m_claimAvailable = false;
    std::optional<qint64> m_memberCount;
    QString m_livekitUrl;
};
