// The home window's "connection lost" band follows the account's socket: it shows once the socket
// has been down for the grace time and goes the moment it is back; a quick reconnect shows nothing.
#include <QtTest>

#include "await.h"
#include "clocked_peer_session.h"
#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "features/home/connection_band.h"
#include "test_registry.h"

using testsupport::await;

class TestConnectionBand : public QObject, private testsupport::ClockedPeerSession
{
    Q_OBJECT

    WsClient &core() { return *fx->session().api().coreWs; }
    bool connected() { return core().state() == WsConnectionState::connected; }
    // Fires timers until the socket has tried to connect again (its back-off is jittered).
    void letItReconnect()
    {
        for (int i = 0; i < 20 && !connected(); ++i) {
            if (timers().activeCount() > timers().activeCount(ConnectionBand::kGrace))
                timers().fireNext();
            QTest::qWait(20);
        }
    }

private Q_SLOTS:
    void init() { QVERIFY(startSignedIn()); }
    void cleanup() { stopSignedIn(); }

    void followsTheSocket_data()
    {
        QTest::addColumn<bool>("longOutage");
        QTest::newRow("back within the grace time") << false;
        QTest::newRow("down for longer") << true;
    }
    void followsTheSocket()
    {
        QFETCH(bool, longOutage);
        QWidget window;
        auto &band = *new ConnectionBand(fx->session(), &window);
        window.show();
        await(core().connect());
        QTRY_VERIFY(connected());
        QVERIFY(!band.isLost());

        peer->refuseWebSockets(true);
        peer->closeSockets();
        QTRY_VERIFY(!connected());
        QVERIFY(!band.isLost());
        QCOMPARE(timers().activeCount(ConnectionBand::kGrace), 1);
        if (longOutage) {
            QVERIFY(timers().fire(ConnectionBand::kGrace));
            QVERIFY(band.isLost());
            QVERIFY(band.isVisibleTo(&window));
        }
        peer->refuseWebSockets(false);
        letItReconnect();
        QTRY_VERIFY(connected());
        QTRY_VERIFY(!band.isLost());
        QVERIFY(!band.isVisibleTo(&window));
        QCOMPARE(timers().activeCount(ConnectionBand::kGrace), 0);
    }
};

VEBRIN_TEST(TestConnectionBand)
#include "connection_band_test.moc"
