/*
 * Decides whether a TLS connection whose certificate raised errors may go on, by comparing the
 * certificate's SHA-256 digest with the one pinned under its "host:port" key. The sslErrors
 * handlers connected by installCertificatePinning() and attachPinCheck() both go through
 * acceptByPin(), which asks the installed getter for the store and calls checkCertificate(). A
 * refusal is left in a single slot that takeRejection() empties. load() fills the pin table from
 * one JSON text, while pin() and unpin() change the table in memory first and then write it back
 * whole.
 */
#include "core/api/trust_store.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QWebSocket>

#include "core/api/http.h"
#include "core/api/request_failure.h"
#include "core/base/async.h"
#include "core/base/json.h"
#include "core/base/log.h"
#include "core/base/secret_store.h"

namespace {
constexpr auto kPinsKey = "offgrid_cert_pins";

// The store the installed pin check asks; empty until installCertificatePinning().
std::function<TrustStore &()> &pinningStore()
{
    // Built on the first call, so it does not depend on the order in which other statics are
    // initialised.
    static std::function<TrustStore &()> store;
    return store;
}

bool pinningInstalled()
{
    return bool(pinningStore());
}

// Accepts the connection when every error is about the peer's certificate and the pin matches.
bool acceptByPin(const QList<QSslError> &errors, const QSslCertificate &certificate, const QUrl &url)
{
    // The getter is tested before it is called below, because calling an empty std::function
    // throws.
    if (certificate.isNull() || errors.isEmpty() || !pinningStore())
        return false;
    const qint64 port = url.port(443);
    return pinningStore()().checkCertificate(certificate, url.host(), port);
}

void trustLog(const QString &line)
{
    qCWarning(lcTrust).noquote() << QStringLiteral("[trust] ") + line;
}

// The whole table becomes one JSON object of "host:port" to digest. An empty table gives an empty
// object, which load() reads back as a table without pins rather than as nothing stored.
QString pinsText(const QHash<QString, QString> &pins)
{
    Json object = Json::object();
    for (auto it = pins.constBegin(); it != pins.constEnd(); ++it)
        object[it.key().toStdString()] = it.value();
    return json::dumpText(object);
}

// Both parameters are taken by value so that the coroutine frame owns them while the write is
// pending.
QCoro::Task<> storePins(std::shared_ptr<SecretStore> secrets, QHash<QString, QString> pins)
{
    const QString key = QLatin1String(kPinsKey);
    const QString text = pinsText(pins);
    co_await secrets->write(key, text);
}
} // namespace

QString RejectedCertificate::displayFingerprint() const
{
    const QString upper = sha256.toUpper();
    QStringList pairs;
    // Two digits per step: "ab12cd" becomes "AB:12:CD", and a full SHA-256 digest gives 32 pairs.
    for (int i = 0; i < upper.size(); i += 2)
        pairs << upper.mid(i, 2);
    return pairs.join(QLatin1Char(':'));
}

QString TrustStore::digestOf(const QSslCertificate &certificate)
{
    // toHex() writes lower-case digits, and checkCertificate() compares exactly, which is why
    // pin() lower-cases what it is given.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex());
}

QCoro::Task<> TrustStore::load()
{
    // Tested after the await before m_pins is touched, since this object may be destroyed while
    // the read is pending.
    async::OwnerGuard guard(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets(); // held across the await
    const QString key = QLatin1String(kPinsKey);
    // The stored pins: none to change when nothing is stored or it is no object; an unreadable
    // text trusts no pin.
    const auto pinsOf = [](const std::optional<QString> &stored) -> std::optional<QHash<QString, QString>> {
        if (!stored || stored->isEmpty())
            return std::nullopt;
        const auto parsed = json::parse(stored->toUtf8());
        if (!parsed)
            return QHash<QString, QString>();
        if (!parsed->is_object())
            return std::nullopt;
        QHash<QString, QString> pins;
        // A value that is no string is kept as its JSON text. The number 12 becomes "12", which
        // can equal no 64-digit digest, so the entry accepts no certificate but still marks the
        // host as pinned.
        for (auto it = parsed->begin(); it != parsed->end(); ++it)
            pins.insert(QString::fromStdString(it.key()), it->is_string() ? *json::text(*it) : json::dumpText(*it));
        return pins;
    };
    auto reading = caught([&] { return secrets->read(key); }, pinsOf);
    Caught<std::optional<QHash<QString, QString>>> read = co_await std::move(reading);
    if (read.error) {
        // No pin is trusted until they can be read.
        if (guard)
            m_pins.clear();
        trustLog(QStringLiteral("certificate pins could not be read: ") + async::describe(read.error));
        co_return;
    }
    // The outer optional belongs to Caught and the inner one is the result of pinsOf: an empty
    // inner one leaves m_pins as it is. Otherwise the table is replaced, not merged, so load()
    // belongs before the first pin().
    if (guard && *read.value)
        m_pins = std::move(**read.value);
}

QCoro::Task<bool> TrustStore::pin(QString hostPort, QString sha256)
{
    auto next = m_pins;
    // A host that already has a pin gets the new digest in its place; there is one digest per
    // "host:port".
    next.insert(hostPort, sha256.toLower());
    m_pins = next;                                                   // holds for this run even when it cannot be stored
    const std::shared_ptr<SecretStore> secrets = m_secrets();        // held across the await
    auto writing = caught(storePins(secrets, next));
    const Caught<void> written = co_await std::move(writing);
    // From here on only locals and parameters are used, so no guard is needed should the store be
    // gone after the await.
    if (written.error)
        trustLog(QStringLiteral("pin for ") + hostPort + QStringLiteral(" could not be stored: ") +
                 async::describe(written.error) + QStringLiteral("; it holds for this run only"));
    co_return !written.error;
}

QCoro::Task<bool> TrustStore::unpin(QString hostPort)
{
    auto next = m_pins;
    // Removing a key that is not there changes nothing, yet the table is still written.
    next.remove(hostPort);
    m_pins = next;                                                   // holds for this run even when it cannot be stored
    const std::shared_ptr<SecretStore> secrets = m_secrets();        // held across the await
    auto writing = caught(storePins(secrets, next));
    const Caught<void> written = co_await std::move(writing);
    if (written.error)
        trustLog(QStringLiteral("pin for ") + hostPort + QStringLiteral(" could not be removed: ") +
                 async::describe(written.error) + QStringLiteral("; it returns at the next start"));
    co_return !written.error;
}

std::optional<QString> TrustStore::pinFor(const QString &hostPort) const
{
    auto it = m_pins.constFind(hostPort);
    return it == m_pins.constEnd() ? std::nullopt : std::optional<QString>(*it);
}

std::optional<RejectedCertificate> TrustStore::takeRejection()
{
    auto taken = std::move(m_lastRejection);
    // Moving from an optional leaves it engaged, so without the reset a second call would hand out
    // an emptied rejection instead of none.
    m_lastRejection.reset();
    return taken;
}

bool TrustStore::checkCertificate(const QSslCertificate &certificate, const QString &host, qint64 port)
{
    // Built the same way as RejectedCertificate::hostPort(), so a pin made from a rejection's
    // hostPort() and sha256 is found here on the next attempt.
    const QString key = host + QLatin1Char(':') + QString::number(port);
    const QString digest = digestOf(certificate);
    const auto pinned = pinFor(key);
    if (pinned && *pinned == digest)
        return true;
    RejectedCertificate rejected;
    rejected.host = host;
    rejected.port = port;
    rejected.sha256 = digest;
    rejected.issuer = certificate.issuerDisplayName();
    if (const QDateTime end = certificate.expiryDate(); end.isValid())
        rejected.validUntil = end;
    // True when the host has a pin with another digest, false when it has none; this tells a
    // changed certificate from one seen for the first time.
    rejected.pinChanged = pinned.has_value();
    // Only the latest refusal is kept: one not taken yet is overwritten.
    m_lastRejection = std::move(rejected);
    return false;
}

void installCertificatePinning(std::function<TrustStore &()> trustStore)
{
    // Read again at each TLS error, so a second call also changes the store that clients hooked
    // earlier will ask.
    pinningStore() = std::move(trustStore);
    http::setClientHook([](QNetworkAccessManager *client) {
        // The client is the context object, so the connection ends with it. Qt wants
        // ignoreSslErrors() called from within the slot, before the signal returns, so this must
        // stay a direct connection.
        QObject::connect(client, &QNetworkAccessManager::sslErrors, client,
                         [](QNetworkReply *reply, const QList<QSslError> &errors) {
                             if (acceptByPin(errors, reply->sslConfiguration().peerCertificate(), reply->url()))
                                 reply->ignoreSslErrors(errors);
                         });
    });
}

bool certificatePinningInstalled()
{
    return pinningInstalled();
}

void attachPinCheck(QWebSocket *socket)
{
    if (!pinningInstalled())
        return;
    QObject::connect(socket, &QWebSocket::sslErrors, socket, [socket](const QList<QSslError> &errors) {
        if (acceptByPin(errors, socket->sslConfiguration().peerCertificate(), socket->requestUrl()))
            socket->ignoreSslErrors(errors);
    });
}
