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

QString firstCluster(const QString &s)
{
    if (s.isEmpty())
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    const qsizetype end = finder.toNextBoundary();
    return s.left(end > 0 ? end : 1);
}

QString upperFirst(const QString &s)
{
    const QString first = firstCluster(s);
    return first.toUpper() + s.mid(first.size());
}

QString initialOf(const QString &s, const QString &fallback)
{
    const QString first = firstCluster(trimmed(s));
    return first.isEmpty() ? fallback : first.toUpper();
}

} // namespace text
