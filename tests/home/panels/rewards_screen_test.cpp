// The rewards page against a scripted server: a failed load offers a retry and never reads as an
// empty collection (also after a collection was shown), a retry that works shows the items,
// and an empty collection is said only by a load that worked.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/rewards/rewards_state.h"
#include "features/rewards/rewards_screen.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::click;

namespace {

QByteArray collectionReply(bool withHat)
{
    Json owned = Json::array();
    if (withHat)
        owned.push_back(Json{{"item_id", "hat:fedora"},
                             {"kind", "hat"},
                             {"ref", "fedora"},
                             {"name", "Fedora"},
                             {"rarity", "rare"},
                             {"source", "feedback"}});
    owned.push_back(Json{{"item_id", "token:banner_choice"}, {"kind", "token"}, {"ref", "banner_choice"}});
    return QByteArray::fromStdString(Json{{"owned", owned}, {"items", Json::array()}}.dump());
}

} // namespace

class TestRewardsScreen : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
    }
    void cleanup() { stopPeerSession(); }

    void aFailedLoadOffersARetryNeverAnEmptyCollection()
    {
        peer->route("GET", "/rewards/me", Reply::json(500, R"({"error":"down"})"));
        RewardsScreen screen(fx->session());
        screen.setAttribute(Qt::WA_DontShowOnScreen);
        screen.show();
        QTRY_COMPARE(screen.statusKey(), QStringLiteral("rewards_failed"));
        QVERIFY(screen.retryButton()->isVisible());
        QCOMPARE(screen.shownItems(), 0);

        peer->route("GET", "/rewards/me", Reply::json(200, collectionReply(true)));
        click(screen.retryButton());
        QTRY_COMPARE(screen.shownItems(), 1); // the voucher is no collection item
        QCOMPARE(screen.statusKey(), QString());
        QVERIFY(!screen.retryButton()->isVisible());
        QVERIFY(screen.findChild<QWidget *>(QStringLiteral("rewards_item_hat:fedora")));

        // A reload that fails says so again, with the retry.
        peer->route("GET", "/rewards/me", Reply::json(500, R"({"error":"down"})"));
        await(fx->session().rewards().reload());
        QCOMPARE(screen.statusKey(), QStringLiteral("rewards_failed"));
        QVERIFY(screen.retryButton()->isVisible());
    }

    void anEmptyCollectionIsOnlyAWorkingLoadsAnswer()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, collectionReply(false)));
        RewardsScreen screen(fx->session());
        QCOMPARE(screen.statusKey(), QStringLiteral("loading"));
        QTRY_COMPARE(screen.statusKey(), QStringLiteral("rewards_empty"));
        QVERIFY(screen.retryButton()->isHidden());
    }

    void screens()
    {
        peer->route("GET", "/rewards/me", Reply::json(200, collectionReply(true)));
        await(fx->session().rewards().reload());
        testsupport::saveScreens(
            QStringLiteral("rewards-screen"), [this] { return new RewardsScreen(fx->session()); }, QSize(480, 360));
    }
};

VEBRIN_TEST(TestRewardsScreen)
#include "rewards_screen_test.moc"
