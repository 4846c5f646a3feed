/*
 * Keeps three process-wide flags in atomics, all false until set, so threads can read and set them
 * without a lock; the build number is looked up on the application object at each call.
 */
#include "core/base/process_flags.h"

#include <QCoreApplication>

#include <atomic>

namespace {
std::atomic_bool g_launchedFromAutostart{false};
std::atomic_bool g_errorReportingStarted{false};
std::atomic_bool g_holdingScreenShown{false};
} // namespace

bool process_flags::launchedFromAutostart()
{
    return g_launchedFromAutostart.load();
}

void process_flags::setLaunchedFromAutostart(bool value)
{
    g_launchedFromAutostart.store(value);
}

bool process_flags::errorReportingStarted()
{
    return g_errorReportingStarted.load();
}

void process_flags::setErrorReportingStarted(bool value)
{
    g_errorReportingStarted.store(value);
}

bool process_flags::holdingScreenShown()
{
    return g_holdingScreenShown.load();
}

void process_flags::setHoldingScreenShown(bool value)
{
    g_holdingScreenShown.store(value);
}

QString process_flags::buildNumber()
{
    const QCoreApplication *app = QCoreApplication::instance(); // the process's one application
    // A property that was never set gives an invalid QVariant, whose toString() is an empty
    // string.
    return app ? app->property("buildNumber").toString() : QString();
}
