/*
 * Sorts a caught exception into one of four kinds and derives the user's line and the log line
 * from that kind alone. describeFailure fills the fields once; the text methods only read them, so
 * they can be called at any later time.
 */
#include "core/api/request_failure.h"

#include "core/base/log_safe.h"
#include "core/l10n/translations.h"

// Rethrows inside its own try block to find the type, so nothing escapes. The kind stays at its
// default, unreadable, for a null pointer, for other std exceptions and for foreign types; those
// differ only in `detail`.
RequestFailure describeFailure(std::exception_ptr error)
{
    RequestFailure failure;
    if (!error)
        return failure;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        failure.kind = RequestFailure::Kind::refused;
        failure.status = e.status;
        failure.code = e.code;
        failure.detail = e.error;
        failure.refusal = e;
    } catch (const NetworkException &e) {
        // The message is the client's own ("Request timed out", "Request failed: <described enum>").
        failure.kind = classifyNetworkFailure(e.message) == NetworkFailureKind::timeout
                           ? RequestFailure::Kind::timedOut
                           : RequestFailure::Kind::unreachable;
        failure.detail = e.message;
    } catch (const std::exception &e) {
        failure.detail = QString::fromUtf8(e.what());
    } catch (...) {
        failure.detail = QStringLiteral("unknown error");
    }
    return failure;
}

QString RequestFailure::textKey() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("request_failed_refused");
    case Kind::timedOut:
        return QStringLiteral("request_failed_timed_out");
    case Kind::unreachable:
        return QStringLiteral("request_failed_unreachable");
    case Kind::unreadable:
        // Leaves the switch for the return below it, so a value outside the enum gets the
        // unreadable text too.
        break;
    }
    return QStringLiteral("request_failed_unreadable");
}

QString RequestFailure::text() const
{
    return i18n::tr(textKey());
}

// Only a refusal has a status to print.
QString RequestFailure::logText() const
{
    switch (kind) {
    case Kind::refused:
        return QStringLiteral("API error ") + QString::number(status) + QStringLiteral(": ") + logsafe::text(detail);
    case Kind::timedOut:
    case Kind::unreachable:
        return QStringLiteral("Network error: ") + logsafe::text(detail);
    case Kind::unreadable:
        break;
    }
    return QStringLiteral("Error: ") + logsafe::text(detail);
}
