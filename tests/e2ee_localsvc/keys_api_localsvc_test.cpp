// The keys API client against the local service: identities (publish, conflict, rotation with its
// socket event), look-ups with "missing", devices, backup, opt-out, the switched-off service, and
// the routes' refusals.
#include <QtTest>

#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/identity.h"
#include "core/services/env.h"
#include "core/services/keys_api.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// The seed is 32 copies of one character, so the same letter gives the same public key on each
// call. The tests rely on this to publish a key again or to compare it with what the service
// returns.
QString blobOf(char fill)
{
    return crypto::Identity::fromSeed(crypto::SecretBytes::fromByteArray(QByteArray(32, fill))).publicKeyBase64();
}

} // namespace

// Each test starts its own ServiceFixture and signs up its own accounts, so no keys, devices or
// backups carry over from one test to the next.
class TestKeysApiLocalService : public QObject
{
    Q_OBJECT

    KeysApi &signIn(ServiceFixture &fx, const Account &a)
    {
        // The service's address has to be in place before the API clients are initialised, and the
        // session is set up after them. The returned client belongs to the fixture's session, so
        // it must not be used once fx is gone.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        fx.useSession(a);
        return fx.session.session().e2ee().keysApi();
    }

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, which drops the address of a
    // service that has already gone.
    void cleanup() { EnvFile::unload(); }

    void identities()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        // Bob's socket is connected before the rotation below, so that the event finds him
        // listening.
        RawCoreSocket bobSocket(QUrl(fx.base()).port(), bob.access);
        QVERIFY(bobSocket.ready());
        // Sent as a raw request with Bob's token, because the KeysApi client acts for Ada.
        QVERIFY(request("PUT", fx.base() + QStringLiteral("/keys/identity"),
                        Json{{"identity_pub", blobOf('b')}, {"alg", 1}}, bob.access)
                    .status == 200);
        KeysApi &keys = signIn(fx, ada);

        QCOMPARE(await(keys.getMyIdentity()).kind, KeysKind::absent);
        const auto published = await(keys.putIdentity(blobOf('a')));
        QCOMPARE(published.kind, KeysKind::ok);
        QCOMPARE(published.value->identityPub, blobOf('a'));
        QVERIFY(!published.value->keyId.isEmpty());
        // Publishing an identical key is no conflict and keeps the key id.
        QCOMPARE(await(keys.putIdentity(blobOf('a'))).value->keyId, published.value->keyId); // the same key again
        // A different key without the rotation flag is refused, and the next line checks that the
        // refusal left the first key in place.
        QCOMPARE(await(keys.putIdentity(blobOf('c'))).kind, KeysKind::conflict);
        QCOMPARE(await(keys.getMyIdentity()).value->identityPub, blobOf('a'));
        // Bob looks Ada's key up, so he is told when it changes.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/keys/users?ids=") + fx.userId(ada), std::nullopt,
                         bob.access)
                     .status,
                 200);

        // With true as the second argument the same key 'c' that was refused above replaces 'a'
        // and gets a new key id.
        const auto rotated = await(keys.putIdentity(blobOf('c'), true));
        QCOMPARE(rotated.value->identityPub, blobOf('c'));
        QVERIFY(rotated.value->keyId != published.value->keyId);
        // The event arrives over the socket independently of the HTTP answer, so the test waits
        // for it instead of checking once.
        QVERIFY(spinUntil([&] { return !bobSocket.ofType("e2ee_identity_changed").isEmpty(); }));
        QCOMPARE(bobSocket.ofType("e2ee_identity_changed").first()["user_id"], Json(fx.userId(ada).toStdString()));
    }

    void lookups()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        KeysApi &keys = signIn(fx, ada);
        const QString adaId = fx.userId(ada);
        QCOMPARE(await(keys.putIdentity(blobOf('a'))).kind, KeysKind::ok);

        // A blank id and a repeated one are mixed in: Ada must come back once and the blank must
        // not show up as missing. Bob is missing because he has an account but never published a
        // key.
        const auto found = await(keys.getUserKeys({adaId, QStringLiteral("  "), adaId, bobId}));
        QCOMPARE(found.kind, KeysKind::ok);
        QCOMPARE(found.value->keys.keys(), QList<QString>{adaId});
        QCOMPARE(found.value->keys.value(adaId).identityPub, blobOf('a'));
        QCOMPARE(found.value->missing, QStringList{bobId});

        // 120 ids go in batches the service accepts; it refuses a longer list itself.
        QStringList many{adaId};
        // Counting from 1 adds 119 unknown ids to Ada's own, which makes 120 in the list and 119
        // expected in "missing" once the batches are merged.
        for (int i = 1; i < 120; ++i)
            many << QStringLiteral("nobody-%1").arg(i);
        const auto batched = await(keys.getUserKeys(many));
        QCOMPARE(batched.kind, KeysKind::ok);
        QCOMPARE(batched.value->missing.size(), 119);
        // The raw request goes around the client's batching: 51 ids in one query are already too
        // many.
        QCOMPARE(request("GET", fx.base() + QStringLiteral("/keys/users?ids=") + many.mid(0, 51).join(u','),
                         std::nullopt, ada.access)
                     .status,
                 400);
        // A list with nothing but blanks still yields a value, with no keys in it.
        QCOMPARE(await(keys.getUserKeys({QStringLiteral(" ")})).value->keys.size(), 0);
    }

    void devicesBackupAndOptOut()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        KeysApi &keys = signIn(fx, ada);
        QCOMPARE(await(keys.putIdentity(blobOf('a'))).kind, KeysKind::ok);

        // The platform goes in as "linux" and comes back below as the label "Linux".
        QVERIFY(await(keys.putDevice(QStringLiteral("device-1"), QStringLiteral("linux"))).ok());
        const auto devices = await(keys.listDevices());
        QCOMPARE(devices.value->size(), 1);
        QCOMPARE(devices.value->first().deviceId, QStringLiteral("device-1"));
        QCOMPARE(devices.value->first().label, QStringLiteral("Linux"));
        QVERIFY(devices.value->first().lastSeen);

        QCOMPARE(await(keys.getBackup()).kind, KeysKind::absent);
        // The blob is 2 + 71 = 73 bytes, or 100 characters in base64. The service stores it and
        // must return it unchanged, while the text that is no backup gets status 400.
        const QString blob = QString::fromLatin1((QByteArray("\x01\x01", 2) + QByteArray(71, 'b')).toBase64());
        QVERIFY(await(keys.putBackup(blob)).ok());
        QCOMPARE(await(keys.getBackup()).value->blob, blob);
        QCOMPARE(await(keys.putBackup(QStringLiteral("not a backup"))).status, 400);

        // Opting out keeps the identity readable, since the flag is read from its value, and the
        // switch must work in both directions.
        QVERIFY(await(keys.setOptedOut(true)).ok());
        QVERIFY(await(keys.getMyIdentity()).value->optedOut);
        QVERIFY(await(keys.setOptedOut(false)).ok());
        QVERIFY(!await(keys.getMyIdentity()).value->optedOut);

        // This comes last because from here on the look-ups answer "disabled", which callers must
        // be able to tell from "absent", the answer for an account with no key.
        fx.service->setEncryptionAvailable(false);
        QCOMPARE(await(keys.getMyIdentity()).kind, KeysKind::disabled);
        QCOMPARE(await(keys.getUserKeys({QStringLiteral("x")})).kind, KeysKind::disabled);
    }

    // Qt Test runs refusals() once per row. Column names and types here must match its QFETCH
    // lines, and each row must fill the columns in this order.
    void refusals_data()
    {
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("status");
        // The verb is wrapped in QByteArray because a plain literal is stored as a QString, which
        // suits the path and body columns but not this one.
        QTest::newRow("no token") << QByteArray("GET") << "/keys/identity"
                                  << "" << false << 401;
        QTest::newRow("no token, backup") << QByteArray("POST") << "/keys/backup"
                                          << R"({"blob":"AQ==","kdf":1})" << false << 401;
        // A blob with alg 1 is accepted in identities(), so here the blob itself is what gets
        // refused.
        QTest::newRow("blob of 64 bytes")
            << QByteArray("PUT") << "/keys/identity"
            << QStringLiteral(R"({"identity_pub":"%1","alg":1})").arg(QString::fromLatin1(QByteArray(64, 1).toBase64()))
            << true << 400;
        // The reverse case: a key the service accepts elsewhere, sent with another alg.
        QTest::newRow("alg 2") << QByteArray("PUT") << "/keys/identity"
                               << QStringLiteral(R"({"identity_pub":"%1","alg":2})").arg(blobOf('a')) << true << 400;
        QTest::newRow("kdf 2") << QByteArray("POST") << "/keys/backup"
                               << R"({"blob":"AQ==","kdf":2})" << true << 400;
        QTest::newRow("no ids") << QByteArray("GET") << "/keys/users"
                                << "" << true << 400;
        QTest::newRow("device without id") << QByteArray("PUT") << "/keys/devices"
                                           << R"({"platform":"linux"})" << true << 400;
    }
    void refusals()
    {
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QString, body);
        QFETCH(bool, signedIn);
        QFETCH(int, status);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // An empty column means that no body is sent. It cannot go through the parser, which
        // throws on empty text.
        const std::optional<Json> json =
            body.isEmpty() ? std::nullopt : std::optional<Json>(Json::parse(body.toStdString()));
        // Raw requests show the service's own status, without the client's mapping to KeysKind.
        // Rows that are not signed in pass an empty token.
        QCOMPARE(request(verb, fx.base() + path, json, signedIn ? ada.access : QString()).status, status);
    }
};

VEBRIN_TEST(TestKeysApiLocalService)
#include "keys_api_localsvc_test.moc"
