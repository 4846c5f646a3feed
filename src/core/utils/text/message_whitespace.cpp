#include "core/utils/text/message_whitespace.h"

#include <QStringList>

#include "core/utils/text/text_basics.h"

namespace text {
namespace {

bool isFenceLine(const QString &line)
{
    qsizetype i = 0;
    while (i < line.size() && isWhiteSpace(line.at(i).unicode()))
        ++i;
    return QStringView(line).mid(i).startsWith(u"```");
}

} // namespace

QString collapseBlankLines(const QString &s)
{
    if (s.isEmpty())
        return s;
    QString normalised = s;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = normalised.split(QLatin1Char('\n'));

    QString out;
    out.reserve(normalised.size());
    bool wroteAny = false;
    int blanks = 0;
    bool inFence = false;
    const auto writeLine = [&](const QString &line) {
        if (wroteAny)
            out += blanks > 0 ? QStringLiteral("\n\n") : QStringLiteral("\n");
        out += line;
        wroteAny = true;
        blanks = 0;
    };
    for (const QString &line : lines) {
        const bool fence = isFenceLine(line);
        if (inFence && !fence) {
            if (wroteAny)
                out += QLatin1Char('\n');
            out += line;
            wroteAny = true;
            continue;
        }
        if (fence) {
            inFence = !inFence;
            writeLine(trimmedEnd(line));
            continue;
        }
        if (isBlank(line)) {
            if (wroteAny)
                ++blanks;
            continue;
        }
        writeLine(trimmedEnd(line));
    }
    return trimmed(out);
}

} // namespace text
