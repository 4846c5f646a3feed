#pragma once
// How many bytes may be uploaded in a rolling window: per account, and for guest accounts also per
// network, so fresh guests from one place share one allowance. Kept in memory.
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>

namespace localsvc {

class UploadQuota
{
public:
    struct Limits
    {
        qint64 perAccountBytes = 256LL * 1024 * 1024;
        qint64 perGuestNetworkBytes = 128LL * 1024 * 1024;
        qint64 windowMs = 24LL * 3600 * 1000;
    };

    void setLimits(Limits limits) { m_limits = limits; }
    // Milliseconds until `bytes` more fit for the account (and the guest network when given); 0
    // when they fit now.
    qint64 waitMs(const QString &account, const QString &guestNetwork, qint64 bytes, qint64 nowMs);
    void charge(const QString &account, const QString &guestNetwork, qint64 bytes, qint64 nowMs);

private:
    using Entries = QList<QPair<qint64, qint64>>; // (time, bytes), oldest first
    qint64 waitOf(Entries &entries, qint64 limit, qint64 bytes, qint64 nowMs) const;

    Limits m_limits;
    QHash<QString, Entries> m_accounts;
    QHash<QString, Entries> m_networks;
};

} // namespace localsvc
