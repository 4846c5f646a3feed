// Sealed direct messages end to end on the local service. A is this program's encryption
// services (enrolment, conversation keys, the message opener); B is a second client built from the
// same crypto core over plain HTTP. (The direct-message screens come later, so A's messages are
// posted and paged through the local service's routes directly.) They trade sealed messages both
// ways and A keeps notes to itself; the service's database never holds a text, the phrase or the
// seed; A restores from its words after forgetting the key; a changed identity of B stops A's
// sends until A accepts it, and the safety numbers agree on both sides and change with it.
#include <QDirIterator>
#include <QTemporaryDir>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/context/session_context.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/message_body.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"
#include "core/services/env.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using namespace crypto;
using testsupport::await;

namespace {

QString textOf(const Json &value)
{
    return json::text(value).value_or(QString());
}

// Everything under `folder`, every file's bytes joined.
QByteArray allBytesUnder(const QString &folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly))
            all += file.readAll();
    }
    return all;
}

// B: an identity, its published record, and what it reads and writes.
struct PeerClient
{
    ServiceFixture &fx;
    Account account;
    QString id;
    std::shared_ptr<const Identity> identity;

    void publish(char fill, bool rotate)
    {
        identity =
            std::make_shared<const Identity>(Identity::fromSeed(SecretBytes::fromByteArray(QByteArray(32, fill))));
        const Raw put = request("PUT", fx.base() + QStringLiteral("/keys/identity"),
                                Json{{"identity_pub", identity->publicKeyBase64()}, {"alg", 1}, {"rotate", rotate}},
                                account.access);
        QCOMPARE(put.status, 200);
    }
    // The conversation key of `epoch`, unwrapped from B's row with A's published identity.
    SecretBytes key(const QString &conversation, qint64 epoch, const QString &aId)
    {
        const Raw rows =
            request("GET", fx.base() + QStringLiteral("/dm/conversations/") + conversation + QStringLiteral("/keys"),
                    std::nullopt, account.access);
        const Raw users =
            request("GET", fx.base() + QStringLiteral("/keys/users?ids=") + aId, std::nullopt, account.access);
        const PeerIdentity a = PeerIdentity::fromBase64(textOf(users.body["keys"][0]["identity_pub"]));
        for (const Json &row : rows.body["mine"])
            if (row["key_epoch"] == Json(epoch))
                return unwrapConversationKey(textOf(row["wrapped_key"]), conversation, quint32(epoch), *identity, id,
                                             a.x25519Public, aId);
        return {};
    }
};

} // namespace

class TestSealedConversation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { EnvFile::unload(); }

    void tradeRestoreAndVerify()
    {
        QTemporaryDir data;
        localsvc::Options options;
        options.dataDir = data.path();
        ServiceFixture fx(options);
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));
        PeerClient bob{fx, fx.signUp(QStringLiteral("bob")), {}, {}};
        bob.id = fx.userId(bob.account);
        bob.publish('b', false);
        EnvFile::setForTesting(
            {{QStringLiteral("CORE_SERVER_URL"), fx.base()}, {QStringLiteral("E2EE_ENABLED"), QStringLiteral("TRUE")}});
        await(ApiConfig::initApiClients(fx.session.app()));
        fx.useSession(ada);
        const QString adaId = fx.userId(ada);
        E2eeSession &e2ee = fx.session.session().e2ee();
        E2eeService &service = e2ee.service();

        // A enrols.
        await(service.evaluate());
        QCOMPARE(service.status(), E2eeStatus::needsEnrollment);
        std::optional<PendingEnrollment> pending = service.beginEnrollment();
        QVERIFY(pending);
        const QString phrase = pending->phrase;
        QByteArray seed = pending->seed.exposeCopy();
        QCOMPARE(await(service.completeEnrollment(*pending, false)).outcome, EnrollOutcome::ok);
        pending->wipe();
        QCOMPARE(service.status(), E2eeStatus::ready);

        // A opens a conversation with B and a note to itself, and seals into both.
        const Raw made = request("POST", fx.base() + QStringLiteral("/dm/conversations"),
                                 Json{{"recipient_id", bob.id}}, ada.access);
        QCOMPARE(made.status, 200);
        const QString conversation = textOf(made.body["id"]);
        const Raw notes =
            request("POST", fx.base() + QStringLiteral("/dm/conversations"), Json{{"recipient_id", adaId}}, ada.access);
        const QString notesId = textOf(notes.body["id"]);
        const auto post = [&](const QString &conv, const QString &contentEnc, const QString &token) {
            const Raw sent =
                request("POST", fx.base() + QStringLiteral("/dm/conversations/") + conv + QStringLiteral("/messages"),
                        Json{{"content_enc", contentEnc}, {"enc_v", 1}}, token);
            QCOMPARE(sent.status, 200);
        };
        const auto page = [&](const QString &conv) {
            const Raw got =
                request("GET", fx.base() + QStringLiteral("/dm/conversations/") + conv + QStringLiteral("/messages"),
                        std::nullopt, ada.access);
            QList<DmMessage> messages;
            for (const Json &m : got.body["messages"])
                messages.append(DmMessage::fromJson(m)); // pages come oldest first
            return e2ee.dmCrypto().openAll(messages);
        };
        ConvKeyState ready = await(e2ee.conversationKeys().prepare(conversation, false, false, bob.id));
        QCOMPARE(ready.kind, ConvKeyState::Kind::ready);
        QCOMPARE(ready.epoch, 1u);
        post(conversation,
             e2ee.dmCrypto().seal(std::nullopt, {}, conversation, *ready.key, 1, adaId,
                                  QStringLiteral("secret for bob")),
             ada.access);
        PrepareOptions self;
        self.isSelf = true;
        const ConvKeyState mine = await(e2ee.conversationKeys().prepare(notesId, false, false, std::nullopt, self));
        QCOMPARE(mine.kind, ConvKeyState::Kind::ready);
        post(notesId,
             e2ee.dmCrypto().seal(std::nullopt, {}, notesId, *mine.key, mine.epoch, adaId,
                                  QStringLiteral("note to self")),
             ada.access);

        // B opens A's message with its own copy of the key and answers under the same epoch.
        const SecretBytes bobKey = bob.key(conversation, 1, adaId);
        QVERIFY(bobKey == *ready.key);
        const Raw bobPage = request(
            "GET", fx.base() + QStringLiteral("/dm/conversations/") + conversation + QStringLiteral("/messages"),
            std::nullopt, bob.account.access);
        const QByteArray opened =
            openMessage(textOf(bobPage.body["messages"][0]["content_enc"]), conversation, bobKey, adaId);
        QCOMPARE(MessageBody::fromBytes(opened).t, QStringLiteral("secret for bob"));
        MessageBody reply;
        reply.t = QStringLiteral("secret for ada");
        post(conversation, sealMessage(conversation, bobKey, 1, reply.toBytes(), bob.id), bob.account.access);

        QList<DmMessage> thread = page(conversation);
        QCOMPARE(thread.size(), 2);
        QCOMPARE(thread.at(0).content(), QStringLiteral("secret for bob"));
        QCOMPARE(thread.at(1).content(), QStringLiteral("secret for ada"));
        QCOMPARE(thread.at(1).encState(), EncState::ok);
        QCOMPARE(page(notesId).value(0).content(), QStringLiteral("note to self"));

        // The service holds only sealed bytes; the program's folders never the phrase or the seed.
        const QByteArray stored = allBytesUnder(data.path());
        QVERIFY(!stored.isEmpty());
        for (const QByteArray &plain :
             {QByteArray("secret for bob"), QByteArray("secret for ada"), QByteArray("note to self"), phrase.toUtf8(),
              seed, seed.toBase64(), seed.toHex()})
            QVERIFY(!stored.contains(plain));
        QVERIFY(fx.session.prefs->flush());
        const QByteArray program = allBytesUnder(QFileInfo(fx.session.prefs->filePath()).absolutePath());
        QVERIFY(program.contains("e2ee_seed_present"));
        for (const QByteArray &secret :
             {phrase.toUtf8(), phrase.split(u' ').first().toUtf8() + ' ' + phrase.split(u' ').at(1).toUtf8(), seed,
              seed.toBase64(), seed.toHex()})
            QVERIFY(!program.contains(secret));

        // The key is forgotten on this device: nothing opens; a wrong phrase changes nothing; the
        // words bring the identity and the history back.
        QVERIFY(await(service.forgetOnThisDevice()));
        QCOMPARE(page(conversation).at(0).encState(), EncState::unavailable);
        loadWordlist();
        const RestoreResult refused = await(service.restore(entropyToPhrase(randomSecret(kEntropyBytes))));
        QCOMPARE(refused.outcome, RestoreOutcome::wrongPhrase);
        QCOMPARE(service.status(), E2eeStatus::needsRestore);
        QVERIFY(!service.identity());
        QCOMPARE(await(service.restore(phrase)).outcome, RestoreOutcome::ok);
        ready = await(e2ee.conversationKeys().prepare(conversation, true, false, bob.id));
        QCOMPARE(ready.kind, ConvKeyState::Kind::ready);
        QCOMPARE(page(conversation).at(1).content(), QStringLiteral("secret for ada"));

        // Safety numbers agree on both sides.
        const PeerIdentity bobBefore = bob.identity->asPeer();
        const QString aSide = safetyNumber(service.identity()->asPeer(), adaId, bobBefore, bob.id);
        QCOMPARE(safetyNumber(bobBefore, bob.id, service.identity()->asPeer(), adaId), aSide);

        // B starts over with a new identity: A's sends stop until A accepts the key it was shown.
        bob.publish('n', true);
        e2ee.conversationKeys().invalidate(conversation);
        const ConvKeyState held = await(e2ee.conversationKeys().prepare(conversation, true, false, bob.id));
        QCOMPARE(held.kind, ConvKeyState::Kind::peerChanged);
        QVERIFY(e2ee.identityPins().isChanged(bob.id));
        const QString changed = safetyNumber(service.identity()->asPeer(), adaId, bob.identity->asPeer(), bob.id);
        QVERIFY(changed != aSide);
        e2ee.identityPins().acknowledge(bob.identity->publicKeyBase64(), adaId, bob.id);
        e2ee.conversationKeys().invalidate(conversation);
        const ConvKeyState resumed = await(e2ee.conversationKeys().prepare(conversation, true, false, bob.id));
        QCOMPARE(resumed.kind, ConvKeyState::Kind::ready);
        QCOMPARE(resumed.epoch, 2u);
        QVERIFY(bob.key(conversation, 2, adaId) == *resumed.key);
        crypto::wipe(seed);
    }
};

VEBRIN_TEST(TestSealedConversation)
#include "sealed_conversation_test.moc"
