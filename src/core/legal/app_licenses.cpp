/*
 * Registers the bundled notice texts with a licence registry and turns each into paragraphs on
 * demand. registerAppLicenses adds one lazy source per notice; collect later runs the sources one
 * after another, and each reads its Qt resource on a pool thread. A missing or blank asset becomes
 * an exception in loadNoticeParagraphs, which collect turns into a log line so that the other
 * notices still appear.
 */
#include "core/legal/app_licenses.h"

#include "core/base/log.h"

#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <stdexcept>
#include <utility>

// Resource initialisers of a static library are only linked in when something names them.
static void initLegalResources()
{
    // Q_INIT_RESOURCE cannot be used inside a namespace, so this wrapper sits at global scope.
    Q_INIT_RESOURCE(legal);
}

namespace {

QString readAsset(const QString &asset)
{
    QFile file(QStringLiteral(":/") + asset);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The notice is taken by value so that the coroutine frame holds its own copy across the wait.
QCoro::Task<QList<LicenseEntry>> noticeEntries(AppNotice notice)
{
    auto paragraphs = co_await loadNoticeParagraphs(notice.asset);
    co_return QList<LicenseEntry>{LicenseEntry{{notice.name}, paragraphs}};
}

} // namespace

void LicenseRegistry::addSource(Source source)
{
    m_sources.push_back(std::move(source));
}

QCoro::Task<QList<LicenseEntry>> LicenseRegistry::collect() const
{
    // Iterates over a copy, since addSource may run while a source is awaited and reallocate
    // m_sources.
    const std::vector<Source> sources = m_sources;
    QList<LicenseEntry> all;
    for (const Source &source : sources) {
        try {
            auto task = source();
            const QList<LicenseEntry> entries = co_await std::move(task);
            all.append(entries);
        } catch (const std::exception &e) {
            qCWarning(lcLegal).noquote() << "[legal] notice left out:" << e.what();
        }
    }
    co_return all;
}

const QList<AppNotice> &appNotices()
{
    static const QList<AppNotice> notices = {
        {QStringLiteral("Call ringtones"),
         QStringLiteral("assets/sounds/ringtones/NOTICE.txt")},
        {QStringLiteral("Tivro Dash sounds"), QStringLiteral("assets/sounds/credits/tivro_dash.txt")},
        {QStringLiteral("Soundboard sounds"), QStringLiteral("assets/sounds/credits/soundboard.txt")},
        {QStringLiteral("Interface sounds"),
         QStringLiteral("assets/sounds/credits/notifications.txt")},
        {QStringLiteral("Pet sprites"), QStringLiteral("assets/pets/credits/sprites.txt")},
        {QStringLiteral("Inter"), QStringLiteral("assets/legal/OFL-Inter.txt")},
        {QStringLiteral("Noto Sans Arabic"), QStringLiteral("assets/legal/OFL-NotoSansArabic.txt")},
        {QStringLiteral("Native libraries"), QStringLiteral("assets/legal/THIRD_PARTY_NOTICES.txt")},
        {QStringLiteral("GNU LGPL 3.0 (FFmpeg, mpv)"), QStringLiteral("assets/legal/LGPL-3.0.txt")},
        {QStringLiteral("GNU GPL 3.0 (FFmpeg, mpv)"), QStringLiteral("assets/legal/GPL-3.0.txt")},
    };
    return notices;
}

void registerAppLicenses(LicenseRegistry &registry)
{
    // The flag belongs to the registry, so a second registry still gets its own full set.
    if (std::exchange(registry.m_appNoticesAdded, true))
        return;
    initLegalResources();
    for (const AppNotice &notice : appNotices())
        registry.addSource([notice] { return noticeEntries(notice); });
}

QCoro::Task<QStringList> loadNoticeParagraphs(QString asset)
{
    auto future = QtConcurrent::run(readAsset, asset);
    const QString text = co_await std::move(future);
    if (text.trimmed().isEmpty())
        throw std::runtime_error(("notice asset missing or empty: " + asset).toStdString());
    QStringList lines = text.split(QLatin1Char('\n'));
    // Carriage returns go first so that blank CRLF lines at the end count as empty below:
    // "A\r\n\r\nB\r\n" ends as "A", "", "B". Blank lines in the middle stay.
    for (QString &line : lines)
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    co_return lines;
}
