#include "core/base/secret_store.h"

#include <qcoro/qcorosignal.h>
#include <qt6keychain/keychain.h>

#include "core/base/async.h"
#include "core/base/log.h"

namespace {
// The job's error text never holds the secret itself.
SecretStoreError failure(const char *what, const QKeychain::Job &job)
{
    return SecretStoreError(std::string(what) + ": " + job.errorString().toStdString());
}

// Ends a call's turn however the call ended: the calls waiting for it go on.
struct TurnEnd
{
    std::shared_ptr<async::CompletionSignal> done;
    ~TurnEnd() { done->complete(); }
};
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

QCoro::Task<std::shared_ptr<async::CompletionSignal>> AskOnceSecretStore::takeTurn()
{
    while (m_inFlight && !m_inFlight->isDone()) {
        const std::shared_ptr<async::CompletionSignal> busy = m_inFlight; // held across the wait
        co_await busy->wait();
    }
    throwIfRefused();
    auto turn = std::make_shared<async::CompletionSignal>();
    m_inFlight = turn;
    co_return turn;
}

QCoro::Task<std::optional<QString>> AskOnceSecretStore::read(const QString &keyRef)
{
    throwIfRefused();
    const QString key = keyRef; // the caller's string may be gone once this call waits its turn
    auto taking = takeTurn();
    // Named before it goes into the guard: GCC 12 drops a reference of a shared pointer that a
    // co_await result initialises inside braces, and the turn's signal died under its waiters.
    std::shared_ptr<async::CompletionSignal> turn = co_await std::move(taking);
    const TurnEnd end{std::move(turn)};
    const std::shared_ptr<SecretStore> inner = m_inner; // held across the await
    try {
        co_return co_await inner->read(key);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}

QCoro::Task<> AskOnceSecretStore::write(const QString &keyRef, const QString &valueRef)
{
    throwIfRefused();
    const QString key = keyRef; // as in read()
    const QString value = valueRef;
    auto taking = takeTurn();
    std::shared_ptr<async::CompletionSignal> turn = co_await std::move(taking);
    const TurnEnd end{std::move(turn)};
    const std::shared_ptr<SecretStore> inner = m_inner;
    try {
        co_await inner->write(key, value);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}

QCoro::Task<> AskOnceSecretStore::remove(const QString &keyRef)
{
    throwIfRefused();
    const QString key = keyRef; // as in read()
    auto taking = takeTurn();
    std::shared_ptr<async::CompletionSignal> turn = co_await std::move(taking);
    const TurnEnd end{std::move(turn)};
    const std::shared_ptr<SecretStore> inner = m_inner;
    try {
        co_await inner->remove(key);
    } catch (const SecretStoreError &e) {
        refuseFromNowOn(e);
        throw;
    }
}
