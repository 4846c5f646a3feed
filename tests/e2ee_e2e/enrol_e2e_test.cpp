// Sealed direct messages through the program's windows on the local service: A turns encryption
// on from the settings window's encryption page and goes through the enrolment dialog (the words
// shown, two of them typed back); B is the chat driver in its own process and enrols there. They
// trade sealed messages both ways and compare safety numbers; B on a fresh profile restores from
// its words and reads the history; when B starts over with a new key A's sends stop and the
// numbers change until A accepts the key it was shown in the key change dialog.
#include <QApplication>
#include <QPushButton>
#include <QtTest>

#include "core/base/async.h"
#include "core/boot_support/session_watchers.h"
#include "core/crypto/conversation_keys.h"
#include "core/crypto/dm_crypto.h"
#include "core/crypto/e2ee_context.h"
#include "core/crypto/e2ee_service.h"
#include "core/crypto/identity.h"
#include "core/crypto/identity_pin_store.h"
#include "core/crypto/primitives.h"
#include "core/crypto/recovery_phrase.h"
#include "core/crypto/safety_number.h"
#include "core/crypto/sealing.h"
#include "core/models/dm_message.h"
#include "e2ee_e2e/enrol_steps.h"
#include "features/e2ee/safety_number_dialogs.h"
#include "home/home_driver.h"
#include "localsvc/second_client.h"
#include "test_context.h"
#include "test_registry.h"

using namespace crypto;
using namespace svctest;
using testsupport::await;

namespace {

using e2eesteps::clickButton;
using e2eesteps::shown;

QString textOf(const Json &value)
{
    return json::text(value).value_or(QString());
}

// The key change dialog over `over` for B, the way a conversation opens it.
QCoro::Task<> openKeyChange(QWidget *over, SessionContext *session, QString peerUserId)
{
    auto asking = showKeyChangeDialog(over, *session, QStringLiteral("bob"), std::move(peerUserId));
    co_await std::move(asking);
}

} // namespace

class TestEncryptionEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    E2eeSession &e2ee() { return home()->controller().session()->e2ee(); }

    // A seals `content` into `conversation` with B as the peer (`marked`: the conversation is
    // already encrypted); the key's state.
    ConvKeyState sealAndPost(const QString &conversation, bool marked, const QString &me, const QString &peer,
                             const QString &content)
    {
        e2ee().conversationKeys().invalidate(conversation);
        const ConvKeyState state = await(e2ee().conversationKeys().prepare(conversation, marked, false, peer));
        if (state.kind != ConvKeyState::Kind::ready)
            return state;
        const QString sealed =
            e2ee().dmCrypto().seal(std::nullopt, {}, conversation, *state.key, state.epoch, me, content);
        await(fx->session.session().api().coreApi->post(QStringLiteral("/dm/conversations/") + conversation +
                                                    QStringLiteral("/messages"),
                                                Json{{"content_enc", sealed}, {"enc_v", 1}}));
        return state;
    }
    // A's page of `conversation` (with `peer`, or A's notes without), oldest first, opened with
    // the keys of the epochs it holds, as the conversation view asks for them.
    QList<DmMessage> page(const QString &conversation, const std::optional<QString> &peer)
    {
        const Json got = await(fx->session.session().api().coreApi->get(QStringLiteral("/dm/conversations/") + conversation +
                                                                QStringLiteral("/messages")));
        QList<DmMessage> messages;
        PrepareOptions options;
        options.isSelf = !peer;
        for (const Json &m : got["messages"]) {
            messages.append(DmMessage::fromJson(m)); // pages come oldest first
            options.neededEpochs.insert(peekEpoch(textOf(m["content_enc"])));
        }
        await(e2ee().conversationKeys().prepare(conversation, true, false, peer, options));
        return e2ee().dmCrypto().openAll(messages);
    }
    // The safety number of A and B as A works it out from B's published key.
    QString safetyFromA(const QString &me, const QString &bobId)
    {
        const Json keys =
            await(fx->session.session().api().coreApi->get(QStringLiteral("/keys/users"), {{QStringLiteral("ids"), bobId}}));
        return safetyNumber(e2ee().service().identity()->asPeer(), me,
                            PeerIdentity::fromBase64(textOf(keys["keys"][0]["identity_pub"])), bobId);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startService({}, {{QStringLiteral("E2EE_ENABLED"), QStringLiteral("TRUE")}}));
        // As the program's start does: each session's encryption follows its sign-in.
        boot_support::startEncryption(testsupport::app());
    }
    void cleanup() { stopService(); }

    void enrolThroughTheWindowAndTrade()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        const QString bobId = fx->userId(bob);

        // B enrols in its own process.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        const auto bobEnrolled = e2eesteps::signInAndEnrol(b, fx->base(), bob);
        QVERIFY(bobEnrolled);

        // A signs in and turns encryption on from the settings window.
        QVERIFY(signIn(ada));
        QVERIFY(e2eesteps::enrolThroughSettings(home()));
        QVERIFY(spinUntil([&] { return e2ee().service().status() == E2eeStatus::ready; }, kPatienceMs));

        // A writes to B and to itself; B reads and answers, sealed.
        const Raw made = request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                 Json{{"recipient_id", bobId}}, ada.access);
        QCOMPARE(made.status, 200);
        const QString conversation = textOf(made.body["id"]);
        QCOMPARE(sealAndPost(conversation, false, adaId, bobId, QStringLiteral("secret for bob")).kind,
                 ConvKeyState::Kind::ready);
        b.command(Json{{"cmd", "open"}, {"conversation_id", conversation}, {"peer_id", adaId}});
        const auto bobRead = b.waitFor("opened");
        QVERIFY(bobRead);
        QCOMPARE(textOf((*bobRead)["messages"][0]["content"]), QStringLiteral("secret for bob"));
        QCOMPARE(textOf((*bobRead)["messages"][0]["state"]), encStateName(EncState::ok));
        b.command(Json{
            {"cmd", "seal"}, {"conversation_id", conversation}, {"peer_id", adaId}, {"content", "secret for ada"}});
        const auto bobSealed = b.waitFor("sealed");
        QVERIFY(bobSealed);
        QCOMPARE(textOf((*bobSealed)["state"]), QStringLiteral("ready"));
        const QList<DmMessage> thread = page(conversation, bobId);
        QCOMPARE(thread.size(), 2);
        QCOMPARE(thread.at(1).content(), QStringLiteral("secret for ada"));
        QCOMPARE(thread.at(1).encState(), EncState::ok);

        const Raw notes = request("POST", fx->base() + QStringLiteral("/dm/conversations"),
                                  Json{{"recipient_id", adaId}}, ada.access);
        const QString notesId = textOf(notes.body["id"]);
        PrepareOptions self;
        self.isSelf = true;
        const ConvKeyState mine = await(e2ee().conversationKeys().prepare(notesId, false, false, std::nullopt, self));
        QCOMPARE(mine.kind, ConvKeyState::Kind::ready);
        await(fx->session.session().api().coreApi->post(
            QStringLiteral("/dm/conversations/") + notesId + QStringLiteral("/messages"),
            Json{{"content_enc", e2ee().dmCrypto().seal(std::nullopt, {}, notesId, *mine.key, mine.epoch, adaId,
                                                        QStringLiteral("note to self"))},
                 {"enc_v", 1}}));
        QCOMPARE(page(notesId, std::nullopt).value(0).content(), QStringLiteral("note to self"));

        // The safety numbers agree on both sides.
        b.command(Json{{"cmd", "safety_number"}, {"peer_id", adaId}});
        const auto bobNumber = b.waitFor("safety_number");
        QVERIFY(bobNumber);
        const QString before = safetyFromA(adaId, bobId);
        QVERIFY(!before.isEmpty());
        QCOMPARE(textOf((*bobNumber)["number"]), before);

        // B on a fresh profile: a wrong phrase changes nothing; its own words bring the history back.
        {
            SecondClient fresh;
            QVERIFY(fresh.start());
            fresh.command(Json{{"cmd", "sign_in"},
                               {"core_url", fx->base()},
                               {"email", bob.email},
                               {"password", bob.password},
                               {"e2ee", true}});
            QVERIFY(fresh.waitFor("ready"));
            loadWordlist();
            fresh.command(Json{{"cmd", "restore"}, {"phrase", entropyToPhrase(randomSecret(kEntropyBytes))}});
            const auto refused = fresh.waitFor("restored");
            QVERIFY(refused);
            QCOMPARE(textOf((*refused)["outcome"]), QStringLiteral("wrong_phrase"));
            fresh.events.clear();
            fresh.command(Json{{"cmd", "restore"}, {"phrase", textOf((*bobEnrolled)["phrase"])}});
            const auto restored = fresh.waitFor("restored");
            QVERIFY(restored);
            QCOMPARE(textOf((*restored)["outcome"]), QStringLiteral("ok"));
            fresh.command(Json{{"cmd", "open"}, {"conversation_id", conversation}, {"peer_id", adaId}});
            const auto history = fresh.waitFor("opened");
            QVERIFY(history);
            QCOMPARE((*history)["messages"].size(), size_t(2));
            QCOMPARE(textOf((*history)["messages"][0]["content"]), QStringLiteral("secret for bob"));
            QCOMPARE(textOf((*history)["messages"][1]["content"]), QStringLiteral("secret for ada"));
        }

        // B starts over: A's sends stop on the changed key, and the number changes with it.
        b.events.clear();
        b.command(Json{{"cmd", "enrol"}, {"rotate", true}});
        const auto again = b.waitFor("enrolled");
        QVERIFY(again && (*again)["ok"].get<bool>());
        QVERIFY(textOf((*again)["identity_pub"]) != textOf((*bobEnrolled)["identity_pub"]));
        QCOMPARE(sealAndPost(conversation, true, adaId, bobId, QStringLiteral("held back")).kind,
                 ConvKeyState::Kind::peerChanged);
        QVERIFY(e2ee().identityPins().isChanged(bobId));
        const QString after = safetyFromA(adaId, bobId);
        QVERIFY(after != before);
        QCOMPARE(page(conversation, bobId).size(), 2);

        // A compares the new number in the key change dialog (B shows the same) and accepts the
        // key it was shown; A's messages go out again under a new epoch that B opens.
        async::detach(home(), openKeyChange(home(), home()->controller().session(), bobId), "key change");
        SafetyNumberDialog *dialog = nullptr;
        QVERIFY(spinUntil([&] { return (dialog = shown<SafetyNumberDialog>()) != nullptr; }, kPatienceMs));
        QVERIFY(spinUntil([&] { return dialog->load() == SafetyNumberLoad::ready; }, kPatienceMs));
        QCOMPARE(dialog->loaded()->number, after);
        QCOMPARE(dialog->loaded()->peerIdentityPub, textOf((*again)["identity_pub"]));
        b.command(Json{{"cmd", "safety_number"}, {"peer_id", adaId}});
        const auto bobAfter = b.waitFor("safety_number", "number", after);
        QVERIFY(bobAfter);
        QPointer<SafetyNumberDialog> accepting(dialog);
        QVERIFY(clickButton(dialog, QStringLiteral("acceptKey")));
        QVERIFY(spinUntil([&] { return !accepting || !accepting->isVisible(); }, kPatienceMs));
        QVERIFY(!e2ee().identityPins().isChanged(bobId));
        const ConvKeyState resumed = sealAndPost(conversation, true, adaId, bobId, QStringLiteral("after accepting"));
        QCOMPARE(resumed.kind, ConvKeyState::Kind::ready);
        QCOMPARE(resumed.epoch, 2u);
        b.events.clear();
        b.command(Json{{"cmd", "open"}, {"conversation_id", conversation}, {"peer_id", adaId}});
        const auto bobLatest = b.waitFor("opened");
        QVERIFY(bobLatest);
        const Json &latest = (*bobLatest)["messages"].back();
        QCOMPARE(textOf(latest["content"]), QStringLiteral("after accepting"));
        QCOMPARE(textOf(latest["state"]), encStateName(EncState::ok));
    }
};

VEBRIN_TEST(TestEncryptionEndToEnd)
#include "enrol_e2e_test.moc"
