#pragma once
// An in-memory secret store for unit tests, with switches that make reads or writes fail, or
// reads wait (as behind an unlock prompt) until the test lets them answer.
#include <QHash>

#include "core/base/async.h"
#include "core/base/secret_store.h"

namespace testsupport {

class MemorySecretStore final : public SecretStore
{
public:
    QHash<QString, QString> entries;
    bool failReads = false;
    bool failWrites = false;
    bool failDeletes = false;
    int reads = 0;
    int writes = 0;
    int removes = 0;
    // While set, reads wait until releaseReads().
    bool holdReads = false;

    void releaseReads()
    {
        holdReads = false;
        m_readsReleased->complete();
    }

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        ++reads;
        if (holdReads) {
            const auto released = m_readsReleased; // kept alive across the wait
            co_await released->wait();
        }
        if (failReads)
            throw SecretStoreError("secret store read failed: no service");
        auto it = entries.constFind(key);
        co_return it == entries.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<> write(const QString &key, const QString &value) override
    {
        ++writes;
        if (failWrites)
            throw SecretStoreError("secret store write failed: no service");
        entries.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(const QString &key) override
    {
        ++removes;
        if (failDeletes)
            throw SecretStoreError("secret store delete failed: no service");
        entries.remove(key);
        co_return;
    }

private:
    std::shared_ptr<async::CompletionSignal> m_readsReleased = std::make_shared<async::CompletionSignal>();
};

} // namespace testsupport
