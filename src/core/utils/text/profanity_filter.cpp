#include "core/utils/text/profanity_filter.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <exception>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/preferences.h"
#include "core/utils/text/text_basics.h"

// Resource initialisers of a static library are only linked in when something names them.
static void initProfanityResources()
{
    Q_INIT_RESOURCE(profanity);
}

namespace {

// The entries of one table file: one per line, blank lines and "#" comments left out.
QStringList readTable(const QString &name)
{
    QFile file(QStringLiteral(":/profanity/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList entries;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        const QString entry = text::trimmed(line);
        if (!entry.isEmpty() && !entry.startsWith(QLatin1Char('#')))
            entries.append(entry);
    }
    return entries;
}

// A pattern that never matches, for a table that could not be read.
constexpr auto kNeverMatches = "(?!)";

struct Tables
{
    QSet<QString> whole;
    QRegularExpression start;
    QRegularExpression anywhere;
    // A word: letters, with single hyphens between runs of letters.
    QRegularExpression word{QStringLiteral("\\p{L}+(?:-\\p{L}+)*")};

    Tables()
    {
        initProfanityResources();
        for (const QString &w : readTable(QStringLiteral("whole.txt")))
            whole.insert(w.toLower());
        const QStringList starts = readTable(QStringLiteral("start.txt"));
        start.setPattern(starts.isEmpty() ? QString::fromLatin1(kNeverMatches)
                                          : QStringLiteral("^(?:") + starts.join(QLatin1Char('|')) + QLatin1Char(')'));
        const QStringList anywheres = readTable(QStringLiteral("anywhere.txt"));
        anywhere.setPattern(anywheres.isEmpty() ? QString::fromLatin1(kNeverMatches)
                                                : anywheres.join(QLatin1Char('|')));
        if (!start.isValid())
            start.setPattern(QString::fromLatin1(kNeverMatches));
        if (!anywhere.isValid())
            anywhere.setPattern(QString::fromLatin1(kNeverMatches));
        start.optimize();
        anywhere.optimize();
        word.optimize();
    }
};

const Tables &tables()
{
    static const Tables t;
    return t;
}

} // namespace

QCoro::Task<> ProfanityFilter::restore(const Preferences &prefs)
{
    bool on = false;
    try {
        on = prefs.flag(QString::fromLatin1(kPreferenceKey));
    } catch (const std::exception &) {
        on = false;
    }
    m_enabled.set(on);
    co_return;
}

QCoro::Task<bool> ProfanityFilter::setEnabled(Preferences &prefs, bool on)
{
    m_enabled.set(on);
    bool stored = false;
    try {
        stored = on ? prefs.setValue(QString::fromLatin1(kPreferenceKey), Json(true))
                               : prefs.remove(QString::fromLatin1(kPreferenceKey));
        if (!stored)
            qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] the profanity filter switch is kept for this run only");
    } catch (const std::exception &e) {
        // The switch stays as published for this run.
        qCWarning(lcPrefs).noquote() << QStringLiteral("[prefs] profanity filter switch not stored: ") +
                                            QString::fromUtf8(e.what());
    }
    co_return stored;
}

QString ProfanityFilter::mask(const QString &input)
{
    if (input.isEmpty())
        return input;
    const QString s = text::withValidUtf16(input);
    QString out;
    qsizetype copied = 0;
    auto it = tables().word.globalMatch(s);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString word = m.captured(0);
        if (!isSwearWord(word))
            continue;
        out += QStringView(s).mid(copied, m.capturedStart(0) - copied);
        out += QString(word.toUcs4().size(), QLatin1Char('*'));
        copied = m.capturedEnd(0);
    }
    if (copied == 0)
        return input;
    out += QStringView(s).mid(copied);
    return out;
}

bool ProfanityFilter::isSwearWord(const QString &word)
{
    if (word.isEmpty())
        return false;
    const Tables &t = tables();
    const QString lower = text::withValidUtf16(word).toLower();
    if (t.whole.contains(lower))
        return true;
    if (t.start.match(lower).hasMatch())
        return true;
    return t.anywhere.match(lower).hasMatch();
}
