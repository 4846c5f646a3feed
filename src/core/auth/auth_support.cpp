/*
 * Reduces JSON answers and stored exceptions to plain optional values and booleans for the sign-in
 * flows, and supplies their timer wait and random texts. The refusal checks rethrow the stored
 * exception to learn its type and let nothing escape.
 */
#include "core/auth/auth_support.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <memory>

#include "core/api/api_errors.h"
#include "core/base/async.h"
#include "core/base/clock.h"

namespace auth {

std::optional<QString> tokenText(const Json &answer, const char *key)
{
    if (!answer.is_object())
        return std::nullopt;
    const auto it = answer.find(key);
    if (it == answer.end() || it->is_null())
        return std::nullopt;
    // Dumping a string would keep its JSON quotes, so strings leave here; a number such as 42 goes
    // on and becomes "42".
    if (const auto text = json::text(*it))
        return text;
    return QString::fromUtf8(json::dump(*it));
}

bool isRefusal(std::exception_ptr error, qint64 status, const QString &code)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return (status == 0 || e.status == status) && e.code == code;
    } catch (...) {
        return false;
    }
}

std::optional<qint64> refusalStatus(std::exception_ptr error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e.status;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<> sleepOnTimers(TimerSource &timers, std::chrono::milliseconds delay)
{
    auto done = std::make_shared<async::CompletionSignal>();
    // The callback holds a bare pointer, so `done` must stay in this coroutine's frame until the
    // wait ends.
    const auto timer = timers.start(done.get(), delay, [signal = done.get()] { signal->complete(); });
    co_await done->wait();
}

QString generateNonce()
{
    // Sixteen characters match bounded(16), which yields 0 to 15 and so never picks the closing
    // zero byte.
    static const char kDigits[] = "abcdef0123456789";
    QString out;
    out.reserve(32);
    for (int i = 0; i < 32; ++i)
        out.append(QLatin1Char(kDigits[QRandomGenerator::system()->bounded(16)]));
    return out;
}

QString pkceChallenge(const QString &verifier)
{
    // The 32-byte digest encodes to 43 characters once its single "=" is dropped.
    const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace auth
