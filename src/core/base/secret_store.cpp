#include "core/base/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/base/log.h"

namespace {
// The job's error text never holds the secret itself.
SecretStoreError failure(const char *what, const QKeychain::Job &job)
{
    return SecretStoreError(std::string(what) + ": " + job.errorString().toStdString());
}
} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(const QString &key)
{
    QKeychain::ReadPasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    // Connect before starting: a job can finish inside start() (no session bus, for one).
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    if (job.error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
    if (job.error() != QKeychain::NoError)
        throw failure("secret store read failed", job);
    co_return job.textData();
}

QCoro::Task<> KeychainSecretStore::write(const QString &key, const QString &value)
{
    QKeychain::WritePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    job.setTextData(value);
    // Connect before starting: a job can finish inside start() (no session bus, for one).
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    if (job.error() != QKeychain::NoError)
        throw failure("secret store write failed", job);
}

QCoro::Task<> KeychainSecretStore::remove(const QString &key)
{
    QKeychain::DeletePasswordJob job(m_service);
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(key);
    // Connect before starting: a job can finish inside start() (no session bus, for one).
    auto finished = qCoro(&job, &QKeychain::Job::finished);
    job.start();
    co_await std::move(finished);
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        throw failure("secret store delete failed", job);
}

AskOnceSecretStore::AskOnceSecretStore(std::shared_ptr<SecretStore> inner) : m_inner(std::move(inner)) {}

void AskOnceSecretStore::throwIfRefused() const
{
    if (m_refused.value())
        throw SecretStoreError("the secret store refused earlier in this run");
}

void AskOnceSecretStore::refuseFromNowOn(const SecretStoreError &first)
{
    if (m_refused.value())
        return;
    qCInfo(lcAuth).noquote() << QStringLiteral("[auth] the secret store refused (") + QString::fromUtf8(first.what()) +
                                    QStringLiteral("); not asking again in this run");
    m_refused.set(true);
}

QCoro::Task<std::optional<QString>> AskOnceSecretStore::read(const QString &key)
{
    throwIfRefused();
    const std::shared_ptr<SecretStore> inner = m_inner; // held across the await
    try {
        co_return co_await inner->read(key);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}

QCoro::Task<> AskOnceSecretStore::write(const QString &key, const QString &value)
{
    throwIfRefused();
    const std::shared_ptr<SecretStore> inner = m_inner;
    try {
        co_await inner->write(key, value);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}

QCoro::Task<> AskOnceSecretStore::remove(const QString &key)
{
    throwIfRefused();
    const std::shared_ptr<SecretStore> inner = m_inner;
    try {
        co_await inner->remove(key);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}
