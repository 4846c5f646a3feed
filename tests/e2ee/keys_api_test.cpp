// The keys API's mapping of answers to result kinds, its look-up batches and its tolerant reading,
// against the scripted peer.
#include <QUrlQuery>
#include <QtTest>

#include "await.h"
#include "core/context/session_context.h"
#include "core/crypto/e2ee_context.h"
#include "core/services/app_mode.h"
#include "core/services/keys_api.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;

// Sets canned HTTP answers on the scripted peer, calls the session's KeysApi and checks both the
// typed result and the requests the peer recorded. The private base supplies the fixture and the
// peer, and init() has to start them and store a token before a test sets its routes. A route must
// be in place before the call that uses it. Request counts matter as much as results, since some
// calls must send several requests and others none.
class TestKeysApiResults : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    KeysApi &keys() { return fx->session().e2ee().keysApi(); }

private slots:
    void init()
    {
        QVERIFY(startPeerSession());
        // The token names the user "me" and lasts 3600 seconds, far longer than a test runs.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    }
    void cleanup() { stopPeerSession(); }

    void statuses_data()
    {
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("status");
        QTest::addColumn<KeysKind>("kind");
        QTest::addColumn<QString>("reason");
        // For the own identity a 404 is a normal answer, meaning no key yet. The other two calls
        // treat the same status as unavailable.
        QTest::newRow("identity 404") << "identity" << 404 << KeysKind::absent << "";
        QTest::newRow("identity 409") << "identity" << 409 << KeysKind::conflict << "";
        QTest::newRow("identity 503") << "identity" << 503 << KeysKind::disabled << "";
        QTest::newRow("identity 500") << "identity" << 500 << KeysKind::unavailable << "boom";
        QTest::newRow("conversation keys 404") << "conversation" << 404 << KeysKind::unavailable << "boom";
        QTest::newRow("conversation keys 409") << "conversation" << 409 << KeysKind::conflict << "";
        // The look-up has no meaning for 404 or 409, so its reason is worded by the client and the
        // server's "boom" is dropped.
        QTest::newRow("users 404") << "users" << 404 << KeysKind::unavailable << "unexpected 404 from /keys/users";
        QTest::newRow("users 409") << "users" << 409 << KeysKind::unavailable << "unexpected 409 from /keys/users";
        QTest::newRow("users 503") << "users" << 503 << KeysKind::disabled << "";
    }
    void statuses()
    {
        QFETCH(QString, call);
        QFETCH(int, status);
        QFETCH(KeysKind, kind);
        QFETCH(QString, reason);
        // All three routes give the same body, so differences in kind and reason come from the
        // call and the status alone.
        const Reply reply = Reply::json(status, R"({"error":"boom","code":"X"})");
        peer->route("GET", "/keys/identity", reply);
        peer->route("GET", "/keys/users", reply);
        // The id "c/1" has to reach the path as c%2F1. Unescaped, its slash would add a path
        // segment and miss this route.
        peer->route("GET", "/dm/conversations/c%2F1/keys", reply);
        // No row expects ok, so a branch that failed to fill in its result could not pass by
        // accident.
        KeysKind got = KeysKind::ok;
        QString gotReason;
        std::optional<qint64> gotStatus;
        if (call == u"identity") {
            const auto r = await(keys().getMyIdentity());
            // Each call returns its own result type, so the three fields they share are copied out
            // for one set of checks.
            std::tie(got, gotReason, gotStatus) = std::tuple(r.kind, r.reason, r.status);
        } else if (call == u"users") {
            const auto r = await(keys().getUserKeys({QStringLiteral("a")}));
            std::tie(got, gotReason, gotStatus) = std::tuple(r.kind, r.reason, r.status);
        } else {
            const auto r = await(keys().getConversationKeys(QStringLiteral("c/1")));
            std::tie(got, gotReason, gotStatus) = std::tuple(r.kind, r.reason, r.status);
        }
        QCOMPARE(got, kind);
        QCOMPARE(gotReason, reason);
        // The HTTP status is kept only with unavailable; the other kinds already say what
        // happened.
        QCOMPARE(gotStatus, kind == KeysKind::unavailable ? std::optional<qint64>(status) : std::nullopt);
    }

    void lookupsAreBatched()
    {
        // Every batch gets this same answer. It mixes one good row with a row lacking user_id, a
        // bare text in the list and a number among the missing ids.
        peer->route("GET", "/keys/users",
                    Reply::json(200, R"({"keys":[{"user_id":"u0","key_id":7,"identity_pub":"AQ==","opted_out":"true"},)"
                                     R"({"key_id":"no user"},"junk"],"missing":["u1",3]})"));
        // The blank and the second "u0" must be dropped. With u1 to u119 that leaves 120 ids,
        // asked for as 50, 50 and 20.
        QStringList ids{QStringLiteral("u0"), QStringLiteral(" "), QStringLiteral("u0")};
        for (int i = 1; i < 120; ++i)
            ids << QStringLiteral("u%1").arg(i);
        const auto result = await(keys().getUserKeys(ids));
        QVERIFY(result.ok());
        const QList<testpeer::Request> asked = peer->requests("GET", "/keys/users");
        QCOMPARE(asked.size(), 3);
        const auto idsOf = [&](int request) {
            // Decoded fully before splitting, so the check holds whether or not the commas were
            // percent-encoded.
            return QUrlQuery(asked.at(request).query)
                .queryItemValue(QStringLiteral("ids"), QUrl::FullyDecoded)
                .split(u',');
        };
        QCOMPARE(idsOf(0).size(), 50);
        QCOMPARE(idsOf(0).mid(0, 3), (QStringList{QStringLiteral("u0"), QStringLiteral("u1"), QStringLiteral("u2")}));
        QCOMPARE(idsOf(1).size(), 50);
        QCOMPARE(idsOf(2).size(), 20);
        QCOMPARE(idsOf(2).last(), QStringLiteral("u119"));
        // The two bad rows are skipped, and "u0" from three answers falls into one entry because
        // the result is keyed by user.
        QCOMPARE(result.value->keys.size(), 1);
        // The key id came as the number 7 and is read as text.
        QCOMPARE(result.value->keys.value(QStringLiteral("u0")).keyId, QStringLiteral("7"));
        QVERIFY(!result.value->keys.value(QStringLiteral("u0")).optedOut); // "true" as a text is not true
        // Missing ids are joined without removing repeats: one "u1" from each of the three
        // batches, with the number 3 skipped each time.
        QCOMPARE(result.value->missing,
                 (QStringList{QStringLiteral("u1"), QStringLiteral("u1"), QStringLiteral("u1")}));

        QVERIFY(await(keys().getUserKeys({QStringLiteral(""), QStringLiteral("  ")})).ok());
        QCOMPARE(peer->count("GET", "/keys/users"), 3); // nothing asked for no usable id
    }

    void bodiesAndRows()
    {
        // The answer holds one full row, one with its epoch as text and a bare 5, plus an object
        // where the peers list belongs.
        peer->route(
            "PUT", "/dm/conversations/c1/keys",
            Reply::json(200, R"({"key_epoch":2,"created":true,"mine":[{"key_epoch":2,"recipient_key_id":"k",)"
                             R"("wrapped_key":"w","created_by":"me"},{"key_epoch":"2"},5],"peers":{"not":"a list"}})"));
        const auto put = await(keys().putConversationKeys(
            QStringLiteral("c1"), {{QStringLiteral("p"), QStringLiteral("kp"), QStringLiteral("wp")}}, 2));
        QVERIFY(put.ok());
        // Only the bare 5 is dropped. A row with a mistyped field stays, and that field falls back
        // to its default, so "2" as text becomes epoch 0.
        QCOMPARE(put.value->mine.size(), 2);
        QCOMPARE(put.value->mine.at(0).toJson(),
                 (Json{{"key_epoch", 2}, {"recipient_key_id", "k"}, {"wrapped_key", "w"}, {"created_by", "me"}}));
        QCOMPARE(put.value->mine.at(1).keyEpoch, 0);
        // An object in place of the list reads as an empty list and does not fail the whole
        // answer.
        QVERIFY(put.value->peers.isEmpty());
        const Json sent = Json::parse(peer->requests("PUT", "/dm/conversations/c1/keys").first().body.toStdString());
        QCOMPARE(sent,
                 (Json{{"key_epoch", 2},
                       {"entries",
                        Json::array({Json{{"user_id", "p"}, {"recipient_key_id", "kp"}, {"wrapped_key", "wp"}}})}}));

        peer->route("PUT", "/keys/identity", Reply::json(200, R"({"key_id":"k1","identity_pub":"AQ=="})"));
        QVERIFY(await(keys().putIdentity(QStringLiteral("AQ=="), true)).ok());
        // The caller gives only the key and the rotate flag; the API adds "alg" itself.
        QCOMPARE(Json::parse(peer->requests("PUT", "/keys/identity").first().body.toStdString()),
                 (Json{{"identity_pub", "AQ=="}, {"alg", 1}, {"rotate", true}}));
        peer->route("DELETE", "/keys/opt-out", Reply::json(200, "{}"));
        // Opting back in is a DELETE on the opt-out resource, not a request that carries false.
        QVERIFY(await(keys().setOptedOut(false)).ok());
        QCOMPARE(peer->count("DELETE", "/keys/opt-out"), 1);
    }

    void offgridSendsNothing()
    {
        // The user is signed in and the peer is running, so the mode alone keeps the requests from
        // going out.
        fx->app().mode().enterOffgrid();
        const auto identity = await(keys().getMyIdentity());
        QCOMPARE(identity.kind, KeysKind::unavailable);
        QCOMPARE(identity.reason, QStringLiteral("offgrid session has no Core"));
        QCOMPARE(await(keys().getUserKeys({QStringLiteral("a")})).reason,
                 QStringLiteral("offgrid session has no Core"));
        QCOMPARE(peer->count("GET", "/keys/identity") + peer->count("GET", "/keys/users"), 0);
    }
};

VEBRIN_TEST(TestKeysApiResults)
#include "keys_api_test.moc"
