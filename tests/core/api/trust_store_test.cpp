// Certificate pinning over real TLS against the scripted peer, with certificates made here.
#include <QSslConfiguration>
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/api/trust_store.h"
#include "core/api/ws_client.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Exercises certificate pinning end to end: a loopback peer presents a certificate generated for
// the test, and a GET or a websocket connects to it. The usual path is a refused connection, a
// rejection taken from the trust store, a pin made from that rejection and a second connection
// that succeeds. The session fixture is rebuilt around every test, while the pinning hook is
// installed once and looks up the store when it is called. Persistence is checked with a second
// AppContext over the fixture's preferences and secrets, on which load() must run before its pins
// are read.
class TestTrustStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::SessionFixture> fx;
    // Process-wide TLS default, saved before the first test so that cleanup() can undo a test that
    // adds its own authority. Otherwise that authority would stay trusted in the tests that
    // follow.
    QSslConfiguration originalDefault;

    // Returns null when the peer cannot listen, so callers check the pointer with QVERIFY in the
    // test body, where a failure ends the test. With the default port 0 the real port has to be
    // read back through port().
    std::unique_ptr<testpeer::TestPeer> tlsPeer(const testpeer::Certificate &cert, quint16 port = 0)
    {
        auto peer = std::make_unique<testpeer::TestPeer>();
        if (!peer->listen(cert, port))
            return nullptr;
        peer->route("GET", "/ping", Reply::json(200, R"({"ok":true})"));
        return peer;
    }
    // One GET through a fresh client; the failure text, or "" on success.
    QString fetch(const testpeer::TestPeer &peer)
    {
        auto api = std::make_shared<ApiClient>(testsupport::app().tokens(), peer.baseUrl());
        try {
            await(api->get(QStringLiteral("/ping")));
            return {};
        } catch (const NetworkException &e) {
            // An empty string means success, so the exception text has to be non-empty for callers
            // to see the failure. Exceptions of other types are not caught here and end the test.
            return e.toString();
        }
    }
    // Gives the "host:port" form under which pins are stored, without a scheme. It has to equal
    // what a rejection's hostPort() returns, since one test pins with that and looks up with this.
    QString hostPort(const testpeer::TestPeer &peer) { return QStringLiteral("127.0.0.1:") + QString::number(peer.port()); }

private Q_SLOTS:
    void initTestCase()
    {
        originalDefault = QSslConfiguration::defaultConfiguration();
        // A getter is passed instead of a reference because init() has not yet built a session
        // fixture at this point; the lookup has to wait until a connection needs the store.
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup()
    {
        QSslConfiguration::setDefaultConfiguration(originalDefault);
        fx.reset();
    }

    void unpinnedRefusedThenPinnedAccepted()
    {
        const auto cert = testpeer::makeSelfSigned();
        auto peer = tlsPeer(cert);
        QVERIFY(peer);
        const QString failure = fetch(*peer);
        QVERIFY(!failure.isEmpty());
        // Any failure would give a non-empty text, so the kind is checked too: a refused port, for
        // example, must not pass for a certificate refusal.
        QCOMPARE(toString(classifyNetworkFailure(failure)), toString(NetworkFailureKind::tls));

        // Taking a rejection also clears it. The second call below therefore finds nothing, and a
        // later rejection cannot be mistaken for this one.
        auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection);
        QCOMPARE(rejection->host, QStringLiteral("127.0.0.1"));
        QCOMPARE(rejection->port, qint64(peer->port()));
        QCOMPARE(rejection->sha256, TrustStore::digestOf(cert.certificate));
        QVERIFY(!rejection->pinChanged);
        QVERIFY(rejection->validUntil);
        // SHA-256 has 32 bytes, shown as 32 pairs of hex digits with a colon between neighbours:
        // 64 digits + 31 colons = 95 characters.
        QCOMPARE(rejection->displayFingerprint().size(), 95);
        QCOMPARE(rejection->displayFingerprint().count(QLatin1Char(':')), 31);
        QVERIFY(!testsupport::app().trustStore().takeRejection());

        // The awaited result tells whether the pin reached the secret store, not merely whether it
        // is in force.
        QVERIFY(await(testsupport::app().trustStore().pin(rejection->hostPort(), rejection->sha256)));
        QCOMPARE(fetch(*peer), QString());
        QVERIFY(!testsupport::app().trustStore().takeRejection());
        // The pins survive a restart: a new context over the same secret store reads them back.
        AppContext restarted({.preferences = fx->prefs, .secrets = fx->secrets});
        await(restarted.trustStore().load());
        QCOMPARE(restarted.trustStore().pinFor(hostPort(*peer)), std::optional<QString>(rejection->sha256));
    }

    // A pin binds one certificate to one host and port. Another certificate at the same address is
    // refused and reported with pinChanged set, which tells it apart from an address that was
    // never pinned.
    void changedCertificateIsRefused()
    {
        auto first = tlsPeer(testpeer::makeSelfSigned());
        QVERIFY(first);
        const quint16 port = first->port();
        QVERIFY(await(
            testsupport::app().trustStore().pin(hostPort(*first), TrustStore::digestOf(first->tls()->certificate))));
        // The first peer has to go before the second can listen on its port. On a different port
        // the second certificate would count as unpinned, and pinChanged would not be set.
        first.reset();
        auto second = tlsPeer(testpeer::makeSelfSigned(QStringLiteral("impostor")), port);
        QVERIFY(second);
        QVERIFY(!fetch(*second).isEmpty());
        const auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection && rejection->pinChanged);
        // A pin for another port of the same host does not count either.
        QVERIFY(!testsupport::app().trustStore().pinFor(QStringLiteral("127.0.0.1:") + QString::number(port + 1)));
    }

    // Pins matter only where normal verification fails. Here the chain verifies through an added
    // authority, so a pin that does not match must neither block the request nor leave a
    // rejection.
    void verifiedCertificateIsNeverCompared()
    {
        const auto authority = testpeer::makeAuthority();
        // Works on a copy of the saved default, so the existing authorities stay in place, and
        // installs it before fetch() opens the connection.
        QSslConfiguration trusting = originalDefault;
        trusting.addCaCertificate(authority.certificate);
        QSslConfiguration::setDefaultConfiguration(trusting);
        auto peer = tlsPeer(testpeer::makeSignedBy(authority));
        QVERIFY(peer);
        // This pin has the length of a digest but was not computed from the peer's certificate, so
        // comparing the two would make the fetch below fail.
        QVERIFY(await(testsupport::app().trustStore().pin(hostPort(*peer), QString(64, QLatin1Char('0')))));
        QCOMPARE(fetch(*peer), QString());
        QVERIFY(!testsupport::app().trustStore().takeRejection());
    }

    // pin() updates memory even when the write fails: it returns false, yet the lookup and the
    // connection both use the new pin, and no entry appears in the secret store.
    void pinThatCannotBeStoredHoldsForThisRun()
    {
        auto peer = tlsPeer(testpeer::makeSelfSigned());
        QVERIFY(peer);
        fx->secrets->failWrites = true;
        const QString digest = TrustStore::digestOf(peer->tls()->certificate);
        QVERIFY(!await(testsupport::app().trustStore().pin(hostPort(*peer), digest)));
        QCOMPARE(testsupport::app().trustStore().pinFor(hostPort(*peer)), std::optional<QString>(digest));
        QCOMPARE(fetch(*peer), QString());
        QVERIFY(!fx->secrets->entries.contains(QStringLiteral("offgrid_cert_pins")));
    }

    void unpin_data()
    {
        QTest::addColumn<bool>("storeRefuses");
        QTest::newRow("stored") << false;
        QTest::newRow("store refuses") << true;
    }
    // Memory and storage are checked separately. The result of unpin() reports the stored side, so
    // it is false exactly in the row where the store refuses.
    void unpin()
    {
        QFETCH(bool, storeRefuses);
        const QString key = QStringLiteral("self.example:8443");
        QVERIFY(await(testsupport::app().trustStore().pin(key, QStringLiteral("aa"))));
        // Writes are refused only after the pin has been stored; otherwise there would be no
        // stored pin to return after the restart.
        fx->secrets->failWrites = storeRefuses;
        testsupport::LogCapture log;
        QCOMPARE(await(testsupport::app().trustStore().unpin(key)), !storeRefuses);
        // Gone for this run either way.
        QVERIFY(!testsupport::app().trustStore().pinFor(key));
        QCOMPARE(log.contains(QStringLiteral("[trust] pin for self.example:8443 could not be removed: secret store "
                                             "write failed: no service")),
                 storeRefuses);
        // A pin that could not be removed comes back at the next start.
        fx->secrets->failWrites = false;
        AppContext restarted({.preferences = fx->prefs, .secrets = fx->secrets});
        await(restarted.trustStore().load());
        QCOMPARE(restarted.trustStore().pinFor(key).has_value(), storeRefuses);
    }

    // Websocket connections go through the same check as GETs, and their rejection carries all
    // that is needed to pin and try again.
    void secureWebsocketsTakeThePinCheck()
    {
        testsupport::app().tokens().init(QStringLiteral("https://core.example"));
        // A token is needed first: without one, connect() gives up before it opens a socket, and
        // no certificate would be seen.
        await(testsupport::app().tokens().setTokens(testsupport::jwtExpiringIn(3600), QStringLiteral("r")));
        auto peer = tlsPeer(testpeer::makeSelfSigned());
        QVERIFY(peer);
        {
            WsClient refused(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
            await(refused.connect());
            QCOMPARE(toString(refused.state()), toString(WsConnectionState::disconnected));
            // Drops any reconnect the failed opening has scheduled, so this client cannot record
            // another rejection later.
            refused.disconnect();
        }
        const auto rejection = testsupport::app().trustStore().takeRejection();
        QVERIFY(rejection);
        QVERIFY(await(testsupport::app().trustStore().pin(rejection->hostPort(), rejection->sha256)));
        WsClient pinned(fx->app().timers(), fx->app().tokens(), peer->baseUrl());
        await(pinned.connect());
        QCOMPARE(toString(pinned.state()), toString(WsConnectionState::connected));
        // The first frame reaching the peer shows that the pinned channel carries data, beyond the
        // client merely reporting that it is connected.
        QVERIFY(peer->waitForFrames(1));
        pinned.disconnect();
    }

    void storedPinsRules_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("pinsAfter"); // starting from one pin in memory
        // A JSON object replaces the pins in memory instead of merging with them: x:9 goes, a:1
        // and b:2 come, so the count is 2 and not 3. Valid JSON of another shape and an empty
        // entry leave x:9 alone, while malformed text clears it.
        QTest::newRow("object") << R"({"a:1":"ff","b:2":"ee"})" << 2;
        QTest::newRow("list keeps") << "[1,2]" << 1;
        QTest::newRow("not json empties") << "{nope" << 0;
        QTest::newRow("empty keeps") << "" << 1;
    }
    void storedPinsRules()
    {
        QFETCH(QString, stored);
        QFETCH(int, pinsAfter);
        // pin() writes the stored entry as well, so the row's text has to be inserted after it,
        // and before load() reads it.
        QVERIFY(await(testsupport::app().trustStore().pin(QStringLiteral("x:9"), QStringLiteral("aa"))));
        fx->secrets->entries.insert(QStringLiteral("offgrid_cert_pins"), stored);
        await(testsupport::app().trustStore().load());
        int count = 0;
        for (const char *key : {"x:9", "a:1", "b:2"})
            count += testsupport::app().trustStore().pinFor(QLatin1String(key)) ? 1 : 0;
        QCOMPARE(count, pinsAfter);
    }
};
VEBRIN_TEST(TestTrustStore)

#include "trust_store_test.moc"
