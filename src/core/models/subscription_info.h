#pragma once
// The payment subscription of a hosted server.
#include <QDateTime>
#include <QString>

#include <optional>

#include "core/base/json_fwd.h"

class SubscriptionInfo
{
public:
    // Fails (RecordParseError) without a valid "current_period_end", or with a "cancel_at" or
    // "server_id" of the wrong kind.
    static SubscriptionInfo fromJson(const Json &object);

    // "monthly" or "yearly".
    const QString &interval() const { return m_interval; }
    // The payment state; "past_due" and "canceled" are the ones the client acts on.
    const QString &status() const { return m_status; }
    // When the paid period ends (or renews), in local time.
    const QDateTime &currentPeriodEnd() const { return m_currentPeriodEnd; }
    // When a cancelled subscription stops, in local time.
    const std::optional<QDateTime> &cancelAt() const { return m_cancelAt; }

    bool isCanceled() const { return m_status == QLatin1String("canceled"); }
    bool isPastDue() const { return m_status == QLatin1String("past_due"); }
    // Cancelled at the end of the period, still running.
    bool isCanceling() const { return m_cancelAt.has_value() && !isCanceled(); }

private:
    QString m_interval;
    QString m_status;
    QDateTime m_currentPeriodEnd;
    std::optional<QDateTime> m_cancelAt;
};
