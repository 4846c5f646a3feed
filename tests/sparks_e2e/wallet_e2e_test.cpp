// A server's wallet end to end: Ada owns a free server in the program's own window on the local
// service; Bob, a member in the chat driver's process, gives the plan's goal from his balance.
// Ada opens the server's Sparks from the server menu, sees the goal reached and Bob among the
// supporters, and starts the plan. With the clocks moved past the days the wallet paid, the
// plan is in grace and the notice over the server's chat says so; dismissed, it stays away when
// the server is opened again.
#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QtTest>

#include "app/root/my_app.h"
#include "channel_list_probe.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/wallet/wallet_rules.h"
#include "features/home/home_screen.h"
#include "features/home/server_rail.h"
#include "features/wallet/plan_notice.h"
#include "features/wallet/server_wallet_tab.h"
#include "features/wallet/wallet_hero.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

namespace wallet_e2e {

constexpr qint64 kDayMs = 24 * 3600 * 1000;

template <typename T> T *shown(const QString &name)
{
    for (QWidget *w : QApplication::allWidgets())
        if (auto *found = qobject_cast<T *>(w); found && found->isVisible() && found->objectName() == name)
            return found;
    return nullptr;
}

struct MadeServer
{
    QString id;
    QString apiUrl;
    QString general;
};

} // namespace wallet_e2e

class TestWalletEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    wallet_e2e::MadeServer makeServer(const Account &owner, const char *name)
    {
        const Raw created = request("POST", fx->base() + QStringLiteral("/servers"),
                                    Json{{"name", name}, {"tier", "free"}}, owner.access);
        wallet_e2e::MadeServer made;
        made.id = json::text(created.body["server"]["id"]).value_or(QString());
        made.apiUrl = json::text(created.body["server"]["api_url"]).value_or(QString());
        made.general = json::text(request("GET", made.apiUrl + QStringLiteral("/channels"), std::nullopt, owner.access)
                                      .body["channels"][0]["id"])
                           .value_or(QString());
        return made;
    }
    // The server's general channel opened from the rail, as a user does.
    bool openServer(const wallet_e2e::MadeServer &server)
    {
        return testsupport::clickTile(home(), server.id) &&
               spinUntil([&] { return testsupport::hasChannelRow(home(), server.general); }, kPatienceMs) &&
               (testsupport::channelRowSelected(home(), server.general) ||
                testsupport::clickChannelRow(home(), server.general)) &&
               spinUntil([&] { return notice(server.id) != nullptr; }, kPatienceMs);
    }
    // The plan notice over the chat on show for `serverId`.
    ServerPlanNotice *notice(const QString &serverId) const
    {
        if (!home())
            return nullptr;
        for (ServerPlanNotice *n : home()->findChildren<ServerPlanNotice *>(QStringLiteral("plan_notice_") + serverId))
            if (n->parentWidget() && n->parentWidget()->isVisible())
                return n;
        return nullptr;
    }
    // The server's Sparks from the menu of its rail tile; the wallet once loaded.
    ServerWalletTab *openWallet(const QString &serverId)
    {
        ServerRail *rail = home()->rail();
        if (!spinUntil([&] { return rail->tileRect(serverId).has_value(); }))
            return nullptr;
        QWidget *viewport = rail->tileList()->viewport();
        QTest::mousePress(viewport, Qt::RightButton, {}, viewport->mapFrom(rail, rail->tileRect(serverId)->center()));
        QAbstractButton *entry = nullptr;
        if (!spinUntil(
                [&] { return (entry = wallet_e2e::shown<QAbstractButton>(QStringLiteral("server_menu_sparks"))); },
                kPatienceMs))
            return nullptr;
        testsupport::click(entry);
        ServerWalletTab *tab = nullptr;
        spinUntil(
            [&] {
                tab = wallet_e2e::shown<ServerWalletTab>(QStringLiteral("server_wallet_tab"));
                return tab && tab->wallet() && tab->loadCount() > 0;
            },
            kPatienceMs);
        return tab && tab->wallet() ? tab : nullptr;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init() { QVERIFY(startService()); }
    void cleanup() { stopService(); }

    void memberFillsThePlanOwnerRunsItGraceShowsOnce()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString bobId = fx->userId(bob);
        const wallet_e2e::MadeServer tea = makeServer(ada, "Tea Room");
        const wallet_e2e::MadeServer side = makeServer(ada, "Side Room");
        QVERIFY(!tea.general.isEmpty() && !side.general.isEmpty());
        const QString code =
            json::text(
                request("POST", tea.apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"])
                .value_or(QString());
        QVERIFY(request("POST", tea.apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status <
                300);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + tea.id, Json::object(), bob.access);

        // The goal as the member's wallet reads it: a week of the hosting plan.
        const Raw walletSeen =
            request("GET", fx->base() + QStringLiteral("/billing/sparks/servers/") + tea.id, std::nullopt, bob.access);
        QVERIFY2(walletSeen.status == 200 && walletSeen.body.contains("plans"),
                 qPrintable(json::dump(walletSeen.body)));
        const Json seen = walletSeen.body;
        const qint64 goal =
            seen["plans"]["hosting_small"].value("daily_cost", qint64(0)) * seen.value("min_start_days", qint64(0));
        QVERIFY(goal > 0);

        // Bob gives the goal from the driver's process.
        fx->service->grantSparks(bobId, goal, QString());
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", tea.apiUrl}, {"channel_id", tea.general}}));
        b.command(Json{{"cmd", "sparks_give"}, {"server_id", tea.id}, {"amount", goal}, {"request_id", "bob-goal"}});
        const std::optional<Json> given = b.waitFor("sparks_given");
        QVERIFY(given);
        QVERIFY2(given->value("ok", false), qPrintable(json::dump(*given)));
        QCOMPARE(fx->service->sparksBalance(bobId), 0);

        // Ada opens the server; no plan runs, so nothing shows over its chat.
        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), tea.id); }, kPatienceMs));
        QVERIFY(openServer(tea));
        QVERIFY(spinUntil([&] { return notice(tea.id)->settled(); }, kPatienceMs));
        QVERIFY(!notice(tea.id)->notice());

        // Her wallet: the goal reached, Bob among the supporters; she starts the plan.
        ServerWalletTab *tab = openWallet(tea.id);
        QVERIFY(tab);
        QCOMPARE(tab->wallet()->balance, goal);
        QVERIFY2(tab->supporterNames().contains(QStringLiteral("bob")), qPrintable(tab->supporterNames().join(u',')));
        auto *goalHero = qobject_cast<WalletGoalHero *>(tab->hero());
        QVERIFY(goalHero);
        QCOMPARE(goalHero->subtitleText(), i18n::tr(QStringLiteral("sparks_goal_reached")));
        auto *start = tab->hero()->findChild<QPushButton *>(QStringLiteral("sparks_start_hosting_small"));
        QVERIFY(start && start->isEnabled());
        testsupport::click(start);
        QVERIFY2(spinUntil(
                     [&] { return !tab->planBusy() && tab->wallet()->plan && tab->wallet()->plan->state == u"active"; },
                     kPatienceMs),
                 qPrintable(tab->note()));
        QVERIFY(tab->hero()->findChild<QPushButton *>(QStringLiteral("sparks_plan_stop")));
        QDialog *dialog = wallet_e2e::shown<QDialog>(QStringLiteral("server_sparks_dialog"));
        QVERIFY(dialog);
        QVERIFY(spinUntil([&] { return tab->hero()->isVisible() && tab->hero()->width() > 0; }));
        QVERIFY(dialog->grab().save(
            QDir(testsupport::screensDir()).filePath(QStringLiteral("wallet-e2e-plan-started.png"))));
        testsupport::click(dialog->findChild<QPushButton *>(QStringLiteral("server_sparks_close")));
        QVERIFY(spinUntil([&] { return !wallet_e2e::shown<QDialog>(QStringLiteral("server_sparks_dialog")); }));

        // Past the days the wallet paid: the plan is in grace, and the notice says so once the
        // server opens again.
        *fx->clock.shiftMs =
            goal / seen["plans"]["hosting_small"].value("daily_cost", qint64(1)) * wallet_e2e::kDayMs + 3600 * 1000;
        QVERIFY(openServer(side));
        QVERIFY(openServer(tea));
        QVERIFY(spinUntil([&] { return notice(tea.id)->settled() && notice(tea.id)->notice(); }, kPatienceMs));
        ServerPlanNotice *grace = notice(tea.id);
        QCOMPARE(grace->notice()->state, QStringLiteral("grace"));
        const QString line =
            i18n::trArgs(QStringLiteral("plan_notice_grace"),
                         {{QStringLiteral("plan"), i18n::tr(QStringLiteral("sparks_plan_hosting_small"))},
                          {QStringLiteral("days"), QStringLiteral("3")}});
        QCOMPARE(grace->notice()->text, line);
        QVERIFY(grace->isVisible() && grace->dismissButton()->isVisible());
        shoot(QStringLiteral("wallet-e2e-grace-notice"), QSize(1280, 800));

        // Dismissed, it goes, and the server opened again does not bring it back.
        testsupport::click(grace->dismissButton());
        QVERIFY(!notice(tea.id)->isVisible());
        const std::optional<Json> stored =
            testsupport::app().preferences().value(QString::fromLatin1(wallet::kDismissedKey));
        QVERIFY(stored && stored->is_array() && stored->size() == 1);
        QVERIFY(openServer(side));
        QVERIFY(openServer(tea));
        QVERIFY(spinUntil([&] { return notice(tea.id)->settled(); }, kPatienceMs));
        QVERIFY(!notice(tea.id)->notice());
        QVERIFY(!notice(tea.id)->isVisible());
    }
};

VEBRIN_TEST(TestWalletEndToEnd)
#include "wallet_e2e_test.moc"
