#pragma once
// Trust on first use for self-hosted servers: a certificate that normal verification refuses is
// accepted only when the user pinned exactly that certificate for that host and port. Refused
// certificates are kept for the trust prompt. Pins live in the OS secret store.
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QWebSocket;
class SecretStore;

struct RejectedCertificate
{
    QString host;
    qint64 port = 443;
    QString sha256;
    QString issuer;
    std::optional<QDateTime> validUntil;
    bool pinChanged = false;

    QString hostPort() const { return host + QLatin1Char(':') + QString::number(port); }
    // Upper-case digest in pairs joined by ":".
    QString displayFingerprint() const;
};

class TrustStore : public QObject
{
    Q_OBJECT
public:
    // The pins are kept in the secret store `secrets` gives (it may be replaced meanwhile).
    explicit TrustStore(std::function<std::shared_ptr<SecretStore>()> secrets) : m_secrets(std::move(secrets)) {}

    QCoro::Task<> load();
    // Trusts `sha256` for `hostPort` at once. False when the change could not be stored: the pin
    // then holds for this run only.
    QCoro::Task<bool> pin(QString hostPort, QString sha256);
    // Forgets the pin of `hostPort` at once. False when the change could not be stored: the pin is
    // then gone for this run only and comes back at the next start.
    QCoro::Task<bool> unpin(QString hostPort);
    std::optional<QString> pinFor(const QString &hostPort) const;
    std::optional<RejectedCertificate> takeRejection();

    // The pin check for a certificate that failed normal verification: true to accept.
    bool checkCertificate(const QSslCertificate &certificate, const QString &host, qint64 port);

    static QString digestOf(const QSslCertificate &certificate);

private:
    std::function<std::shared_ptr<SecretStore>()> m_secrets;
    QHash<QString, QString> m_pins;
    std::optional<RejectedCertificate> m_lastRejection;
};

// Installs the pin check on every HTTP client made from now on (REST clients, the token refresh,
// one-off requests). Websockets take it through attachPinCheck(). Each check asks `trustStore` for
// the store whose pins hold at that moment.
void installCertificatePinning(std::function<TrustStore &()> trustStore);
bool certificatePinningInstalled();
// Attaches the pin check to one websocket (does nothing before installCertificatePinning()).
void attachPinCheck(QWebSocket *socket);
