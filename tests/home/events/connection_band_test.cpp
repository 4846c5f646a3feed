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
    // Fires the newest live timer that is not the band's grace: the socket's back-off.
    void fireNewestBesidesGrace()
    {
        const std::vector<std::chrono::milliseconds> &started = timers().started();
        for (auto it = started.rbegin(); it != started.rend(); ++it)
            if (*it != ConnectionBand::kGrace && timers().activeCount(*it) > 0) {
                timers().fire(*it);
                return;
            }
    }
    // Fires timers until the socket has connected again (its back-off is jittered); whether it did.
    [[nodiscard]] bool letItReconnect()
    {
        return QTest::qWaitFor(
            [this] {
                if (connected())
                    return true;
                // A try under way is left to end: a timer fired meanwhile could end it.
                if (core().state() == WsConnectionState::disconnected)
                    fireNewestBesidesGrace();
                return false;
            },
            10000);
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
        QTRY_COMPARE(timers().activeCount(ConnectionBand::kGrace), 1); // heard on a later turn, as below
        if (longOutage) {
            QVERIFY(timers().fire(ConnectionBand::kGrace));
            QVERIFY(band.isLost());
            QVERIFY(band.isVisibleTo(&window));
        }
        peer->refuseWebSockets(false);
        QVERIFY(letItReconnect());
        QTRY_VERIFY(connected());
        QTRY_VERIFY(!band.isLost());
        QVERIFY(!band.isVisibleTo(&window));
        QTRY_COMPARE(timers().activeCount(ConnectionBand::kGrace), 0); // the band hears the socket on a later turn
    }
};

VEBRIN_TEST(TestConnectionBand)
#include "connection_band_test.moc"
