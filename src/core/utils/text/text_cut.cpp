#include "core/utils/text/text_cut.h"

#include <QTextBoundaryFinder>

#include "core/utils/text/text_basics.h"

namespace text {

QString cutToUnits(const QString &s, qsizetype maxUnits)
{
    if (s.size() <= maxUnits)
        return s;
    if (maxUnits <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    qsizetype fits = 0;
    while (finder.toNextBoundary() != -1 && finder.position() <= maxUnits)
        fits = finder.position();
    return s.left(fits);
}

QString initialOf(const QString &s, const QString &fallback)
{
    const QString t = trimmed(s);
    if (t.isEmpty())
        return fallback;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, t);
    const qsizetype end = finder.toNextBoundary();
    return t.left(end > 0 ? end : t.size()).toUpper();
}

} // namespace text
