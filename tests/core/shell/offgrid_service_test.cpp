// Entering and leaving offgrid mode: clients and session switched before observers hear of it.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_config.h"
#include "core/api/token_manager.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/shell/offgrid_service.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;

// Makes one round trip, core to offgrid and back, with the session's clients set up from the
// address of a local test peer. The fixture is rebuilt for each test, while the environment
// override lives outside it and has to be unloaded separately.
class TestOffgridService : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
    }
    void cleanup()
    {
        EnvFile::unload();
        fx.reset();
    }

    void observersHearOnlyOfACompleteSwitch()
    {
        testpeer::TestPeer peer;
        QVERIFY(peer.listen());
        // The address has to be in the environment before initApiClients runs. The last base URL
        // check expects this same value back after the return to core.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
        await(ApiConfig::initApiClients(fx->app()));

        QObject owner;
        QStringList seen;
        // The client is read inside the callback, so an entry ties the mode to the client's state
        // at that moment. Publishing the mode before disabling the client would record
        // "AppMode.offgrid core on".
        fx->app().mode().notifier().listen(&owner, [this, &seen](AppMode mode) {
            // What the core clients look like when an observer hears of the mode.
            seen << toString(mode) + (fx->session().api().coreApi->disabled() ? QStringLiteral(" core off")
                                                                              : QStringLiteral(" core on"));
        });

        await(fx->app().offgrid().enterOffgridMode());
        QVERIFY(fx->app().mode().value() == AppMode::offgrid);
        QVERIFY(fx->session().api().coreWs->isDisabled());
        // The fallback "unset" tells a missing base URL from an empty one: in offgrid mode a value
        // has to be there, and it has to be empty.
        QCOMPARE(testsupport::app().tokens().baseUrl().value_or(QStringLiteral("unset")), QString());

        await(fx->app().offgrid().exitToCore());
        QVERIFY(fx->app().mode().value() == AppMode::core);
        QVERIFY(!fx->session().api().coreWs->isDisabled());
        QCOMPARE(testsupport::app().tokens().baseUrl().value_or(QString()), peer.baseUrl());
        // Comparing the whole list also shows that each switch was heard exactly once.
        QCOMPARE(seen,
                 (QStringList{QStringLiteral("AppMode.offgrid core off"), QStringLiteral("AppMode.core core on")}));
    }
};

VEBRIN_TEST(TestOffgridService)
#include "offgrid_service_test.moc"
