// The rail and the unusable-server panes inside a real session on the local service: a dragged
// order is saved and comes back at the next start; an unreachable server shows the offline pane;
// a suspended one shows its pane and its export hands the https link to the link launcher.
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph_button.h"
#include "kit/controls/status/status_pane.h"
#include "core/utils/links/open_link.h"
#include "features/home/home_frame.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/home/server_status_panes.h"
#include "home/home_driver.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using testsupport::click;

using namespace svctest;

namespace {

QCoro::Task<bool> recordOpen(QList<QUrl> *opened, QUrl url)
{
    opened->append(url);
    co_return true;
}

} // namespace

class TestServerRailEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    std::unique_ptr<QWidget> side;  // the rail beside the window, on the window's state
    std::unique_ptr<QWidget> panel; // a status pane where the side panel stands, in its width

    ServerRail *showRail()
    {
        side = std::make_unique<QWidget>();
        auto *rail = new ServerRail(home()->controller(), side.get());
        rail->setGeometry(0, 0, ServerRail::kWidth, 600);
        side->resize(ServerRail::kWidth, 600);
        side->setAttribute(Qt::WA_DontShowOnScreen);
        side->show();
        return rail;
    }
    // The offline pane laid out as the side panel holds it (a pane left at its own size in the
    // rail's width squeezes its buttons to nothing).
    ServerOfflinePane *showOfflinePane(HomeController &controller)
    {
        panel = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(panel.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto *pane = new ServerOfflinePane(controller);
        layout->addWidget(pane);
        panel->resize(HomeFrame::kSideWidth, 600);
        panel->setAttribute(Qt::WA_DontShowOnScreen);
        panel->show();
        return pane;
    }
    QString makeServer(const Account &owner, const QString &name)
    {
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", name}, {"api_url", ""}, {"is_public", false}}, owner.access);
        return created.status == 201 ? *json::text(created.body["server"]["id"]) : QString();
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup()
    {
        panel.reset();
        side.reset();
        links::setExternalLinkLauncher({});
        stopService();
    }

    void draggedOrderSurvivesNewStart()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const QString a = makeServer(ada, QStringLiteral("Alpha"));
        const QString b = makeServer(ada, QStringLiteral("Beta"));
        const QString c = makeServer(ada, QStringLiteral("Gamma"));
        QVERIFY(signIn(ada));
        ServerRail *rail = showRail();
        QVERIFY(spinUntil([&] { return rail->shownOrder() == QStringList{a, b, c}; }));

        // Gamma dropped on Alpha's upper half.
        QMimeData mime;
        mime.setData(ServerRail::kDragMime, c.toUtf8());
        const QRect alpha = *rail->tileRect(a);
        const QPoint at = rail->tileList()->viewport()->mapFrom(rail, QPoint(alpha.center().x(), alpha.top() + 6));
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rail->tileList()->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rail->tileList()->viewport(), &move);
        QDropEvent drop(QPointF(at), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(rail->tileList()->viewport(), &drop);
        QCOMPARE(rail->shownOrder(), (QStringList{c, a, b}));
        QVERIFY(spinUntil([&] {
            const Raw now = request("GET", fx->base() + QStringLiteral("/me/servers"), std::nullopt, ada.access);
            return *json::text(now.body["servers"][0]["server"]["id"]) == c;
        }));

        // A new start of the window shows the saved order.
        side.reset();
        nav.reset();
        startWindow();
        QVERIFY(homeLoaded());
        rail = showRail();
        QVERIFY(spinUntil([&] { return rail->shownOrder() == QStringList{c, a, b}; }));
    }

    void unreachableAndSuspendedServers()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const QString gone = makeServer(ada, QStringLiteral("Far Away"));
        const QString paused = makeServer(ada, QStringLiteral("Paused"));
        fx->service->makeServerUnreachable(gone);
        fx->service->suspendHostedServer(paused,
                                         QDateTime(QDate(2027, 3, 5), QTime(12, 0), Qt::UTC).toMSecsSinceEpoch());
        QList<QUrl> opened;
        links::setExternalLinkLauncher([&opened](QUrl url) { return recordOpen(&opened, url); });
        QVERIFY(signIn(ada));
        HomeController &controller = home()->controller();
        ServerRail *rail = showRail();
        QVERIFY(spinUntil([&] { return rail->shownOrder().size() == 2; }));

        // The unreachable one: the offline pane.
        const QPoint goneTile = rail->tileList()->viewport()->mapFrom(rail, rail->tileRect(gone)->center());
        QTest::mouseClick(rail->tileList()->viewport(), Qt::LeftButton, {}, goneTile);
        QVERIFY(spinUntil(
            [&] {
                return controller.state().selectedServer && controller.state().selectedServer->id() == gone &&
                       controller.state().serverReachable == false;
            },
            10000));
        ServerOfflinePane *offline = showOfflinePane(controller);
        QCOMPARE(offline->pane()->objectName(), QStringLiteral("server_offline_pane"));
        // Not hosted here: the question is answered 404 and the offline pane stays.
        QVERIFY(spinUntil([&] {
            return !controller.hostingGate().mayAsk(gone, QDateTime::currentDateTimeUtc()) &&
                   !controller.hostingGate().inFlight();
        }));
        QVERIFY(!offline->showsSuspended());

        // The suspended one: its pane, and the export's https link goes to the launcher.
        const QPoint pausedTile = rail->tileList()->viewport()->mapFrom(rail, rail->tileRect(paused)->center());
        QTest::mouseClick(rail->tileList()->viewport(), Qt::LeftButton, {}, pausedTile);
        QVERIFY(spinUntil([&] { return offline->showsSuspended(); }, 10000));
        // The new pane is shown (and laid out) on the next turn of the event loop; the click goes
        // to the button the user sees.
        QVERIFY(spinUntil([&] { return offline->pane()->primaryButton()->isVisible(); }));
        click(offline->pane()->primaryButton());
        QVERIFY(spinUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened.first().scheme(), QStringLiteral("https"));
        QCOMPARE(opened.first().path(), QStringLiteral("/%1.zip").arg(paused));
        QVERIFY(spinUntil([&] { return !controller.state().exportingServer; }));
    }
};

VEBRIN_TEST(TestServerRailEndToEnd)
#include "rail_e2e_test.moc"
