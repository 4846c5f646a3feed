#pragma once
// The identity seed on this device. The vault probe decides once per process whether the OS
// secret store works (device) or not (memory); the key store keeps the seed under
// "e2ee_seed@" + namespace in the secret store (device mode only), a copy in memory while unlocked,
// and two non-secret breadcrumbs in the preferences ("e2ee_seed_present@ns", "e2ee_seed_fp@ns") so
// that a seed that later vanishes reads as lost, not as never stored.
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <variant>

#include "core/base/async.h"
#include "core/crypto/primitives.h"

class Preferences;
class SecretStore;

namespace crypto {

enum class VaultMode { device, memory };

// Process-wide: the probe runs at most once, shared by every caller.
class VaultProbe : public QObject
{
    Q_OBJECT
public:
    VaultProbe(std::shared_ptr<SecretStore> secrets, RandomSource &random = systemRandom());
    QCoro::Task<VaultMode> ensureReady();
    std::optional<VaultMode> mode() const { return m_mode; }

private:
    static QCoro::Task<VaultMode> probe(std::shared_ptr<SecretStore> secrets, QString value);

    std::shared_ptr<SecretStore> m_secrets;
    RandomSource &m_random;
    std::optional<VaultMode> m_mode;
    async::SharedTask<VaultMode> m_pending;
};

struct SeedFound
{
    SecretBytes seed; // the caller's own copy, wiped when it dies
};
struct SeedAbsent
{
};
struct SeedLost
{
    std::optional<QString> fingerprint;
};
struct SeedFault
{
};
using SeedLoad = std::variant<SeedFound, SeedAbsent, SeedLost, SeedFault>;

enum class SeedStore { stored, memoryOnly, failed };

class SecureKeyStore : public QObject
{
public:
    SecureKeyStore(VaultProbe &probe, std::shared_ptr<SecretStore> secrets, Preferences &preferences);
    ~SecureKeyStore() override;

    QCoro::Task<SeedLoad> loadSeed(QString userId);
    // Raises "seed is N bytes, want 32" (nothing cached or written then). A store that fails
    // leaves no copy in memory either, so nothing derived from it is published later.
    QCoro::Task<SeedStore> storeSeed(QString userId, SecretBytes seed, QString fingerprint);
    // Always ends locked with the copy wiped; a failure to remove the breadcrumbs is then raised.
    QCoro::Task<> forgetSeed(QString userId);
    void lock();

    bool holdsSeedFor(const QString &userId) const { return m_cachedSeed && m_cachedUserId == userId; }

private:
    void cache(const QString &userId, SecretBytes seed);
    bool breadcrumbPresent(const QString &ns) const;
    std::optional<QString> breadcrumbFingerprint(const QString &ns) const;

    VaultProbe &m_probe;
    std::shared_ptr<SecretStore> m_secrets;
    Preferences &m_preferences;
    std::optional<SecretBytes> m_cachedSeed;
    QString m_cachedUserId;
    quint64 m_generation = 0; // counts locks, so a load that a lock overtook caches nothing
};

} // namespace crypto
