// The add-server dialog and the join dialog clicked through against a scripted server: the free
// row by quota (loading, failed and retried, can create, limit reached), the guest's rows and the
// upgrade that reopens the dialog, the join outcomes, the code check that sends nothing, and the
// snack bar and callback after a join.
#include <QApplication>
#include <QLineEdit>
#include <QtTest>

#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/home/add_server_menu.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::click;

namespace {
// Polls for up to five seconds until a T below `host` is visible, because the flows are coroutines
// and may open their dialog only after the event loop has turned. On a timeout the failure is
// recorded and the last lookup's result is still returned, which may be null.
template <typename T> T *openDialog(QWidget *host)
{
    T *found = nullptr;
    // The QTRY macro leaves its function with a bare return on failure, which a function returning
    // a pointer cannot do. The void lambda takes that return, so a timeout ends the lambda and not
    // the test that called.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = host->findChild<T *>()) != nullptr && found->isVisible(), 5000); }();
    return found;
}
} // namespace

// Each test runs against a new peer session and a new host widget. Tests script the peer's routes
// first, then drive the real dialogs with clicks and keys, and at the end compare what the widgets
// show with what the peer was asked.
class TestAddServer : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    // Snack bar texts in the order they were raised. Comparing the whole list also catches a text
    // shown twice.
    QStringList toasts;

    // Stores a token whose `guest` claim says which kind of user is signed in. It waits for the
    // store to finish, so a menu opened afterwards already works with these tokens. A second call
    // replaces the first, which is how the upgrade test turns the guest into an account.
    void signIn(bool guest = false)
    {
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}, {"guest", guest}}),
                                     QStringLiteral("refresh")));
    }
    // Opens the menu directly, without the `run` flow around it, so a test can read its rows and
    // its choice. The menu deletes itself on close and otherwise goes with `host`.
    AddServerMenu *menu(bool guest = false)
    {
        auto *m = new AddServerMenu(fx->session(), guest, host.get());
        m->setAttribute(Qt::WA_DeleteOnClose);
        m->show();
        return m;
    }
    // Replaces whatever the field holds: the text is selected first, so the first key overwrites
    // it. Real key events are sent instead of setText, so the field's handling of user edits runs
    // as well.
    void typeCode(JoinDialog *dialog, const QString &text)
    {
        dialog->field()->setFocus();
        dialog->field()->selectAll();
        QTest::keyClicks(dialog->field(), text);
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startPeerSession());
        // Needs the session started just above, since the tokens are written into it.
        signIn();
        host = std::make_unique<QWidget>();
        // The host counts as shown, so isVisible() holds for dialogs opened in it, yet no window
        // appears on the desktop.
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(900, 700);
        host->show();
        toasts.clear();
    }
    void cleanup()
    {
        // The widgets go before the session, because the dialogs were built on `fx->session()` and
        // must not outlive it.
        host.reset();
        stopPeerSession();
    }

    void hostedRowByQuota_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QString>("trailing");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("can create") << 200 << QByteArray(R"({"free":{"used":1,"max":3,"can_create":true}})")
                                    << "Ready instantly, hosted by Vebrin" << true << "›" << true;
        // The numbers in the subtitle come from the reply: used 3 and max 3 give "(3/3)". The row
        // is disabled and loses both its arrow and its highlight.
        QTest::newRow("3/3") << 200 << QByteArray(R"({"free":{"used":3,"max":3,"can_create":false}})")
                             << "Limit reached (3/3). Upgrade to self-hosted for unlimited" << false << "" << false;
        // A failed check leaves the row enabled, because the same row is the retry button. Only
        // the highlight goes, and the trailing sign changes.
        QTest::newRow("failed") << 503 << QByteArray(R"({"error":"down"})") << "Couldn't verify limit, try reopening"
                                << true << "⟳" << false;
    }
    // Takes the free row through loading to its settled state, then acts on it by case: the failed
    // row is retried, the enabled one is chosen, and the one at its limit is left alone because it
    // is disabled.
    void hostedRowByQuota()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The gate holds the reply back. Without it the answer could arrive before the loading
        // state has been checked.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("GET", "/me/server-quota", Reply::json(status, body).heldBy(gate));
        AddServerMenu *m = menu();
        QVERIFY(peer->waitForRequests("GET", "/me/server-quota", 1));
        QCOMPARE(m->hostedRow()->subtitle(), QStringLiteral("Checking..."));
        QVERIFY(!m->hostedRow()->isEnabled());
        QVERIFY(m->hostedRow()->highlighted());
        // The spy has to exist before the gate opens, or the signal could be missed and the wait
        // below would time out.
        QSignalSpy settled(m, &AddServerMenu::quotaSettled);
        gate->open();
        QVERIFY(settled.wait());
        QTEST(m->hostedRow()->subtitle(), "subtitle");
        QTEST(m->hostedRow()->isEnabled(), "enabled");
        QTEST(m->hostedRow()->trailing(), "trailing");
        QTEST(m->hostedRow()->highlighted(), "highlighted");
        QVERIFY(m->selfHostRow());
        QVERIFY(!m->lockedRow());
        if (status != 200) {
            // Tapping the failed row asks again and shows loading until the answer.
            peer->route("GET", "/me/server-quota",
                        Reply::json(200, R"({"free":{"used":0,"max":3,"can_create":true}})"));
            click(m->hostedRow());
            QCOMPARE(m->hostedRow()->subtitle(), QStringLiteral("Checking..."));
            // The same spy is used again: wait() returns on the next emission, so this is the
            // retry's answer and not the first one.
            QVERIFY(settled.wait());
            QCOMPARE(m->hostedRow()->subtitle(), QStringLiteral("Ready instantly, hosted by Vebrin"));
            // One request for the failed check and one for the retry.
            QCOMPARE(peer->count("GET", "/me/server-quota"), 2);
        } else if (m->hostedRow()->isEnabled()) {
            click(m->hostedRow());
            // The choice is read straight after the click with no wait between, since a closed
            // menu is deleted once the event loop gets to it.
            QCOMPARE(m->choice(), AddServerMenu::Choice::createHosted);
        }
    }

    void menuPictures()
    {
        peer->route("GET", "/me/server-quota", Reply::json(200, R"({"free":{"used":1,"max":3,"can_create":true}})"));
        // The factory waits for the quota answer before handing the menu over, so the picture
        // shows the settled row and not "Checking...".
        testsupport::saveScreens(QStringLiteral("add-server-menu"), [this] {
            auto *m = new AddServerMenu(fx->session(), false);
            QSignalSpy settled(m, &AddServerMenu::quotaSettled);
            settled.wait();
            return m;
        });
        testsupport::saveScreens(QStringLiteral("add-server-menu-guest"),
                                 [this] { return new AddServerMenu(fx->session(), true); });
    }

    // One `run` call covers the whole road: the guest's menu, the upgrade, a second menu with the
    // account's rows, and the creation flow picked there. The upgrade returning true is what leads
    // back to the menu.
    void guestUpgradesAndSeesTheRows()
    {
        peer->route("GET", "/me/server-quota", Reply::json(200, R"({"free":{"used":0,"max":3,"can_create":true}})"));
        signIn(true);
        int upgrades = 0;
        // The flows capture locals of this method by reference, so `run` must be awaited before
        // the method returns.
        AddServerMenu::Flows flows;
        flows.upgradeAccount = [this, &upgrades]() -> QCoro::Task<bool> {
            ++upgrades;
            signIn(false); // the upgraded account
            co_return true;
        };
        bool created = false;
        flows.createHosted = [&created]() -> QCoro::Task<> {
            created = true;
            co_return;
        };
        auto run = AddServerMenu::run(fx->session(), host.get(), flows);
        AddServerMenu *first = openDialog<AddServerMenu>(host.get());
        QVERIFY(first->lockedRow());
        QVERIFY(!first->hostedRow());
        QVERIFY(!first->selfHostRow());
        QVERIFY(first->joinRow());
        QVERIFY(peer->waitForRequests("GET", "/me/server-quota", 1)); // asked for guests too
        click(first->lockedRow());
        QTRY_COMPARE(upgrades, 1);
        // The dialog opens again with the account's rows.
        AddServerMenu *second = nullptr;
        // The guest's menu may still exist when this polling starts. It has no hosted row, so
        // asking for one tells the new menu from the old.
        QTRY_VERIFY((second = host->findChild<AddServerMenu *>()) != nullptr && second->hostedRow() != nullptr &&
                    second->isVisible());
        QSignalSpy settled(second, &AddServerMenu::quotaSettled);
        QVERIFY(settled.count() > 0 || settled.wait());
        click(second->hostedRow());
        // `created` is set inside the flow, so it is read only after the whole run has ended.
        await(std::move(run));
        QVERIFY(created);
    }

    void joinOutcomes_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("joinStatus");
        QTest::addColumn<QByteArray>("joinBody");
        QTest::addColumn<QString>("error");
        // Used as a yes or no: 1 means the peer must have been asked, 0 means that no request at
        // all may leave the client.
        QTest::addColumn<int>("lookups");
        // The reply carries only the limit, and the message uses it twice: 50 gives "50/50
        // members". The next row drops the limit, and the message then has no numbers.
        QTest::newRow("full with limit") << "AbCd1234" << 403
                                         << QByteArray(R"({"error":"member_limit_reached","limit":50})")
                                         << "This server is full (50/50 members)" << 1;
        QTest::newRow("full without limit")
            << "AbCd1234" << 403 << QByteArray(R"({"error":"member_limit_reached"})") << "This server is full" << 1;
        QTest::newRow("banned") << "AbCd1234" << 403 << QByteArray(R"({"error":"You are banned"})")
                                << i18n::tr(QStringLiteral("banned_from_server_desc")) << 1;
        QTest::newRow("guests") << "AbCd1234" << 403 << QByteArray(R"({"error":"guests_not_allowed"})")
                                << "This server does not accept guests. Sign in with an account to join." << 1;
        QTest::newRow("rate limited") << "AbCd1234" << 429 << QByteArray(R"({"error":"slow"})")
                                      << "Too many attempts. Wait a minute, then try again." << 1;
        // An error the dialog has no wording of its own for is shown as the server wrote it.
        QTest::newRow("server's text") << "AbCd1234" << 500 << QByteArray(R"({"error":"Maintenance"})") << "Maintenance"
                                       << 1;
        QTest::newRow("invalid invite") << "AbCd1234" << 400 << QByteArray(R"({"error":"Invalid invite"})")
                                        << "Invalid or expired invite code" << 1;
        // The code becomes part of the path `/invites/<code>`, where slashes, dots and a question
        // mark would change which address is asked. The 200 in this and the following rows is
        // never served.
        QTest::newRow("bad characters") << "ab/../cd?x" << 200 << QByteArray("{}") << "Invalid or expired invite code"
                                        << 0;
        QTest::newRow("too long") << QString(65, QLatin1Char('a')) << 200 << QByteArray("{}")
                                  << "Invalid or expired invite code" << 0;
        QTest::newRow("blank") << "   " << 200 << QByteArray("{}") << "Invalid or expired invite code" << 0;
        // Being a link is not enough: this `/j/` path is refused, while the `/invite/` link in
        // joinThenSnackAndSelect is taken apart and its code used.
        QTest::newRow("web join link") << "https://app.vebrin.chat/j/tea" << 200 << QByteArray("{}")
                                       << "Invalid or expired invite code" << 0;
    }
    // Every row ends with the dialog still open, an error shown and the join button usable again,
    // whether the refusal came from the server or from the check made before sending.
    void joinOutcomes()
    {
        QFETCH(QString, input);
        QFETCH(int, joinStatus);
        QFETCH(QByteArray, joinBody);
        QFETCH(QString, error);
        QFETCH(int, lookups);
        // The lookup names the peer's own address as the community's API, so the join that follows
        // reaches the same peer and can be counted there.
        peer->route(
            "GET", "/invites/AbCd1234",
            Reply::json(200, json::dump(Json{
                                 {"server_id", "s1"}, {"api_url", peer->baseUrl().toStdString()}, {"name", "Tea"}})));
        peer->route("POST", "/members/join", Reply::json(joinStatus, joinBody));
        auto *dialog = new JoinDialog(fx->session(), host.get());
        dialog->show();
        typeCode(dialog, input);
        QSignalSpy settled(dialog, &JoinDialog::joinSettled);
        click(dialog->joinButton());
        // A code refused locally can settle during the click itself. wait() only sees later
        // signals, so the count is looked at first.
        QVERIFY(settled.count() > 0 || settled.wait());
        QCOMPARE(dialog->errorText(), error);
        QVERIFY(dialog->isVisible()); // stays open for another try
        QVERIFY(dialog->joinButton()->isEnabled());
        // Both sides are reduced to "any or none", so a row with 1 passes whether one or both of
        // the two requests were made.
        QCOMPARE(peer->count("GET", "/invites/AbCd1234") + peer->count("POST", "/members/join") > 0, lookups > 0);
        if (lookups == 0)
            QVERIFY(peer->requests().isEmpty());
        // Typing clears the error.
        QTest::keyClicks(dialog->field(), QStringLiteral("x"));
        QCOMPARE(dialog->errorText(), QString());
        delete dialog;
    }

    void joinThenSnackAndSelect()
    {
        peer->route(
            "GET", "/invites/Zz9x",
            Reply::json(200, json::dump(Json{
                                 {"server_id", "s1"}, {"api_url", peer->baseUrl().toStdString()}, {"name", "Tea"}})));
        // Holding the join's reply keeps the dialog in its joining state long enough to check that
        // both buttons are disabled.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/members/join", Reply::json(200, R"({"ok":true})").heldBy(gate));
        peer->route("POST", "/me/servers/s1", Reply::json(201, "{}"));
        QStringList joined;
        auto run = JoinDialog::run(
            fx->session(), host.get(), [this](const QString &t) { toasts << t; },
            [&joined](const QString &id) { joined << id; });
        JoinDialog *dialog = openDialog<JoinDialog>(host.get());
        // Spaces around a full link: the lookup route above answers only for `Zz9x`, and the body
        // check at the end shows that the same bare code was sent with the join.
        typeCode(dialog, QStringLiteral("  https://app.vebrin.chat/invite/Zz9x "));
        click(dialog->joinButton());
        QVERIFY(peer->waitForRequests("POST", "/members/join", 1));
        QVERIFY(dialog->joining());
        QVERIFY(!dialog->joinButton()->isEnabled());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        gate->open();
        await(std::move(run));
        QCOMPARE(joined, QStringList{"s1"});
        QCOMPARE(toasts, QStringList{"Joined server: Tea"});
        QCOMPARE(json::parse(peer->requests("POST", "/members/join").first().body)->value("code", std::string()),
                 std::string("Zz9x"));
    }

    // The dialog is destroyed while the join is on its way. The join still completes and the
    // server is still added to the account, but neither the snack bar nor the selection runs.
    void closingWhileJoiningRunsNothing()
    {
        peer->route(
            "GET", "/invites/AbCd1234",
            Reply::json(200, json::dump(Json{{"server_id", "s1"}, {"api_url", peer->baseUrl().toStdString()}})));
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/members/join", Reply::json(200, R"({"ok":true})").heldBy(gate));
        peer->route("POST", "/me/servers/s1", Reply::json(201, "{}"));
        QStringList joined;
        auto run = JoinDialog::run(
            fx->session(), host.get(), [this](const QString &t) { toasts << t; },
            [&joined](const QString &id) { joined << id; });
        JoinDialog *dialog = openDialog<JoinDialog>(host.get());
        typeCode(dialog, QStringLiteral("AbCd1234"));
        click(dialog->joinButton());
        QVERIFY(peer->waitForRequests("POST", "/members/join", 1));
        delete dialog;
        // Awaited while the join's reply is still held, which shows that the run ends with its
        // dialog and does not wait for the server.
        await(std::move(run));
        gate->open();
        // This request follows the join's answer, so waiting for it also makes sure the two empty
        // checks below look at a finished join and not at one still pending.
        QVERIFY(peer->waitForRequests("POST", "/me/servers/s1", 1));
        QVERIFY(joined.isEmpty());
        QVERIFY(toasts.isEmpty());
    }

    void joinDialogPictures()
    {
        testsupport::saveScreens(QStringLiteral("join-dialog"), [this] {
            auto *dialog = new JoinDialog(fx->session());
            QTest::keyClicks(dialog->field(), QStringLiteral("bad code!"));
            // The button's own click() fires at once and needs no mouse position, which suits a
            // dialog that has not been shown yet.
            dialog->joinButton()->click();
            return dialog;
        });
    }
};

VEBRIN_TEST(TestAddServer)
#include "add_server_test.moc"
