// The encryption service against the scripted peer, with the in-memory secret store: the status a
// pass settles on for each seed and identity record, single-flight evaluation, enrolment, restore,
// the key events, and passes or commits that something overtook.
#include <QSignalSpy>
#include <QtTest>

#include "await.h"
#include "core/base/preferences.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_backup.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/recovery_phrase.h"
#include "core/services/app_mode.h"
#include "core/services/caps.h"
#include "e2ee_peer.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;

// The service decides its status from the stored seed, the preference markers and the peer's
// answer for the identity, so each test arranges those and awaits a pass. Results are checked on
// the service and also by counting requests at the peer, which shows when something was wrongly
// published or repeated. Replies held by a gate keep a pass open while the test acts in the middle
// of it. Routes and stored entries must be set before the call that reads them.
Q_DECLARE_METATYPE(E2eeStatus)
Q_DECLARE_METATYPE(RestoreOutcome)
Q_DECLARE_METATYPE(EnrollOutcome)

namespace {

// The seed is stored per user, so the entry is only found for the id the token names.
QString seedEntry()
{
    return QStringLiteral("e2ee_seed@") + userNamespace(kOwn);
}

// A phrase from fixed entropy, and the identity it derives.
struct Phrase
{
    QString words;
    QString blob;
};
// 16 bytes are 128 bits; with 4 checksum bits that makes 132, or 12 words of 11 bits each.
Phrase phraseOf(char fill)
{
    // Has to come before entropyToPhrase. It also lets restore_data read wordlist() after its
    // first phrase.
    loadWordlist();
    const SecretBytes entropy = SecretBytes::fromByteArray(QByteArray(16, fill));
    return {entropyToPhrase(entropy), Identity::fromSeed(identitySeedFromPhraseEntropy(entropy)).publicKeyBase64()};
}

} // namespace

class TestE2eeService : public QObject, private E2eePeer
{
    Q_OBJECT

    E2eeService &service() { return e2ee().service(); }
    // Writes straight into the fake store as Base64 of the raw 32 bytes. The preference markers
    // are not set, so this alone is a seed the service never recorded there.
    void putSeed(char fill)
    {
        fx->secrets->entries.insert(seedEntry(), QString::fromLatin1(QByteArray(32, fill).toBase64()));
    }
    void identityAnswers(int status, const Json &body = Json::object())
    {
        peer->route("GET", "/keys/identity", Reply::json(status, jsonBytes(body)));
    }
    // The publish answers the record of what was sent.
    void publishAccepts()
    {
        // Enrolment makes an identity the test can't know beforehand, so the answer copies the key
        // out of the request instead of using a fixed record.
        peer->routeHandler("PUT", "/keys/identity", [](const testpeer::Request &request) {
            const Json sent = Json::parse(request.body.toStdString());
            return Reply::json(200, jsonBytes(record(kOwn, "k-new", QString::fromStdString(sent["identity_pub"]))));
        });
    }

private slots:
    void init()
    {
        QVERIFY(startSignedIn());
        // Both follow-up uploads succeed by default; tests about the identity record need not
        // script them.
        peer->route("PUT", "/keys/devices", Reply::json(200, "{}"));
        peer->route("POST", "/keys/backup", Reply::json(200, "{}"));
    }
    void cleanup() { stopPeerSession(); }

    void statusTable_data()
    {
        QTest::addColumn<bool>("offered");
        QTest::addColumn<QString>("seed");     // none, a (matches the record), z (another), lost, fault
        QTest::addColumn<QString>("identity"); // 404, a, z, optedOut, 503, 500
        QTest::addColumn<E2eeStatus>("status");
        QTest::addColumn<bool>("unlocked");
        QTest::addColumn<QString>("lost");
        // Seed and record agree here, so nothing but the missing offer can explain the result.
        QTest::newRow("not offered") << false << "a"
                                     << "a" << E2eeStatus::unsupported << false << "";
        // The fault is found in the local store, so it must win over an answer of 500, which would
        // otherwise give unknown.
        QTest::newRow("fault, even offline") << true << "fault"
                                             << "500" << E2eeStatus::storageFault << false << "";
        QTest::newRow("no seed, no record") << true << "none"
                                            << "404" << E2eeStatus::needsEnrollment << false << "";
        QTest::newRow("no seed, a record") << true << "none"
                                           << "a" << E2eeStatus::needsRestore << false << "";
        // A lost seed ends in the same status as having none, but its fingerprint is reported as
        // well.
        QTest::newRow("lost seed, a record") << true << "lost"
                                             << "a" << E2eeStatus::needsRestore << false << "0011223344556677";
        QTest::newRow("lost seed, no record") << true << "lost"
                                              << "404" << E2eeStatus::needsEnrollment << false << "0011223344556677";
        QTest::newRow("seed matches") << true << "a"
                                      << "a" << E2eeStatus::ready << true << "";
        // An absent record with a local seed is repaired by publishing the seed's identity,
        // without asking the user.
        QTest::newRow("seed, no record: published") << true << "a"
                                                    << "404" << E2eeStatus::ready << true << "";
        QTest::newRow("seed of another identity") << true << "z"
                                                  << "a" << E2eeStatus::needsRestore << false << "";
        QTest::newRow("opted out, no seed") << true << "none"
                                            << "optedOut" << E2eeStatus::optedOut << false << "";
        // Opting out doesn't lock a device that has the matching seed: the identity stays
        // available.
        QTest::newRow("opted out with the seed") << true << "a"
                                                 << "optedOut" << E2eeStatus::optedOut << true << "";
        // 503 means the feature is off at the server, while the 500 below says nothing about it
        // and leaves the status unknown.
        QTest::newRow("switched off") << true << "a"
                                      << "503" << E2eeStatus::disabled << false << "";
        QTest::newRow("unreachable") << true << "a"
                                     << "500" << E2eeStatus::unknown << false << "";
    }
    void statusTable()
    {
        QFETCH(bool, offered);
        QFETCH(QString, seed);
        QFETCH(QString, identity);
        QFETCH(E2eeStatus, status);
        QFETCH(bool, unlocked);
        QFETCH(QString, lost);
        offerEncryption(offered);
        if (seed == u"a" || seed == u"z")
            putSeed(seed.at(0).toLatin1());
        // An entry that exists but can't be decoded must not pass for a missing seed, which would
        // lead to enrolling anew.
        if (seed == u"fault")
            fx->secrets->entries.insert(seedEntry(), QStringLiteral("not*base64"));
        // The preferences say a seed was once stored while the secret store has none; that
        // disagreement is what makes it lost.
        if (seed == u"lost") {
            QVERIFY(fx->prefs->setValue(QStringLiteral("e2ee_seed_present@") + userNamespace(kOwn), Json(true)));
            QVERIFY(
                fx->prefs->setValue(QStringLiteral("e2ee_seed_fp@") + userNamespace(kOwn), Json("0011223344556677")));
        }
        if (identity == u"a")
            identityAnswers(200, record(kOwn, "k1", blobOf('a')));
        else if (identity == u"optedOut")
            identityAnswers(200, record(kOwn, "k1", blobOf('a'), true));
        else
            identityAnswers(identity.toInt(), Json{{"error", "x"}});
        // Accepted in every row, so that the count of zero below shows the service chose not to
        // publish.
        publishAccepts();

        await(service().evaluate());
        QCOMPARE(service().status(), status);
        QCOMPARE(bool(service().identity()), unlocked);
        QCOMPARE(service().lostFingerprint().value_or(QString()), lost);
        if (unlocked)
            QCOMPARE(service().identity()->publicKeyBase64(), blobOf('a'));
        if (seed == u"z")
            QVERIFY(fx->secrets->entries.contains(seedEntry())); // another device's record never deletes ours
        const bool published = identity == u"404" && seed == u"a";
        QCOMPARE(peer->count("PUT", "/keys/identity"), published ? 1 : 0);
        if (published) {
            // Filling in an absent record must not ask to replace another identity.
            QCOMPARE(Json::parse(peer->requests("PUT", "/keys/identity").first().body.toStdString())["rotate"],
                     Json(false));
            // The device registration is waited for, since the end of the pass doesn't promise
            // that it has arrived.
            QVERIFY(peer->waitForRequests("PUT", "/keys/devices", 1));
            const Json device = Json::parse(peer->requests("PUT", "/keys/devices").first().body.toStdString());
            QCOMPARE(device["label"], Json("Linux"));
            QCOMPARE(device["platform"], Json("linux"));
        }
    }

    void capability_data()
    {
        QTest::addColumn<QString>("setting"); // "-": missing
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("on");
        QTest::newRow("true") << "true" << false << true;
        QTest::newRow("upper case") << "TRUE" << false << true;
        QTest::newRow("yes") << "yes" << false << false;
        QTest::newRow("1") << "1" << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("missing") << "-" << false << false;
        QTest::newRow("offgrid") << "true" << true << false;
    }
    void capability()
    {
        QFETCH(QString, setting);
        QFETCH(bool, offgrid);
        QFETCH(bool, on);
        QHash<QString, QString> settings{{QStringLiteral("CORE_SERVER_URL"), peer->baseUrl()}};
        // The setting is written here as the row gives it, which offerEncryption can't do, as it
        // knows only "true" and absent.
        if (setting != u"-")
            settings.insert(QStringLiteral("E2EE_ENABLED"), setting);
        EnvFile::setForTesting(settings);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        // The capability is checked by itself first, so a failure shows whether the setting was
        // misread or the service ignored it.
        QCOMPARE(caps::e2ee(fx->app().mode()), on);
        // With matching seed and record the service would be ready, so only the capability can
        // make it unsupported.
        putSeed('a');
        identityAnswers(200, record(kOwn, "k1", blobOf('a')));
        await(service().evaluate());
        QCOMPARE(service().status(), on ? E2eeStatus::ready : E2eeStatus::unsupported);
    }

    // Calls during a pass ask for exactly one more pass; every caller completes when it ends, and
    // a pass that ends in the current status tells nobody.
    void evaluationsDuringAPassRunOneMore()
    {
        auto gate = std::make_shared<testpeer::Gate>();
        // Holding the reply keeps the first pass running while further calls come in.
        peer->route("GET", "/keys/identity", Reply::json(404, "{}").heldBy(gate));
        QSignalSpy changes(&service(), &E2eeService::statusChanged);
        auto first = service().evaluate();
        // Waits until the first pass has really asked the peer; otherwise the next calls might not
        // fall inside it.
        QVERIFY(peer->waitForRequests("GET", "/keys/identity", 1));
        auto second = service().evaluate();
        auto third = service().evaluate();
        gate->open();
        await(std::move(first));
        await(std::move(second));
        await(std::move(third));
        // Three calls, two requests: one for the first pass and one for the single rerun that
        // serves both later callers.
        QCOMPARE(peer->count("GET", "/keys/identity"), 2);
        QCOMPARE(changes.size(), 1);
        // A further pass after everything has settled reaches the same status, so the signal count
        // must stay at 1.
        await(service().evaluate());
        QCOMPARE(changes.size(), 1);
        QCOMPARE(service().status(), E2eeStatus::needsEnrollment);
    }

    // Another device keeps winning the publish while the record reads absent: one more pass, then
    // the status is left unknown instead of looping.
    void conflictingPublishEndsUnknown()
    {
        putSeed('a');
        identityAnswers(404);
        peer->route("PUT", "/keys/identity", Reply::json(409, "{}"));
        await(service().evaluate());
        QCOMPARE(service().status(), E2eeStatus::unknown);
        // One refused publish in the first pass and one in the rerun. A higher number would mean
        // the service keeps retrying against a server that never agrees with itself.
        QCOMPARE(peer->count("PUT", "/keys/identity"), 2);
        QVERIFY(!service().identity());
    }

    // The key is forgotten while a pass waits for its publish: the pass applies nothing, and the
    // rerun finds no seed.
    void passOvertakenByForgetAppliesNothing()
    {
        putSeed('a');
        identityAnswers(404);
        auto gate = std::make_shared<testpeer::Gate>();
        // The held answer is a success, so if the pass applied it on release, the device would
        // become ready with a key the user has just removed.
        peer->route("PUT", "/keys/identity", Reply::json(200, jsonBytes(record(kOwn, "k1", blobOf('a')))).heldBy(gate));
        auto evaluation = service().evaluate();
        // The forget must come after the publish is sent, or there would be no pending answer to
        // ignore.
        QVERIFY(peer->waitForRequests("PUT", "/keys/identity", 1));
        QVERIFY(await(service().forgetOnThisDevice()));
        // From here the record exists, so the rerun without a seed gives needsRestore; with the
        // old 404 it would be needsEnrollment.
        identityAnswers(200, record(kOwn, "k1", blobOf('a')));
        gate->open();
        await(std::move(evaluation));
        QCOMPARE(service().status(), E2eeStatus::needsRestore);
        QVERIFY(!service().identity());
        // Checked after the late answer has been handled, so the pass must not have put the seed
        // back either.
        QVERIFY(!fx->secrets->entries.contains(seedEntry()));
    }

    void enrolment_data()
    {
        QTest::addColumn<int>("publish");
        QTest::addColumn<bool>("storeFails");
        QTest::addColumn<EnrollOutcome>("outcome");
        QTest::addColumn<E2eeStatus>("status");
        QTest::addColumn<bool>("seedKept");
        QTest::newRow("published") << 200 << false << EnrollOutcome::ok << E2eeStatus::ready << true;
        // Another identity already holds the account, so the new seed is useless and is removed;
        // the user has to restore instead.
        QTest::newRow("another device enrolled")
            << 409 << false << EnrollOutcome::alreadyEnrolled << E2eeStatus::needsRestore << false;
        QTest::newRow("switched off") << 503 << false << EnrollOutcome::disabled << E2eeStatus::disabled << false;
        // A 500 leaves the outcome open, so the seed is kept. A later pass can then publish it, as
        // the row "seed, no record: published" of statusTable shows.
        QTest::newRow("unreachable: the seed waits")
            << 500 << false << EnrollOutcome::unavailable << E2eeStatus::needsEnrollment << true;
        // The publish would be accepted here, but must not be attempted for a seed that can't be
        // stored.
        QTest::newRow("secret store fails")
            << 200 << true << EnrollOutcome::storageFailed << E2eeStatus::needsEnrollment << false;
    }
    void enrolment()
    {
        QFETCH(int, publish);
        QFETCH(bool, storeFails);
        QFETCH(EnrollOutcome, outcome);
        QFETCH(E2eeStatus, status);
        QFETCH(bool, seedKept);
        identityAnswers(404);
        // Settles on needsEnrollment first, the state from which enrolment begins.
        await(service().evaluate());
        if (publish == 200)
            publishAccepts();
        else
            peer->route("PUT", "/keys/identity", Reply::json(publish, "{}"));
        // Set after the pass, so only the writes of the enrolment itself are affected.
        fx->secrets->failWrites = storeFails;
        std::optional<PendingEnrollment> pending = service().beginEnrollment();
        QVERIFY(pending);
        QCOMPARE(pending->phrase.split(u' ').size(), 12);
        const EnrollResult result = await(service().completeEnrollment(*pending, false));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(service().status(), status);
        QCOMPARE(fx->secrets->entries.contains(seedEntry()), seedKept);
        const QString ns = userNamespace(kOwn);
        // The preference marker must follow the seed. Left behind without it, the next pass would
        // report a lost seed.
        QCOMPARE(fx->prefs->contains(QStringLiteral("e2ee_seed_present@") + ns), seedKept);
        // Zero when storing fails: the seed is written before the identity is published, so the
        // account never points at a key that no device has.
        QCOMPARE(peer->count("PUT", "/keys/identity"), storeFails ? 0 : 1);
        // The backup is uploaded only for an identity the server accepted.
        QCOMPARE(peer->count("POST", "/keys/backup"), outcome == EnrollOutcome::ok ? 1 : 0);
        if (outcome == EnrollOutcome::ok) {
            QCOMPARE(result.phrase, pending->phrase);
            QCOMPARE(service().identity()->publicKeyBase64(), pending->identity->publicKeyBase64());
            const QString blob = QString::fromStdString(
                Json::parse(peer->requests("POST", "/keys/backup").first().body.toStdString())["blob"]);
            // Opening the uploaded blob with the phrase in capitals shows that the backup holds
            // this very seed and that letter case doesn't matter.
            const SecretBytes unwrapped = await(unwrapIdentitySeed(blob, pending->phrase.toUpper()));
            QVERIFY(unwrapped == pending->seed);
        }
        // Comes last, because the checks above still read the phrase and seed that this clears.
        pending->wipe();
        QVERIFY(pending->seed.isAllZero());
        QVERIFY(pending->phrase.isEmpty());
    }

    void restore_data()
    {
        QTest::addColumn<QString>("typed");
        // "" none, "ours" the seed of 'b' under phrase 'a', "stale" the seed of 'd' under phrase 'a',
        // "junk"
        QTest::addColumn<QString>("backup");
        QTest::addColumn<RestoreOutcome>("outcome");
        QTest::addColumn<QString>("detail");
        const Phrase a = phraseOf('a');
        QStringList misspelt = a.words.split(u' ');
        // Replaces the fourth word and keeps the count at twelve, so the word itself is the only
        // fault, and it is reported back.
        misspelt[3] = QStringLiteral("qqqq");
        QStringList badSum = a.words.split(u' ');
        // Index 6 would become 7 and 7 become 6, so the result is still a listed word and only the
        // checksum can reject it.
        badSum[11] = wordlist().at(wordlist().indexOf(badSum[11]) ^ 1); // the entropy kept, one checksum bit flipped
        QTest::newRow("the phrase, in capitals") << a.words.toUpper() << "" << RestoreOutcome::ok << "";
        // A valid phrase that derives some other identity. With no backup to try, it can only be
        // wrong for this account.
        QTest::newRow("another account's phrase, no backup")
            << phraseOf('c').words << "" << RestoreOutcome::wrongPhrase << "";
        QTest::newRow("opens the backup") << a.words << "ours" << RestoreOutcome::ok << "";
        // The phrase opens this backup, but the seed inside is 'd' while 'b' is published. Opening
        // is not enough; the seed must match the record.
        QTest::newRow("opens a backup of another identity") << a.words << "stale" << RestoreOutcome::wrongPhrase << "";
        // The phrase doesn't derive the published identity, so the backup is tried. As it can't be
        // read, the phrase is not blamed and the result is unavailable.
        QTest::newRow("a malformed backup") << phraseOf('c').words << "junk" << RestoreOutcome::unavailable << "";
        QTest::newRow("unknown word") << misspelt.join(u' ') << "" << RestoreOutcome::badPhrase << "qqqq";
        // Drops the first word. No word is unknown, so the detail stays empty.
        QTest::newRow("eleven words") << QStringList(a.words.split(u' ').mid(1)).join(u' ') << ""
                                      << RestoreOutcome::badPhrase << "";
        QTest::newRow("bad checksum") << badSum.join(u' ') << "" << RestoreOutcome::badPhrase << "";
    }
    void restore()
    {
        QFETCH(QString, typed);
        QFETCH(QString, backup);
        QFETCH(RestoreOutcome, outcome);
        QFETCH(QString, detail);
        // The published identity is phrase 'a''s, or (with a backup) the seed 'b'.
        const bool wrapped = backup == u"ours" || backup == u"stale";
        // Phrase 'a' doesn't derive the seed 'b', so in the wrapped cases only the backup can
        // bring the identity back.
        const QString published = wrapped ? blobOf('b') : phraseOf('a').blob;
        identityAnswers(200, record(kOwn, "k1", published));
        if (wrapped) {
            // 8192 KiB is 8 MiB, with a single iteration, which keeps the wrapping cheap. The test
            // gives these values to the wrapping alone, not to restore().
            BackupParams light;
            light.memoryKib = 8192;
            light.iterations = 1;
            // Both variants are wrapped under the words of 'a' and differ only in the seed inside.
            const QString blob =
                await(wrapIdentitySeed(phraseOf('a').words, seedOf(backup == u"ours" ? 'b' : 'd'), nullptr, light));
            peer->route("GET", "/keys/backup", Reply::json(200, jsonBytes(Json{{"blob", blob}, {"kdf", 1}})));
        } else if (backup == u"junk") {
            peer->route("GET", "/keys/backup", Reply::json(200, jsonBytes(Json{{"blob", "AAAA"}, {"kdf", 1}})));
        } else {
            peer->route("GET", "/keys/backup", Reply::json(404, "{}"));
        }
        // A record without a local seed gives needsRestore, the state each restore starts from.
        await(service().evaluate());
        QCOMPARE(service().status(), E2eeStatus::needsRestore);

        const RestoreResult result = await(service().restore(typed));
        QCOMPARE(result.outcome, outcome);
        QCOMPARE(result.unknownWords.join(u' '), detail);
        const bool ok = outcome == RestoreOutcome::ok;
        // A failed attempt leaves the status as it was, with neither seed nor marker stored, so
        // the user can simply try again.
        QCOMPARE(service().status(), ok ? E2eeStatus::ready : E2eeStatus::needsRestore);
        QCOMPARE(fx->secrets->entries.contains(seedEntry()), ok);
        QCOMPARE(fx->prefs->contains(QStringLiteral("e2ee_seed_present@") + userNamespace(kOwn)), ok);
        // Compared with the published key, not the phrase's own, since a restore through the
        // backup yields the seed 'b'.
        if (ok)
            QCOMPARE(service().identity()->publicKeyBase64(), published);
    }

    void identityChangeEvents()
    {
        putSeed('a');
        identityAnswers(200, record(kOwn, "k1", blobOf('a')));
        await(service().evaluate());
        QCOMPARE(service().status(), E2eeStatus::ready);
        // A change of the peer's identity marks the pin for that user and leaves the own status
        // alone.
        service().onIdentityChanged(kPeer);
        QCOMPARE(service().status(), E2eeStatus::ready);
        QVERIFY(e2ee().identityPins().isChanged(kPeer));
        // For the own id the cached identity no longer counts, so it is locked at once: the checks
        // follow without awaiting anything, and both identity and key id must be gone.
        service().onIdentityChanged(kOwn);
        QCOMPARE(service().status(), E2eeStatus::needsRestore);
        QVERIFY(!service().identity());
        QVERIFY(!service().keyId());
    }
};

VEBRIN_TEST(TestE2eeService)
#include "e2ee_service_test.moc"
