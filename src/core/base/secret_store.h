#pragma once
// The OS secret store behind a small interface. Failures are raised as SecretStoreError; a key
// that was never written reads as nullopt, which is not a failure.
#include <QString>
#include <qcoro/qcorotask.h>

#include "core/base/reactive.h"

#include <memory>
#include <optional>
#include <stdexcept>

namespace async {
class CompletionSignal;
}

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

    // True once the store refused for the rest of this run (declined, unavailable): secrets then
    // live in memory only and are gone at the next start.
    bool isRefused() const { return m_refused.value(); }
    reactive::Subscription listenRefused(QObject *owner, std::function<void(const bool &)> listener)
    {
        return m_refused.listen(owner, std::move(listener));
    }

protected:
    reactive::ValueNotifier<bool> m_refused{false};
};

// Asks the store behind it at most until it first fails. A declined or missing keyring answers
// each request with a prompt of its own; after the first failure every request of this run fails
// at once, without asking the user again. Calls go to the store one at a time: while one waits for
// its prompt, the next waits its turn, so a refusal of the first fails them all with one prompt.
class AskOnceSecretStore final : public SecretStore
{
public:
    explicit AskOnceSecretStore(std::shared_ptr<SecretStore> inner);
    QCoro::Task<std::optional<QString>> read(const QString &key) override;
    QCoro::Task<> write(const QString &key, const QString &value) override;
    QCoro::Task<> remove(const QString &key) override;

private:
    void refuseFromNowOn(const SecretStoreError &first);
    void throwIfRefused() const;
    // Waits until no call to the store behind is in flight, then makes this call the one in flight:
    // the signal answered is completed when it ends.
    QCoro::Task<std::shared_ptr<async::CompletionSignal>> takeTurn();

    std::shared_ptr<SecretStore> m_inner;
    std::shared_ptr<async::CompletionSignal> m_inFlight;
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
