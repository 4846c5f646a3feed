/*
 * Sends errors that reached no other handler to the log and to the callbacks given to install.
 * Toolkit errors and faults are logged first and then pass through forwardToolkitError, which
 * filters them; uncaught task errors go straight to captureException. The callbacks live in one
 * process-wide object, which install fills and resetForTesting empties. VebrinApplication::notify
 * feeds in exceptions that escape event handlers.
 */
#include "app/boot/error_hooks.h"

#include <exception>

#include "core/base/async.h"
#include "core/base/log.h"
#include "core/base/log_safe.h"
#include "core/base/process_flags.h"

namespace {

// The flag is separate from the callbacks because each of them may be empty even after install;
// every use tests its callback first.
struct Installed
{
    bool active = false;
    error_hooks::Reporting reporting;
};

// Process-wide: the toolkit's event hook and async's uncaught handler exist once per process.
Installed &hooks()
{
    static Installed installed;
    return installed;
}

// Without a filter installed, no error counts as noise.
bool isNoise(const QString &error)
{
    const auto &noise = hooks().reporting.isTeardownNoise;
    return noise && noise(error);
}

} // namespace

void error_hooks::install(Reporting reporting)
{
    // A second install replaces the whole set of callbacks; nothing is merged from the earlier
    // one.
    hooks().active = true;
    hooks().reporting = std::move(reporting);
    async::setErrorHandler([](const QString &where, const QString &what) { reportUncaught(where, what); });
}

bool error_hooks::installed()
{
    return hooks().active;
}

void error_hooks::resetForTesting()
{
    hooks() = {};
    async::setErrorHandler({});
}

namespace {

void forwardToolkitError(const QString &library, const QString &error, const QString &context)
{
    // Stops forwarding only. The callers have already logged the error, so image loader errors and
    // teardown noise still show up there.
    if (!hooks().active || library == QLatin1String(error_hooks::kImageLoaderLibrary) || isNoise(error))
        return;
    // The two destinations are independent: analytics gets the error even when error reporting was
    // not started.
    if (process_flags::errorReportingStarted() && hooks().reporting.reportingServiceHook)
        hooks().reporting.reportingServiceHook(library, error);
    if (hooks().reporting.captureException) {
        QVariantMap extra{{QStringLiteral("library"), library}};
        if (!context.isEmpty())
            extra.insert(QStringLiteral("context"), context);
        hooks().reporting.captureException(QString::fromLatin1(error_hooks::kToolkitSource), error, extra);
    }
}

} // namespace

void error_hooks::reportToolkitError(const QString &library, const QString &error, const QString &context)
{
    // The multi-argument arg() fills all markers in one pass, so a %1 inside the error text is not
    // taken for a marker.
    qCWarning(lcErrors).noquote() << QStringLiteral("Error caught by %1%2: %3")
                                         .arg(library,
                                              context.isEmpty() ? QString() : QStringLiteral(" (") + context + ')',
                                              logsafe::text(error));
    forwardToolkitError(library, error, context);
}

void error_hooks::reportFault(const QString &receiver, const QString &error)
{
    qCCritical(lcErrors).noquote()
        << QStringLiteral("Fault: an exception escaped an event handler%1 and reached the event loop: %2")
               .arg(receiver.isEmpty() ? QString() : QStringLiteral(" of ") + receiver, logsafe::text(error));
    forwardToolkitError(QString::fromLatin1(kWidgetsLibrary), error, receiver);
}

// Returns false on every path, so the result does not tell whether the error was forwarded.
bool error_hooks::reportUncaught(const QString &where, const QString &error)
{
    if (!hooks().active)
        return false;
    if (!isNoise(error) && hooks().reporting.captureException)
        hooks().reporting.captureException(QString::fromLatin1(kUncaughtSource), error,
                                           {{QStringLiteral("where"), where}});
    return false;
}

VebrinApplication::VebrinApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// An escaped exception is turned into a fault report, and the event counts as not handled. The
// receiver's class name serves as the context; it is empty for a null receiver.
bool VebrinApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString where = receiver ? QString::fromLatin1(receiver->metaObject()->className()) : QString();
        error_hooks::reportFault(where, async::describe(std::current_exception()));
        return false;
    }
}
