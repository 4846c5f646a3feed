// A direct message written while the service is down, on the local service: the row shows pending
// at once and failed when the post fails, a retry while the service is still down fails again, and
// once the service is back on the same address the message goes out by itself, whether its
// conversation is still open or was closed meanwhile. The service holds one copy and the
// conversation shows one row, which never looks sent before the service had it.
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "community_socket.h"
#include "core/api/api_clients.h"
#include "core/api/api_config.h"
#include "core/context/session_context.h"
#include "core/context/state_services.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_outbox.h"
#include "core/dm/dm_service.h"
#include "core/services/env.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

class TestDmOutage : public QObject
{
    Q_OBJECT

    static quint16 freePort()
    {
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
    }

private Q_SLOTS:
    void aMessageWrittenDuringAnOutageArrivesOnce_data()
    {
        QTest::addColumn<bool>("closedMeanwhile");
        QTest::newRow("conversation open") << false;
        QTest::newRow("conversation closed") << true;
    }

    void aMessageWrittenDuringAnOutageArrivesOnce()
    {
        QFETCH(bool, closedMeanwhile);
        QTemporaryDir data;
        QVERIFY(data.isValid());
        localsvc::Options options;
        options.dataDir = data.path();
        options.port = freePort();
        ServiceFixture fx(options);
        QVERIFY(fx.started);
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        const Account bob = fx.signUp(QStringLiteral("bob"));
        const QString bobId = fx.userId(bob);
        fx.useSession(ada);
        SessionContext &a = fx.session.session();
        await(testsupport::joinCoreSocket(a.api().coreWs));
        const std::optional<Conversation> conversation = await(a.dms().getOrCreateConversation(bobId));
        QVERIFY(conversation);
        auto state = std::make_unique<dm::DmChatState>(dm::chatServicesOf(a), *conversation);
        QSignalSpy firstPage(state.get(), &dm::DmChatState::listReset);
        state->open();
        QTRY_VERIFY_WITH_TIMEOUT(!firstPage.isEmpty(), kPatienceMs); // the first page of the empty conversation
        const QString content = QStringLiteral("written while the service was away");
        const auto rows = [&] {
            QList<DmMessage> out;
            for (const DmMessage &m : state->messages())
                if (m.content() == content)
                    out.append(m);
            return out;
        };

        QStringList faults;
        QTimer watch;
        watch.setInterval(0);
        connect(&watch, &QTimer::timeout, this, [&] {
            const QList<DmMessage> mine = rows();
            if (mine.size() > 1)
                faults.append(QStringLiteral("%1 rows").arg(mine.size()));
            for (const DmMessage &m : mine)
                if (dm::isTempMessage(m) && !m.isPending() && !m.isFailed())
                    faults.append(QStringLiteral("shown as sent while waiting"));
        });
        watch.start();

        fx.service->stop();
        QCOMPARE(state->send(content), dm::DmChatState::SendKind::queued);
        QVERIFY(rows().value(0).isPending());
        QVERIFY(spinUntil([&] { return rows().value(0).isFailed(); }, kPatienceMs));
        const QString tempId = rows().first().id();
        QVERIFY(state->canRetry(tempId));
        state->retry(tempId);
        QVERIFY(rows().value(0).isPending());
        QVERIFY(spinUntil([&] { return rows().value(0).isFailed(); }, kPatienceMs));

        if (closedMeanwhile) {
            watch.stop();
            state.reset();
        }

        QString error;
        QVERIFY2(fx.service->start(&error), qPrintable(error));
        const auto stored = [&] {
            const Raw page = request("GET", fx.base() + QStringLiteral("/dm/conversations/") + conversation->id() +
                                                QStringLiteral("/messages"),
                                     std::nullopt, bob.access);
            int n = 0;
            for (const Json &m : page.body.value("messages", Json::array()))
                n += json::text(m.value("content", Json())).value_or(QString()) == content ? 1 : 0;
            return n;
        };
        if (closedMeanwhile) {
            QVERIFY(spinUntil([&] { return a.dms().outbox().size() == 0; }, kPatienceMs));
            QCOMPARE(stored(), 1);
            // Opened again, the conversation shows the service's copy once.
            state = std::make_unique<dm::DmChatState>(dm::chatServicesOf(a), *conversation);
            state->open();
            watch.start();
        }
        QVERIFY(spinUntil([&] { return rows().size() == 1 && !dm::isTempMessage(rows().first()); }, kPatienceMs));
        QCOMPARE(stored(), 1);
        QTest::qWait(1500); // room for late echoes: no copy may follow
        QCOMPARE(rows().size(), 1);
        QCOMPARE(stored(), 1);
        QCOMPARE(a.dms().outbox().size(), 0);
        watch.stop();
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral(", "))));
        state.reset();
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestDmOutage)
#include "dm_outage_e2e_test.moc"
