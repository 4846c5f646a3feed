// The conversation-key store against the scripted peer: when nothing is asked, opening the highest
// epoch, minting the next one, peers without a key, a changed peer identity, the cached rows, and
// two prepares or a lock that overlap a request.
#include <QtTest>

#include "await.h"
#include "core/base/clock.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/identity_pin_store.h"
#include "core/services/caps.h"
#include "e2ee_peer.h"
#include "test_context.h"
#include "test_registry.h"

using namespace crypto;
using namespace e2eetest;
using testpeer::Reply;
using testsupport::await;
using Kind = ConvKeyState::Kind;

Q_DECLARE_METATYPE(ConvKeyState::Kind)

class TestConversationKeys : public QObject, private E2eePeer
{
    Q_OBJECT

    FakeHolder holder;
    std::unique_ptr<ConversationKeyStore> store;
    std::shared_ptr<const Identity> peerIdentity = identityOf('b');

    void makeStore()
    {
        store = std::make_unique<ConversationKeyStore>(
            [app = &fx->app()] { return caps::e2ee(app->mode()); }, e2ee().keysApi(), e2ee().identityPins(),
            fx->app().preferences(), fx->app().clock(), holder, [] { return std::optional<QString>(kOwn); });
    }
    // Both participants published; the peer with identity 'b'.
    void bothPublished()
    {
        peer->route("GET", "/keys/users",
                    Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64()),
                                            record(kPeer, "k-peer", peerIdentity->publicKeyBase64())})));
    }
    // The publish answers with what it was sent, as the service does.
    void echoPublishes(std::shared_ptr<testpeer::Gate> gate = nullptr)
    {
        peer->routeHandler("PUT", keysPath(), [gate](const testpeer::Request &request) {
            const Json sent = Json::parse(request.body.toStdString());
            Json mine = Json::array();
            for (const Json &entry : sent["entries"])
                if (entry["user_id"] == kOwn.toStdString())
                    mine.push_back(Json{{"key_epoch", sent["key_epoch"]},
                                        {"recipient_key_id", entry["recipient_key_id"]},
                                        {"wrapped_key", entry["wrapped_key"]},
                                        {"created_by", kOwn}});
            Reply reply = Reply::json(
                200, QByteArray::fromStdString(
                         Json{{"key_epoch", sent["key_epoch"]}, {"mine", mine}, {"peers", Json::array()}}.dump()));
            if (gate)
                reply.heldBy(gate);
            return reply;
        });
    }
    ConvKeyState prepare(bool marked, PrepareOptions options = {}, const QString &conversation = kConv)
    {
        return await(
            store->prepare(conversation, marked, false, options.isSelf ? std::nullopt : std::optional(kPeer), options));
    }

private slots:
    void init()
    {
        QVERIFY(startSignedIn());
        holder = FakeHolder();
        makeStore();
    }
    void cleanup()
    {
        store.reset();
        testsupport::app().setClock({});
        stopPeerSession();
    }

    void notApplicableWithoutRequest_data()
    {
        QTest::addColumn<bool>("group");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<bool>("optedOut");
        QTest::newRow("group") << true << true << false;
        QTest::newRow("encryption not offered") << false << false << false;
        QTest::newRow("opted out, not yet encrypted") << false << true << true;
    }
    void notApplicableWithoutRequest()
    {
        QFETCH(bool, group);
        QFETCH(bool, offered);
        QFETCH(bool, optedOut);
        offerEncryption(offered);
        if (optedOut)
            holder.statusValue = E2eeStatus::optedOut;
        bothPublished();
        const ConvKeyState state = await(store->prepare(kConv, group, group, kPeer));
        QCOMPARE(state.kind, Kind::notApplicable);
        QCOMPARE(peer->requests().size(), 0);
    }

    void lockedOrWithoutPeer_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::addColumn<bool>("marked");
        QTest::addColumn<QString>("peerId");
        QTest::addColumn<bool>("peerLeft");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("locked, marked") << true << true << kPeer << false << Kind::blocked << "identity locked";
        QTest::newRow("locked, plain") << true << false << kPeer << false << Kind::notApplicable << "";
        QTest::newRow("no peer, plain") << false << false << "" << false << Kind::notApplicable << "";
        QTest::newRow("own id as peer, marked")
            << false << true << kOwn << false << Kind::blocked << "no peer id supplied for an encrypted conversation";
        QTest::newRow("peer left") << false << true << "" << true << Kind::noPeer << "";
    }
    void lockedOrWithoutPeer()
    {
        QFETCH(bool, locked);
        QFETCH(bool, marked);
        QFETCH(QString, peerId);
        QFETCH(bool, peerLeft);
        QFETCH(Kind, kind);
        QFETCH(QString, reason);
        if (locked)
            holder.lock();
        PrepareOptions options;
        options.peerLeft = peerLeft;
        const ConvKeyState state = await(
            store->prepare(kConv, marked, false, peerId.isEmpty() ? std::nullopt : std::optional(peerId), options));
        QCOMPARE(state.kind, kind);
        QCOMPARE(state.reason, reason);
        QCOMPARE(peer->requests().size(), 0);
    }

    // Rows of epochs 1 to 3 open (one by each participant); a row by a third user is ignored; the
    // current epoch is the highest, the older keys stay at hand, and the next send asks nothing.
    void opensTheHighestEpoch()
    {
        bothPublished();
        peer->route("GET", keysPath(),
                    Reply::json(200, rows({row(1, keyOf('1'), *holder.id, kOwn, *holder.id),
                                           row(2, keyOf('2'), *peerIdentity, kPeer, *holder.id),
                                           row(3, keyOf('3'), *holder.id, kOwn, *holder.id),
                                           row(4, keyOf('4'), *identityOf('c'), kThird, *holder.id)})));
        const ConvKeyState state = prepare(true);
        QCOMPARE(state.kind, Kind::ready);
        QCOMPARE(state.epoch, 3u);
        QVERIFY(*state.key == keyOf('3'));
        QVERIFY(*store->keyFor(kConv, 1) == keyOf('1'));
        QVERIFY(*store->keyFor(kConv, 2) == keyOf('2'));
        QVERIFY(!store->keyFor(kConv, 4));
        QCOMPARE(store->cachedRows(kOwn, kConv).size(), 4);

        peer->clearRequests();
        QCOMPARE(prepare(true).epoch, 3u);
        QCOMPARE(peer->requests().size(), 0);
        PrepareOptions needing;
        needing.neededEpochs = {7};
        QCOMPARE(prepare(true, needing).epoch, 3u);
        QCOMPARE(peer->count("GET", keysPath()), 1); // an epoch that is not open asks again
    }

    // Nothing opens (wrapped to a previous identity of the user): the next epoch after the highest
    // of mine and peers is minted and wrapped to both participants.
    void mintsAfterTheHighestEpoch()
    {
        bothPublished();
        peer->route("GET", keysPath(),
                    Reply::json(200, rows({row(5, keyOf('5'), *identityOf('z'), kOwn, *identityOf('z'))}, {5})));
        echoPublishes();
        const ConvKeyState state = prepare(true);
        QCOMPARE(state.kind, Kind::ready);
        QCOMPARE(state.epoch, 6u);
        const QList<testpeer::Request> puts = peer->requests("PUT", keysPath());
        QCOMPARE(puts.size(), 1);
        const Json sent = Json::parse(puts.first().body.toStdString());
        QCOMPARE(sent["key_epoch"], Json(6));
        QCOMPARE(sent["entries"].size(), 2u);
        const Json &toPeer = sent["entries"][1];
        QCOMPARE(toPeer["user_id"], Json(kPeer.toStdString()));
        QCOMPARE(toPeer["recipient_key_id"], Json("k-peer"));
        const SecretBytes opened =
            unwrapConversationKey(QString::fromStdString(toPeer["wrapped_key"].get<std::string>()), kConv, 6,
                                  *peerIdentity, kPeer, holder.id->x25519().publicKey(), kOwn);
        QVERIFY(opened == *state.key);
    }

    // The current epoch was wrapped to an identity the peer has since replaced: the next send
    // mints a key the peer can open; the old one stays for reading.
    void peersStaleCopyMintsTheNextEpoch_data()
    {
        QTest::addColumn<QString>("peerCopyKeyId");
        QTest::addColumn<quint32>("epoch");
        QTest::newRow("wrapped to the published key") << "k-peer" << 1u;
        QTest::newRow("wrapped to a replaced key") << "k-old" << 2u;
    }
    void peersStaleCopyMintsTheNextEpoch()
    {
        QFETCH(QString, peerCopyKeyId);
        QFETCH(quint32, epoch);
        bothPublished();
        Json reply = Json::parse(rows({row(1, keyOf('1'), *holder.id, kOwn, *holder.id)}).toStdString());
        reply["peers"].push_back(Json{{"key_epoch", 1}, {"user_id", kPeer}, {"recipient_key_id", peerCopyKeyId}});
        peer->route("GET", keysPath(), Reply::json(200, QByteArray::fromStdString(reply.dump())));
        echoPublishes();
        const ConvKeyState state = prepare(true);
        QCOMPARE(state.kind, Kind::ready);
        QCOMPARE(state.epoch, epoch);
        QCOMPARE(peer->count("PUT", keysPath()), epoch == 1 ? 0 : 1);
        QVERIFY(*store->keyFor(kConv, 1) == keyOf('1'));
    }

    void readOnlyNeverPublishes_data()
    {
        QTest::addColumn<bool>("self");
        QTest::addColumn<Kind>("kind");
        QTest::newRow("with a peer") << false << Kind::blocked;
        QTest::newRow("notes to self") << true << Kind::ready;
    }
    void readOnlyNeverPublishes()
    {
        QFETCH(bool, self);
        QFETCH(Kind, kind);
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({})));
        echoPublishes();
        PrepareOptions options;
        options.isSelf = self;
        options.mayMint = false;
        const ConvKeyState state = prepare(true, options);
        QCOMPARE(state.kind, kind);
        if (self) {
            QCOMPARE(state.epoch, 1u); // the own notes always mint
            QCOMPARE(peer->count("PUT", keysPath()), 1);
        } else {
            QCOMPARE(state.reason, QStringLiteral("read only: nothing openable"));
            QCOMPARE(peer->count("PUT", keysPath()), 0);
        }
    }

    // A peer listed as missing: plaintext without asking again for 60 s in a plain conversation;
    // blocked and asked again at once in an encrypted one.
    void missingPeerBacksOff_data()
    {
        QTest::addColumn<bool>("marked");
        QTest::newRow("plain") << false;
        QTest::newRow("encrypted") << true;
    }
    void missingPeerBacksOff()
    {
        QFETCH(bool, marked);
        qint64 now = 1'000'000;
        testsupport::app().setClock([&now] { return now; });
        peer->route("GET", "/keys/users",
                    Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64())}, {kPeer})));
        const ConvKeyState first = prepare(marked);
        QCOMPARE(first.kind, marked ? Kind::blocked : Kind::peerNotReady);
        if (marked)
            QCOMPARE(first.reason, QStringLiteral("peer key withdrawn"));
        QCOMPARE(prepare(marked).kind, first.kind);
        QCOMPARE(peer->count("GET", "/keys/users"), marked ? 2 : 1);
        now += ConversationKeyStore::kPeerBackoffMs;
        prepare(marked);
        QCOMPARE(peer->count("GET", "/keys/users"), marked ? 3 : 2);
    }

    void failuresAndReasons_data()
    {
        QTest::addColumn<QByteArray>("usersReply"); // empty: the look-up fails
        QTest::addColumn<int>("rowsStatus");
        QTest::addColumn<int>("putStatus");
        QTest::addColumn<QString>("reason");
        const QString own = identityOf('a')->publicKeyBase64();
        const QString other = identityOf('b')->publicKeyBase64();
        const QByteArray both = users({record(kOwn, "k-own", own), record(kPeer, "k-peer", other)});
        QTest::newRow("look-up fails") << QByteArray() << 200 << 200 << "identity lookup failed";
        QTest::newRow("peer absent, not missing")
            << users({record(kOwn, "k-own", own)}) << 200 << 200 << "peer key absent without being missing";
        QTest::newRow("own not published")
            << users({record(kPeer, "k-peer", other)}) << 200 << 200 << "own key not published";
        QTest::newRow("rows fail") << both << 500 << 200 << "conversation key lookup failed";
        QTest::newRow("publish refused") << both << 200 << 409 << "could not publish conversation key";
    }
    void failuresAndReasons()
    {
        QFETCH(QByteArray, usersReply);
        QFETCH(int, rowsStatus);
        QFETCH(int, putStatus);
        QFETCH(QString, reason);
        peer->route("GET", "/keys/users", usersReply.isEmpty() ? Reply::json(500, "{}") : Reply::json(200, usersReply));
        peer->route("GET", keysPath(), Reply::json(rowsStatus, rows({})));
        peer->route("PUT", keysPath(), Reply::json(putStatus, "{}"));
        const ConvKeyState marked = prepare(true);
        QCOMPARE(marked.kind, Kind::blocked);
        QCOMPARE(marked.reason, reason);
        QCOMPARE(prepare(false).kind, Kind::notApplicable); // a plain conversation falls back to plaintext
    }

    // A failed look-up opens what the preferences kept from an earlier fetch.
    void lookupFailureOpensCachedRows()
    {
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({row(2, keyOf('2'), *peerIdentity, kPeer, *holder.id)})));
        QCOMPARE(prepare(true).epoch, 2u);
        store->lock(); // as after a restart: nothing opened in memory, the rows and the pin kept
        e2ee().identityPins().lock();
        peer->route("GET", "/keys/users", Reply::json(500, "{}"));
        const ConvKeyState state = prepare(true);
        QCOMPARE(state.kind, Kind::ready);
        QCOMPARE(state.epoch, 2u);
        QVERIFY(*state.key == keyOf('2'));
    }

    // The peer's identity changes: sending stops, the keys opened under the old pin stay readable;
    // after the user accepts the new key and the conversation is invalidated, sending resumes.
    void changedPeerKeepsOldKeys()
    {
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({row(1, keyOf('1'), *peerIdentity, kPeer, *holder.id)})));
        QCOMPARE(prepare(true).kind, Kind::ready);
        const auto newPeer = identityOf('n');
        peer->route("GET", "/keys/users",
                    Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64()),
                                            record(kPeer, "k-peer2", newPeer->publicKeyBase64())})));
        store->invalidate(kConv);
        const ConvKeyState changed = prepare(true);
        QCOMPARE(changed.kind, Kind::peerChanged);
        QCOMPARE(changed.peerId, kPeer);
        QVERIFY(*store->keyFor(kConv, 1) == keyOf('1'));
        QCOMPARE(prepare(true).kind, Kind::peerChanged); // held until accepted

        e2ee().identityPins().acknowledge(newPeer->publicKeyBase64(), kOwn, kPeer);
        store->invalidate(kConv);
        echoPublishes();
        const ConvKeyState resumed = prepare(true);
        QCOMPARE(resumed.kind, Kind::ready);
        QCOMPARE(resumed.epoch, 2u);
    }

    // The service swaps the peer's identity while the conversation's key is open in memory, and
    // says nothing: a send after a while looks the peer up again and is refused until the user
    // accepts the new key; the same key seals on, with one look-up per while.
    void aSilentlySwappedPeerStopsSealing_data()
    {
        QTest::addColumn<qint64>("laterMs");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<int>("lookups"); // after the first prepare's
        const qint64 recheck = ConversationKeyStore::kPeerRecheckMs;
        QTest::newRow("at once, the same key") << qint64(0) << false << Kind::ready << 0;
        QTest::newRow("a while later, the same key") << recheck << false << Kind::ready << 1;
        QTest::newRow("a while later, swapped") << recheck << true << Kind::peerChanged << 1;
        QTest::newRow("an hour later, swapped") << qint64(3'600'000) << true << Kind::peerChanged << 1;
    }
    void aSilentlySwappedPeerStopsSealing()
    {
        QFETCH(qint64, laterMs);
        QFETCH(bool, swapped);
        QFETCH(Kind, kind);
        QFETCH(int, lookups);
        qint64 now = 1'000'000;
        testsupport::app().setClock([&now] { return now; });
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({row(1, keyOf('1'), *peerIdentity, kPeer, *holder.id)})));
        QCOMPARE(prepare(true).kind, Kind::ready);
        const auto looked = peer->count("GET", "/keys/users");
        if (swapped)
            peer->route("GET", "/keys/users",
                        Reply::json(200, users({record(kOwn, "k-own", holder.id->publicKeyBase64()),
                                                record(kPeer, "k-peer2", identityOf('s')->publicKeyBase64())})));
        now += laterMs;
        const ConvKeyState state = prepare(true);
        QCOMPARE(state.kind, kind);
        QCOMPARE(peer->count("GET", "/keys/users"), looked + lookups);
        if (kind == Kind::peerChanged) {
            QCOMPARE(state.peerId, kPeer);
            QVERIFY(e2ee().identityPins().isChanged(kPeer));
            QCOMPARE(prepare(true).kind, Kind::peerChanged); // held until the user accepts
            QVERIFY(*store->keyFor(kConv, 1) == keyOf('1')); // what came before stays readable
        } else {
            QCOMPARE(state.epoch, 1u);
            QCOMPARE(prepare(true).kind, Kind::ready); // just looked up: not asked again
            QCOMPARE(peer->count("GET", "/keys/users"), looked + lookups);
        }
    }

    // Two sends at once into a conversation without a key mint one key between them.
    void overlappingPreparesMintOnce()
    {
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({})));
        echoPublishes();
        auto first = store->prepare(kConv, true, false, kPeer);
        auto second = store->prepare(kConv, true, false, kPeer);
        const ConvKeyState a = await(std::move(first));
        const ConvKeyState b = await(std::move(second));
        QCOMPARE(peer->count("PUT", keysPath()), 1);
        QCOMPARE(a.kind, Kind::ready);
        QCOMPARE(b.kind, Kind::ready);
        QCOMPARE(b.epoch, a.epoch);
        QVERIFY(*b.key == *a.key);
    }

    // A lock while the new key is being published: nothing is kept and the send is blocked.
    void lockDuringPublishKeepsNothing()
    {
        bothPublished();
        peer->route("GET", keysPath(), Reply::json(200, rows({})));
        auto gate = std::make_shared<testpeer::Gate>();
        echoPublishes(gate);
        auto preparing = store->prepare(kConv, true, false, kPeer);
        QVERIFY(peer->waitForRequests("PUT", keysPath(), 1));
        holder.lock();
        store->lock();
        gate->open();
        const ConvKeyState state = await(std::move(preparing));
        QCOMPARE(state.kind, Kind::blocked);
        QCOMPARE(state.reason, QStringLiteral("identity locked"));
        QVERIFY(!store->keyFor(kConv, 1));
    }
};

VEBRIN_TEST(TestConversationKeys)
#include "conversation_keys_test.moc"
