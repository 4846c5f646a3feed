/*
 * Hands links to an installable launcher and, in openExternalLink, falls back to the clipboard and
 * a notice when nothing opened. Launcher and clipboard writer sit in one process-wide pair of
 * hooks, where an empty function means the system default. openExternalLink and openSecureLink
 * turn a launcher's exception into a log line and false, whereas launchExternal lets it through.
 * openSecureLink checks the address first and then goes through launchExternal.
 */
#include "core/utils/links/open_link.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QHostAddress>
#include <QPointer>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/l10n/translations.h"
#include "core/utils/links/link_context.h"
#include "core/utils/links/link_uri.h"

namespace links {
namespace {

QCoro::Task<bool> systemLauncher(QUrl url)
{
    // The desktop services need a GUI application; in a console process, or with no application
    // object at all, the cast gives null and the answer is false.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        co_return false;
    co_return QDesktopServices::openUrl(url);
}

void systemClipboard(const QString &text)
{
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
}

struct LinkHooks
{
    ExternalLinkLauncher launcher;
    ClipboardWriter clipboard;
};

LinkHooks &linkHooks()
{
    static LinkHooks h;
    return h;
}

void linkLog(const QString &line)
{
    qCWarning(lcLinks).noquote() << QStringLiteral("[link] ") + line;
}

} // namespace

bool isOpenableLink(const QUrl &url)
{
    // Text without a scheme, such as a bare host name, has an empty one here and is not openable.
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto");
}

bool isSecureWebLink(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // QHostAddress reads only numeric addresses and looks nothing up, so any other host name gives
    // a null address and is refused over plain http.
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<bool> openExternalLink(LinkContext *rawContext, QString url)
{
    // The screen may be destroyed while the launcher is awaited; the QPointer then turns null
    // instead of dangling.
    QPointer<LinkContext> context(rawContext);
    bool opened = false;
    const auto parsed = uri::parse(url);
    if (parsed && isOpenableLink(*parsed)) {
        // A copy: the launcher must outlive the task it starts, whatever is installed meanwhile.
        const ExternalLinkLauncher launch = linkHooks().launcher ? linkHooks().launcher : ExternalLinkLauncher(systemLauncher);
        // The references stay good across the wait because both objects live in this coroutine's
        // frame. An exception ends up in launched.error with no value, which counts as not opened.
        auto task = caught([&launch, &parsed] { return launch(*parsed); });
        const Caught<bool> launched = co_await std::move(task);
        if (launched.error)
            linkLog(QStringLiteral("could not open ") + logsafe::url(url) + QStringLiteral(": ") +
                    logsafe::text(async::describe(launched.error)));
        opened = launched.value.value_or(false);
    }
    if (opened)
        co_return true;
    // The text is copied as it was given, not as parsed, so input that is no URL at all reaches
    // the clipboard too. The writer is looked up only now, after the launch has ended.
    try {
        if (linkHooks().clipboard)
            linkHooks().clipboard(url);
        else
            systemClipboard(url);
    } catch (...) {
        linkLog(QStringLiteral("could not copy the link: ") + async::describe(std::current_exception()));
    }
    if (context && context->isMounted())
        context->showSnackBar(i18n::tr(QStringLiteral("link_open_failed_copied")), kOpenFailedNotice);
    co_return false;
}

void openUrl(const QString &url, LinkContext *context)
{
    // Link and context go in as parameters, which are copied into the coroutine's frame; captures
    // would die with the temporary lambda at its first suspension.
    async::detach([](QString u, QPointer<LinkContext> c) -> QCoro::Task<> { co_await openExternalLink(c.data(), u); }(
                                                             url, context),
                  "open link");
}

QCoro::Task<bool> launchExternal(QUrl url)
{
    // The copy keeps a launcher's own captures alive until its task ends, even if
    // setExternalLinkLauncher replaces it meanwhile.
    const ExternalLinkLauncher launch =
        linkHooks().launcher ? linkHooks().launcher : ExternalLinkLauncher(systemLauncher);
    auto task = launch(std::move(url));
    const bool opened = co_await std::move(task);
    co_return opened;
}

QCoro::Task<bool> openSecureLink(QUrl url)
{
    // The check comes before anything is launched, so a refused address never reaches the
    // launcher. Unlike openExternalLink, a failure here touches neither clipboard nor screen.
    if (!isSecureWebLink(url)) {
        linkLog(QStringLiteral("refused to open ") + logsafe::url(url.toString()));
        co_return false;
    }
    auto task = caught([&url] { return launchExternal(url); });
    const Caught<bool> launched = co_await std::move(task);
    if (launched.error)
        linkLog(QStringLiteral("could not open ") + logsafe::url(url.toString()) + QStringLiteral(": ") +
                logsafe::text(async::describe(launched.error)));
    co_return launched.value.value_or(false);
}

void setExternalLinkLauncher(ExternalLinkLauncher launcher)
{
    linkHooks().launcher = std::move(launcher);
}

void setClipboardWriter(ClipboardWriter writer)
{
    linkHooks().clipboard = std::move(writer);
}

} // namespace links
