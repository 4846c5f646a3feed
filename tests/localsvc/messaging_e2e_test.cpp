// Two signed-in clients in one channel of the local service: A is this process's session, B the
// chat driver in its own process. B hears A's message, its edit and its delete over the socket; A
// hears B's reaction (with the message's whole list) and B's typing.
#include "community_socket.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/services/env.h"
#include "core/services/messaging/message_actions.h"
#include "core/services/messaging/message_service.h"
#include "localsvc_fixture.h"
#include "second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestMessagingEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void twoClientsChatInOneChannel()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", true}}, ada.access);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        QCOMPARE(request("POST", apiUrl + QStringLiteral("/members/join"), Json::object(), bob.access).status, 200);
        const QString channel = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);

        // B signs in in its own process and listens.
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        b.command(Json{{"cmd", "sign_in"},
                       {"core_url", fx.base()},
                       {"email", bob.email},
                       {"password", bob.password},
                       {"community_url", apiUrl},
                       {"channel_id", channel}});
        const auto ready = b.waitFor("ready");
        QVERIFY(ready);
        QCOMPARE(json::text((*ready)["user_id"]), bobId);

        // A signs in here and listens for reactions and typing.
        fx.useSession(ada);
        await(testsupport::joinCommunitySocket(fx.session.session(), apiUrl));
        SessionContext &a = fx.session.session();
        QObject owner;
        QList<QPair<QString, QList<Json>>> reactions;
        QStringList typers;
        auto reactionSubs =
            a.messageActions().subscribeToReactions(&owner, channel, [&](const QString &id, const QList<Json> &list) {
                reactions.append({id, list});
            });
        auto typingSubs = a.messages().subscribeToTyping(
            &owner, channel, [&](const Json &frame) { typers << json::text(frame["user_id"]).value_or(QString()); });

        // A writes, edits and deletes; B hears each over its socket.
        QVERIFY(std::holds_alternative<SendOk>(await(a.messages().sendMessageDetailed(
            OutgoingMessage{CommunityTarget::atUrl(apiUrl), channel, QStringLiteral("hello @bob")}))));
        const auto heard = b.waitFor("new_message", "content", QStringLiteral("hello @bob"));
        QVERIFY(heard);
        const QString id = *json::text((*heard)["id"]);
        QVERIFY(await(a.messages().editMessage(CommunityTarget::atUrl(apiUrl), id, QStringLiteral("hello again"))));
        QVERIFY(b.waitFor("message_updated", "content", QStringLiteral("hello again")));

        // B reacts after A did: A hears the message's whole list.
        QVERIFY(await(a.messageActions().toggleReaction(CommunityTarget::atUrl(apiUrl), QStringLiteral("🎉"), id)));
        b.command(Json{{"cmd", "react"}, {"message_id", id}, {"emoji", "👍"}});
        QVERIFY(b.waitFor("reacted"));
        QTRY_COMPARE_WITH_TIMEOUT(reactions.size(), 2, kPatienceMs);
        QCOMPARE(reactions[1].first, id);
        QCOMPARE(reactions[1].second.size(), qsizetype(2));
        QCOMPARE(reactions[1].second[0]["emoji"], Json("🎉"));
        QCOMPARE(reactions[1].second[1]["emoji"], Json("👍"));
        QCOMPARE(reactions[1].second[1]["user_ids"], Json::array({bobId.toStdString()}));

        // B types: A hears who.
        b.command(Json{{"cmd", "typing"}});
        QTRY_COMPARE_WITH_TIMEOUT(typers, QStringList{bobId}, kPatienceMs);

        QVERIFY(await(a.messages().deleteMessage(CommunityTarget::atUrl(apiUrl), id)));
        QVERIFY(b.waitFor("message_deleted", "message_id", id));

        // And the other way round: A's page holds B's message.
        b.command(Json{{"cmd", "send"}, {"content", "hi ada"}});
        const auto sent = b.waitFor("sent");
        QVERIFY(sent);
        QCOMPARE((*sent)["result"], Json("ok"));
        const MessagePage page = await(a.messages().loadMessages(CommunityTarget::atUrl(apiUrl), channel));
        QVERIFY(!page.failed);
        QCOMPARE(page.messages.size(), 1); // the deleted one is not shown
        QCOMPARE(page.messages[0].content(), QStringLiteral("hi ada"));
        QVERIFY(a.messages().replyTargets().contains(id));
    }
};

VEBRIN_TEST(TestMessagingEndToEnd)
#include "messaging_e2e_test.moc"
