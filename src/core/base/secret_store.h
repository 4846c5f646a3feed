#pragma once
// The OS secret store behind a small interface. Failures are raised as SecretStoreError; a key
// that was never written reads as nullopt, which is not a failure.
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <stdexcept>

class SecretStoreError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class SecretStore
{
public:
    virtual ~SecretStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(const QString &key) = 0;
    virtual QCoro::Task<> write(const QString &key, const QString &value) = 0;
    // Removing a key that does not exist succeeds.
    virtual QCoro::Task<> remove(const QString &key) = 0;
};

// Secret Service (D-Bus) through QtKeychain. Each entry lives under the service name given.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("vebrin"));
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    QString m_service;
};
