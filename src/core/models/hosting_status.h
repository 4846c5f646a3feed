#pragma once
// The provisioning and lifecycle state of a server hosted by the service.
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class HostingStatus
{
public:
    static HostingStatus fromJson(const Json &object);

    const QString &serverId() const { return m_serverId; }
    const QString &subdomain() const { return m_subdomain; }
    // "small", "medium" or "large".
    const QString &size() const { return m_size; }
    // "provisioning", "running", "failed", "suspended" or "awaiting_payment".
    const QString &status() const { return m_status; }
    const QString &url() const { return m_url; }
    const QString &error() const { return m_error; }
    bool done() const { return m_done; }
    bool resuming() const { return m_resuming; }
    // Until when the data of a suspended server is kept.
    const std::optional<QDateTime> &deleteAfter() const { return m_deleteAfter; }
    // Until when the server's address is held while it awaits the payment.
    const std::optional<QDateTime> &reservedUntil() const { return m_reservedUntil; }
    // "pool_selected", "container_ready" or "dns_synced".
    const QString &phase() const { return m_phase; }
    const std::optional<QDateTime> &phaseAt() const { return m_phaseAt; }
    const std::optional<QDateTime> &startedAt() const { return m_startedAt; }
    bool reachable() const { return m_reachable; }

    bool isProvisioning() const { return m_status == QLatin1String("provisioning"); }
    bool isRunning() const { return m_status == QLatin1String("running"); }
    bool isFailed() const { return m_status == QLatin1String("failed"); }
    bool isSuspended() const { return m_status == QLatin1String("suspended"); }
    bool isAwaitingPayment() const { return m_status == QLatin1String("awaiting_payment"); }
    // The server process runs but does not answer yet.
    bool isStartingUp() const { return isRunning() && !m_reachable && m_startedAt.has_value(); }
    // Nothing more will change without the user: the provisioning screen polls until then.
    bool settled() const { return m_done && !m_resuming && !isStartingUp(); }

private:
    QString m_serverId;
    QString m_subdomain;
    QString m_size;
    QString m_status;
    QString m_url;
    QString m_error;
    bool m_done = false;
    bool m_resuming = false;
    std::optional<QDateTime> m_deleteAfter;
    std::optional<QDateTime> m_reservedUntil;
    QString m_phase;
    std::optional<QDateTime> m_phaseAt;
    std::optional<QDateTime> m_startedAt;
    bool m_reachable = false;
};
