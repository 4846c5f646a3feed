/*
 * Formats a duration as a clock text, dropping part seconds, so 59,999 ms shows "0:59".
 */
#include "core/utils/format/countdown_format.h"

namespace display {

QString formatCountdown(std::chrono::milliseconds duration)
{
    const qint64 totalSeconds = std::max<qint64>(0, std::chrono::duration_cast<std::chrono::seconds>(duration).count());
    const qint64 hours = totalSeconds / 3600;
    // Wrapped at 60 because hours are shown apart: 3725 s is 62 minutes, which leaves 2 beside the
    // 1 hour.
    const qint64 minutes = (totalSeconds / 60) % 60;
    const QString seconds = QStringLiteral("%1").arg(totalSeconds % 60, 2, 10, QLatin1Char('0'));
    if (hours < 1)
        return QString::number(minutes) + QLatin1Char(':') + seconds;
    return QString::number(hours) + QLatin1Char(':') + QStringLiteral("%1").arg(minutes, 2, 10, QLatin1Char('0')) +
           QLatin1Char(':') + seconds;
}

} // namespace display
