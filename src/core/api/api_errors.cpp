/*
 * Gives the request failures their text, sorts failure text into kinds and logs what the safe
 * calls swallow. Exceptions build their text once, on construction, and failureText() brings any
 * exception to a string, which the classifier then searches for known phrases. The kinds thus
 * depend on wording, not on exception types.
 */
#include "core/api/api_errors.h"

#include "core/base/log.h"

#include "core/base/log_safe.h"

ApiException::ApiException(qint64 status_, QString error_, std::optional<QString> code_,
                           std::optional<QString> field_, std::optional<Json> body_,
                           std::optional<std::chrono::seconds> retryAfter_)
    : status(status_), error(std::move(error_)), code(std::move(code_)), field(std::move(field_)),
      body(std::move(body_)), retryAfter(retryAfter_)
{
    // what() returns a pointer into this array, so it is a member filled after the fields. Later
    // changes to the public fields don't show in it.
    m_what = toString().toUtf8();
}

QString ApiException::toString() const
{
    // Status 409 with error "taken" and field "name" gives "ApiException(409: taken, field:
    // name)".
    QString s = QStringLiteral("ApiException(") + QString::number(status) + QStringLiteral(": ") + error;
    if (code)
        s += QStringLiteral(", code: ") + *code;
    if (field)
        s += QStringLiteral(", field: ") + *field;
    return s + QLatin1Char(')');
}

NetworkException::NetworkException(QString message_) : message(std::move(message_))
{
    m_what = toString().toUtf8();
}

ReplyRefusedException::ReplyRefusedException(json::Refusal reason_)
    : NetworkException(QStringLiteral("Reply refused: ") + json::toString(reason_)), reason(reason_)
{}

QString toString(NetworkFailureKind kind)
{
    // Indexed by the enum's value, so the names must stay in the order of NetworkFailureKind, with
    // one for each kind.
    static const char *const names[] = {"dns",  "tls",       "tlsHandshake", "refused", "timeout",
                                        "http", "notVebrin", "notOffgrid",   "unknown"};
    return QStringLiteral("NetworkFailureKind.") + QLatin1String(names[int(kind)]);
}

NetworkFailureKind classifyNetworkFailure(const QString &t)
{
    auto any = [&t](std::initializer_list<const char *> needles) {
        for (const char *n : needles)
            if (t.contains(QLatin1String(n), Qt::CaseSensitive))
                return true;
        return false;
    };
    // The first match wins, so the order matters: a text with both "HandshakeException" and
    // "CERTIFICATE_VERIFY_FAILED" is `tls`, the more exact answer, not `tlsHandshake`. Case
    // counts. The kinds `http`, `notVebrin` and `notOffgrid` never come from here.
    if (any({"Failed host lookup", "nodename nor servname", "No address associated"}))
        return NetworkFailureKind::dns;
    if (any({"CERTIFICATE_VERIFY_FAILED"}))
        return NetworkFailureKind::tls;
    if (any({"HandshakeException", "TlsException", "TLSV1_ALERT", "WRONG_VERSION_NUMBER"}))
        return NetworkFailureKind::tlsHandshake;
    if (any({"Connection refused", "Connection failed", "errno = 111", "actively refused"}))
        return NetworkFailureKind::refused;
    if (any({"timed out", "TimeoutException"}))
        return NetworkFailureKind::timeout;
    return NetworkFailureKind::unknown;
}

QString failureText(std::exception_ptr error)
{
    // No error gives an empty text, which the classifier sorts as `unknown`.
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // ReplyRefusedException has no handler of its own and is caught as the NetworkException it
        // derives from.
        return e.toString();
    } catch (const NetworkException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

NetworkFailureKind classifyNetworkFailure(std::exception_ptr error)
{
    return classifyNetworkFailure(failureText(error));
}

namespace safe_call_detail {
void logFailure(const QString &name, std::exception_ptr error, bool voidCall)
{
    try {
        // `error` must hold an exception; the safe calls check that before they come here.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // A 404 stays quiet for calls with a result, which then return their fallback. Other
        // statuses are logged for them.
        if (voidCall || e.status == 404)
            return;
        qCInfo(lcApi).noquote() << QStringLiteral("API error in ") + name + QStringLiteral(": ") + QString::number(e.status) +
                                 QLatin1Char(' ') + logsafe::text(e.error);
    } catch (const NetworkException &e) {
        qCInfo(lcApi).noquote() << QStringLiteral("Network error in ") + name + QStringLiteral(": ") +
                                 logsafe::text(e.toString());
    } catch (...) {
        qCInfo(lcApi).noquote() << QStringLiteral("Error in ") + name + QStringLiteral(": ") +
                                 logsafe::text(failureText(std::current_exception()));
    }
}
} // namespace safe_call_detail
