// The user's own Sparks tab over answers made here: Give needs a balance, the best level over
// every server, the status of the first servers only, one checkout at a time and which checkout
// addresses reach the browser, failures that offer a retry and never show the server's words, the
// first history page, Refresh and F5; and its look in both palettes.
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/api/request_failure.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/supporter_levels.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/my_sparks_cards.h"
#include "features/sparks/my_sparks_tab.h"
#include "features/sparks/pack_tile.h"
#include "kit/desktop/reduced_motion.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Holds a call until it is let go.
class CheckoutGate : public QObject
{
    Q_OBJECT
public:
    // A signal is not stored: a release with no call waiting is lost. Tests therefore wait until
    // the checkout has been counted before they let it go.
    void release() { emit released(); }
signals:
    void released();
};

SparksPack tabPack(const QString &key, qint64 sparks, qint64 amount)
{
    SparksPack p;
    p.key = key;
    p.sparks = sparks;
    p.amount = amount;
    p.currency = QStringLiteral("usd");
    return p;
}

// Tests address packs by position, so the order is part of the set-up: buy(1) means "m" with 550
// sparks.
QList<SparksPack> fourPacks()
{
    return {tabPack(QStringLiteral("s"), 100, 999), tabPack(QStringLiteral("m"), 550, 4999),
            tabPack(QStringLiteral("l"), 1200, 9999), tabPack(QStringLiteral("xl"), 2600, 19999)};
}

// Only the server and the total are set, which is what the level of a contribution is worked out
// from.
MySparksContribution tabContribution(const QString &serverId, qint64 total)
{
    MySparksContribution c;
    c.serverId = serverId;
    c.total = total;
    return c;
}

// Ids and names carry the index, from srv-0 on, so a test can tell from a recorded id which card
// was used.
QList<MySparksTab::ServerEntry> tabServers(int n)
{
    QList<MySparksTab::ServerEntry> out;
    for (int i = 0; i < n; ++i)
        out.append({QStringLiteral("srv-%1").arg(i), QStringLiteral("Server %1").arg(i)});
    return out;
}

// Plays the services behind the tab: the fields hold the answers and record what was asked.
// calls() hands out functions that read these fields at each call, so a test can change an answer
// between two loads. They point back at this object, so it must outlive the tab and stay where it
// is; the tests declare it before the tab for that reason.
struct TabWorld
{
    MySparks mine;
    bool meFails = false;
    QList<SparksPack> packs = fourPacks();
    // Two different cases: no value means the list could not be loaded, while an empty list means
    // the user has no servers.
    std::optional<QList<MySparksTab::ServerEntry>> serverList = tabServers(2);
    QList<SparksHistoryItem> history;
    QString checkoutUrl = QStringLiteral("https://pay.example.test/c/1");
    // Null means no failure. When set, it is thrown in place of the checkout address.
    std::exception_ptr checkoutError;
    bool browserOpens = true;
    // Not owned. When set, a checkout stops at the gate until the test releases it; when null, it
    // answers at once.
    CheckoutGate *checkoutGate = nullptr;
    std::optional<ServerWallet> walletAnswer; // none: a live plan with 12 days
    QHash<QString, ServerWallet> walletOf;    // by server, before walletAnswer
    int meCalls = 0;
    int historyCalls = 0;
    int checkouts = 0;
    QStringList opened;
    QStringList gifts; // "server:amount:request id"
    QList<std::exception_ptr> giveErrors; // the next gives fail with these, in turn
    // What the question for an amount answers. It doesn't depend on the balance, so a test can
    // send any amount.
    qint64 amountToGive = 7;
    QList<std::pair<QString, Json>> events;

    MySparksTab::Calls calls()
    {
        MySparksTab::Calls c;
        // The captures of a coroutine lambda live in the lambda object and not in the coroutine's
        // frame. The Calls holding these functions must therefore stay alive while one of their
        // calls is waiting.
        c.me = [this]() -> QCoro::Task<MySparks> {
            // Counted before the failure is thrown, so failed loads count too. The number tells
            // that a load has started, not that its result is on the page.
            ++meCalls;
            if (meFails)
                throw ApiException(500, QStringLiteral("database on fire at 10.0.0.7"));
            co_return MySparks(mine);
        };
        c.packs = [this]() -> QCoro::Task<QList<SparksPack>> { co_return QList<SparksPack>(packs); };
        c.servers = [this]() -> QCoro::Task<std::optional<QList<MySparksTab::ServerEntry>>> {
            co_return std::optional<QList<MySparksTab::ServerEntry>>(serverList);
        };
        c.wallet = [this](QString id) -> QCoro::Task<ServerWallet> {
            // A wallet set for this server comes first, then the one set for all servers, and last
            // the live plan with 12 days left.
            if (walletOf.contains(id))
                co_return ServerWallet(walletOf.value(id));
            if (walletAnswer)
                co_return ServerWallet(*walletAnswer);
            ServerWallet w;
            SparksPlan plan;
            plan.state = QStringLiteral("active");
            w.plan = plan;
            w.daysLeft = 12;
            co_return w;
        };
        c.history = [this]() -> QCoro::Task<SparksHistoryPage> {
            ++historyCalls;
            SparksHistoryPage page;
            page.items = history;
            co_return page;
        };
        c.checkout = [this](QString) -> QCoro::Task<QString> {
            // Counted before the gate, which lets a test see that a checkout has begun while it is
            // still held.
            ++checkouts;
            if (checkoutGate)
                co_await qCoro(checkoutGate, &CheckoutGate::released);
            // Checked after the gate, so a test can hold a checkout that will fail as well as one
            // that succeeds.
            if (checkoutError)
                std::rethrow_exception(checkoutError);
            co_return QString(checkoutUrl); // a copy: GCC 12 moves a named member here
        };
        c.give = [this](QString id, qint64 amount, QString requestId) -> QCoro::Task<> {
            // Recorded before a planned failure is thrown, so a give that fails still leaves its
            // request id for the test to compare.
            gifts << QStringLiteral("%1:%2:%3").arg(id).arg(amount).arg(requestId);
            // takeFirst() removes the failure before it is thrown. Once the list is empty, gives
            // go through again.
            if (!giveErrors.isEmpty())
                std::rethrow_exception(giveErrors.takeFirst());
            co_return;
        };
        c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return true; };
        c.openBrowser = [this](QUrl url) -> QCoro::Task<bool> {
            // Noted whatever the answer is, so the list holds the addresses handed over and not
            // the pages that opened.
            opened << url.toString();
            co_return browserOpens;
        };
        c.askAmount = [this](QWidget *, qint64) -> QCoro::Task<std::optional<qint64>> {
            co_return std::optional<qint64>(amountToGive);
        };
        c.track = [this](QString event, Json properties) { events.append({event, properties}); };
        return c;
    }
};

} // namespace

class TestMySparksTab : public QObject
{
    Q_OBJECT

    SessionContext &session() { return testsupport::session(); }

private slots:
    // The session is shared by the tests. A new one after each row keeps celebrations and wallet
    // changes from reaching the next.
    void cleanup() { testsupport::app().renewSession(); }

    // The two rows sit on either side of the limit: the smallest balance that can be given from is
    // 1.
    void giveNeedsABalance_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("zero") << qint64(0) << false;
        QTest::newRow("one") << qint64(1) << true;
    }
    void giveNeedsABalance()
    {
        QFETCH(qint64, balance);
        QFETCH(bool, enabled);
        TabWorld world;
        world.mine.balance = balance;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        // One button for each of the two servers in the default list. The count is checked first
        // because the loop below would pass on an empty list.
        QCOMPARE(tab.giveButtons().size(), 2);
        for (QPushButton *b : tab.giveButtons())
            QCOMPARE(b->isEnabled(), enabled);
        // The balance is written with the locale's digits and separators, so the expected text has
        // to be made the same way.
        QCOMPARE(tab.balanceText(), QLocale().toString(balance));
    }

    // The gift goes with a fresh request id, plays for the giver and the tab loads again.
    void aGiftPlaysAndReloads()
    {
        TabWorld world;
        world.mine.balance = 40;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        // Taken after the first load, so the check below counts just the load that the gift
        // causes.
        const int loads = world.meCalls;
        QTest::mouseClick(tab.giveButtons().at(1), Qt::LeftButton);
        QTRY_COMPARE(world.gifts.size(), 1);
        const QStringList parts = world.gifts.first().split(u':');
        QCOMPARE(parts.at(0), QStringLiteral("srv-1"));
        QCOMPARE(parts.at(1), QStringLiteral("7"));
        // The id is fresh for each new give and can't be known here, so the test asks no more than
        // that there is one.
        QVERIFY(!parts.at(2).isEmpty());
        QTRY_COMPARE(world.meCalls, loads + 1);
        QCOMPARE(tab.message(), i18n::tr(QStringLiteral("sparks_given")));
        // A celebration has been queued for the giver in the session, where it can be played
        // outside the tab.
        QVERIFY(!session().sparksCelebrations().isIdle());
    }

    // A give whose answer was lost is tried again with its request id (the service charges it
    // once); a refused one, another amount or a give that went through take a fresh id. Only a
    // give that went through plays.
    void aLostAnswerKeepsItsRequestId()
    {
        TabWorld world;
        world.mine.balance = 40;
        // Three failures in this order: two lost answers, then a refusal. Together they take one
        // give through a retry, a second retry and its end.
        world.giveErrors = {std::make_exception_ptr(NetworkException(QStringLiteral("connection reset"))),
                            std::make_exception_ptr(NetworkException(QStringLiteral("connection reset"))),
                            std::make_exception_ptr(ApiException(402, QStringLiteral("not enough")))};
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        // The request id the give went with; empty when none went.
        const auto giveAndWait = [&](qint64 amount) -> QString {
            world.amountToGive = amount;
            const qsizetype before = world.gifts.size();
            // click() does nothing on a disabled button. The wait below then runs out and the
            // empty text it returns fails the caller's check.
            tab.giveButtons().at(0)->click();
            if (!QTest::qWaitFor([&] { return world.gifts.size() == before + 1; }))
                return QString();
            // Takes everything from the third part on, so a request id that contains a colon stays
            // whole.
            return world.gifts.last().section(u':', 2);
        };
        const QString lost = giveAndWait(7);
        QVERIFY(!lost.isEmpty());
        // Made from another exception with other words than the one thrown. The message depends on
        // the kind of failure, and the text inside the exception plays no part in it.
        const QString unreachable =
            i18n::tr(describeFailure(std::make_exception_ptr(NetworkException(QStringLiteral("x")))).textKey());
        QCOMPARE(tab.message(),
                 i18n::trArgs(QStringLiteral("sparks_give_failed"), {{QStringLiteral("error"), unreachable}}));
        QVERIFY(session().sparksCelebrations().isIdle());
        QCOMPARE(giveAndWait(7), lost); // lost again: still the same give
        // The third give still carries the first id, because the two before it had no answer. The
        // refusal is an answer, so it ends this give and the next one takes a new id.
        const QString refused = giveAndWait(7);
        QCOMPARE(refused, lost);
        QVERIFY(session().sparksCelebrations().isIdle());
        // The planned failures are used up, so this give goes through.
        const QString fresh = giveAndWait(7); // after a refusal, a new give
        QVERIFY(fresh != lost);
        QVERIFY(!session().sparksCelebrations().isIdle());
        // The celebration's id is built from the request id, which ties what plays to the give
        // that was charged.
        QCOMPARE(session().sparksCelebrations().current()->id, QStringLiteral("gift:") + fresh);
        session().sparksCelebrations().finish(*session().sparksCelebrations().current());
        world.giveErrors = {std::make_exception_ptr(NetworkException(QStringLiteral("timed out")))};
        // The last give went through, so the same server and amount now start a new give with a
        // new id, which then loses its answer.
        const QString lostAgain = giveAndWait(7);
        QVERIFY(!lostAgain.isEmpty() && lostAgain != fresh);
        // The lost give was for 7. Sending 8 with its id would pass another gift off as a retry,
        // so the id must change with the amount.
        QVERIFY(giveAndWait(8) != lostAgain); // another amount is another give
    }

    void bestLevelOverEveryServer()
    {
        const QList<SparksLevel> &ladder = sparks::defaultLadder();
        TabWorld world;
        world.mine.balance = 5;
        // The totals are exactly the thresholds of levels 3 and 6 and one spark less than level 1
        // asks. The highest stands in the middle, so taking the first or the last entry would give
        // a wrong answer.
        world.mine.contributions = {tabContribution(QStringLiteral("srv-0"), ladder[2].threshold),
                                    tabContribution(QStringLiteral("srv-1"), ladder[5].threshold),
                                    tabContribution(QStringLiteral("srv-2"), ladder[0].threshold - 1)};
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        QCOMPARE(tab.bestLevelNumber(), std::optional(6));
        QVERIFY(tab.balanceCard()->badge());
        QCOMPARE(tab.balanceCard()->badge()->level().level, 6);
        QCOMPARE(tab.balanceCard()->badge()->accessibleName(), ladder[5].name());
        // 49 is one short of the first threshold of 50. After the reload the badge has to go, and
        // not stay from the load before.
        world.mine.contributions = {tabContribution(QStringLiteral("srv-0"), ladder[0].threshold - 1)};
        tab.reload();
        QTRY_COMPARE(tab.bestLevelNumber(), std::optional<int>());
        QVERIFY(!tab.balanceCard()->badge());
    }

    void forgeCard_data()
    {
        QTest::addColumn<bool>("forge");
        QTest::addColumn<int>("width");
        QTest::addColumn<qint64>("balance");
        QTest::newRow("no forge in the window") << false << 820 << qint64(40);
        QTest::newRow("wide: beside the balance") << true << 820 << qint64(40);
        QTest::newRow("narrow: under the balance") << true << 480 << qint64(40);
        QTest::newRow("empty balance: emphasised") << true << 820 << qint64(0);
    }
    void forgeCard()
    {
        QFETCH(bool, forge);
        QFETCH(int, width);
        QFETCH(qint64, balance);
        TabWorld world;
        world.mine.balance = balance;
        int opened = 0;
        MySparksTab::Options options;
        // The callback decides whether the card exists: without it the tab has no forge card,
        // whatever the width.
        if (forge)
            options.onOpenForge = [&opened](QWidget *) { ++opened; };
        MySparksTab tab(session(), world.calls(), options);
        tab.resize(width, 900);
        tab.show();
        QTRY_VERIFY(tab.loaded());
        SparksBalanceCard *hero = tab.balanceCard();
        // Positions and sizes mean nothing until the layout has run, so the test waits for a
        // visible card with a width before it measures.
        QTRY_VERIFY(hero->isVisible() && hero->width() > 0);
        QCOMPARE(hero->balance(), balance);
        // An empty balance gets a caption of its own. Otherwise the caption gives the total given,
        // which is 0 as the test sets no contributions.
        QCOMPARE(hero->caption(), balance < 1 ? i18n::tr(QStringLiteral("sparks_zero_caption"))
                                              : i18n::trArgs(QStringLiteral("sparks_given_total"),
                                                             {{QStringLiteral("total"), QStringLiteral("0")}}));
        SparksForgeCard *card = tab.forgeCard();
        QCOMPARE(bool(card), forge);
        if (!forge) {
            // Without a forge card the balance keeps the full height of 260, the same as in the
            // wide row. It shrinks to 220 when the two cards are stacked.
            QCOMPARE(hero->height(), 260);
            QVERIFY(!tab.findChild<QWidget *>(QStringLiteral("sparks_open_forge")));
            return;
        }
        QCOMPARE(card->objectName(), QStringLiteral("sparks_open_forge"));
        QCOMPARE(card->emphasised(), balance < 1);
        // The limit comes from the tab's own constant. The widths 820 and 480 must lie on either
        // side of it, or the row names no longer fit what is tested.
        if (width >= sparks::kHeroRowWidth) {
            QCOMPARE(card->y(), hero->y());
            // right() is the last pixel inside the card, x + width - 1, so a strictly larger x
            // means that the two don't overlap.
            QVERIFY(card->x() > hero->geometry().right());
            QCOMPARE(hero->height(), 260);
            // The balance takes three parts of the row, the forge two.
            QVERIFY(std::abs(hero->width() * 2 - card->width() * 3) < 6);
        } else {
            QCOMPARE(card->x(), hero->x());
            // bottom() is the last pixel row inside the card. Adding 1 gives the first row under
            // it, and 16 is the gap.
            QCOMPARE(card->y(), hero->geometry().bottom() + 1 + 16);
            QCOMPARE(hero->height(), 220);
            QCOMPARE(card->height(), 180);
        }
        QTest::mouseClick(card, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The card must also work without a mouse: Space opens the forge just as the click did.
        card->setFocus();
        QTest::keyClick(card, Qt::Key_Space);
        QCOMPARE(opened, 2);
    }

    // Viewing (once), tapping a pack, the checkout page opening and a gift each tell analytics.
    void analyticsEvents()
    {
        TabWorld world;
        world.mine.balance = 40;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        // The view is reported once the load is through, because the event carries the balance and
        // the number of packs.
        QCOMPARE(world.events.size(), 1);
        QCOMPARE(world.events[0].first, QStringLiteral("sparks_surface_viewed"));
        QCOMPARE(world.events[0].second, (Json{{"surface", "my_sparks"}, {"balance", 40}, {"packs", 4}}));
        // A second load must not report a second view. The total of 3 events checked below, one
        // view, one tap and one started checkout, would be 4 if it did.
        tab.reload();
        QTRY_COMPARE(world.meCalls, 2);
        tab.buy(1);
        QTRY_VERIFY(!tab.message().isEmpty());
        QCOMPARE(world.events.size(), 3);
        QCOMPARE(world.events[1].first, QStringLiteral("sparks_pack_tapped"));
        QCOMPARE(world.events[1].second,
                 (Json{{"surface", "my_sparks"}, {"pack", "m"}, {"sparks", 550}, {"target", "self"}}));
        QCOMPARE(world.events[2].first, QStringLiteral("sparks_checkout_started"));
        QCOMPARE(world.events[2].second, (Json{{"surface", "my_sparks"}, {"pack", "m"}, {"target", "self"}}));
        world.browserOpens = false; // a page that did not open was not started
        tab.buy(0);
        // The message from the first purchase is still there, so it can't tell that the second one
        // has ended. The test waits for the state and for the second address instead.
        QTRY_VERIFY(!tab.buying() && world.opened.size() == 2);
        // Just the tap was added. The start of a checkout is reported after the browser has opened
        // the page, not when the address arrives.
        QCOMPARE(world.events.size(), 4);
        QCOMPARE(world.events[3].first, QStringLiteral("sparks_pack_tapped"));
        tab.give(0);
        QTRY_COMPARE(world.gifts.size(), 1);
        QTRY_COMPARE(world.events.size(), 5);
        QCOMPARE(world.events[4].first, QStringLiteral("sparks_given"));
        QCOMPARE(world.events[4].second, (Json{{"surface", "my_sparks"}, {"amount", 7}, {"server_id", "srv-0"}}));
    }

    // F5 still loads again after a gift (a gift once added a second F5, and two make neither fire).
    void f5AfterAGift()
    {
        TabWorld world;
        world.mine.balance = 40;
        MySparksTab tab(session(), world.calls());
        tab.show();
        QTRY_VERIFY(tab.loaded());
        tab.give(0);
        QTRY_COMPARE(world.gifts.size(), 1);
        // A second gift, so that a shortcut added again with each give would show up here.
        tab.give(1);
        QTRY_COMPARE(world.gifts.size(), 2);
        // The reload that a gift starts must be over before the loads are counted, or it would be
        // mixed up with the one from F5.
        QTRY_VERIFY(tab.refreshButton()->isEnabled());
        const int loads = world.meCalls;
        tab.activateWindow();
        // Shortcuts fire in the active window, so the key press has to wait until the window
        // system has activated the tab.
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.refreshButton()->setFocus();
        QTest::keyClick(tab.refreshButton(), Qt::Key_F5);
        QTRY_COMPARE(world.meCalls, loads + 1);
    }

    void statusOnTheFirstNineServers()
    {
        TabWorld world;
        world.serverList = tabServers(12);
        MySparksTab tab(session(), world.calls());
        // There is an entry for each of the twelve servers. Those whose wallet is not asked for
        // have an empty text, so the positions still match the list.
        QTRY_COMPARE(tab.serverStatuses().size(), 12);
        QTRY_VERIFY(!tab.serverStatuses().at(0).isEmpty());
        const QStringList statuses = tab.serverStatuses();
        // The limit is on the position: servers before kStatusServers have a status and those from
        // it on have none. The index goes into the failure message to show which one broke the
        // rule.
        for (int i = 0; i < 12; ++i)
            QVERIFY2(statuses.at(i).isEmpty() == (i >= sparks::kStatusServers), qPrintable(QString::number(i)));
    }

    void oneCheckoutAtATime()
    {
        TabWorld world;
        // Declared before the tab, so the gate still exists when the tab is destroyed.
        CheckoutGate gate;
        world.checkoutGate = &gate;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        QTest::mouseClick(tab.packTiles().at(1), Qt::LeftButton);
        QTRY_COMPARE(world.checkouts, 1);
        QVERIFY(tab.buying());
        QTest::mouseClick(tab.packTiles().at(2), Qt::LeftButton);
        // The lock must hold in buy() itself and not just in the tiles, so it is tried both by a
        // click and by a direct call.
        tab.buy(0);
        QCOMPARE(world.checkouts, 1);
        gate.release();
        QTRY_VERIFY(!tab.buying());
        QCOMPARE(world.opened.size(), 1);
        // The address opened belongs to the one checkout that ran; neither of the two refused
        // attempts was queued behind it.
        QCOMPARE(world.opened.first(), world.checkoutUrl);
        QCOMPARE(tab.message(), i18n::tr(QStringLiteral("sparks_checkout_opened")));
        tab.buy(2);
        // Waiting for the count first matters: a release sent before the checkout has reached the
        // gate would be lost and leave it held.
        QTRY_COMPARE(world.checkouts, 2);
        gate.release(); // the second one ends too, so nothing waits when the test goes
        QTRY_VERIFY(!tab.buying());
    }

    void checkoutOutcome_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("code"); // a refusal's code; "-" for a refusal without one
        QTest::addColumn<bool>("opened");
        QTest::addColumn<QString>("message");
        const QString opened = i18n::tr(QStringLiteral("sparks_checkout_opened"));
        const QString failed = i18n::tr(QStringLiteral("sparks_checkout_failed"));
        QTest::newRow("https") << "https://pay.example.test/c/1" << true << "" << true << opened;
        // Plain http is accepted for the machine itself, as this row shows; the next row has the
        // same scheme with another host and is refused.
        QTest::newRow("http on loopback") << "http://127.0.0.1:8080/c/1" << true << "" << true << opened;
        QTest::newRow("http elsewhere") << "http://pay.example.test/c/1" << true << "" << false << failed;
        // The scheme alone is not enough: an address without a host must not reach the browser.
        QTest::newRow("https without a host") << "https:///c/1" << true << "" << false << failed;
        QTest::newRow("no address") << "" << true << "" << false << failed;
        QTest::newRow("another scheme") << "file:///etc/passwd" << true << "" << false << failed;
        // The address was good and was handed over, so opened is true, yet the user reads the
        // failure text because no page came up.
        QTest::newRow("browser did not open") << "https://pay.example.test/c/1" << false << "" << true << failed;
        // A known code has its own text. The row after it has none, so its message falls back to
        // the status, 503.
        QTest::newRow("paused sales") << "" << true << "SPARKS_SALES_PAUSED" << false
                                      << i18n::tr(QStringLiteral("sparks_error_sales_paused"));
        QTest::newRow("refused without a code") << "" << true << "-" << false
                                                << i18n::trArgs(QStringLiteral("sparks_checkout_failed_because"),
                                                                {{QStringLiteral("error"), QStringLiteral("503")}});
    }
    void checkoutOutcome()
    {
        QFETCH(QString, url);
        QFETCH(bool, browserOpens);
        QFETCH(QString, code);
        QFETCH(bool, opened);
        QFETCH(QString, message);
        TabWorld world;
        world.checkoutUrl = url;
        world.browserOpens = browserOpens;
        // An empty code means the checkout succeeds with the address of the row. Any other value
        // makes it fail, and "-" becomes an exception that carries no code.
        if (!code.isEmpty())
            world.checkoutError = std::make_exception_ptr(ApiException(
                503, QStringLiteral("raw words of the server"), code == u"-" ? std::nullopt : std::optional(code)));
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        tab.buy(0);
        QTRY_VERIFY(!tab.message().isEmpty());
        // Counts the addresses that reached the browser call. A refused address must be stopped
        // before it, not merely reported afterwards.
        QCOMPARE(world.opened.size(), opened ? 1 : 0);
        QCOMPARE(tab.message(), message);
        QVERIFY(!tab.message().contains(u"raw words"));
    }

    void aFailedLoadOffersARetry()
    {
        TabWorld world;
        world.meFails = true;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loadFailed());
        QVERIFY(!tab.loaded());
        // The tab is not shown in this test, so isVisible() would be false for each child.
        // isHidden() looks at the button's own state and works without a window.
        QVERIFY(!tab.retryButton()->isHidden());
        world.meFails = false;
        // An empty list, unlike a missing one, is a true answer, so the page may now say that
        // there are no servers.
        world.serverList = QList<MySparksTab::ServerEntry>{};
        QTest::mouseClick(tab.retryButton(), Qt::LeftButton);
        QTRY_VERIFY(tab.loaded());
        QVERIFY(tab.retryButton()->isHidden());
        QCOMPARE(tab.emptyServersText(), i18n::tr(QStringLiteral("sparks_my_support_none")));
    }

    // A list that did not load is not an empty one.
    void failedServersAreNotNone()
    {
        TabWorld world;
        world.serverList = std::nullopt;
        MySparksTab tab(session(), world.calls());
        QTRY_VERIFY(tab.loaded());
        // Neither the text for no servers nor a card appears, since the tab can't know which of
        // the two would be right.
        QCOMPARE(tab.emptyServersText(), QString());
        QVERIFY(tab.giveButtons().isEmpty());
    }

    void refreshByButtonF5AndWalletChange()
    {
        TabWorld world;
        MySparksTab tab(session(), world.calls());
        tab.show();
        QTRY_VERIFY(tab.loaded());
        QCOMPARE(world.meCalls, 1);
        QTest::mouseClick(tab.refreshButton(), Qt::LeftButton);
        // Each step raises the count by exactly one, so the running totals also show that no
        // action loads twice.
        QTRY_COMPARE(world.meCalls, 2);
        tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&tab));
        tab.refreshButton()->setFocus();
        QTest::keyClick(tab.refreshButton(), Qt::Key_F5);
        QTRY_COMPARE(world.meCalls, 3);
        // The tab watches this value in the session. Raising it tells the tab that a wallet
        // changed somewhere else, and the tab loads by itself.
        session().sparksCelebrations().walletChanges().set(session().sparksCelebrations().walletChanges().value() + 1);
        QTRY_COMPARE(world.meCalls, 4);
        // F5 still loads after a give.
        world.mine.balance = 9;
        QTest::mouseClick(tab.refreshButton(), Qt::LeftButton);
        QTRY_COMPARE(world.meCalls, 5);
        // Give needs a balance, so the button comes on when the new balance of 9 has loaded. The
        // count of loads rises earlier than that, hence the second wait.
        QTRY_VERIFY(!tab.giveButtons().isEmpty() && tab.giveButtons().at(0)->isEnabled());
        QTest::mouseClick(tab.giveButtons().at(0), Qt::LeftButton);
        QTRY_COMPARE(world.meCalls, 6); // the give's own load
        tab.refreshButton()->setFocus();
        QTest::keyClick(tab.refreshButton(), Qt::Key_F5);
        QTRY_COMPARE(world.meCalls, 7);
    }

    // The history card starts closed and asks for nothing; opening it (a click, or Space on its
    // header) loads the first page afresh, closing drops the rows.
    void historyOpensOnDemand()
    {
        TabWorld world;
        // Forty entries against the 30 lines expected below. The answer holds all of them in one
        // page, so the tab itself limits how many it shows.
        for (int i = 0; i < 40; ++i) {
            SparksHistoryItem item;
            item.id = i;
            // Even entries add and odd ones take away, so the first line must begin with a plus
            // sign.
            item.delta = i % 2 ? -5 : 30;
            item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i * 60, Qt::UTC);
            world.history.append(item);
        }
        MySparksTab tab(session(), world.calls());
        tab.resize(700, 900);
        tab.show();
        QTRY_VERIFY(tab.loaded());
        QVERIFY(!tab.historyOpen());
        QCOMPARE(world.historyCalls, 0);
        QVERIFY(tab.historyLines().isEmpty());
        QVERIFY(tab.historyHeader());
        QTest::mouseClick(tab.historyHeader(), Qt::LeftButton);
        QTRY_COMPARE(tab.historyLines().size(), 30);
        QVERIFY(tab.historyLines().first().startsWith(u"+30"));
        QVERIFY(tab.historyHeader()->isChecked());
        QTest::mouseClick(tab.historyHeader(), Qt::LeftButton);
        // Closing takes effect at once, so neither this check nor the next one waits.
        QVERIFY(!tab.historyOpen());
        QVERIFY(tab.historyLines().isEmpty());
        tab.historyHeader()->setFocus();
        QTest::keyClick(tab.historyHeader(), Qt::Key_Space);
        QTRY_COMPARE(tab.historyLines().size(), 30);
        // Two openings, two requests: the rows from the first time are not kept and shown again.
        QCOMPARE(world.historyCalls, 2);
        QCOMPARE(tab.focusWidget(), tab.historyHeader()); // the keyboard stays on the header
        // A load of the tab starts an open history afresh.
        world.history.resize(3);
        // Three lines after the reload, not 33: the new page replaces the old rows, and the card
        // stays open meanwhile.
        tab.reload();
        QTRY_COMPARE(tab.historyLines().size(), 3);
        QVERIFY(tab.historyOpen());
    }

    // What a card says of its server's plan, by its wallet and tier.
    void serverStatus_data()
    {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("planState");
        QTest::addColumn<qint64>("debt");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("hosting");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        // The statuses are compared as plain ints, which QtTest can hold in a column without
        // further set-up. Rows with kind 0 expect a card with no status text.
        const auto live = int(SparksServerCard::Status::live);
        const auto goal = int(SparksServerCard::Status::goal);
        const QString toGo =
            i18n::trArgs(QStringLiteral("sparks_card_to_brazle"), {{QStringLiteral("n"), QStringLiteral("4")}});
        // A plan in the state "grace" still counts as live. The text takes its 3 days from the
        // wallet, and the balance of 0 doesn't matter.
        QTest::newRow("live") << "free"
                              << "grace" << qint64(0) << qint64(0) << true << live
                              << i18n::trArgs(QStringLiteral("sparks_card_brazled"),
                                              {{QStringLiteral("days"), QStringLiteral("3")}});
        // A start costs 2 a day for at least 7 days, so 14. Holding 20 covers that and the goal is
        // reached.
        QTest::newRow("start needs 14, holds 20")
            << "free"
            << "" << qint64(0) << qint64(20) << true << goal << i18n::tr(QStringLiteral("sparks_goal_reached"));
        // 14 needed less 10 held leaves 4 to go.
        QTest::newRow("start needs 14, holds 10") << "free"
                                                  << "" << qint64(0) << qint64(10) << true << goal << toGo;
        // The debt is added to the cost of a start: 14 + 5 - 15 = 4. Without the debt, 15 would
        // already be enough and the text would be a different one.
        QTest::newRow("lapsed with a debt of 5") << "free"
                                                 << "lapsed" << qint64(5) << qint64(15) << true << goal << toGo;
        // With the free tier this wallet would show 14 still to go. A paid tier has no need for
        // the plan, so the card says nothing.
        QTest::newRow("paid tier, no live plan") << "pro"
                                                 << "" << qint64(0) << qint64(0) << true << 0 << "";
        // Without a hosting plan there is no daily cost to work out a goal from, so the card says
        // nothing here either.
        QTest::newRow("no hosting plan") << "free"
                                         << "" << qint64(0) << qint64(0) << false << 0 << "";
    }
    void serverStatus()
    {
        QFETCH(QString, tier);
        QFETCH(QString, planState);
        QFETCH(qint64, debt);
        QFETCH(qint64, balance);
        QFETCH(bool, hosting);
        QFETCH(int, kind);
        QFETCH(QString, text);
        TabWorld world;
        world.mine.balance = 40;
        world.serverList = QList<MySparksTab::ServerEntry>{{QStringLiteral("srv-0"), QStringLiteral("Quay"), {}, tier}};
        ServerWallet w;
        w.balance = balance;
        w.daysLeft = 3;
        if (!planState.isEmpty()) {
            SparksPlan plan;
            plan.state = planState;
            plan.debt = debt;
            w.plan = plan;
        }
        if (hosting) {
            // A plan of another kind stands first, with a daily cost of 50. Were it taken by
            // mistake, a start would need 350 and the goal rows would fail.
            SparksPlanDef other;
            other.kind = QStringLiteral("boost");
            other.dailyCost = 50;
            SparksPlanDef def;
            def.kind = QStringLiteral("hosting");
            def.dailyCost = 2;
            w.plans = {other, def}; // the first hosting one counts
        }
        w.minStartDays = 7;
        world.walletAnswer = w;
        MySparksTab tab(session(), world.calls());
        QTRY_COMPARE(world.meCalls, 1);
        // The wallets come in after the tab's own data, so the status is read when the one wallet
        // is there.
        QTRY_COMPARE(tab.walletsLoaded(), 1);
        QTRY_COMPARE(tab.serverCards().size(), 1);
        QCOMPARE(int(tab.serverCards().first()->status()), kind);
        QCOMPARE(tab.serverCards().first()->statusText(), text);
    }

    // The packs stand in one row from 560 px, aligned at their bottoms, else two to a row 24 apart,
    // with the terms line under them; no packs, no shop.
    void shopLayout()
    {
        TabWorld world;
        world.mine.balance = 5;
        MySparksTab tab(session(), world.calls());
        tab.resize(900, 1400);
        tab.show();
        QTRY_COMPARE(tab.packTiles().size(), 4);
        QTRY_VERIFY(tab.packTiles()[3]->isVisible());
        // The tiles may have different parents, so their edges are compared in the window's
        // coordinates.
        const auto bottom = [](QWidget *w) { return w->mapTo(w->window(), QPoint(0, w->height())).y(); };
        const auto top = [](QWidget *w) { return w->mapTo(w->window(), QPoint()).y(); };
        // The bottoms are compared and not the tops, since tiles of different heights may stand in
        // the row.
        for (SparksPackTile *tile : tab.packTiles())
            QCOMPARE(bottom(tile), bottom(tab.packTiles().first()));
        QVERIFY(tab.findChild<QLabel *>(QStringLiteral("sparks_terms")));
        tab.resize(500, 1400);
        // The server cards change their columns at the same width as the packs, so two columns
        // show that the narrow layout has been applied.
        QTRY_COMPARE(tab.serverColumns(), 2);
        QTRY_VERIFY(tab.packTiles().size() == 4 && tab.packTiles()[2]->isVisible());
        // In the narrow layout the third tile starts the second row, with the gap of 24 measured
        // from the bottom of the tile above it.
        QTRY_COMPARE(top(tab.packTiles()[2]), bottom(tab.packTiles()[0]) + 24);
        QCOMPARE(top(tab.packTiles()[1]), top(tab.packTiles()[0]));
        world.packs.clear();
        tab.reload();
        QTRY_VERIFY(tab.packTiles().isEmpty());
        // The terms line may be gone or merely hidden; either is right, as long as it can't be
        // seen without packs.
        QTRY_VERIFY(!tab.findChild<QLabel *>(QStringLiteral("sparks_terms")) ||
                    !tab.findChild<QLabel *>(QStringLiteral("sparks_terms"))->isVisible());
    }

    // The page works from the keyboard: Return on a pack buys it, Space on Give gives, Enter on
    // the history header opens it.
    void byKeyboard()
    {
        TabWorld world;
        world.mine.balance = 50;
        MySparksTab tab(session(), world.calls());
        tab.resize(900, 1400);
        tab.show();
        QTRY_COMPARE(tab.packTiles().size(), 4);
        SparksPackTile *tile = tab.packTiles().at(1);
        // Strong focus takes Tab as well as a click, so the tile can be reached from the keyboard.
        QCOMPARE(tile->focusPolicy(), Qt::StrongFocus);
        // The key goes straight to the tile, so this step shows what the key does and not how the
        // focus gets there.
        QTest::keyClick(tile, Qt::Key_Return);
        QTRY_COMPARE(world.opened.size(), 1);
        QTRY_COMPARE(tab.giveButtons().size(), 2);
        QTest::keyClick(tab.giveButtons().first(), Qt::Key_Space);
        QTRY_COMPARE(world.gifts.size(), 1);
        QTRY_VERIFY(tab.historyHeader());
        // Key_Enter is the key on the number pad, a different code from the Key_Return used above,
        // so both need handling.
        QTest::keyClick(tab.historyHeader(), Qt::Key_Enter);
        QTRY_VERIFY(tab.historyOpen());
    }

    // The cards stand 3 to a row from 560 px, else 2, sharing the width; a tile without an icon
    // shows its name's first character.
    void serverCardsGrid()
    {
        TabWorld world;
        world.mine.balance = 5;
        // Four cards leave one over at three to a row and fill two rows of two, so both layouts
        // have a second row to check. The names changed below give one card an accented first
        // letter and one no name at all.
        world.serverList = tabServers(4);
        (*world.serverList)[0].name = QStringLiteral("élan");
        (*world.serverList)[1].name = QString();
        MySparksTab tab(session(), world.calls());
        tab.resize(700, 1400);
        tab.show();
        QTRY_COMPARE(tab.serverCards().size(), 4);
        QCOMPARE(tab.serverColumns(), 3);
        QTRY_COMPARE(tab.serverCards()[1]->y(), tab.serverCards()[0]->y());
        QCOMPARE(tab.serverCards()[2]->y(), tab.serverCards()[0]->y());
        QVERIFY(tab.serverCards()[3]->y() > tab.serverCards()[0]->y());
        // The width may not divide evenly by three, so cards in a row may differ by one pixel.
        QVERIFY(qAbs(tab.serverCards()[0]->width() - tab.serverCards()[2]->width()) <= 1);
        // The letter is raised to a capital for accented characters too, and a server without a
        // name gets a question mark in place of an empty tile.
        QCOMPARE(SparksServerCard::tileLetter(tab.serverCards()[0]->name()), QStringLiteral("É"));
        QCOMPARE(SparksServerCard::tileLetter(tab.serverCards()[1]->name()), QStringLiteral("?"));
        QVERIFY(!tab.serverCards()[0]->hasIcon());
        tab.resize(500, 1400);
        QTRY_COMPARE(tab.serverColumns(), 2);
        QTRY_COMPARE(tab.serverCards().size(), 4);
        QTRY_VERIFY(tab.serverCards()[2]->y() > tab.serverCards()[0]->y());
        QCOMPARE(tab.serverCards()[1]->y(), tab.serverCards()[0]->y());
        // Give on a card starts that server's give.
        QTest::mouseClick(tab.serverCards()[3]->giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.gifts.size(), 1);
        // The last card belongs to srv-3 and the amount is the default 7. The request id after the
        // second colon differs each time, so only the start is compared.
        QVERIFY(world.gifts.first().startsWith(u"srv-3:7:"));
    }

    void screens_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<QSize>("size");
        // The name does double duty: it names the saved pictures and, in screens(), decides which
        // of them has its history open.
        QTest::newRow("wide") << "sparks-tab-wide" << qint64(1250) << QSize(820, 1260);
        QTest::newRow("narrow") << "sparks-tab-narrow" << qint64(1250) << QSize(460, 1700);
        QTest::newRow("zero") << "sparks-tab-zero" << qint64(0) << QSize(820, 1260);
    }
    void screens()
    {
        QFETCH(QString, name);
        QFETCH(qint64, balance);
        QFETCH(QSize, size);
        TabWorld world;
        world.mine.balance = balance;
        // Exactly the threshold of level 6, so the pictures with a balance have a badge. The one
        // for zero shows the card without it.
        if (balance > 0)
            world.mine.contributions = {tabContribution(QStringLiteral("srv-0"), sparks::defaultLadder()[5].threshold)};
        world.serverList = tabServers(4);
        (*world.serverList)[3].name = QStringLiteral("quiet corner with a long name that does not fit");
        // srv-1 and srv-2 get wallets without a plan, while the other two servers keep the default
        // live plan with 12 days. One picture thus shows several kinds of status.
        ServerWallet starting;
        starting.balance = 10;
        SparksPlanDef hosting;
        hosting.kind = QStringLiteral("hosting");
        hosting.dailyCost = 2;
        starting.plans = {hosting};
        world.walletOf.insert(QStringLiteral("srv-1"), starting);
        // The map already holds a copy for srv-1, so changing this object affects the entry for
        // srv-2 alone.
        starting.balance = 30;
        world.walletOf.insert(QStringLiteral("srv-2"), starting);
        // One top-up without a server, then three gifts that name one, so that both kinds of line
        // are drawn. The fixed UTC times keep the entries independent of the clock.
        for (int i = 0; i < 4; ++i) {
            SparksHistoryItem item;
            item.delta = i ? -10 : 550;
            item.source.type = i ? QStringLiteral("gift") : QStringLiteral("topup");
            if (i)
                item.source.server = QStringLiteral("Server %1").arg(i);
            item.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i * 3600, Qt::UTC);
            world.history.append(item);
        }
        MySparksTab::Options options;
        options.onOpenForge = [](QWidget *) {};
        desktop::setReducedMotionForTesting(true); // the balance as it stands once counted
        // Restores the setting even when a check below leaves the function early. An empty value
        // removes the override, so later tests run without it.
        const auto motionBack = qScopeGuard([] { desktop::setReducedMotionForTesting(std::nullopt); });
        const testsupport::ThemedShots shots = testsupport::saveScreens(
            name,
            [&] {
                // Builds a new tab on each call, with the answers and options captured by
                // reference. Both outlive saveScreens because they are locals of this function.
                auto *tab = new MySparksTab(session(), world.calls(), options);
                tab->setHistoryOpen(name == u"sparks-tab-wide");
                return tab;
            },
            size);
        // Two equal pictures would mean that the tab ignored the change of palette.
        QVERIFY(shots.dark != shots.light);
    }
};

VEBRIN_TEST(TestMySparksTab)
#include "my_sparks_tab_test.moc"
