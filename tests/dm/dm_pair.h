#pragma once
// Two accounts in one direct conversation on the local service: A ("ada") is this process's
// session, with its core socket joined and its call service started; B ("bob") is the chat driver
// in its own process, signed in for direct messages. A makes the conversation and B opens it.
//
//     dmtest::DmPair pair;
//     pair.open();
//     if (QTest::currentTestFailed())
//         return;
//     SessionContext &a = pair.a();
//     pair.b.command(Json{{"cmd", "dm_send"}, {"conversation_id", pair.conv}, {"content", "hi"}});
#include <QtTest>

#include "community_socket.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/dm/dm_call_service.h"
#include "core/dm/dm_service.h"
#include "core/services/env.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"

namespace dmtest {

struct DmPair
{
    svctest::ServiceFixture fx;
    svctest::Account ada;
    svctest::Account bob;
    QString adaId;
    QString bobId;
    svctest::SecondClient b;
    std::optional<Conversation> conversation;
    QString conv;

    SessionContext &a() { return fx.session.session(); }

    // The service as the central server, both accounts signed up, B signed in in the driver, A's
    // session with its socket and call service, the conversation made by A and opened by B (B's
    // "dm_opened" event is among b.events). Stops at the first step that fails, the failure
    // recorded for the running test.
    void open()
    {
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        testsupport::await(ApiConfig::initApiClients(fx.session.app()));
        ada = fx.signUp(QStringLiteral("ada"));
        bob = fx.signUp(QStringLiteral("bob"));
        adaId = fx.userId(ada);
        bobId = fx.userId(bob);

        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx.base(), bob, Json::object(), "dm_sign_in"));

        fx.useSession(ada);
        testsupport::await(testsupport::joinCoreSocket(a().api().coreWs));
        testsupport::await(a().dmCalls().start());
        conversation = testsupport::await(a().dms().getOrCreateConversation(bobId));
        QVERIFY(conversation);
        conv = conversation->id();
        b.command(Json{{"cmd", "dm_open"}, {"user_id", adaId}});
        QVERIFY(b.waitFor("dm_opened"));
    }
};

} // namespace dmtest
