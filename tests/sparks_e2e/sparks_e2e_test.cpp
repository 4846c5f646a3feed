// Sparks end to end: Ada in the program's own window (the root view with its strike host) on the
// local service, Bob in the chat driver's process.
// - Ada buys pack "m" from her Sparks tab; the payment comes back over the core socket and plays
//   as a tier-1 strike counting to "+30" over the settings window, after which the tab reads 30;
//   the same frame delivered again plays nothing.
// - Grants give Ada 100 (her notice, in the settings window she has open, carries the note) and
//   Bob 20; Bob gives 10 to Ada's server and she is told there too; Ada gives 50 from the tab:
//   her gift plays (Escape skips it and never reaches the settings window), and her level chip
//   shows by her name in the member pane; once Bob's gifts reach 50, his chip shows there too.
// - Credits queued when Ada signs out never play, neither then nor after she signs in again.
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "app/root/my_app.h"
#include "app/root/shell_hosts.h"
#include "channel_list_probe.h"
#include "core/api/ws_client.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_strike.h"
#include "core/utils/links/open_link.h"
#include "features/home/home_screen.h"
#include "features/members/members_sidebar.h"
#include "features/settings/settings_window.h"
#include "features/sparks/my_sparks_tab.h"
#include "features/sparks/pack_tile.h"
#include "features/sparks/sparks_strike_view.h"
#include "home/home_driver.h"
#include "home/rail_input.h"
#include "kit/controls/settings/settings_nav.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "localsvc/localsvc_fixture.h"
#include "localsvc/second_client.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;

namespace sparks_e2e {

// What a strike showed while it played, read on every turn of the event loop until it went.
struct Watched
{
    QString line;
    int tier = -1;
    qint64 mostShown = 0;
    bool ended = false;
};

Watched watchToTheEnd(SparksStrikeHost *host)
{
    Watched seen;
    QPointer<SparksStrikeView> strike = host->strike();
    if (!strike)
        return seen;
    seen.line = strike->counterLine();
    seen.tier = sparks::strike::tierFor(strike->credit()).index;
    seen.ended = spinUntil(
        [&] {
            if (strike)
                seen.mostShown = std::max(seen.mostShown, strike->shownCount());
            return !strike || strike->finished();
        },
        kPatienceMs);
    return seen;
}

} // namespace sparks_e2e

class TestSparksEndToEnd : public QObject, private testsupport::HomeDriver
{
    Q_OBJECT

    QStringList opened; // checkout pages the browser was asked to open

    SparksStrikeHost *host() const { return programRoot ? programRoot->sparksStrikeHost() : nullptr; }
    SettingsWindow *settings() const { return programWindow ? programWindow->findChild<SettingsWindow *>() : nullptr; }
    MySparksTab *tab() const { return settings() ? settings()->findChild<MySparksTab *>() : nullptr; }
    members::MembersSidebar *pane() const { return find<members::MembersSidebar>(QStringLiteral("member-list")); }
    // The notices a user reads while the settings window covers the home window.
    ToastMessenger *toasts() const { return settings() ? settings()->toasts() : nullptr; }

    // The settings window on its Sparks tab, opened from the home window as a user does.
    bool openSparksTab()
    {
        testsupport::click(home()->settingsButton());
        if (!spinUntil([&] { return settings() && settings()->isVisible(); }))
            return false;
        testsupport::click(settings()->navRow(QStringLiteral("sparks")));
        return spinUntil([&] { return tab() && tab()->isVisible() && tab()->loaded(); }, kPatienceMs);
    }
    // A click on the tile of pack `key`; the page the browser was asked to open.
    QString buy(const QString &key)
    {
        const qsizetype before = opened.size();
        SparksPackTile *tile = nullptr;
        for (qsizetype i = 0; i < tab()->packs().size(); ++i)
            if (tab()->packs().at(i).key == key)
                tile = tab()->packTiles().value(i);
        if (!tile)
            return {};
        QTest::mouseClick(tile, Qt::LeftButton, {}, tile->rect().center());
        spinUntil([&] { return opened.size() > before && !tab()->buying(); }, kPatienceMs);
        return opened.size() > before ? opened.last() : QString();
    }
    // Closes the toast on show, as a user does with its close button; the next one follows.
    void closeToast()
    {
        if (ToastView *shown = toasts()->current())
            testsupport::click(shown->closeButton());
    }
    // The member pane's row of `userId`.
    std::optional<member_rows::Row> paneRow(const QString &userId) const
    {
        if (!pane())
            return std::nullopt;
        for (const member_rows::Row &r : pane()->rows().rows)
            if (r.kind == member_rows::Row::Kind::member && r.userId == userId)
                return r;
        return std::nullopt;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startService());
        opened.clear();
        links::setExternalLinkLauncher([this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        });
    }
    void cleanup()
    {
        links::setExternalLinkLauncher({});
        stopService();
    }

    void buyStrikeGiveAndClimb()
    {
        using namespace sparks_e2e;
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString adaId = fx->userId(ada);
        const QString bobId = fx->userId(bob);
        const Raw created =
            request("POST", fx->base() + QStringLiteral("/servers"), Json{{"name", "Tea Room"}}, ada.access);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        const QString general = *json::text(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"][0]["id"]);
        const QString code =
            *json::text(request("POST", apiUrl + QStringLiteral("/invites"), Json::object(), ada.access).body["code"]);
        QVERIFY(request("POST", apiUrl + QStringLiteral("/members/join"), Json{{"code", code}}, bob.access).status <
                300);
        request("POST", fx->base() + QStringLiteral("/me/servers/") + serverId, Json::object(), bob.access);
        SecondClient b;
        QVERIFY2(b.start(), "VEBRIN_CHAT_DRIVER names the chat driver");
        QVERIFY(b.signIn(fx->base(), bob, Json{{"community_url", apiUrl}, {"channel_id", general}}));

        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(host());
        QVERIFY(spinUntil([&] { return testsupport::tileListed(home(), serverId); }, kPatienceMs));
        QVERIFY(testsupport::clickTile(home(), serverId));
        QVERIFY(spinUntil([&] { return testsupport::hasChannelRow(home(), general); }, kPatienceMs));
        QVERIFY(testsupport::clickChannelRow(home(), general));
        QVERIFY2(spinUntil([&] { return paneRow(adaId) && paneRow(bobId); }, kPatienceMs),
                 "the pane does not list Ada and Bob");
        QCOMPARE(paneRow(adaId)->supporterLevel, 0);

        // The frames of credits the program hears, kept to be delivered again.
        SessionContext &session = *home()->controller().session();
        QList<Json> credited;
        QObject ear;
        auto hearing = session.api().coreWs->on(QStringLiteral("sparks_credited")).listen(&ear, [&](const Json &f) {
            credited.append(f);
        });

        // Pack "m" bought from the tab; its payment plays a tier-1 strike counting to +30.
        QVERIFY(openSparksTab());
        QCOMPARE(tab()->balanceText(), QStringLiteral("0"));
        const QString page = buy(QStringLiteral("m"));
        QVERIFY(!page.isEmpty());
        QCOMPARE(tab()->message(), i18n::tr(QStringLiteral("sparks_checkout_opened")));
        QVERIFY(fx->service->completeCheckout(page));
        QVERIFY2(spinUntil([&] { return host()->strike() != nullptr; }, kPatienceMs), "no strike for the payment");
        const Watched bought = watchToTheEnd(host());
        QVERIFY(bought.ended);
        QCOMPARE(bought.tier, 1);
        QCOMPARE(bought.mostShown, 30);
        QCOMPARE(bought.line, QStringLiteral("+30 ") + i18n::trArgs(QStringLiteral("sparks_strike_unit"),
                                                                    {{QStringLiteral("n"), QStringLiteral("30")}}));
        QVERIFY(spinUntil([&] { return !host()->strike(); }));
        QVERIFY2(spinUntil([&] { return tab()->balanceText() == QStringLiteral("30"); }, kPatienceMs),
                 qPrintable(tab()->balanceText()));
        QVERIFY(settings()->isVisible());

        // The same frame delivered again (as after a reconnect) plays nothing.
        QCOMPARE(credited.size(), 1);
        QVERIFY(session.sparksCelebrations().foreground()); // a new credit would play at once
        fx->service->resendToUser(adaId, credited.first());
        QVERIFY(spinUntil([&] { return credited.size() == 2; }, kPatienceMs));
        QApplication::processEvents();
        QVERIFY(!host()->strike());
        QVERIFY(session.sparksCelebrations().isIdle());

        // Grants: Ada reads hers with its note; Bob's 20 lets him give 10 to Ada's server, which
        // she is told of.
        QSignalSpy shown(toasts(), &ToastMessenger::toastShown);
        closeToast();
        fx->service->grantSparks(adaId, 100, QStringLiteral("  for the tea "));
        const QString grantLine = i18n::trArgs(
            QStringLiteral("sparks_granted_toast_note"),
            {{QStringLiteral("n"), QStringLiteral("100")}, {QStringLiteral("note"), QStringLiteral("for the tea")}});
        QVERIFY2(
            spinUntil([&] { return toasts()->current() && toasts()->current()->text() == grantLine; }, kPatienceMs),
            "no notice of the grant");
        QVERIFY(
            settings()->grab().save(QDir(testsupport::screensDir()).filePath(QStringLiteral("sparks-e2e-grant.png"))));
        QVERIFY(spinUntil([&] { return tab()->balanceText() == QStringLiteral("130"); }, kPatienceMs));
        closeToast();
        fx->service->grantSparks(bobId, 20, QString());
        const std::optional<Json> given = [&] {
            b.command(Json{{"cmd", "sparks_give"}, {"server_id", serverId}, {"amount", 10}, {"request_id", "bob-1"}});
            return b.waitFor("sparks_given");
        }();
        QVERIFY(given);
        QVERIFY2(given->value("ok", false), qPrintable(json::dump(*given)));
        const QString giftLine =
            i18n::trArgs(QStringLiteral("sparks_gift_toast"), {{QStringLiteral("amount"), QStringLiteral("10")},
                                                               {QStringLiteral("name"), QStringLiteral("bob")},
                                                               {QStringLiteral("server"), QStringLiteral("Tea Room")}});
        QVERIFY2(spinUntil([&] { return toasts()->current() && toasts()->current()->text() == giftLine; }, kPatienceMs),
                 "Ada was not told of Bob's gift");
        QVERIFY(shown.size() >= 2);
        QCOMPARE(fx->service->sparksBalance(bobId), 10);
        QVERIFY(!host()->strike()); // another's gift is a notice, not a strike

        // Ada gives 50 from the tab: her gift plays, Escape skips it without closing the settings,
        // and her level chip shows by her name.
        QVERIFY(
            spinUntil([&] { return tab()->giveButtons().size() == 1 && tab()->giveButtons().first()->isEnabled(); }));
        testsupport::click(tab()->giveButtons().first());
        QDialog *ask = nullptr;
        QVERIFY(spinUntil([&] {
            ask = tab()->findChild<QDialog *>(QStringLiteral("sparks_give_dialog"));
            return ask && ask->isVisible();
        }));
        auto *amount = ask->findChild<QSpinBox *>(QStringLiteral("sparks_give_amount"));
        QCOMPARE(amount->maximum(), 130);
        amount->setFocus();
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("50"));
        QCOMPARE(amount->value(), 50);
        testsupport::click(ask->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok));
        QVERIFY2(spinUntil([&] { return host()->strike() != nullptr; }, kPatienceMs), "the gift plays no strike");
        QPointer<SparksStrikeView> gift = host()->strike();
        QCOMPARE(gift->credit().source, QStringLiteral("gift"));
        QCOMPARE(gift->credit().sparks, 50);
        QCOMPARE(sparks::strike::tierFor(gift->credit()).index, 0);
        QVERIFY(gift->counterLine().endsWith(i18n::trArgs(QStringLiteral("sparks_strike_for"),
                                                          {{QStringLiteral("server"), QStringLiteral("Tea Room")}})));
        QTest::keyClick(settings(), Qt::Key_Escape);
        QVERIFY(spinUntil([&] { return !gift || gift->finished(); }));
        QVERIFY(settings()->isVisible());
        QVERIFY(spinUntil([&] { return !host()->strike(); }));
        QVERIFY(spinUntil([&] { return tab()->balanceText() == QStringLiteral("80"); }, kPatienceMs));
        QCOMPARE(tab()->message(), i18n::tr(QStringLiteral("sparks_given")));
        QCOMPARE(tab()->bestLevelNumber(), std::optional<int>(1));
        QVERIFY2(spinUntil([&] { return paneRow(adaId) && paneRow(adaId)->supporterLevel == 1; }, kPatienceMs),
                 "Ada's level chip does not show in the member pane");
        QVERIFY(pane()->levelLook(1).has_value());
        QCOMPARE(paneRow(bobId)->supporterLevel, 0); // 10 reaches no level

        // Bob gives 40 more: his 50 reach the first level, and his chip shows in Ada's pane too.
        fx->service->grantSparks(bobId, 40, QString());
        b.events.clear();
        b.command(Json{{"cmd", "sparks_give"}, {"server_id", serverId}, {"amount", 40}, {"request_id", "bob-2"}});
        const std::optional<Json> more = b.waitFor("sparks_given");
        QVERIFY(more && more->value("ok", false));
        QVERIFY2(spinUntil([&] { return paneRow(bobId) && paneRow(bobId)->supporterLevel == 1; }, kPatienceMs),
                 "Bob's level chip does not show in Ada's member pane");
        QCOMPARE(fx->service->sparksBalance(adaId), 80);
        settings()->close();
        shoot(QStringLiteral("sparks-e2e-member-chip"), QSize(1280, 800));
    }

    void creditsQueuedAtSignOutNeverPlay()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        startProgramWindow();
        QVERIFY(signInHere(ada));
        QVERIFY(openSparksTab());
        const QString first = buy(QStringLiteral("s"));
        const QString second = buy(QStringLiteral("m"));
        QVERIFY(!first.isEmpty() && !second.isEmpty() && first != second);
        settings()->close();
        QPointer<SessionContext> old = home()->controller().session();
        QVERIFY(fx->service->completeCheckout(first));
        QVERIFY(fx->service->completeCheckout(second));
        QVERIFY(
            spinUntil([&] { return host()->strike() && old && old->sparksCelebrations().size() == 2; }, kPatienceMs));
        QPointer<SparksStrikeView> playing = host()->strike();

        // Signing out ends the playing strike and the queued one with the session.
        testsupport::click(home()->signOutButton());
        QPointer<QDialog> question;
        QVERIFY(spinUntil([&] { return (question = home()->signOutQuestion()) && question->isVisible(); }));
        question->accept();
        QVERIFY(spinUntil([&] { return login() != nullptr; }, kPatienceMs));
        QTRY_VERIFY_WITH_TIMEOUT(!playing, kPatienceMs); // its window goes
        QVERIFY(!host()->strike());

        // Signed in again, nothing of the old session plays.
        QTRY_VERIFY_WITH_TIMEOUT(!old, kPatienceMs); // the old session went with its account
        QVERIFY(signInHere(ada));
        QVERIFY(home()->controller().session()->sparksCelebrations().isIdle());
        QVERIFY(!host()->strike());
        QVERIFY(host()->findChildren<SparksStrikeView *>().isEmpty());
        QCOMPARE(fx->service->sparksBalance(fx->userId(ada)), 40);
    }
};

VEBRIN_TEST(TestSparksEndToEnd)
#include "sparks_e2e_test.moc"
