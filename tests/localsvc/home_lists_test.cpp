// The two lists the main window reads from the central service while their subsystems are still
// to come: conversations and the global game's unseen round results, and the mark of a result
// seen. They answer (empty) to a signed-in account and refuse anyone else; the program's readers
// take the empty answers as loaded lists.
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/conversations_source.h"
#include "core/home/round_results.h"
#include "core/services/env.h"
#include "localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestLocalSvcHomeLists : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void listsAnswerEmptyOnlyToSignedInAccounts_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("key"); // the empty list's key; none: an empty object
        QTest::newRow("conversations") << QByteArray("GET") << QStringLiteral("/dm/conversations")
                                       << QStringLiteral("conversations");
        QTest::newRow("round results") << QByteArray("GET") << QStringLiteral("/quorin-world/results")
                                       << QStringLiteral("results");
        QTest::newRow("a round result seen")
            << QByteArray("POST") << QStringLiteral("/quorin-world/results/g1/seen") << QString();
    }
    void listsAnswerEmptyOnlyToSignedInAccounts()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, key);
        ServiceFixture fx;
        QVERIFY(fx.started);
        const Account ada = fx.signUp(QStringLiteral("ada"));

        const Raw signedIn = request(method, fx.base() + path, std::nullopt, ada.access);
        QCOMPARE(signedIn.status, 200);
        if (key.isEmpty())
            QCOMPARE(signedIn.body, Json::object());
        else
            QCOMPARE(signedIn.body.value(key.toStdString(), Json()), Json::array());
        QCOMPARE(request(method, fx.base() + path).status, 401);
        QCOMPARE(request(method, fx.base() + path, std::nullopt, QStringLiteral("not-a-token")).status, 401);
    }

    void programReadsTheEmptyListsAsLoaded()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        const auto unload = qScopeGuard([] { EnvFile::unload(); });
        await(ApiConfig::initApiClients(fx.session.app()));
        fx.useSession(fx.signUp(QStringLiteral("bea")));
        SessionContext &session = fx.session.session();

        home::CentralConversationsSource source(session.dms());
        const ListLoad<Conversation> conversations = await(source.loadConversations());
        QVERIFY(!conversations.failed());
        QVERIFY(conversations.items.isEmpty());
        QVERIFY(await(home::unseenRoundResults(session.app().mode(), session.api().coreApi)).isEmpty());
    }
};

VEBRIN_TEST(TestLocalSvcHomeLists)
#include "home_lists_test.moc"
