#pragma once
// Where errors end that nothing else caught: errors thrown while a widget handled an event or was
// built (the toolkit hook) and errors of tasks nobody awaited (the uncaught hook). Both print the
// error; once installed (core mode), they also hand it, filtered, to product analytics and, when
// it was started, to error reporting. Neither ever ends the process.
#include <QApplication>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace error_hooks {

// The name the image loader reports under; its errors are printed and go nowhere else.
inline constexpr auto kImageLoaderLibrary = "image resource service";
inline constexpr auto kWidgetsLibrary = "widgets library";
// Source tags of the analytics reports.
inline constexpr auto kToolkitSource = "toolkit_error";
inline constexpr auto kUncaughtSource = "uncaught_error";

struct Reporting
{
    // Product analytics: source tag, error text, extra properties.
    std::function<void(const QString &source, const QString &error, const QVariantMap &extra)> captureException;
    // Errors of shutting down (a closed socket, a cancelled request) that are not worth a report.
    std::function<bool(const QString &error)> isTeardownNoise;
    // The error-reporting service's own hook; called only when error reporting was started.
    std::function<void(const QString &library, const QString &error)> reportingServiceHook;
};

// Installs both hooks (the uncaught one through async's process-wide handler).
void install(Reporting reporting);
bool installed();
void resetForTesting();

// The toolkit hook. `context` describes where it happened (empty: unknown).
void reportToolkitError(const QString &library, const QString &error, const QString &context = {});
// What reached the application's notify(): an exception no edge caught, a fault of the program.
// Logged as such and handed on as a toolkit error of the widgets library.
void reportFault(const QString &receiver, const QString &error);
// The uncaught hook; false: not handled (there was no earlier hook to answer).
bool reportUncaught(const QString &where, const QString &error);

} // namespace error_hooks

// The application object: the last net. An exception that escapes an event handler (every slot
// and handler that can throw catches at its own edge, see core/base/edge.h) is logged as a fault
// and goes to the toolkit hook instead of ending the process.
class VebrinApplication : public QApplication
{
public:
    VebrinApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
