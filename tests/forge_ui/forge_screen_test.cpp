// The forge over answers made here: a short balance sends nothing and offers the smallest pack
// that covers it, each refusal of a purchase and what follows it, the show only after a purchase
// that went through, the perk's confirmation date, the cards' notes, the vehicles tab, the
// selection over reloads, a blocked shop, a failed reload and the fallbacks of the checkout.
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/forge/forge_celebration.h"
#include "features/forge/forge_grid.h"
#include "features/forge/forge_pinned.h"
#include "features/forge/spark_forge_screen.h"
#include "manual_timers.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// A fixed moment in UTC, handed to the screen as its clock, so the perk's dates come out the same
// on any day and in any time zone.
const QDateTime kNow = QDateTime(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());

// Without a price the price_sparks key is left out altogether rather than set to zero. The "
// (server)" ending marks the name as the one sent with the item, so a test can tell it from the
// name the forge shows.
Json itemJson(const QString &id, const QString &kind, const QString &ref, std::optional<qint64> price,
              const QString &rarity = QStringLiteral("rare"))
{
    Json j{{"id", id}, {"kind", kind}, {"ref", ref}, {"name", ref + QStringLiteral(" (server)")}, {"rarity", rarity}};
    if (price)
        j["price_sparks"] = *price;
    return j;
}

// Goes through ShopState::fromJson, so the tests work on a parsed shop. The end date is written as
// Qt::ISODate, which drops milliseconds; the dates used here are whole seconds and come back
// unchanged.
ShopState shopOf(qint64 balance, Json items, QStringList owned = {}, bool blocked = false,
                 std::optional<QDateTime> until = std::nullopt)
{
    Json o{{"items", items}, {"balance", balance}, {"blocked", blocked}};
    Json list = Json::array();
    for (const QString &id : owned)
        list.push_back(id);
    o["owned"] = list;
    if (until)
        o["avatar_animated_until"] = until->toString(Qt::ISODate);
    return ShopState::fromJson(o);
}

// The item most tests buy. The price can be changed while the id stays the same, which lets a
// reload bring back the same hat at another price.
Json fedora(qint64 price = 50)
{
    return itemJson(QStringLiteral("hat:fedora"), QStringLiteral("hat"), QStringLiteral("fedora"), price);
}

// The amount grows with the size, ten for each Spark, so of two packs the smaller is also the
// cheaper.
SparksPack pack(const QString &key, qint64 sparks)
{
    SparksPack p;
    p.key = key;
    p.sparks = sparks;
    p.amount = sparks * 10;
    p.currency = QStringLiteral("usd");
    return p;
}

// Everything outside the screen, as plain values: a test sets the answers before it acts and reads
// the counters and records afterwards. The callbacks from calls() hold a pointer to this object,
// so it must stay in place and outlive the screen that uses them.
struct World
{
    ShopState shop;
    std::optional<ShopState> afterReload; // what a reload finds (none: the shop stays)
    // Leaves the first load alone and makes the later ones fail, so a screen can open with a shop
    // and then lose the connection.
    bool reloadFails = false;
    // Must be set before a test lets a purchase through, since the buy callback dereferences it
    // unchecked.
    std::optional<BuyResult> answer;
    QList<SparksPack> packs;
    QString checkoutUrl = QStringLiteral("https://pay.example.test/c/1");
    bool browserOpens = true;
    bool confirmYes = true;
    bool shortYes = false;
    bool wearAnswer = true;
    int loads = 0;
    int buys = 0;
    int checkouts = 0;
    int celebrations = 0;
    int openSparks = 0;
    // The value of loads at the moment the offer was asked for; -1 means it never was. It shows
    // whether the reload came before the dialog.
    int loadsAtShort = -1;
    std::optional<forge::ShortOffer> offer;
    QString confirmBody;
    bool ownedWhenShown = false;
    QStringList wears;
    QList<std::pair<QString, Json>> events;
    // What the last load left behind. The screen reads it through the shown callback, so a load
    // itself returns nothing.
    rewards::ShopView view;

    // None of these callbacks waits for anything outside, so a whole purchase runs without
    // network, browser or real dialogs. Each one notes what it was asked and answers from the
    // fields above.
    SparkForgeScreen::Calls calls()
    {
        SparkForgeScreen::Calls c;
        c.load = [this]() -> QCoro::Task<> {
            ++loads;
            // The first load keeps the shop the test opened with; from the second on, afterReload
            // takes its place if it is set.
            if (loads > 1 && afterReload)
                shop = *afterReload;
            view.failed = loads > 1 && reloadFails;
            // A failed load leaves no shop in the view at all, so whatever the screen still
            // displays after it must be its own copy.
            view.shop = view.failed ? std::nullopt : std::optional<ShopState>(shop);
            co_return;
        };
        c.shown = [this] { return view; };
        c.buy = [this](RewardItem) -> QCoro::Task<BuyResult> {
            ++buys;
            BuyResult r = *answer;
            // Apart from a blocked account, a refusal reloads the shop before it is returned. The
            // new balance and owned list are therefore in the view by the time the screen sees the
            // error, and the extra load is counted in loads.
            if (r.error && *r.error != BuyError::blocked)
                co_await c_load();
            co_return r;
        };
        c.wear = [this](RewardItem item) -> QCoro::Task<bool> {
            wears << item.id();
            co_return wearAnswer;
        };
        c.packs = [this]() -> QCoro::Task<QList<SparksPack>> { co_return QList<SparksPack>(packs); };
        c.checkout = [this](QString) -> QCoro::Task<QString> {
            ++checkouts;
            co_return QString(checkoutUrl);
        };
        c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return true; };
        c.openBrowser = [this](QUrl) -> QCoro::Task<bool> { co_return browserOpens; };
        // Keeps the events in the order they were sent, so a test can check the first one and its
        // properties.
        c.track = [this](QString event, Json properties) { events.append({event, properties}); };
        c.confirm = [this](QWidget *, QString, QString body, qint64) -> QCoro::Task<bool> {
            confirmBody = body;
            co_return confirmYes;
        };
        // Stores the whole offer, so the tests can check its gap, balance and pack without opening
        // a dialog.
        c.askShort = [this](QWidget *, forge::ShortOffer o) -> QCoro::Task<bool> {
            offer = o;
            loadsAtShort = loads;
            co_return shortYes;
        };
        // Returns at once instead of playing anything. What matters is the state at this moment:
        // ownedWhenShown becomes true only if the screen's shop already lists the fedora as owned
        // when the show is asked for.
        c.celebrate = [this](QWidget *, forge::CelebrationItem item, forge::CelebrationWearer, bool,
                             std::function<QCoro::Task<bool>()>) -> QCoro::Task<> {
            ++celebrations;
            ownedWhenShown = item.id == u"fedora" && screen && screen->shop() &&
                             screen->shop()->owned.contains(QStringLiteral("hat:fedora"));
            co_return;
        };
        c.now = [] { return kNow; };
        return c;
    }
    // The reload within a refused purchase. Unlike the load callback it has no exception for the
    // first call, because a purchase can only follow an opened shop.
    QCoro::Task<> c_load()
    {
        ++loads;
        if (afterReload)
            shop = *afterReload;
        view.failed = reloadFails;
        view.shop = reloadFails ? std::nullopt : std::optional<ShopState>(shop);
        co_return;
    }
    // Filled in by Rig::open once the screen exists. It stays null where a test builds the screen
    // itself, which is why celebrate checks it first.
    SparkForgeScreen *screen = nullptr;
};

// Keeps the world and the screen together. The world is declared first so that it is destroyed
// last: the screen's callbacks point into it. Tests fill in the world, then call open(), then
// drive the screen through run().
struct Rig
{
    World world;
    std::unique_ptr<SparkForgeScreen> screen;
    void open(bool withSparks = true)
    {
        SparkForgeScreen::Options options;
        // Without this the option stays empty, as for a window that has no Sparks tab to lead to.
        if (withSparks)
            options.openSparks = [this] { ++world.openSparks; };
        screen = std::make_unique<SparkForgeScreen>(testsupport::session(), world.calls(), options);
        world.screen = screen.get();
        screen->resize(900, 900);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
        // A failure also ends the wait, so a shop that cannot load is noticed at once instead of
        // running into the timeout.
        QTRY_VERIFY(screen->shop().has_value() || screen->failed());
    }
    // Needs a loaded shop. An id the shop does not list yields the 50-Spark fedora instead of an
    // error, so callers should name an item they put in.
    RewardItem item(const QString &id) const
    {
        for (const RewardItem &i : screen->shop()->items)
            if (i.id() == id)
                return i;
        return RewardItem::fromJson(fedora());
    }
    // Runs a task to its end while the event loop keeps turning, and fails the test if it does not
    // finish in time. The task is moved into the wrapper's frame and the flag passed by reference,
    // because the lambda object itself is gone after the statement.
    void run(QCoro::Task<> task)
    {
        bool done = false;
        auto wrapped = [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        }(std::move(task), done);
        QTRY_VERIFY(done);
        Q_UNUSED(wrapped);
    }
};

} // namespace

class TestForgeScreen : public QObject
{
    Q_OBJECT

private slots:
    // Runs after every test and every data row. The Rig is local to the test, so its screen is
    // already destroyed when the session is renewed.
    void cleanup() { testsupport::app().renewSession(); }

    // Balance 40, price 50, packs of 25, 10 and 100: nothing is sent, the 10 covers the gap.
    void aShortBalanceSendsNothing()
    {
        Rig rig;
        rig.world.shop = shopOf(40, Json::array({fedora()}));
        rig.world.packs = {pack(QStringLiteral("p25"), 25), pack(QStringLiteral("p10"), 10),
                           pack(QStringLiteral("p100"), 100)};
        rig.open();
        // The gap is 50 - 40 = 10, so the purchase turns into an offer before anything is sent.
        // shortYes is false by default, so the offer is declined and no checkout follows.
        rig.run(rig.screen->buy(rig.item(QStringLiteral("hat:fedora"))));
        QCOMPARE(rig.world.buys, 0);
        QVERIFY(rig.world.offer);
        QCOMPARE(rig.world.offer->gap, 10);
        QCOMPARE(rig.world.offer->balance, 40);
        QCOMPARE(rig.world.offer->price, 50);
        // The 25 pack comes first in the list and would cover the gap too; choosing p10 shows that
        // size decides, not position.
        QCOMPARE(rig.world.offer->pack->key, QStringLiteral("p10"));
        QCOMPARE(rig.world.events.first().first, QStringLiteral("forge_short_shown"));
        // The fallbacks, an empty string and 0, differ from the expected values, so a missing
        // property fails the comparison.
        QCOMPARE(rig.world.events.first().second.value("suggested_pack", QString()), QStringLiteral("p10"));
        QCOMPARE(rig.world.events.first().second.value("gap", qint64(0)), 10);
    }

    void suggestedPack_data()
    {
        QTest::addColumn<QList<qint64>>("sizes");
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<int>("chosen"); // index, -1 for none
        QTest::newRow("the smallest that covers") << QList<qint64>{25, 10, 100} << qint64(10) << 1;
        // Two packs of 30 both cover 20. They differ only in their key, which is how the test sees
        // that the earlier one wins.
        QTest::newRow("the first of equals") << QList<qint64>{30, 30} << qint64(20) << 0;
        QTest::newRow("none large enough") << QList<qint64>{5} << qint64(10) << -1;
    }
    void suggestedPack()
    {
        QFETCH(QList<qint64>, sizes);
        QFETCH(qint64, gap);
        QFETCH(int, chosen);
        QList<SparksPack> packs;
        // The key is the pack's position in the list, so the chosen index can be compared with the
        // key of the result.
        for (int i = 0; i < sizes.size(); ++i)
            packs << pack(QString::number(i), sizes[i]);
        const std::optional<SparksPack> got = forge::suggestedPack(packs, gap);
        QCOMPARE(got.has_value(), chosen >= 0);
        if (got)
            QCOMPARE(got->key, QString::number(chosen));
    }

    // What follows each refusal: which reload first, which line, and never the show.
    void refusals_data()
    {
        // The error travels as an int and is cast back to BuyError in the test. An empty status
        // means that the screen shows no line.
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("reloads");
        QTest::addColumn<QString>("status");
        QTest::newRow("402") << int(BuyError::notEnoughSparks) << true << QString();
        QTest::newRow("409") << int(BuyError::alreadyOwned) << true << QString();
        QTest::newRow("404") << int(BuyError::notForSale) << true << QStringLiteral("forge_not_for_sale");
        QTest::newRow("403") << int(BuyError::blocked) << false << QStringLiteral("forge_blocked");
        QTest::newRow("lost answer") << int(BuyError::failed) << true << QStringLiteral("forge_failed");
    }
    void refusals()
    {
        QFETCH(int, error);
        QFETCH(bool, reloads);
        QFETCH(QString, status);
        Rig rig;
        // 80 covers the price of 50, so the purchase really is sent and the refusal comes from the
        // answer, not from the screen's own check of the balance.
        rig.world.shop = shopOf(80, Json::array({fedora()}));
        rig.world.answer = BuyResult::refused(BuyError(error));
        // Spent elsewhere meanwhile; for 409 the item turns up owned.
        rig.world.afterReload =
            shopOf(20, Json::array({fedora()}),
                   error == int(BuyError::alreadyOwned) ? QStringList{QStringLiteral("hat:fedora")} : QStringList{});
        rig.open();
        rig.run(rig.screen->buy(rig.item(QStringLiteral("hat:fedora"))));
        QCOMPARE(rig.world.buys, 1);
        // One load from opening, and a second from the refused purchase itself. A blocked account
        // stays at one, and a further reload by the screen would make the count too high.
        QCOMPARE(rig.world.loads, reloads ? 2 : 1);
        QCOMPARE(rig.screen->statusKey(), status);
        QCOMPARE(rig.world.celebrations, 0);
        QVERIFY(!rig.screen->busy());
        if (error == int(BuyError::notEnoughSparks)) {
            // The dialog opened after the reload, against the new balance.
            QCOMPARE(rig.world.loadsAtShort, 2);
            // The price of 50 less the new balance of 20. Measured against the old balance of 80
            // there would be no gap at all.
            QCOMPARE(rig.world.offer->gap, 30);
            QCOMPARE(rig.world.offer->balance, 20);
        } else {
            QVERIFY(!rig.world.offer);
        }
        // The refusal counts as news about the shop: the item that could not be bought is now
        // shown as owned.
        if (error == int(BuyError::alreadyOwned))
            QVERIFY(rig.screen->shop()->owned.contains(QStringLiteral("hat:fedora")));
    }

    // The shop shows the bought item before the show opens; a declined confirmation sends nothing.
    void theShowPlaysOnlyAfterSuccess()
    {
        Rig rig;
        rig.world.shop = shopOf(80, Json::array({fedora()}));
        // 80 less the price of 50 leaves 30, and the hat is in the owned list of the answer.
        rig.world.answer = BuyResult::bought(shopOf(30, Json::array({fedora()}), {QStringLiteral("hat:fedora")}));
        rig.world.confirmYes = false;
        rig.open();
        rig.run(rig.screen->buy(rig.item(QStringLiteral("hat:fedora"))));
        QCOMPARE(rig.world.buys, 0);
        QCOMPARE(rig.world.celebrations, 0);
        // The same screen buys again after the declined attempt, which also shows that declining
        // does not leave it stuck.
        rig.world.confirmYes = true;
        rig.run(rig.screen->buy(rig.item(QStringLiteral("hat:fedora"))));
        QCOMPARE(rig.world.buys, 1);
        QCOMPARE(rig.world.celebrations, 1);
        QVERIFY(rig.world.ownedWhenShown);
        // world.shop still says 80, so the 30 can only have come from the purchase's answer.
        QCOMPARE(rig.screen->shop()->balance, 30);
    }

    // A perk with 10 days left: the confirmation names 40 days from now; no show, one strike.
    void thePerkAddsThirtyDays()
    {
        Rig rig;
        const Json perk = itemJson(QStringLiteral("perk:animated_avatar"), QStringLiteral("perk"),
                                   QStringLiteral("animated_avatar"), 100);
        rig.world.shop = shopOf(500, Json::array({perk, fedora()}), {}, false, kNow.addDays(10));
        // One day more than the 40 the confirmation should name, so the date worked out beforehand
        // cannot be confused with the one in the answer.
        const QDateTime served = kNow.addDays(41);
        rig.world.answer = BuyResult::bought(shopOf(400, Json::array({perk, fedora()}), {}, false, served));
        rig.open();
        QVERIFY(rig.screen->perkCard()->isVisible());
        rig.run(rig.screen->buyAnimation());
        // The 30 days are added to the end that is still ahead: 10 + 30 = 40 days from now.
        QVERIFY(rig.world.confirmBody.contains(forge::dateText(kNow.addDays(40))));
        QCOMPARE(rig.world.celebrations, 0);
        QCOMPARE(rig.screen->strikes(), 1);
        QCOMPARE(rig.screen->statusKey(), QStringLiteral("forge_animate_done"));
        // An end that has already passed does not count. Three days after it, the new end is 30
        // days from now, not 27.
        QCOMPARE(forge::perkNewEnd(kNow.addDays(-3), kNow), kNow.addDays(30));
    }

    void cardNotes_data()
    {
        // The fedora costs 50 throughout. A card gets a note only if there is a balance, it falls
        // short of the price and the card is not selected: 30 leaves 20 to go, while 0 and 80 give
        // none.
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<qint64>("toGo"); // -1: no note
        QTest::newRow("30 of 50") << qint64(30) << false << qint64(20);
        QTest::newRow("30 of 50, selected") << qint64(30) << true << qint64(-1);
        QTest::newRow("none yet") << qint64(0) << false << qint64(-1);
        QTest::newRow("enough") << qint64(80) << false << qint64(-1);
    }
    void cardNotes()
    {
        QFETCH(qint64, balance);
        QFETCH(bool, selected);
        QFETCH(qint64, toGo);
        Rig rig;
        rig.world.shop = shopOf(balance, Json::array({fedora()}));
        rig.open();
        if (selected)
            rig.screen->select(rig.item(QStringLiteral("hat:fedora")));
        const forge::Card &card = rig.screen->grid()->cards().first();
        // A missing value is read as -1, the mark the rows use for no note.
        QCOMPARE(card.toGo.value_or(-1), toGo);
        const QString note = ForgeGrid::stripText(card);
        // Compares two booleans, so the text must be there when 20 is expected and must be absent
        // in the other rows.
        QCOMPARE(
            note.contains(i18n::trArgs(QStringLiteral("forge_to_go"), {{QStringLiteral("n"), QStringLiteral("20")}})),
            toGo == 20);
        if (selected) {
            // The preview still says how far there is to go.
            QCOMPARE(rig.screen->pinned()->noteLabel()->text(),
                     i18n::trArgs(QStringLiteral("forge_to_go"), {{QStringLiteral("n"), QStringLiteral("20")}}));
        }
    }

    // Only drawable items appear; the vehicles tab with a drawable vehicle; a reload that removes
    // them leaves the vehicles shelf current and empty.
    void theVehiclesTab()
    {
        Rig rig;
        const Json items = Json::array(
            {fedora(), itemJson(QStringLiteral("hat:nohat"), QStringLiteral("hat"), QStringLiteral("nohat"), 10),
             itemJson(QStringLiteral("weapon:sword"), QStringLiteral("weapon"), QStringLiteral("sword"), 10),
             itemJson(QStringLiteral("vehicle:cruiser"), QStringLiteral("vehicle"), QStringLiteral("cruiser"), 90)});
        rig.world.shop = shopOf(100, items);
        // Only the fedora is left after the reload, so the vehicles shelf loses its one item while
        // it is the current one.
        rig.world.afterReload = shopOf(100, Json::array({fedora()}));
        rig.open();
        QCOMPARE(rig.screen->grid()->cards().size(), 1); // the unknown hat is on no shelf
        // The pointer is used again after the reload, where the tab is expected to be hidden
        // rather than deleted.
        auto *tab = rig.screen->findChild<QPushButton *>(QStringLiteral("forge_shelf_vehicles"));
        QVERIFY(tab && tab->isVisible());
        tab->click();
        QCOMPARE(rig.screen->shelf(), forge::Shelf::vehicles);
        QCOMPARE(rig.screen->grid()->cards().size(), 1);
        rig.screen->setShelf(forge::Shelf::weapons);
        // The card's name comes from forge::nameOf, and the next check makes sure that it is not
        // the one sent with the item.
        QCOMPARE(rig.screen->grid()->cards().first().name, forge::nameOf(rig.item(QStringLiteral("weapon:sword"))));
        QVERIFY(rig.screen->grid()->cards().first().name != QStringLiteral("sword (server)"));
        rig.screen->setShelf(forge::Shelf::vehicles);
        rig.run(rig.screen->reload());
        QVERIFY(!tab->isVisible());
        // The shelf does not jump back to another one when its tab disappears; the grid is simply
        // empty.
        QCOMPARE(rig.screen->shelf(), forge::Shelf::vehicles);
        QVERIFY(rig.screen->grid()->cards().isEmpty());
    }

    // The selection survives a reload as it was tapped; switching the shelf clears it.
    void theSelectionIsKeptOnReload()
    {
        Rig rig;
        rig.world.shop = shopOf(100, Json::array({fedora(50)}));
        // The same id at a new price, so the remembered item and the refreshed card can be told
        // apart.
        rig.world.afterReload = shopOf(100, Json::array({fedora(70)}));
        rig.open();
        rig.screen->select(rig.item(QStringLiteral("hat:fedora")));
        rig.run(rig.screen->reload());
        QVERIFY(rig.screen->selected());
        // Two prices side by side: the selection keeps the 50 it was tapped with, while the card
        // shows the new 70. The card is still marked as selected, so the match goes by something
        // other than the price.
        QCOMPARE(rig.screen->selected()->priceSparks(), std::optional<qint64>(50));
        QVERIFY(rig.screen->grid()->cards().first().selected);
        QCOMPARE(rig.screen->grid()->cards().first().price, 70);
        rig.screen->setShelf(forge::Shelf::weapons);
        QVERIFY(!rig.screen->selected());
    }

    // Blocked: buy and the perk are disabled, wear is not.
    void blockedDisablesBuyNotWear()
    {
        Rig rig;
        const Json items = Json::array(
            {fedora(), itemJson(QStringLiteral("hat:cap"), QStringLiteral("hat"), QStringLiteral("cap"), 20),
             itemJson(QStringLiteral("perk:animated_avatar"), QStringLiteral("perk"), QStringLiteral("animated_avatar"),
                      100)});
        // A balance of 100 covers the fedora at 50 and the perk at 100, so only the block can be
        // what disables the buttons. The cap is owned, which is what brings up the wear button.
        rig.world.shop = shopOf(100, items, {QStringLiteral("hat:cap")}, true);
        rig.open();
        rig.screen->select(rig.item(QStringLiteral("hat:fedora")));
        QVERIFY(rig.screen->pinned()->buyButton()->isVisible());
        QVERIFY(!rig.screen->pinned()->buyButton()->isEnabled());
        QVERIFY(!rig.screen->findChild<QPushButton *>(QStringLiteral("forge_animate_buy"))->isEnabled());
        rig.screen->select(rig.item(QStringLiteral("hat:cap")));
        QVERIFY(rig.screen->pinned()->wearButton()->isVisible());
        QVERIFY(rig.screen->pinned()->wearButton()->isEnabled());
        rig.screen->pinned()->wearButton()->click();
        QTRY_COMPARE(rig.world.wears, QStringList{QStringLiteral("hat:cap")});
        // Wearing runs on after the click, so the test waits for it to finish before the Rig and
        // its screen are destroyed.
        QTRY_VERIFY(!rig.screen->busy());
    }

    // A failed reload keeps the shop on screen with a retry line; a failed first load has none.
    void aFailedReloadKeepsTheShop()
    {
        Rig rig;
        rig.world.shop = shopOf(100, Json::array({fedora()}));
        // Set before opening, yet the first load still succeeds, because the load callback applies
        // it only from the second load on.
        rig.world.reloadFails = true;
        rig.open();
        QVERIFY(!rig.screen->retryLine()->isVisible());
        rig.run(rig.screen->reload());
        QVERIFY(rig.screen->failed());
        QVERIFY(rig.screen->retryLine()->isVisible());
        // The view holds no shop after the failure, so this card comes from the shop the screen
        // kept.
        QCOMPARE(rig.screen->grid()->cards().size(), 1);
        QVERIFY(rig.screen->grid()->isVisible());
    }

    // Taking the pack: a checkout that yields no address or a browser that did not open lead
    // to the Sparks tab; one that opened does not.
    void theCheckoutFallsBack_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("toSparks");
        QTest::newRow("opened") << QStringLiteral("https://pay.example.test/c/1") << true << 0;
        QTest::newRow("browser did not open") << QStringLiteral("https://pay.example.test/c/1") << false << 1;
        // The browser would open here, so the missing address alone is what leads to the Sparks
        // tab.
        QTest::newRow("no address") << QString() << true << 1;
    }
    void theCheckoutFallsBack()
    {
        QFETCH(QString, url);
        QFETCH(bool, opens);
        QFETCH(int, toSparks);
        Rig rig;
        rig.world.shop = shopOf(40, Json::array({fedora()}));
        rig.world.packs = {pack(QStringLiteral("p10"), 10)};
        // Accepts the offer for the gap of 10, which the one pack covers exactly. Every row thus
        // gets as far as the checkout, and they differ only in what happens after it.
        rig.world.shortYes = true;
        rig.world.checkoutUrl = url;
        rig.world.browserOpens = opens;
        rig.open();
        rig.run(rig.screen->buy(rig.item(QStringLiteral("hat:fedora"))));
        QCOMPARE(rig.world.checkouts, 1);
        QCOMPARE(rig.world.openSparks, toSparks);
    }
};

// The forge and its show in both palettes, for looking at.
class TestForgeScreens : public QObject
{
    Q_OBJECT

    static Json shelfItems()
    {
        // Hats of several rarities and prices plus a perk, a weapon and a vehicle, so one picture
        // shows the perk card, the tabs and differently coloured cards.
        return Json::array(
            {itemJson(QStringLiteral("perk:animated_avatar"), QStringLiteral("perk"), QStringLiteral("animated_avatar"),
                      100),
             fedora(),
             itemJson(QStringLiteral("hat:crown"), QStringLiteral("hat"), QStringLiteral("crown"), 400,
                      QStringLiteral("legendary")),
             itemJson(QStringLiteral("hat:beanie"), QStringLiteral("hat"), QStringLiteral("beanie"), 20,
                      QStringLiteral("common")),
             itemJson(QStringLiteral("hat:wizard"), QStringLiteral("hat"), QStringLiteral("wizard"), 120,
                      QStringLiteral("epic")),
             itemJson(QStringLiteral("weapon:sword"), QStringLiteral("weapon"), QStringLiteral("sword"), 60),
             itemJson(QStringLiteral("vehicle:cruiser"), QStringLiteral("vehicle"), QStringLiteral("cruiser"), 90)});
    }

private slots:
    void cleanup() { testsupport::app().renewSession(); }

    void forge_data()
    {
        // The name is passed on to saveScreens for the pictures. Each row changes the width or the
        // state of the shop, so the layouts can be compared side by side.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("failed");
        QTest::newRow("wide") << QStringLiteral("forge-wide") << QSize(1100, 900) << false << false;
        QTest::newRow("narrow") << QStringLiteral("forge-narrow") << QSize(480, 900) << false << false;
        QTest::newRow("blocked") << QStringLiteral("forge-blocked") << QSize(1100, 900) << true << false;
        QTest::newRow("failed") << QStringLiteral("forge-failed") << QSize(700, 500) << false << true;
    }
    void forge()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        QFETCH(bool, blocked);
        QFETCH(bool, failed);
        // Lives outside the function that builds the screen, because the callbacks of each screen
        // point into it.
        World world;
        world.shop = shopOf(70, shelfItems(), {QStringLiteral("hat:beanie")}, blocked);
        std::unique_ptr<World> keep;
        const testsupport::ThemedShots shots = testsupport::saveScreens(
            name,
            [&]() -> QWidget * {
                // Set anew for each screen. Starting at 1 makes the screen's first load count as a
                // second one, which is the only kind that reloadFails lets fail; starting at 0
                // lets it succeed.
                world.loads = failed ? 1 : 0;
                world.reloadFails = failed;
                SparkForgeScreen::Options options;
                options.openSparks = [] {};
                auto *screen = new SparkForgeScreen(testsupport::session(), world.calls(), options);
                // Reads the shop straight after construction, without waiting, which relies on the
                // load being complete by then. After a failure there is no shop to read, so
                // nothing is selected.
                if (!failed) {
                    for (const RewardItem &i : screen->shop()->items)
                        if (i.id() == u"hat:fedora")
                            screen->select(i);
                }
                return screen;
            },
            size);
        QVERIFY(!shots.dark.isNull() && !shots.light.isNull());
        // Equal pictures would mean that the palette had no effect on the screen.
        QVERIFY(shots.dark != shots.light);
    }

    void show_data()
    {
        // The time into the show at which the picture is taken. The last row also covers the
        // legendary variant and the right-to-left layout.
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<bool>("legendary");
        QTest::addColumn<bool>("rtl");
        QTest::newRow("700") << qint64(700) << false << false;
        QTest::newRow("2000") << qint64(2000) << false << false;
        QTest::newRow("3200 legendary rtl") << qint64(3200) << true << true;
    }
    void show()
    {
        QFETCH(qint64, ms);
        QFETCH(bool, legendary);
        QFETCH(bool, rtl);
        // Neither the clock nor the timers move by themselves, so each picture shows exactly the
        // chosen moment however slow the machine is.
        testsupport::ManualTimers timers;
        qint64 now = 1'000'000;
        Clock clock([&now] { return now; });
        const testsupport::ThemedShots shots = testsupport::saveScreens(
            QStringLiteral("forge-show-%1%2").arg(ms).arg(legendary ? QStringLiteral("-legendary-rtl") : QString()),
            [&]() -> QWidget * {
                // Back to the start for each view; otherwise a second one would begin at the time
                // the first had reached.
                now = 1'000'000;
                forge::CelebrationItem item{QStringLiteral("hat"),
                                            legendary ? QStringLiteral("crown") : QStringLiteral("fedora"),
                                            legendary ? QStringLiteral("Crown") : QStringLiteral("Fedora"),
                                            legendary ? QStringLiteral("Legendary") : QStringLiteral("Rare"),
                                            legendary ? QColor(0xe8c98a) : QColor(0x3b82f6),
                                            legendary};
                ForgeCelebration::Hooks hooks;
                hooks.wear = []() -> QCoro::Task<bool> { co_return true; };
                auto *view = new ForgeCelebration(item, forge::CelebrationWearer{QStringLiteral("Ada")}, false, timers,
                                                  clock, false, std::move(hooks));
                view->setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
                // The clock moves only after the view has been built at the start time. One firing
                // of the 16 ms timer then lets it draw the state at that point, for example 700 ms
                // in, without playing the frames before it.
                now += ms;
                timers.fire(std::chrono::milliseconds(16));
                return view;
            },
            QSize(900, 700));
        QVERIFY(!shots.dark.isNull());
    }
};

VEBRIN_TEST(TestForgeScreen)
VEBRIN_TEST(TestForgeScreens)
#include "forge_screen_test.moc"
