/*
 * Keeps each user's seed in the system secret store, with one cached copy in memory. VaultProbe
 * first finds out whether the store really returns what is written to it; in memory mode new seeds
 * are only cached. Preferences hold breadcrumbs, a flag and a fingerprint, that let loadSeed tell
 * a lost seed from one that was never stored. Calls suspend while the store works, so after each
 * wait they check that the object still exists, and a generation counter raised by lock shows
 * whether the cache was locked meanwhile.
 */
#include "core/crypto/secure_key_store.h"

#include "core/base/log_safe.h"
#include "core/base/preferences.h"
#include "core/base/secret_store.h"
#include "core/crypto/crypto_log.h"
#include "core/crypto/identity.h"

namespace crypto {

namespace {

constexpr int kProbeBytes = 16;
const auto kProbeKey = QStringLiteral("e2ee_probe");

// The namespace in the key keeps the seeds of several users on one device apart.
QString seedKey(const QString &ns)
{
    return QStringLiteral("e2ee_seed@") + ns;
}
QString presentKey(const QString &ns)
{
    return QStringLiteral("e2ee_seed_present@") + ns;
}
QString fingerprintKey(const QString &ns)
{
    return QStringLiteral("e2ee_seed_fp@") + ns;
}

// Absent, empty, badly encoded and wrongly sized values all give nullopt, so a caller that needs
// to tell them apart has to look at the value first.
std::optional<SecretBytes> decodeSeed(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return std::nullopt;
    std::optional<QByteArray> bytes = strictBase64(*value);
    if (!bytes || bytes->size() != kSeedBytes)
        return std::nullopt;
    SecretBytes seed = SecretBytes::fromByteArray(*bytes);
    wipe(*bytes);
    return seed;
}

} // namespace

VaultProbe::VaultProbe(std::shared_ptr<SecretStore> secrets, RandomSource &random)
    : m_secrets(std::move(secrets)), m_random(random)
{}

QCoro::Task<VaultMode> VaultProbe::ensureReady()
{
    if (m_mode)
        co_return VaultMode(*m_mode);
    // Callers that arrive while a probe is running share it, so two probes never write and remove
    // the same item at once.
    if (!m_pending.isValid())
        m_pending = async::SharedTask<VaultMode>::start(
            probe(m_secrets, QString::fromLatin1(randomBytes(kProbeBytes, m_random).toBase64())));
    // A local copy of the handle stays valid across the wait even if this object is destroyed.
    const auto pending = m_pending;
    async::OwnerGuard guard(this);
    const VaultMode mode = co_await pending.result();
    // The first caller to resume records and logs the mode; later ones find it set.
    if (guard && !m_mode) {
        m_mode = mode;
        e2eeLog(mode == VaultMode::device ? QStringLiteral("secret store works; the seed is kept there")
                                          : QStringLiteral("secret store unusable; a seed lives in memory only"));
    }
    co_return VaultMode(mode);
}

QCoro::Task<VaultMode> VaultProbe::probe(std::shared_ptr<SecretStore> secrets, QString value)
{
    std::optional<QString> read;
    try {
        co_await secrets->write(kProbeKey, value);
        read = co_await secrets->read(kProbeKey);
    } catch (const std::exception &error) {
        e2eeLog(QStringLiteral("secret store probe failed: ") + logsafe::text(QString::fromUtf8(error.what())));
        read.reset();
    }
    // The value is random for each probe, so an item left over from an earlier run cannot pass for
    // a working write.
    const bool works = read && constantTimeEquals(*read, value);
    // Removal is tried even after a failed write or read, and its own failure does not change the
    // verdict.
    try {
        co_await secrets->remove(kProbeKey); // the item exists only while the probe runs
    } catch (const std::exception &error) {
        e2eeLog(QStringLiteral("probe item not removed: ") + logsafe::text(QString::fromUtf8(error.what())));
    }
    co_return works ? VaultMode::device : VaultMode::memory;
}

SecureKeyStore::SecureKeyStore(VaultProbe &probe, std::shared_ptr<SecretStore> secrets, Preferences &preferences)
    : m_probe(probe), m_secrets(std::move(secrets)), m_preferences(preferences)
{}

SecureKeyStore::~SecureKeyStore()
{
    lock();
}

void SecureKeyStore::cache(const QString &userId, SecretBytes seed)
{
    // When a seed is already cached, the move assignment wipes it before taking the new one.
    m_cachedSeed = std::move(seed);
    m_cachedUserId = userId;
}

void SecureKeyStore::lock()
{
    // Tells a load or store that is suspended right now that its view of the cache is out of date.
    ++m_generation;
    if (m_cachedSeed)
        m_cachedSeed->wipe();
    m_cachedSeed.reset();
    m_cachedUserId.clear();
}

bool SecureKeyStore::breadcrumbPresent(const QString &ns) const
{
    return m_preferences.flag(presentKey(ns));
}

std::optional<QString> SecureKeyStore::breadcrumbFingerprint(const QString &ns) const
{
    const std::optional<Json> value = m_preferences.value(fingerprintKey(ns));
    if (!value || !value->is_string())
        return std::nullopt;
    return QString::fromStdString(value->get<std::string>());
}

QCoro::Task<SeedLoad> SecureKeyStore::loadSeed(QString userId)
{
    // The caller gets its own copy, so a later lock does not wipe the seed while it is in use.
    if (holdsSeedFor(userId))
        co_return SeedFound{m_cachedSeed->copy()};
    const QString ns = userNamespace(userId);
    async::OwnerGuard guard(this);
    // Taken before the first wait, so a lock during the probe counts as well as one during the
    // read.
    const quint64 generation = m_generation;
    auto probing = m_probe.ensureReady();
    const VaultMode mode = co_await std::move(probing);
    if (!guard)
        co_return SeedFault{};
    // The shared pointer in the coroutine keeps the store alive through the read, whatever happens
    // to this object.
    const auto secrets = m_secrets;

    // With an unusable store and no breadcrumb there is no sign that a seed was ever kept. With a
    // breadcrumb the read is still tried, as the stored seed may be readable all the same.
    if (mode == VaultMode::memory && !breadcrumbPresent(ns))
        co_return SeedAbsent{};

    std::optional<QString> stored;
    bool readFailed = false;
    try {
        auto reading = secrets->read(seedKey(ns));
        stored = co_await std::move(reading);
    } catch (const std::exception &error) {
        e2eeLog(QStringLiteral("seed could not be read: ") + logsafe::text(QString::fromUtf8(error.what())));
        readFailed = true;
    }
    if (!guard)
        co_return SeedFault{};
    // A read error is a fault and not a loss, because the seed may still be there. Only a store
    // that answers with nothing can mean SeedLost, and then only if the breadcrumb says that a
    // seed was kept.
    if (mode == VaultMode::device) {
        if (readFailed)
            co_return SeedFault{};
        if (!stored || stored->isEmpty()) {
            if (breadcrumbPresent(ns))
                co_return SeedLost{breadcrumbFingerprint(ns)};
            co_return SeedAbsent{};
        }
    }
    std::optional<SecretBytes> seed = readFailed ? std::nullopt : decodeSeed(stored);
    // The Base64 text is worth as much as the seed, so it is overwritten once decoded.
    if (stored)
        stored->fill(QLatin1Char('\0'));
    // In device mode a value is present here but cannot be decoded, which is a fault. In memory
    // mode the breadcrumb is known to exist, so a failed read, an empty value and a bad one all
    // count as lost.
    if (!seed) {
        if (mode == VaultMode::memory)
            co_return SeedLost{breadcrumbFingerprint(ns)};
        co_return SeedFault{};
    }
    if (generation == m_generation) // a lock while reading: hand the seed to this caller only
        cache(userId, seed->copy());
    co_return SeedFound{std::move(*seed)};
}

QCoro::Task<SeedStore> SecureKeyStore::storeSeed(QString userId, SecretBytes seed, QString fingerprint)
{
    if (seed.size() != kSeedBytes)
        throw EnvelopeException(QStringLiteral("seed is ") + QString::number(seed.size()) +
                                QStringLiteral(" bytes, want ") + QString::number(kSeedBytes));
    const QString ns = userNamespace(userId);
    async::OwnerGuard guard(this);
    auto probing = m_probe.ensureReady();
    const VaultMode mode = co_await std::move(probing);
    if (!guard)
        co_return SeedStore::failed;
    // Cached before anything is written, which in memory mode is all the keeping the seed gets.
    // The generation is read afterwards, so a lock during the write shows up as a change.
    cache(userId, seed.copy());
    const quint64 generation = m_generation;
    if (mode == VaultMode::memory)
        co_return SeedStore::memoryOnly;

    const auto secrets = m_secrets;
    QByteArray raw = seed.exposeCopy();
    QString encoded = QString::fromLatin1(raw.toBase64());
    wipe(raw);
    std::optional<QString> readBack;
    bool failed = false;
    try {
        auto writing = secrets->write(seedKey(ns), encoded);
        co_await std::move(writing);
        // Reads the seed back because a write that raises no error does not prove that the store
        // kept it.
        auto reading = secrets->read(seedKey(ns));
        readBack = co_await std::move(reading);
    } catch (const std::exception &error) {
        e2eeLog(QStringLiteral("seed could not be stored: ") + logsafe::text(QString::fromUtf8(error.what())));
        failed = true;
    }
    const bool matches = !failed && readBack && constantTimeEquals(*readBack, encoded);
    encoded.fill(QLatin1Char('\0'));
    if (readBack)
        readBack->fill(QLatin1Char('\0'));
    // Removal is tried only when the store answered with the wrong value; after an exception
    // nothing more is asked of it.
    if (!matches && !failed) {
        // An empty or different read-back: leave no half-written seed behind.
        try {
            auto removing = secrets->remove(seedKey(ns));
            co_await std::move(removing);
        } catch (const std::exception &error) {
            e2eeLog(QStringLiteral("mismatched seed not removed: ") + logsafe::text(QString::fromUtf8(error.what())));
        }
    }
    if (!guard)
        co_return SeedStore::failed;
    // The generation and user checks leave the cache alone when it was locked or now belongs to
    // another user.
    if (!matches) {
        // Nothing derived from a seed that is not kept may be published later.
        if (generation == m_generation && m_cachedUserId == userId)
            lock();
        co_return SeedStore::failed;
    }
    // Breadcrumbs follow only a verified seed, so a failed store cannot later be reported as a
    // lost one. If saving them fails the seed still counts as stored, but should it vanish,
    // loadSeed may report SeedAbsent.
    if (!m_preferences.setValue(presentKey(ns), Json(true)) ||
        !m_preferences.setValue(fingerprintKey(ns), Json(fingerprint.toStdString())))
        e2eeLog(QStringLiteral("seed breadcrumbs could not be saved"));
    co_return SeedStore::stored;
}

QCoro::Task<> SecureKeyStore::forgetSeed(QString userId)
{
    const QString ns = userNamespace(userId);
    // Locks before the first wait, so the cached seed is gone at once even if the store is slow or
    // fails.
    lock();
    async::OwnerGuard guard(this);
    const auto secrets = m_secrets;
    try {
        auto removing = secrets->remove(seedKey(ns));
        co_await std::move(removing);
    } catch (const std::exception &error) {
        e2eeLog(QStringLiteral("seed not removed from the secret store: ") +
                logsafe::text(QString::fromUtf8(error.what())));
    }
    if (!guard)
        co_return;
    lock(); // a load or store that ran meanwhile cached nothing that stays
    // Both removals run before either result is tested, so a failure of the first does not skip
    // the second. With the flag gone, an empty store reads as SeedAbsent and not SeedLost.
    const bool presentRemoved = m_preferences.remove(presentKey(ns));
    const bool fingerprintRemoved = m_preferences.remove(fingerprintKey(ns));
    if (!presentRemoved || !fingerprintRemoved)
        throw std::runtime_error("seed breadcrumbs could not be removed");
}

} // namespace crypto
