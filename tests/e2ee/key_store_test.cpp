// The seed's key store (vault probe, load table, store and forget) and the identity pins, with an
// in-memory secret store and a preferences file in a temporary folder.
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/secure_key_store.h"
#include "memory_secret_store.h"
#include "session_fixture.h"
#include "test_registry.h"

using namespace crypto;

namespace {

// Each test awaits a key store call and then checks the places it touches: the secret entries and
// the preferences keys, each ending in the user's namespace. The order of the vault probe and the
// injected failures decides what is tested. A failure set before the first probe leads to memory
// mode, while one set after it hits a store already in device mode. The pin tests use the
// preferences alone, once through a second store over the flushed file.
const QString kUser = QStringLiteral("user-1");

// A secret store whose reads give back something else than was written (a broken vault).
class ScramblingSecretStore final : public SecretStore
{
public:
    // Answers the same text for every key and never throws, so only comparing the value read with
    // the value written can expose this vault.
    QCoro::Task<std::optional<QString>> read(const QString &) override { co_return QStringLiteral("scrambled"); }
    QCoro::Task<> write(const QString &, const QString &) override { co_return; }
    QCoro::Task<> remove(const QString &) override { co_return; }
};

// Spells the entry name out instead of asking the store, so a renamed key in the store fails these
// tests rather than passing along with them.
QString seedKey()
{
    return QStringLiteral("e2ee_seed@") + userNamespace(kUser);
}

// Turns the variant into text so that a data row can hold the expected outcome. A lost seed
// carries its fingerprint: "lost:0011223344556677", or "lost:none" when there is none.
QString kindOf(const SeedLoad &load)
{
    if (std::holds_alternative<SeedFound>(load))
        return QStringLiteral("found");
    if (std::holds_alternative<SeedAbsent>(load))
        return QStringLiteral("absent");
    if (const auto *lost = std::get_if<SeedLost>(&load))
        return QStringLiteral("lost:") + lost->fingerprint.value_or(QStringLiteral("none"));
    // Whatever is none of the three above ends here, so an alternative added to SeedLoad would
    // also read as "fault".
    return QStringLiteral("fault");
}

// One repeated byte lets a test tell seeds apart by their letter. The default of 32 is the length
// the store takes; the refusal test passes 16.
SecretBytes storeSeedOf(char fill, int size = 32)
{
    return SecretBytes::fromByteArray(QByteArray(size, fill));
}

} // namespace

class TestSecureKeyStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

    // Looked up through the fixture on each call, so no reference outlives the session that
    // cleanup() destroys.
    SecureKeyStore &store() { return fx->session().e2ee().keyStore(); }

private slots:
    // Qt Test runs this before each test function and before each data row, so failure flags,
    // entries and the probe's verdict do not carry over.
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void probe_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("device");
        QTest::newRow("works") << "" << true;
        // Writing and reading back decide the mode. A vault that cannot delete still counts as a
        // device vault, and the probe's entry may stay behind.
        QTest::newRow("only the delete fails") << "delete" << true;
        QTest::newRow("writes fail") << "write" << false;
        QTest::newRow("reads fail") << "read" << false;
    }
    void probe()
    {
        QFETCH(QString, failure);
        QFETCH(bool, device);
        fx->secrets->failDeletes = failure == u"delete";
        fx->secrets->failWrites = failure == u"write";
        fx->secrets->failReads = failure == u"read";
        // The failure flags have to be set by now, because both callers get the verdict of this
        // one run.
        VaultProbe &probe = crypto::vaultProbeOf(fx->app());
        auto first = probe.ensureReady();
        auto second = probe.ensureReady(); // shares the running probe
        QCOMPARE(testsupport::await(std::move(first)), device ? VaultMode::device : VaultMode::memory);
        QCOMPARE(testsupport::await(std::move(second)), device ? VaultMode::device : VaultMode::memory);
        // One write for two callers shows that the second joined the first. The count is 1 in the
        // failing write row as well, so attempts are counted and the probe does not retry.
        QCOMPARE(fx->secrets->writes, 1);
        QVERIFY(!fx->secrets->entries.contains(QStringLiteral("e2ee_probe")) || failure == u"delete");
    }

    void scramblingVaultIsMemory()
    {
        // Uses a probe of its own over the broken store. No call fails here, so the memory verdict
        // can come only from the mismatch.
        VaultProbe probe(std::make_shared<ScramblingSecretStore>());
        QCOMPARE(testsupport::await(probe.ensureReady()), VaultMode::memory);
    }

    void loadTable_data()
    {
        QTest::addColumn<QString>("entry"); // "-" for none
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("fingerprint");
        QTest::addColumn<QString>("expected");
        const QString valid = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::newRow("valid") << valid << false << ""
                               << "found";
        QTest::newRow("missing, no breadcrumb") << "-" << false << ""
                                                << "absent";
        // An empty entry counts as a missing one. The presence flag says a seed was once kept, so
        // the load reports it lost instead of absent and passes the fingerprint on.
        QTest::newRow("empty with both breadcrumbs") << "" << true << "0011223344556677"
                                                     << "lost:0011223344556677";
        // The flag alone is enough for "lost"; the fingerprint is optional detail.
        QTest::newRow("missing, presence only") << "-" << true << ""
                                                << "lost:none";
        // A damaged entry is a fault even with the flag set: something is still there, so it is
        // not reported as lost.
        QTest::newRow("not base64") << "not*base64" << true << ""
                                    << "fault";
        // 31 and 33 bytes are valid base64 on either side of 32, so the length check has to be
        // exact, not a minimum or a maximum.
        QTest::newRow("31 bytes") << QString::fromLatin1(QByteArray(31, 'k').toBase64()) << false << ""
                                  << "fault";
        QTest::newRow("33 bytes") << QString::fromLatin1(QByteArray(33, 'k').toBase64()) << false << ""
                                  << "fault";
    }
    void loadTable()
    {
        QFETCH(QString, entry);
        QFETCH(bool, present);
        QFETCH(QString, fingerprint);
        QFETCH(QString, expected);
        // Finishes the probe first, so the rows test loading in device mode and nothing else.
        testsupport::await(crypto::vaultProbeOf(fx->app()).ensureReady());
        const QString ns = userNamespace(kUser);
        // "-" leaves the entry out, while an empty text is inserted as an empty entry; the two are
        // separate cases.
        if (entry != u"-")
            fx->secrets->entries.insert(seedKey(), entry);
        if (present)
            QVERIFY(fx->prefs->setValue(QStringLiteral("e2ee_seed_present@") + ns, Json(true)));
        if (!fingerprint.isEmpty())
            QVERIFY(fx->prefs->setValue(QStringLiteral("e2ee_seed_fp@") + ns, Json(fingerprint.toStdString())));
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), expected);
    }

    void readFailureIsFaultAndKeepsTheEntry()
    {
        testsupport::await(crypto::vaultProbeOf(fx->app()).ensureReady());
        fx->secrets->entries.insert(seedKey(), QString::fromLatin1(QByteArray(32, 'k').toBase64()));
        // Set after the probe on purpose: a failing read during the probe would put the store in
        // memory mode, which is another case.
        fx->secrets->failReads = true;
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("fault"));
        fx->secrets->failReads = false;
        // The same load succeeds once reads work again, so the fault neither removed the entry nor
        // stuck in the store.
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("found"));
    }

    // The store hands out copies: a lock wipes its own, never one a caller still uses, and the
    // cached user's seed comes without touching the secret store.
    void handsOutCopies()
    {
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('s'), QStringLiteral("fp"))), SeedStore::stored);
        // Taken after storing, because the probe reads the vault too and would spoil a count that
        // starts from zero.
        const int reads = fx->secrets->reads;
        SeedLoad load = testsupport::await(store().loadSeed(kUser));
        QCOMPARE(fx->secrets->reads, reads);
        store().lock();
        QVERIFY(!store().holdsSeedFor(kUser));
        QCOMPARE(std::get<SeedFound>(load).seed.exposeCopy(), QByteArray(32, 's'));
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("found")); // read again
        // The lock emptied the cache, so this load had to go back to the secret store.
        QVERIFY(fx->secrets->reads > reads);
    }

    // A stored seed leaves three traces: the base64 text in the secret store, and the presence
    // flag and fingerprint in the preferences. The last two let a later load tell a lost seed from
    // one that never existed.
    void storeWritesBreadcrumbs()
    {
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('s'), QStringLiteral("00aa"))), SeedStore::stored);
        const QString ns = userNamespace(kUser);
        QVERIFY(fx->prefs->flag(QStringLiteral("e2ee_seed_present@") + ns));
        QCOMPARE(fx->prefs->value(QStringLiteral("e2ee_seed_fp@") + ns).value(), Json("00aa"));
        QCOMPARE(fx->secrets->entries.value(seedKey()), QString::fromLatin1(QByteArray(32, 's').toBase64()));
    }

    void storeRefusesAWrongLength()
    {
        // A good seed goes in first, so the end of the test can show that the refused call did not
        // replace it.
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('s'), QStringLiteral("fp"))), SeedStore::stored);
        // Stays empty if nothing is thrown, which then fails the comparison below.
        QString failure;
        try {
            testsupport::await(store().storeSeed(kUser, storeSeedOf('x', 16), QStringLiteral("fp")));
        } catch (const EnvelopeException &e) {
            failure = e.message;
        }
        QCOMPARE(failure, QStringLiteral("seed is 16 bytes, want 32"));
        QCOMPARE(std::get<SeedFound>(testsupport::await(store().loadSeed(kUser))).seed.exposeCopy(),
                 QByteArray(32, 's'));
    }

    void memoryModeKeepsNoBreadcrumb()
    {
        // Set before the vault was ever probed, so the store settles on memory mode and answers
        // memoryOnly instead of failed.
        fx->secrets->failWrites = true;
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('m'), QStringLiteral("fp"))),
                 SeedStore::memoryOnly);
        QVERIFY(store().holdsSeedFor(kUser));
        // A flag here would make the load after the lock report "lost" for a seed that was never
        // meant to outlive it.
        QVERIFY(!fx->prefs->contains(QStringLiteral("e2ee_seed_present@") + userNamespace(kUser)));
        store().lock();
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("absent"));
    }

    // A seed that could not be kept leaves no copy in memory, so nothing is published from it.
    void failedStoreWipesTheCache()
    {
        // With device mode settled first, the failing write below is a real storage failure and
        // not a reason to fall back to memory.
        testsupport::await(crypto::vaultProbeOf(fx->app()).ensureReady());
        fx->secrets->failWrites = true;
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('f'), QStringLiteral("fp"))), SeedStore::failed);
        QVERIFY(!store().holdsSeedFor(kUser));
        // "absent" and not "lost" also proves that the failed store left no presence flag.
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("absent"));
    }

    // Forgetting ends locked and wiped even when the secret store cannot delete the entry.
    void forgetAlwaysLocks()
    {
        QCOMPARE(testsupport::await(store().storeSeed(kUser, storeSeedOf('s'), QStringLiteral("fp"))), SeedStore::stored);
        fx->secrets->failDeletes = true;
        testsupport::await(store().forgetSeed(kUser));
        QVERIFY(!store().holdsSeedFor(kUser));
        QVERIFY(!fx->prefs->contains(QStringLiteral("e2ee_seed_present@") + userNamespace(kUser)));
        // The first call could not delete the entry, so the seed is still in the vault. Forgetting
        // again has to remove it, or the load below would find it.
        fx->secrets->failDeletes = false;
        testsupport::await(store().forgetSeed(kUser));
        QCOMPARE(kindOf(testsupport::await(store().loadSeed(kUser))), QStringLiteral("absent"));
    }
};

// A pin is the first key seen for a peer, kept per own user. Later keys are compared with it, and
// only acknowledge() moves it.
class TestIdentityPinStore : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    const QString own = QStringLiteral("me");
    const QString peer = QStringLiteral("peer-1");

    QString changedKey() const
    {
        return QStringLiteral("e2ee_pin_changed@") + userNamespace(own) + QStringLiteral(":") + peer;
    }

private slots:
    void init() { fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { fx.reset(); }

    void verdicts()
    {
        IdentityPinStore &pins = fx->session().e2ee().identityPins();
        QCOMPARE(pins.observe(QStringLiteral("A"), own, peer), PinVerdict::firstSighting);
        QCOMPARE(
            fx->prefs->value(QStringLiteral("e2ee_pin@") + userNamespace(own) + QStringLiteral(":") + peer).value(),
            Json("A"));
        QCOMPARE(pins.observe(QStringLiteral("A"), own, peer), PinVerdict::unchanged);
        QCOMPARE(pins.observe(QStringLiteral("B"), own, peer), PinVerdict::changed);
        QVERIFY(fx->prefs->flag(changedKey()));
        // With the flag removed by hand, a second write would show: if observing "C" stored it
        // again, the key would be back.
        QVERIFY(fx->prefs->remove(changedKey())); // a second change writes nothing
        QCOMPARE(pins.observe(QStringLiteral("C"), own, peer), PinVerdict::changed);
        QVERIFY(!fx->prefs->contains(changedKey()));
        // Still "A" after "B" and "C" were seen, so observing a changed key never replaces the
        // pin.
        QCOMPARE(pins.pinned(peer).value(), QStringLiteral("A"));
        // Accepting "C" makes it the pin and clears the change, so the same key then counts as
        // unchanged.
        pins.acknowledge(QStringLiteral("C"), own, peer);
        QCOMPARE(pins.observe(QStringLiteral("C"), own, peer), PinVerdict::unchanged);
        QVERIFY(!pins.isChanged(peer));
    }

    // The pins and an unaccepted change survive a restart (a new store over the file written).
    void pinsAfterARestart()
    {
        {
            IdentityPinStore pins(*fx->prefs);
            QCOMPARE(pins.observe(QStringLiteral("A"), own, peer), PinVerdict::firstSighting);
            pins.markChanged(own, QStringLiteral("peer-2"));
            // The reopened preferences read the file, so the changes have to be on disk before
            // that.
            QVERIFY(fx->prefs->flush());
        }
        Preferences reopened(fx->dir.filePath(QStringLiteral("preferences.json")));
        IdentityPinStore pins(reopened);
        // isChanged() and pinned() take no own user and answer for the current one, so the user
        // has to be loaded before they are asked.
        pins.load(own);
        QVERIFY(pins.isChanged(QStringLiteral("peer-2")));
        QCOMPARE(pins.observe(QStringLiteral("B"), own, peer), PinVerdict::changed);
        // Another own user sees none of it.
        QCOMPARE(pins.observe(QStringLiteral("B"), QStringLiteral("someone else"), peer), PinVerdict::firstSighting);
        // Observing for someone else switched the store to that user, so the first user's change
        // no longer shows.
        QVERIFY(!pins.isChanged(QStringLiteral("peer-2")));
        pins.lock();
        QVERIFY(!pins.pinned(peer));
    }
};

// The moc file has to be included below because the Q_OBJECT classes are declared in this source
// file; their meta-objects would otherwise be missing at link time.
VEBRIN_TEST(TestSecureKeyStore)
VEBRIN_TEST(TestIdentityPinStore)
#include "key_store_test.moc"
