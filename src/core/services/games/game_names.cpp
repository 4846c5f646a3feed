#include "core/services/games/game_names.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>

#include "core/utils/text/text_basics.h"
#include "core/utils/text/text_cut.h"

namespace games {

namespace {

constexpr std::array<const char *, 5> kProcessSuffixes = {".exe", ".app", ".x86_64", ".x86", ".bin"};

constexpr std::array<const char *, 37> kSystemProcesses = {"applicationframehost",
                                                           "audiodg",
                                                           "backgroundtaskhost",
                                                           "conhost",
                                                           "crashpad_handler",
                                                           "csrss",
                                                           "ctfmon",
                                                           "dllhost",
                                                           "dwm",
                                                           "explorer",
                                                           "fontdrvhost",
                                                           "lockapp",
                                                           "lsass",
                                                           "msmpeng",
                                                           "registry",
                                                           "runtimebroker",
                                                           "searchapp",
                                                           "searchindexer",
                                                           "searchhost",
                                                           "services",
                                                           "shellexperiencehost",
                                                           "sihost",
                                                           "smss",
                                                           "spoolsv",
                                                           "startmenuexperiencehost",
                                                           "svchost",
                                                           "system",
                                                           "systemsettings",
                                                           "taskhostw",
                                                           "textinputhost",
                                                           "vebrin",
                                                           "widgets",
                                                           "widgetservice",
                                                           "wininit",
                                                           "winlogon",
                                                           "wmiprvse",
                                                           "wudfhost"};

// Each run of white space made one space, then trimmed.
QString collapseSpaces(const QString &s)
{
    QString out;
    out.reserve(s.size());
    bool inSpace = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        char32_t c = s[i].unicode();
        if (s[i].isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            out += s[i];
            out += s[i + 1];
            ++i;
            inSpace = false;
            continue;
        }
        if (text::isWhiteSpace(c)) {
            if (!inSpace)
                out += QLatin1Char(' ');
            inSpace = true;
        } else {
            out += s[i];
            inSpace = false;
        }
    }
    return text::trimmed(out);
}

QString cutName(const QString &name)
{
    if (name.size() <= kMaxGameNameUnits)
        return name;
    return text::trimmedEnd(text::cutToUnits(name, kMaxGameNameUnits));
}

} // namespace

QString normalizeProcessName(const QString &name)
{
    QString n = text::trimmed(name).toLower();
    for (const char *suffix : kProcessSuffixes) {
        const QLatin1String s(suffix);
        if (n.endsWith(s)) {
            n.chop(s.size());
            break;
        }
    }
    return n;
}

QString sanitizeGameName(const QString &name)
{
    return cutName(collapseSpaces(name));
}

QString guessGameName(const QString &process)
{
    const QString p = normalizeProcessName(process);
    QString spaced;
    spaced.reserve(p.size());
    for (const QChar c : p)
        spaced += (c == QLatin1Char('_') || c == QLatin1Char('-') || c == QLatin1Char('.')) ? QLatin1Char(' ') : c;
    QStringList parts;
    for (const QString &part : spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        parts << text::upperFirst(part);
    return sanitizeGameName(parts.join(QLatin1Char(' ')));
}

QString gameNameKey(const QString &name)
{
    return text::trimmed(name).toLower();
}

bool gameProcessIsReportable(const QString &process)
{
    if (process.isEmpty() || process.size() > 64)
        return false;
    for (const QChar c : process) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '.' || u == '_' || u == '-' ||
                        u == '\'' || u == ' ';
        if (!ok)
            return false;
    }
    return true;
}

bool isSystemProcess(const QString &process)
{
    return std::any_of(kSystemProcesses.begin(), kSystemProcesses.end(),
                       [&](const char *s) { return process == QLatin1String(s); });
}

std::optional<GameAddRefusal> checkGameAddition(bool alreadyAdded, const QString &name, const QString &process)
{
    if (process.isEmpty())
        return GameAddRefusal::emptyProcess;
    if (!gameProcessIsReportable(process))
        return GameAddRefusal::unreportableProcess;
    if (text::trimmed(name).isEmpty())
        return GameAddRefusal::emptyName;
    if (alreadyAdded)
        return GameAddRefusal::alreadyAdded;
    return std::nullopt;
}

QList<GameCandidate> buildGameCandidates(const std::vector<std::pair<QString, QString>> &library,
                                         const QHash<QString, QString> &known, const QString &query,
                                         const QList<ProcessRecord> &processes)
{
    const auto libraryName = [&library](const QString &p) -> const QString * {
        for (const auto &[process, name] : library)
            if (process == p)
                return &name;
        return nullptr;
    };
    QList<GameCandidate> out;
    QHash<QString, qsizetype> index;
    for (const ProcessRecord &record : processes) {
        const QString p = normalizeProcessName(record.process);
        if (p.isEmpty() || isSystemProcess(p))
            continue;
        const QString *fromLibrary = libraryName(p);
        const auto fromKnown = known.constFind(p);
        GameCandidate candidate;
        candidate.process = p;
        candidate.known = fromLibrary || fromKnown != known.constEnd();
        if (fromLibrary)
            candidate.name = *fromLibrary;
        else if (fromKnown != known.constEnd())
            candidate.name = *fromKnown;
        else {
            candidate.name = cutName(collapseSpaces(record.title));
            if (candidate.name.isEmpty())
                candidate.name = guessGameName(p);
        }
        const auto at = index.constFind(p);
        if (at != index.constEnd()) {
            if (out[*at].name == guessGameName(p))
                out[*at] = candidate;
            continue;
        }
        index.insert(p, out.size());
        out << candidate;
    }
    const QString q = text::trimmed(query).toLower();
    if (!q.isEmpty())
        out.removeIf([&q](const GameCandidate &c) { return !c.name.toLower().contains(q) && !c.process.contains(q); });
    std::stable_sort(out.begin(), out.end(), [](const GameCandidate &a, const GameCandidate &b) {
        if (a.known != b.known)
            return !a.known;
        return a.name.toLower() < b.name.toLower();
    });
    return out;
}

} // namespace games
