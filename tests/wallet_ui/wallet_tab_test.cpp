// The server wallet tab over answers made here, as owner and as member: the hero's goal and its
// segments, the give button offering the shortfall, giving through the dialog by keyboard (the
// strike queued, the preset told), a transport failure's retry reusing its request id, plan start
// and stop (one at a time, failures as mapped lines, never the server's words), buying through
// the checkout opener; and the hero's four looks in both palettes.
#include <QCheckBox>
#include <QPushButton>
#include <QSlider>
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/shell/shell_hooks.h"
#include "features/sparks/level_badge.h"
#include "features/sparks/level_views.h"
#include "features/sparks/pack_tile.h"
#include "features/wallet/give_dialog.h"
#include "features/wallet/server_wallet_tab.h"
#include "features/wallet/sparks_history.h"
#include "features/wallet/wallet_checkout.h"
#include "features/wallet/wallet_hero.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

// Lets a test hold a coroutine at a chosen point: the coroutine awaits the signal, and release()
// wakes those waiting at that moment. One that arrives afterwards waits for the next release.
class Gate : public QObject
{
    Q_OBJECT
public:
    void release() { emit released(); }
signals:
    void released();
};

// The figures behind most of the expectations: a plan costing 10 a day with a minimum of 7 days
// makes a goal of 70, so a balance of 40 is 30 short. The one contributor is not public, which is
// why the supporters list is expected to show the anonymous label and not an id.
ServerWallet goalWallet(qint64 balance)
{
    ServerWallet w;
    w.balance = balance;
    w.plans = {SparksPlanDef{QStringLiteral("hosting_small"), QStringLiteral("hosting"), 10}};
    w.minStartDays = 7;
    SparksContributor c;
    c.userId = QStringLiteral("u-ada");
    c.total = 25;
    c.isPublic = false;
    w.contributors = {c};
    return w;
}

// Holds the answers the tab receives and the log of what it asked for. The callbacks from calls()
// keep a pointer to this object, so it has to be declared before the tab and outlive it. They read
// the fields when they run, so a test can change an answer between two clicks.
struct World
{
    ServerWallet wallet = goalWallet(40);
    qint64 myBalance = 45;
    // A null pointer means success. Once set, the error is thrown on each attempt until the test
    // replaces it.
    std::exception_ptr planError;
    std::exception_ptr transferError;
    Gate *planGate = nullptr;
    std::optional<qint64> answer; // the amount dialog's answer
    std::optional<qint64> offered;
    QStringList transfers; // "amount:id"
    QStringList plans;
    QStringList celebrated;
    QStringList events;
    QStringList opened;
    int walletLoads = 0;
    int levelEdits = 0;

    // Fills each call of the tab with a local coroutine, so no network or dialog takes part. Calls
    // under test write to the lists above; the others return empty or agreeing answers.
    ServerWalletTab::Calls calls()
    {
        ServerWalletTab::Calls c;
        c.wallet = [this]() -> QCoro::Task<ServerWallet> {
            // Counting the loads lets a test wait for the reload that follows an action, which
            // comes after the action's other effects.
            ++walletLoads;
            co_return wallet;
        };
        c.profiles = [](QStringList) -> QCoro::Task<QHash<QString, User>> { co_return QHash<QString, User>{}; };
        c.me = [this]() -> QCoro::Task<MySparks> {
            MySparks m;
            m.balance = myBalance;
            co_return m;
        };
        c.roles = []() -> QCoro::Task<QList<Role>> { co_return QList<Role>{}; };
        c.setShowMe = [](bool) -> QCoro::Task<> { co_return; };
        c.startPlan = [this](QString plan) -> QCoro::Task<> {
            // The attempt is logged before the gate and before the error, so a start that is still
            // held or that fails later is counted as well. The gate comes before the error, so a
            // test can look at the busy state first and then let the failure through.
            plans << QStringLiteral("start:") + plan;
            if (planGate)
                co_await qCoro(planGate, &Gate::released);
            if (planError)
                std::rethrow_exception(planError);
        };
        c.cancelPlan = [this]() -> QCoro::Task<> {
            plans << QStringLiteral("stop");
            if (planError)
                std::rethrow_exception(planError);
            co_return;
        };
        c.transfer = [this](qint64 amount, QString id) -> QCoro::Task<> {
            // Logged before the error is thrown, so that the ids of failed attempts can be
            // compared with those of their retries.
            transfers << QStringLiteral("%1:%2").arg(amount).arg(id);
            if (transferError)
                std::rethrow_exception(transferError);
            co_return;
        };
        c.checkout = [](QString pack) -> QCoro::Task<QString> {
            co_return QStringLiteral("https://pay.example.test/") + pack;
        };
        c.history = [](std::optional<QString>) -> QCoro::Task<SparksHistoryPage> { co_return SparksHistoryPage{}; };
        c.canBuy = [](QWidget *) -> QCoro::Task<bool> { co_return true; };
        c.openCheckout = [this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        };
        c.askAmount = [this](QWidget *, qint64, std::optional<qint64> initial) -> QCoro::Task<std::optional<qint64>> {
            // Keeps the amount the tab proposed apart from the amount chosen, as the two are
            // checked separately.
            offered = initial;
            co_return answer;
        };
        c.confirmStop = [](QWidget *, QString) -> QCoro::Task<bool> { co_return true; };
        c.editLevels = [this](QWidget *, QList<SparksLevelConfig>, QList<Role>) -> QCoro::Task<bool> {
            ++levelEdits;
            co_return false;
        };
        c.celebrate = [this](qint64 amount, QString, QString id) {
            // Uses the same "amount:id" form as transfers, so the two lists can be compared as
            // they are.
            celebrated << QStringLiteral("%1:%2").arg(amount).arg(id);
        };
        c.track = [this](QString event, Json properties) {
            // The event name, a space and the properties as compact JSON. Tests search this text,
            // for instance for "preset":true written without a space.
            events << event + QStringLiteral(" ") + QString::fromStdString(properties.dump());
        };
        return c;
    }
};

// The braces fill the input by position, so a change in the order of its members has to be
// followed here. The server is left at its defaults.
ServerWalletTab::Input input(bool owner, QList<SparksPack> packs = {})
{
    Server server;
    return {QStringLiteral("srv-1"), std::move(packs), owner, QStringLiteral("free"), server};
}

// Gives null when no such child exists, which the tests use to check that a button or hint is
// absent for a role.
template <class T> T *child(QWidget *in, const QString &name)
{
    return in->findChild<T *>(name);
}

} // namespace

class TestServerWalletTab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The goal is 70, so 40 lies short of it and 70 reaches it exactly. The start button is
    // expected in one row alone: the owner's, with the goal reached. An empty noteKey means that
    // no note is shown.
    void ownerAndMember_data()
    {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<bool>("startShown");
        QTest::addColumn<QString>("noteKey");
        QTest::newRow("owner, short") << true << qint64(40) << false << "";
        QTest::newRow("member, short") << false << qint64(40) << false << "sparks_owner_turns_on";
        QTest::newRow("owner, reached") << true << qint64(70) << true << "sparks_ready_owner";
        QTest::newRow("member, reached") << false << qint64(70) << false << "sparks_ready_member";
    }
    void ownerAndMember()
    {
        QFETCH(bool, owner);
        QFETCH(qint64, balance);
        QFETCH(bool, startShown);
        QFETCH(QString, noteKey);
        World world;
        world.wallet.balance = balance;
        ServerWalletTab tab(testsupport::session(), input(owner), world.calls());
        QTRY_VERIFY(tab.wallet());
        auto *segments = child<WalletSegments>(&tab, QStringLiteral("sparks_segments"));
        QVERIFY(segments);
        // Each of the seven segments stands for 10 Sparks, a day of the plan: a balance of 40
        // fills four and 70 fills all seven.
        QCOMPARE(segments->filled(), balance >= 70 ? 7 : 4);
        // The spoken amount is capped at the goal, so a larger balance would still read 70 / 70.
        QCOMPARE(segments->accessibleName(), QStringLiteral("%1 / 70").arg(std::min<qint64>(balance, 70)));
        QCOMPARE(child<QPushButton>(&tab, QStringLiteral("sparks_start_hosting_small")) != nullptr, startShown);
        auto *hero = qobject_cast<WalletGoalHero *>(tab.hero());
        QVERIFY(hero);
        QCOMPARE(hero->noteText(), noteKey.isEmpty() ? QString() : i18n::tr(noteKey));
        QCOMPARE(child<QWidget>(&tab, QStringLiteral("sparks_supporters_owner_hint")) != nullptr, owner);
        QCOMPARE(tab.supporterNames(), QStringList{i18n::tr(QStringLiteral("anonymous"))});
        // Opening the tab is reported once, even though several answers arrive and fill it one
        // after the other.
        QCOMPARE(world.events.filter(QStringLiteral("sparks_surface_viewed")).size(), 1);
        QVERIFY(tab.history());
        QCOMPARE(tab.history()->followed(), tab.scrollArea()); // the history follows the tab's page
        // The ladder; only the owner's has the edit button, which opens the levels editor.
        QVERIFY(tab.ladder());
        QCOMPARE(tab.ladder()->editButton() != nullptr, owner);
        if (owner) {
            QTest::mouseClick(tab.ladder()->editButton(), Qt::LeftButton);
            QTRY_COMPARE(world.levelEdits, 1);
        }
        QVERIFY(!tab.levelProgress()); // nothing given here yet
    }

    // What one gave this server places one on its ladder.
    void ownLevel()
    {
        World world;
        // With 75 given, the expected place is level 1, halfway to the next level. One half has an
        // exact binary form, so the fraction can be compared without a tolerance.
        world.wallet.myTotal = 75;
        ServerWalletTab tab(testsupport::session(), input(false), world.calls());
        QTRY_VERIFY(tab.levelProgress());
        QCOMPARE(tab.levelProgress()->total(), 75);
        QVERIFY(tab.levelProgress()->badge());
        QCOMPARE(tab.levelProgress()->badge()->level().level, 1);
        QCOMPARE(tab.levelProgress()->fraction(), 0.5);
    }

    void stopAsksFirst_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("stops");
        QTest::newRow("confirm") << "sparks_plan_stop_confirm" << true;
        QTest::newRow("cancel") << "sparks_plan_stop_cancel" << false;
    }
    void stopAsksFirst()
    {
        QFETCH(QString, button);
        QFETCH(bool, stops);
        QWidget anchor;
        // The question is left pending while its button is looked up and pressed; awaiting it
        // afterwards yields the answer. The lookup retries because the dialog need not exist as
        // soon as the call returns.
        auto asking = wallet::showStopPlanDialog(&anchor, QStringLiteral("hosting_small"));
        QPushButton *choice = nullptr;
        QTRY_VERIFY((choice = anchor.findChild<QPushButton *>(button)));
        choice->click();
        QCOMPARE(testsupport::await(std::move(asking)), stops);
    }

    // Shortfall 30, balance 45: the button offers 30; choosing it gives 30, plays the gift and
    // tells the preset.
    void giveTheShortfall()
    {
        World world;
        world.answer = 30;
        ServerWalletTab tab(testsupport::session(), input(false), world.calls());
        QTRY_VERIFY(tab.giveButton());
        QCOMPARE(tab.giveButton()->text(),
                 i18n::trArgs(QStringLiteral("sparks_give_n"), {{QStringLiteral("n"), QStringLiteral("30")}}));
        // The count is taken after the first load, so exactly one more load marks the end of the
        // give. Waiting for it lets the checks below read the logs directly.
        const int loads = world.walletLoads;
        QTest::mouseClick(tab.giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.walletLoads, loads + 1);
        // The goal of 70 less the balance of 40 leaves 30, which the member's own 45 covers, so
        // the whole shortfall is proposed.
        QCOMPARE(world.offered, std::optional<qint64>(30));
        QCOMPARE(world.transfers.size(), 1);
        QVERIFY(world.transfers[0].startsWith(QStringLiteral("30:")));
        QCOMPARE(world.celebrated, world.transfers); // the strike carries the same id
        // The answer equals the amount proposed, and the give is therefore reported as a preset.
        QVERIFY(
            world.events.filter(QStringLiteral("sparks_given")).value(0).contains(QStringLiteral("\"preset\":true")));
        QCOMPARE(tab.note(), i18n::tr(QStringLiteral("sparks_given")));
    }

    // An answer that never came: the same give again carries the same id; a refusal starts over.
    void retryReusesItsId()
    {
        World world;
        // The amount stays at 20 for all four attempts, so a change of id can only come from how
        // the attempt before it ended.
        world.answer = 20;
        world.transferError = std::make_exception_ptr(NetworkException(QStringLiteral("connection reset")));
        ServerWalletTab tab(testsupport::session(), input(false), world.calls());
        QTRY_VERIFY(tab.giveButton());
        QTest::mouseClick(tab.giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.transfers.size(), 1);
        QVERIFY(!tab.note().contains(QStringLiteral("connection reset")));
        QVERIFY(world.celebrated.isEmpty());
        QTest::mouseClick(tab.giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.transfers.size(), 2);
        // After a transport failure nobody knows whether the Sparks were moved. Sending the same
        // id again lets the server recognise the repeat and not take the amount twice.
        QCOMPARE(world.transfers[1], world.transfers[0]);
        // From the third attempt on the server does answer, with a refusal. That settles the
        // request, so the fourth attempt is a new one and must carry an id of its own.
        world.transferError = std::make_exception_ptr(
            ApiException(402, QStringLiteral("Not enough Sparks"), QStringLiteral("insufficient")));
        QTest::mouseClick(tab.giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.transfers.size(), 3);
        QTest::mouseClick(tab.giveButton(), Qt::LeftButton);
        QTRY_COMPARE(world.transfers.size(), 4);
        QVERIFY(world.transfers[3] != world.transfers[2]);
        QVERIFY(!tab.note().contains(QStringLiteral("Not enough Sparks")));
    }

    // While a start runs the buttons do nothing; a failure shows the mapped line, not the text.
    void planOneAtATime()
    {
        World world;
        // The goal has to be reached, or the owner would have no start button to press.
        world.wallet.balance = 70;
        Gate gate;
        world.planGate = &gate;
        world.planError =
            std::make_exception_ptr(ApiException(402, QStringLiteral("raw server words"), QStringLiteral("x")));
        ServerWalletTab tab(testsupport::session(), input(true), world.calls());
        QTRY_VERIFY(child<QPushButton>(&tab, QStringLiteral("sparks_start_hosting_small")));
        QTest::mouseClick(child<QPushButton>(&tab, QStringLiteral("sparks_start_hosting_small")), Qt::LeftButton);
        QVERIFY(tab.planBusy());
        // Looked up again because the hero is drawn anew when the plan becomes busy; a pointer
        // taken before the click may belong to the old one.
        auto *start = child<QPushButton>(&tab, QStringLiteral("sparks_start_hosting_small"));
        QVERIFY(start && !start->isEnabled()); // the hero drawn while busy
        // Calling the method directly goes round the disabled button, so this checks the tab's own
        // guard. The log stays at one start.
        tab.startPlan(QStringLiteral("hosting_small"));
        QCOMPARE(world.plans.size(), 1);
        gate.release();
        // Opening the gate lets the scripted error through, so busy has to end after a failure
        // too, or no plan could be started any more.
        QTRY_VERIFY(!tab.planBusy());
        QVERIFY(!tab.note().isEmpty());
        QVERIFY(!tab.note().contains(QStringLiteral("raw server words")));
    }

    void stopALivePlan()
    {
        World world;
        SparksPlan plan;
        plan.plan = QStringLiteral("hosting_small");
        plan.state = QStringLiteral("active");
        plan.dailyCost = 10;
        // The scripted stop doesn't alter this wallet, so the member's tab below still sees an
        // active plan. The stop button is missing there because of the role, not because the plan
        // has ended.
        world.wallet.plan = plan;
        world.wallet.daysLeft = 12;
        ServerWalletTab owner(testsupport::session(), input(true), world.calls());
        QTRY_VERIFY(child<QPushButton>(&owner, QStringLiteral("sparks_plan_stop")));
        QTest::mouseClick(child<QPushButton>(&owner, QStringLiteral("sparks_plan_stop")), Qt::LeftButton);
        QTRY_COMPARE(world.plans, QStringList{QStringLiteral("stop")});
        ServerWalletTab member(testsupport::session(), input(false), world.calls());
        QTRY_VERIFY(member.wallet());
        QVERIFY(!child<QPushButton>(&member, QStringLiteral("sparks_plan_stop")));
    }

    void buyAPack()
    {
        World world;
        // With nothing of one's own to give there is no give button, and the tab offers packs
        // instead.
        world.myBalance = 0;
        SparksPack pack;
        pack.key = QStringLiteral("s");
        pack.sparks = 100;
        // At 30 a day the goal becomes 7 × 30 = 210, well above the balance of 40, so the wallet
        // remains short and a pack of 100 has something to fill.
        world.wallet.plans[0].dailyCost = 30;
        ServerWalletTab tab(testsupport::session(), input(false, {pack}), world.calls());
        QTRY_COMPARE(tab.packTiles().size(), 1);
        QVERIFY(!tab.giveButton());
        QVERIFY(tab.packTiles()[0]->barText().size() > 0);
        // The index refers to the packs handed in. The call runs through the permission check, the
        // checkout address made from the pack's key and the opener, and busy must have ended
        // afterwards.
        tab.buy(0);
        QTRY_COMPARE(world.opened, QStringList{QStringLiteral("https://pay.example.test/s")});
        QTRY_COMPARE(tab.note(), i18n::tr(QStringLiteral("sparks_checkout_opened")));
        QVERIFY(!tab.buying());
    }

    // How long a pack keeps the plan, in words that agree with the number.
    void packDaysText_data()
    {
        // Whole days are counted and the rest dropped: at 30 a day, 30 Sparks last 1 day and 100
        // Sparks last 3, with 10 left over. The first row also covers the singular.
        QTest::addColumn<qint64>("sparks");
        QTest::addColumn<QString>("text");
        QTest::newRow("one day") << qint64(30) << "1 day of the plan";
        QTest::newRow("three days") << qint64(100) << "3 days of the plan";
    }
    void packDaysText()
    {
        QFETCH(qint64, sparks);
        QFETCH(QString, text);
        World world;
        world.myBalance = 0;
        SparksPack pack;
        pack.key = QStringLiteral("s");
        pack.sparks = sparks;
        world.wallet.plans[0].dailyCost = 30;
        ServerWalletTab tab(testsupport::session(), input(false, {pack}), world.calls());
        QTRY_COMPARE(tab.packTiles().size(), 1);
        QCOMPARE(tab.packTiles()[0]->daysLabel(), std::optional<QString>(text));
    }

    // The packs lie in four columns from a 564 px grid, else two, laid out at the width the grid
    // gets, on the first load as after a reload.
    void packColumns_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::newRow("wide") << 700 << 4;
        QTest::newRow("narrow") << 520 << 2;
    }
    void packColumns()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        World world;
        world.myBalance = 0;
        QList<SparksPack> packs;
        for (const char *key : {"s", "m", "l", "xl"}) {
            SparksPack pack;
            pack.key = QString::fromLatin1(key);
            pack.sparks = 100;
            packs << pack;
        }
        ServerWalletTab tab(testsupport::session(), input(false, packs), world.calls());
        tab.setAttribute(Qt::WA_DontShowOnScreen);
        tab.resize(width, 900);
        tab.show();
        // Counts the tiles that share the first tile's row and have the width expected for the
        // grid. It measures the grid, not the tab, because the grid decides the columns. While the
        // four tiles aren't in place it returns 0, so the retrying check goes on waiting during a
        // load.
        const auto shownColumns = [&] {
            const QList<SparksPackTile *> tiles = tab.packTiles();
            if (tiles.size() != 4 || !tiles[0]->parentWidget())
                return 0;
            const int gridWidth = tiles[0]->parentWidget()->width();
            const int wanted = gridWidth >= 564 ? 4 : 2;
            // The 12 px gaps are taken off before dividing, and the result is kept between 120 and
            // 220. A 640 px grid gives (640 - 36) / 4 = 151 px; a 480 px grid gives (480 - 12) / 2
            // = 234, cut to 220.
            const int tileWidth = std::clamp((gridWidth - (wanted - 1) * 12) / wanted, 120, 220);
            int n = 0;
            for (SparksPackTile *t : tiles)
                n += t->y() == tiles[0]->y() && t->width() == tileWidth;
            return n;
        };
        QTRY_COMPARE(shownColumns(), columns);
        // The reload is awaited through the load count. Otherwise the last check could pass on the
        // tiles of the first load.
        tab.load();
        QTRY_COMPARE(tab.loadCount(), 2);
        QTRY_COMPARE(shownColumns(), columns);
    }

    // Only an https address with a host (http to this machine) reaches the shell's opener; without
    // an opener nothing opens.
    void checkoutAddresses()
    {
        QStringList handed;
        AppContext &app = testsupport::app();
        QVERIFY(!testsupport::await(wallet::openCheckout(app, QUrl(QStringLiteral("https://pay.example.test/c")))));
        // The opener writes to a list local to this function, so it has to be taken out of the
        // shared app again at the end.
        shellHooks(app).checkoutOpener = [&handed](QUrl url) -> QCoro::Task<bool> {
            handed << url.toString();
            co_return true;
        };
        QVERIFY(testsupport::await(wallet::openCheckout(app, QUrl(QStringLiteral("https://pay.example.test/c")))));
        // Three addresses that must be turned down: plain http to another machine, a scheme that
        // isn't a web address, and https without a host.
        QVERIFY(!testsupport::await(wallet::openCheckout(app, QUrl(QStringLiteral("http://pay.example.test/c")))));
        QVERIFY(!testsupport::await(wallet::openCheckout(app, QUrl(QStringLiteral("javascript:alert(1)")))));
        QVERIFY(!testsupport::await(wallet::openCheckout(app, QUrl(QStringLiteral("https:///nohost")))));
        // One entry in the list shows that the refused addresses never got as far as the opener,
        // which a false result alone would not prove.
        QCOMPARE(handed, QStringList{QStringLiteral("https://pay.example.test/c")});
        shellHooks(app).checkoutOpener = {};
    }

    // Arrows and Page keys move the slider, Enter gives; Escape cancels.
    void giveDialogByKeyboard()
    {
        SparksGiveDialog dialog(30, std::nullopt);
        // Without a starting amount the dialog selects everything there is to give, here 30, and
        // so the third chip, the one for all, is checked.
        QCOMPARE(dialog.selection(), 30);
        QCOMPARE(dialog.chips().size(), 3);
        QCOMPARE(dialog.chips()[2]->text(), i18n::tr(QStringLiteral("sparks_give_all")) + QStringLiteral(" · 30"));
        QVERIFY(dialog.chips()[2]->isChecked());
        dialog.setAttribute(Qt::WA_DontShowOnScreen);
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Left);
        QCOMPARE(dialog.selection(), 29);
        QTest::keyClick(&dialog, Qt::Key_PageDown);
        // The size of a page step is left open; it only has to go down from 29.
        QVERIFY(dialog.selection() < 29);
        dialog.chips()[0]->click();
        // Chips, slider and keys work on one selection: choosing the first chip sets it to 10, and
        // the slider must follow.
        QCOMPARE(dialog.selection(), 10);
        QCOMPARE(dialog.slider()->value(), 10);
        QSignalSpy accepted(&dialog, &QDialog::accepted);
        QTest::keyClick(&dialog, Qt::Key_Return);
        QCOMPARE(accepted.size(), 1);

        // With a single Spark there is no range to slide over, so the slider is absent and one
        // chip remains. The keyboard still has to close such a dialog.
        SparksGiveDialog one(1, std::nullopt);
        QCOMPARE(one.chips().size(), 1);
        QVERIFY(!one.slider());
        one.setAttribute(Qt::WA_DontShowOnScreen);
        one.show();
        QSignalSpy rejected(&one, &QDialog::rejected);
        QTest::keyClick(&one, Qt::Key_Escape);
        QCOMPARE(rejected.size(), 1);
    }

    void heroLooks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("state"); // "" : none
        QTest::addColumn<QString>("tier");
        QTest::addColumn<QString>("pillKey"); // "" : the plain Sparks hero
        QTest::newRow("goal") << "goal"
                              << ""
                              << "free"
                              << "sparks_goal_pill";
        QTest::newRow("live") << "live"
                              << "grace"
                              << "free"
                              << "sparks_state_grace";
        QTest::newRow("paused") << "paused"
                                << "lapsed"
                                << "free"
                                << "sparks_paused_pill";
        QTest::newRow("plain") << "plain"
                               << ""
                               << "hosted"
                               << "";
    }
    void heroLooks()
    {
        QFETCH(QString, name);
        QFETCH(QString, state);
        QFETCH(QString, tier);
        QFETCH(QString, pillKey);
        ServerWallet w = goalWallet(40);
        if (!state.isEmpty()) {
            SparksPlan plan;
            plan.plan = QStringLiteral("hosting_small");
            plan.state = state;
            plan.dailyCost = 10;
            // Only the lapsed plan owes something. Its note is expected to name that debt of 20
            // next to the cost of a week, 7 × 10 = 70.
            plan.debt = state == u"lapsed" ? 20 : 0;
            w.plan = plan;
            w.daysLeft = 4;
        }
        // The input holds a pointer to the local wallet, so the wallet has to stay alive and in
        // place for the heroes made here and for those made while the pictures are taken.
        const wallet::HeroInput in{&w, wallet::offerFor(w, tier), true, false, {}, {}, {}};
        std::unique_ptr<QWidget> hero(wallet::makeHero(in, nullptr));
        // The plain look is another kind of widget, so the cast gives null and the pill text
        // counts as empty. That matches the row with an empty pillKey.
        auto *goal = qobject_cast<WalletGoalHero *>(hero.get());
        QCOMPARE(goal ? goal->pillText() : QString(), pillKey.isEmpty() ? QString() : i18n::tr(pillKey));
        if (state == u"lapsed")
            QCOMPARE(goal->noteText(), i18n::trArgs(QStringLiteral("sparks_bring_back_why"),
                                                    {{QStringLiteral("debt"), QStringLiteral("20")},
                                                     {QStringLiteral("week"), QStringLiteral("70")}}));
        // The pictures get heroes of their own from the factory; the one checked above stays with
        // its owner here.
        testsupport::saveScreens(
            QStringLiteral("wallet_hero_") + name, [&] { return wallet::makeHero(in, nullptr); }, QSize(560, 300));
    }
};

VEBRIN_TEST(TestServerWalletTab)
#include "wallet_tab_test.moc"
