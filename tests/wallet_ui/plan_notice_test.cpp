// The plan notice over a scripted central service: a grace notice shows, is dismissed and stays
// away; a moved notice counts as seen after 4 s on the manual timers; the wallet is held 600 s and
// fetched again after adding Sparks; the add button sits in the row from a 520 px card; nothing in
// offgrid mode; and its looks wide and narrow in both palettes.
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "core/base/json.h"
#include "core/base/preferences.h"
#include "core/context/session_context.h"
#include "core/wallet/wallet_rules.h"
#include "features/wallet/plan_notice.h"
#include "features/wallet/server_wallet_tab.h"
#include "manual_timers.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using testpeer::Reply;

namespace {

// The last segment is the id that serverS1() gives its server. The two must change together, or
// the routes and request counts below would watch another address.
const QString kPath = QStringLiteral("/billing/sparks/servers/s1");
// One fixed moment serves as the session's starting clock and as the base of the timestamps in the
// replies, so the ages the tests pass are exact and don't depend on the day of the run.
constexpr qint64 kNowMs = 1'800'000'000'000;

// Builds a wallet answer from ages instead of dates. An empty state leaves the plan out
// altogether, and graceStartedMsAgo then has no effect. Ages are taken from kNowMs, not from the
// moving m_nowMs, so a test that advances its clock also makes them older. For example, 86'400'000
// puts the start of the grace one day back, inside the three grace days sent along.
QByteArray walletReply(const QString &state, qint64 graceStartedMsAgo, std::optional<qint64> movedMsAgo = std::nullopt)
{
    Json reply{{"balance", 0}, {"grace_days", 3}, {"contributors", Json::array()}};
    if (!state.isEmpty())
        reply["plan"] =
            Json{{"plan", "hosting_small"},
                 {"state", state.toStdString()},
                 {"daily_cost", 10},
                 {"grace_started_at", QDateTime::fromMSecsSinceEpoch(kNowMs - graceStartedMsAgo, QTimeZone::utc())
                                          .toString(Qt::ISODateWithMs)
                                          .toStdString()}};
    // Without an age the field is absent, not null. The moved replies pass an empty state and
    // 3'600'000, which means no plan and a move one hour ago.
    if (movedMsAgo)
        reply["moved_to_free_at"] = QDateTime::fromMSecsSinceEpoch(kNowMs - *movedMsAgo, QTimeZone::utc())
                                        .toString(Qt::ISODateWithMs)
                                        .toStdString();
    return QByteArray::fromStdString(reply.dump());
}

Server serverS1()
{
    return Server::fromJson(Json{{"id", "s1"}, {"name", "Den"}, {"owner_id", "u-owner"}});
}

} // namespace

class TestServerPlanNotice : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    qint64 m_nowMs = kNowMs;

private Q_SLOTS:
    void init()
    {
        // The same test object serves each case, so time that an earlier case added has to be
        // undone before the session starts.
        m_nowMs = kNowMs;
        // The clock reads the member on each call, so adding to m_nowMs in a test moves the
        // running session's time.
        QVERIFY(startPeerSession({}, [this] { return m_nowMs; }));
    }
    void cleanup() { stopPeerSession(); }

    void graceDismissedStaysAway()
    {
        peer->route("GET", kPath, Reply::json(200, walletReply(QStringLiteral("grace"), 86'400'000)));
        auto notice = std::make_unique<ServerPlanNotice>(fx->session(), serverS1(),
                                                         [](QWidget *, Server) -> QCoro::Task<> { co_return; });
        QTRY_VERIFY(notice->notice());
        QCOMPARE(notice->notice()->state, QStringLiteral("grace"));
        QVERIFY(notice->isVisibleTo(nullptr) || !notice->isHidden());
        QTest::mouseClick(notice->dismissButton(), Qt::LeftButton);
        QVERIFY(!notice->notice());
        QVERIFY(notice->isHidden());
        const Json stored = *fx->app().preferences().value(QString::fromLatin1(wallet::kDismissedKey));
        QCOMPARE(stored.size(), size_t(1));
        // A second widget on the same session stands for coming back to the page. It has to learn
        // of the dismissal from the stored preference, as it shares no state with the first
        // widget.
        notice = std::make_unique<ServerPlanNotice>(fx->session(), serverS1(),
                                                    [](QWidget *, Server) -> QCoro::Task<> { co_return; });
        // Waiting for the refresh gives the next check its meaning: before any load has finished,
        // the notice would be empty anyway.
        testsupport::await(notice->refresh());
        QVERIFY(!notice->notice());
        QCOMPARE(peer->count("GET", kPath), 1); // held
    }

    void movedSeenAfterFourSeconds()
    {
        testsupport::ManualTimers timers;
        fx->app().setTimers(&timers);
        peer->route("GET", kPath, Reply::json(200, walletReply(QString(), 0, 3'600'000)));
        ServerPlanNotice notice(fx->session(), serverS1(), [](QWidget *, Server) -> QCoro::Task<> { co_return; });
        QTRY_VERIFY(notice.notice());
        QCOMPARE(notice.notice()->state, QStringLiteral("moved"));
        // Showing the notice must not store anything yet; the entry appears once the timer has
        // fired.
        QVERIFY(!fx->app().preferences().value(QString::fromLatin1(wallet::kDismissedKey)));
        QVERIFY(timers.fire(ServerPlanNotice::kSeenAfter));
        QCOMPARE(fx->app().preferences().value(QString::fromLatin1(wallet::kDismissedKey))->size(), size_t(1));
        // Being seen is judged after a refresh, when the stored entry has to keep the same moved
        // reply from giving a notice again.
        testsupport::await(notice.refresh());
        QVERIFY(!notice.notice());
        // The app must let go of these timers before the function returns and destroys them.
        fx->app().setTimers(nullptr);
    }

    // 599 s after the fetch the wallet is held; at 600 s, and after adding Sparks, it is fetched.
    void cacheAndAdd()
    {
        peer->route("GET", kPath, Reply::json(200, walletReply(QStringLiteral("grace"), 0)));
        int opened = 0;
        // This opener stands in for the Sparks dialog: it counts the call and finishes at once,
        // which is the point after which the wallet is to be fetched again.
        ServerPlanNotice notice(fx->session(), serverS1(), [&opened](QWidget *, Server) -> QCoro::Task<> {
            ++opened;
            co_return;
        });
        QTRY_VERIFY(notice.notice());
        m_nowMs += 599'000;
        testsupport::await(notice.refresh());
        QCOMPARE(peer->count("GET", kPath), 1);
        // 599'000 + 1'000 is exactly 600'000 ms after the first fetch, so the limit itself already
        // counts as too old.
        m_nowMs += 1'000;
        testsupport::await(notice.refresh());
        QCOMPARE(peer->count("GET", kPath), 2);
        QTest::mouseClick(notice.addButton(), Qt::LeftButton);
        // The clock has not moved since the second fetch, so this third one can't come from age;
        // it comes from the add button. Once it has arrived the opener has run, and its count can
        // be read without waiting.
        QTRY_COMPARE(peer->count("GET", kPath), 3);
        QCOMPARE(opened, 1);
    }

    void rowFromCardWidth_data()
    {
        QTest::addColumn<int>("cardWidth");
        QTest::addColumn<bool>("oneRow");
        QTest::newRow("519 px card: the add button below") << 519 << false;
        QTest::newRow("520 px card: one row") << 520 << true;
    }
    void rowFromCardWidth()
    {
        QFETCH(int, cardWidth);
        QFETCH(bool, oneRow);
        peer->route("GET", kPath, Reply::json(200, walletReply(QStringLiteral("grace"), 0)));
        ServerPlanNotice notice(fx->session(), serverS1(), [](QWidget *, Server) -> QCoro::Task<> { co_return; });
        QTRY_VERIFY(notice.notice());
        notice.setAttribute(Qt::WA_DontShowOnScreen);
        // The tested limit is the card's width, and the widget is made 24 px wider than its card:
        // 519 gives a widget of 543 px and 520 one of 544 px.
        notice.resize(cardWidth + 24, 140);
        notice.show();
        QCOMPARE(notice.oneRow(), oneRow);
        // Besides the flag, the real geometry is compared: below means that the add button's top
        // lies past the dismiss button's bottom. The retry leaves the layout time to settle.
        QTRY_COMPARE(notice.addButton()->geometry().top() > notice.dismissButton()->geometry().bottom(), !oneRow);
    }

    void offgridShowsNothing()
    {
        // The mode changes before the widget exists, so its very first load is covered too. The
        // route is scripted all the same, so a count of zero shows that no request was made.
        fx->app().mode().enterOffgrid();
        peer->route("GET", kPath, Reply::json(200, walletReply(QStringLiteral("grace"), 0)));
        ServerPlanNotice notice(fx->session(), serverS1(), [](QWidget *, Server) -> QCoro::Task<> { co_return; });
        testsupport::await(notice.refresh());
        QVERIFY(!notice.notice());
        QCOMPARE(peer->count("GET", kPath), 0);
    }

    // The server Sparks dialog loads the packs, then shows the wallet; offgrid, it opens nothing.
    void sparksDialog()
    {
        peer->route("GET", kPath, Reply::json(200, walletReply(QString(), 0)));
        peer->route("GET", QStringLiteral("/billing/sparks/packs"),
                    Reply::json(200, QByteArray(R"({"packs":[{"key":"s","sparks":100}]})")));
        QWidget anchor;
        // The task stays pending while the dialog is open. It is kept so that the test can work
        // the dialog in the meantime and await its end after the close button.
        auto open = wallet::showServerSparksDialog(fx->session(), &anchor, serverS1());
        QDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = anchor.window()->findChild<QDialog *>(QStringLiteral("server_sparks_dialog"))));
        QVERIFY(dialog->maximumWidth() <= 720 && dialog->maximumHeight() <= 820);
        ServerWalletTab *tab = nullptr;
        QTRY_VERIFY((tab = dialog->findChild<ServerWalletTab *>()));
        QTRY_VERIFY(tab->wallet());
        QCOMPARE(peer->count("GET", QStringLiteral("/billing/sparks/packs")), 1);
        dialog->findChild<QPushButton *>(QStringLiteral("server_sparks_close"))->click();
        testsupport::await(std::move(open));

        fx->app().mode().enterOffgrid();
        QWidget other;
        testsupport::await(wallet::showServerSparksDialog(fx->session(), &other, serverS1()));
        QVERIFY(!other.findChild<QDialog *>());
        QCOMPARE(peer->count("GET", QStringLiteral("/billing/sparks/packs")), 1);
    }

    void looks()
    {
        for (const bool grace : {true, false}) {
            // 700 s exceeds the 600 s for which a wallet is held. Without the step, the moved
            // round would be drawn from the grace wallet of the round before.
            m_nowMs += 700'000; // past the held wallet
            peer->route("GET", kPath,
                        Reply::json(200, grace ? walletReply(QStringLiteral("grace"), 0)
                                               : walletReply(QString(), 0, 3'600'000)));
            for (const int width : {760, 420}) {
                const QString name = QStringLiteral("wallet_notice_%1_%2")
                                         .arg(grace ? u"grace" : u"moved", width > 600 ? u"wide" : u"narrow");
                testsupport::saveScreens(
                    name,
                    [this] {
                        auto *n = new ServerPlanNotice(fx->session(), serverS1(),
                                                       [](QWidget *, Server) -> QCoro::Task<> { co_return; });
                        // QVERIFY returns without a value and can't be used in a lambda that has
                        // to return a widget, so a notice that never comes ends the run here.
                        if (!QTest::qWaitFor([n] { return n->notice().has_value(); }))
                            qFatal("the notice did not come");
                        return n;
                    },
                    QSize(width, width > 600 ? 92 : 150));
            }
            QVERIFY(peer->count("GET", kPath) >= 1);
        }
    }
};

VEBRIN_TEST(TestServerPlanNotice)
#include "plan_notice_test.moc"
