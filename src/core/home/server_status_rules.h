#pragma once
// What the panes of an unusable server work out without widgets: the gate that keeps the
// hosting-state questions to the central service to one at a time (and none again for an
// answered server, none for 30 s after a failure), the texts of a data export and the deletion
// date of a suspended server.
#include <QDateTime>
#include <QString>

#include <chrono>
#include <optional>

namespace home {

class HostingCheckGate
{
public:
    static constexpr std::chrono::seconds kRetryAfterFailure{30};

    // No question for the answered server or while one runs; after a failure, only once the
    // pause is over.
    bool mayAsk(const QString &serverId, const QDateTime &now) const;
    void answered(const QString &serverId);
    // A 404 (`notFound`) counts as an answer: the server is not hosted, so it is not asked about
    // again until reset.
    void failed(const QString &serverId, const QDateTime &now, bool notFound);
    // Forgets the answer and the pause (a running question keeps running).
    void reset();
    void setInFlight(bool inFlight) { m_inFlight = inFlight; }
    bool inFlight() const { return m_inFlight; }

private:
    std::optional<QString> m_answeredFor;
    bool m_inFlight = false;
    std::optional<QDateTime> m_retryAfter;
};

// "1023 B", "2 KB" (no decimals), "1.0 MB", "1.0 GB" (one decimal), in units of 1,024.
QString formatExportSize(qint64 bytes);
// A link lifetime in whole minutes, halves rounded away from zero.
qint64 exportMinutes(qint64 expiresInSeconds);
// `date` in `skeleton` ("yMMMd" unless told; "MMMMd" for a day and month, "LLLL" for a month's own
// name) of `localeName` (ICU's pattern generator); the ISO date when ICU has no pattern for it.
QString mediumDate(const QDate &date, const QString &localeName, const QString &skeleton = QStringLiteral("yMMMd"));

} // namespace home
