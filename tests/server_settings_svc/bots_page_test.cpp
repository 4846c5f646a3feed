// The bots page against the local service: the installed bots and who may act on them, the
// permissions dialog, removal, an add with nothing to offer, and bots that cannot be addressed.
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include "bridge_peer.h"
#include "features/server_settings/bots_page.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "owned_server.h"
#include "screens.h"
#include "test_registry.h"

using namespace svctest;
using namespace server_settings;

namespace {
// A server owned by ada with one bot installed, made through the service before a page is opened.
// `o` is set up first, because the install request needs its address and ada's token.
struct WithBot
{
    explicit WithBot(ServiceFixture &fx, qint64 granted = 0x3) : o(fx)
    {
        const Account bot = fx.signUp(QStringLiteral("teabot"));
        // The bot is an ordinary account here, and its user id serves as the bot's id in the
        // install request and in the names of the page's buttons.
        botId = fx.userId(bot);
        installed = request("POST", o.api + QStringLiteral("/bots/install"),
                            Json{{"bot_id", botId}, {"permissions", granted}}, o.ada.access)
                        .status;
    }
    // Reads the list from the service on each call, so a test can set what is stored against what
    // the page shows.
    Json bots() { return request("GET", o.api + QStringLiteral("/bots"), std::nullopt, o.ada.access).body["bots"]; }
    Owned o;
    QString botId;
    int installed = 0;
};
} // namespace

class TestBotsPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void managersActOnRows_data()
    {
        QTest::addColumn<qint64>("bits"); // -1: the owner
        QTest::addColumn<bool>("manage");
        // With -1 no member is made and the page runs in ada's own session. The other rows give
        // their bits to a new member, and 0x800 or 0x40 is enough to manage while 0x10 is not.
        QTest::newRow("owner") << -1LL << true;
        QTest::newRow("manage server") << 0x800LL << true;
        QTest::newRow("administrator") << 0x40LL << true;
        QTest::newRow("member") << 0x10LL << false;
    }
    void managersActOnRows()
    {
        QFETCH(qint64, bits);
        QFETCH(bool, manage);
        ServiceFixture fx;
        QVERIFY(fx.started);
        WithBot w(fx);
        // The constructor just keeps the status. 201 shows that the bot was really installed,
        // without which the list would have nothing to check.
        QCOMPARE(w.installed, 201);
        // The session is changed before the page is built, so the page sees the server as mia from
        // the start.
        if (bits >= 0)
            fx.useSession(w.o.member(QStringLiteral("mia"), bits).first);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        BotsPage page({fx.session.session(), w.o.scope(), host}, content);
        hold(content, &page);
        // The members are waited for as well as the list, since who may act depends on them. The
        // events processed next let updates already queued reach the rows.
        QVERIFY(spinUntil([&] { return !page.isLoading() && w.o.scope().members(); }, kPatienceMs));
        QCoreApplication::processEvents();
        const QList<QLabel *> names = page.findChildren<QLabel *>(QStringLiteral("installed_bot_name"));
        QCOMPARE(names.size(), 1);
        QCOMPARE(names.first()->text(), QStringLiteral("teabot"));
        // For someone who may not manage, the row's buttons must not exist at all, whereas the add
        // button exists and is hidden.
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("remove_bot_") + w.botId) != nullptr, manage);
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("bot_permissions_") + w.botId) != nullptr, manage);
        QCOMPARE(!page.addButton()->isHidden(), manage);
    }

    void removesAfterAsking()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        WithBot w(fx);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 500);
        host.show();
        BotsPage page({fx.session.session(), w.o.scope(), host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return page.installed().size() == 1; }, kPatienceMs));
        testsupport::saveLive(QStringLiteral("server_settings_bots"), &host);
        // Created before either click, so the first message it holds must be that of the removal.
        // A message after the cancelled round would come first and fail the comparison.
        QSignalSpy shown(&page, &BotsPage::messageShown);
        page.findChild<QPushButton *>(QStringLiteral("remove_bot_") + w.botId)->click();
        QDialog *ask = settingsPageDialog(&page, QStringLiteral("bot_remove_dialog"));
        QVERIFY(ask);
        testsupport::saveLive(QStringLiteral("server_settings_bot_remove"), ask);
        ask->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
        QCoreApplication::processEvents();
        // Cancelling must leave the bot on the service, not merely in the page's list.
        QCOMPARE(w.bots().size(), 1u);
        page.findChild<QPushButton *>(QStringLiteral("remove_bot_") + w.botId)->click();
        ask = settingsPageDialog(&page, QStringLiteral("bot_remove_dialog"));
        QVERIFY(ask);
        ask->findChild<QPushButton *>(QStringLiteral("remove"))->click();
        // Waits for both the message and the empty list, as the two need not come in the same turn
        // of the event loop.
        QVERIFY(spinUntil([&] { return !shown.isEmpty() && page.installed().isEmpty(); }, kPatienceMs));
        QCOMPARE(shown.first().first().toString(), QStringLiteral("bot_removed_from_server"));
        QVERIFY(w.bots().empty());
    }

    // The installed list names no bits the bot asks for: the dialog offers none and the edit
    // sends 0.
    void editOfABotAskingNothingSendsZero()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        // Installed with 0x3, so that the 0 read back at the end is a real change from 3 and not
        // the value it had all along.
        WithBot w(fx, 0x3);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        BotsPage page({fx.session.session(), w.o.scope(), host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return page.installed().size() == 1; }, kPatienceMs));
        QSignalSpy shown(&page, &BotsPage::messageShown);
        page.findChild<QPushButton *>(QStringLiteral("bot_permissions_") + w.botId)->click();
        QDialog *dialog = settingsPageDialog(&page, QStringLiteral("bot_permissions_dialog"));
        QVERIFY(dialog);
        testsupport::saveLive(QStringLiteral("server_settings_bot_permissions"), dialog);
        dialog->findChild<QPushButton *>(QStringLiteral("bot_permissions_confirm"))->click();
        QVERIFY(spinUntil([&] { return !shown.isEmpty(); }, kPatienceMs));
        QCOMPARE(shown.first().first().toString(), QStringLiteral("bot_updated"));
        // Json(0) is the number zero, so a null or a missing value would not pass for it.
        QCOMPARE(w.bots()[0]["permissions"], Json(0));
    }

    void addWithNothingToOffer()
    {
        ServiceFixture fx;
        QVERIFY(fx.started);
        // No bot is signed up or installed in this test, which leaves the picker with nothing to
        // show.
        Owned o(fx);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        BotsPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return !page.isLoading(); }, kPatienceMs));
        QSignalSpy shown(&page, &BotsPage::messageShown);
        page.requestAdd();
        // The message takes the picker's place: once it has come, there must be no picker dialog
        // under the page.
        QVERIFY(spinUntil([&] { return !shown.isEmpty(); }, kPatienceMs));
        QCOMPARE(shown.first().first().toString(), QStringLiteral("no_public_bots"));
        QVERIFY(!page.findChild<QDialog *>(QStringLiteral("bot_picker_dialog")));
    }

    // The bridge's card above the list for managers: its title follows the link, and a bridge
    // that does not answer hides it.
    void bridgeCard_data()
    {
        QTest::addColumn<bool>("bridge");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("guild");
        QTest::addColumn<QString>("title"); // empty: no card
        QTest::newRow("no bridge") << false << false << "" << "";
        QTest::newRow("not linked") << true << false << "" << "Bring your Discord server";
        QTest::newRow("linked") << true << true << "Tea Guild" << "Connected to Tea Guild";
        QTest::newRow("linked, no name") << true << true << "" << "Connected to Discord";
    }
    void bridgeCard()
    {
        QFETCH(bool, bridge);
        QFETCH(bool, linked);
        QFETCH(QString, guild);
        QFETCH(QString, title);
        // Declared before the service and the page, so it is destroyed after them and can answer
        // for as long as they might ask. Its state is set before it listens, so the first request
        // already sees this row's values.
        testpeer::BridgePeer peer;
        peer.linked = linked;
        peer.guild = Json{{"guild_name", guild.toStdString()}};
        QVERIFY(peer.listen());
        ServiceFixture fx;
        QVERIFY(fx.started);
        // Without a bridge its address is one nothing answers on.
        Owned o(fx, {{QStringLiteral("DISCORD_BRIDGE_URL"),
                      bridge ? peer.peer.baseUrl() : QStringLiteral("http://127.0.0.1:9")}});
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        host.resize(700, 500);
        host.show();
        BotsPage page({fx.session.session(), o.scope(), host}, content);
        hold(content, &page);
        // Needed in the row without a bridge too: a card that has not been decided on yet looks
        // the same as one hidden because nothing answered.
        QSignalSpy read(&page, &BotsPage::bridgeRead);
        QVERIFY(spinUntil([&] { return !page.isLoading() && !read.isEmpty(); }, kPatienceMs));
        // isVisibleTo asks whether the card would show if the page did, so the result does not
        // hang on the windows above being visible.
        QCOMPARE(page.bridgeCard()->isVisibleTo(&page), !title.isEmpty());
        // In the row without a bridge the hidden card is the whole result, and its title and
        // button are not looked at.
        if (title.isEmpty())
            return;
        QCOMPARE(page.bridgeCard()->findChild<SettingsSectionTitle *>()->title(), title);
        // The button to disconnect goes with the link: shown in both linked rows, with or without
        // a guild name, and hidden in the unlinked one.
        QCOMPARE(page.findChild<QPushButton *>(QStringLiteral("discord_disconnect"))->isVisibleTo(&page), linked);
        if (linked && !guild.isEmpty())
            testsupport::saveLive(QStringLiteral("server_settings_bots_bridge"), &host);
    }

    // A bot without an id, or a server without an address: nothing is asked, nothing sent.
    void unaddressableBotsSendNothing_data()
    {
        QTest::addColumn<QString>("bot");
        QTest::addColumn<bool>("noAddress");
        QTest::newRow("no id") << R"({"name":"ghost"})" << false;
        QTest::newRow("no server address") << R"({"id":"b1","name":"tea"})" << true;
    }
    void unaddressableBotsSendNothing()
    {
        QFETCH(QString, bot);
        QFETCH(bool, noAddress);
        ServiceFixture fx;
        QVERIFY(fx.started);
        WithBot w(fx);
        auto *content = pageHolder();
        DialogToastHost host(content, false);
        // The altered id together with an empty address gives a scope apart from the real
        // server's, and one with nowhere to send a request.
        auto &scope = noAddress ? fx.session.session().serverScopes().scopeFor(CommunityTarget{w.o.id + "x", {}},
                                                                                 fx.userId(w.o.ada))
                                : w.o.scope();
        BotsPage page({fx.session.session(), scope, host}, content);
        hold(content, &page);
        QVERIFY(spinUntil([&] { return !page.isLoading(); }, kPatienceMs));
        // The bot is installed on ada's real server, so an empty list here shows that the page did
        // not read from that one.
        if (noAddress)
            QVERIFY(page.installed().isEmpty());
        QSignalSpy shown(&page, &BotsPage::messageShown);
        const Json map = *json::parse(bot.toUtf8());
        // Called directly, because such bots have no usable row whose buttons could be clicked.
        page.requestRemove(map);
        page.requestEdit(map);
        // Waits for a dialog that should not come, with a short limit of its own as the wait runs
        // to its end when the test passes. Events have run meanwhile, so the other dialog can be
        // looked for at once.
        QVERIFY(!settingsPageDialog(&page, QStringLiteral("bot_remove_dialog"), 300));
        QVERIFY(!page.findChild<QDialog *>(QStringLiteral("bot_permissions_dialog")));
        QVERIFY(shown.isEmpty());
        // The real bot is still installed, so neither request reached it by way of the other id or
        // address.
        QCOMPARE(w.bots().size(), 1u);
    }
};

VEBRIN_TEST(TestBotsPage)
#include "bots_page_test.moc"
