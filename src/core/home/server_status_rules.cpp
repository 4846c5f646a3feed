/*
 * Holds the pacing of hosting questions and the text formatting for a server that cannot be used.
 * The gate only keeps state: a caller asks mayAsk, marks the question as running with setInFlight,
 * then reports answered or failed. Neither report clears the running mark, so the caller has to
 * lower it too, or mayAsk keeps refusing.
 */
#include "core/home/server_status_rules.h"

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>

#include <cmath>
#include <memory>

namespace home {

bool HostingCheckGate::mayAsk(const QString &serverId, const QDateTime &now) const
{
    // One answered server is remembered at a time; an answer for another replaces it.
    if (m_answeredFor == serverId || m_inFlight)
        return false;
    // The pause is not tied to a server id: a failure for one holds back questions about the
    // others too. Exactly 30 s after the failure is still too early.
    return !m_retryAfter || now > *m_retryAfter;
}

void HostingCheckGate::answered(const QString &serverId)
{
    m_answeredFor = serverId;
    m_retryAfter.reset();
}

void HostingCheckGate::failed(const QString &serverId, const QDateTime &now, bool notFound)
{
    if (notFound) {
        answered(serverId);
        return;
    }
    m_retryAfter = now.addSecs(kRetryAfterFailure.count());
}

void HostingCheckGate::reset()
{
    m_answeredFor.reset();
    m_retryAfter.reset();
}

QString formatExportSize(qint64 bytes)
{
    constexpr qint64 kKb = 1024;
    constexpr qint64 kMb = kKb * 1024;
    constexpr qint64 kGb = kMb * 1024;
    if (bytes >= kGb)
        return QString::number(double(bytes) / double(kGb), 'f', 1) + QStringLiteral(" GB");
    if (bytes >= kMb)
        return QString::number(double(bytes) / double(kMb), 'f', 1) + QStringLiteral(" MB");
    // The unit is chosen before rounding: 1,536 bytes give "2 KB", and one byte short of a
    // megabyte gives "1024 KB".
    if (bytes >= kKb)
        return QString::number(std::llround(double(bytes) / double(kKb))) + QStringLiteral(" KB");
    return QString::number(bytes) + QStringLiteral(" B");
}

qint64 exportMinutes(qint64 expiresInSeconds)
{
    return std::llround(double(expiresInSeconds) / 60.0);
}

QString mediumDate(const QDate &date, const QString &localeName, const QString &skeleton)
{
    const icu::Locale locale(localeName.toUtf8().constData());
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return date.toString(Qt::ISODate);
    const icu::UnicodeString pattern = generator->getBestPattern(
        icu::UnicodeString(reinterpret_cast<const char16_t *>(skeleton.utf16()), int32_t(skeleton.size())), status);
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    icu::SimpleDateFormat format(pattern, locale, status);
    if (U_FAILURE(status))
        return date.toString(Qt::ISODate);
    // Noon UTC in a UTC formatter: the calendar day stays the one given.
    format.adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString(u"UTC")));
    const QDateTime noon(date, QTime(12, 0), Qt::UTC);
    icu::UnicodeString out;
    format.format(UDate(noon.toMSecsSinceEpoch()), out);
    // The ICU buffer need not end in a null, so the length is passed along.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace home
