// The offgrid root and the session entry's navigation against a scripted self-hosted server: the
// welcome landing without a session; a sign-in through the connect dialog shows the session page,
// announces a replaced account and puts the forced password change on top; a sign-in from the
// sign-in panel leaves the offgrid root as the only screen below the forced one; leaving brings
// the sign-in gate back at once.
#include <QPushButton>

#include "kit/controls/toasts/toast_messenger.h"
#include "app/root/least_screens.h"
#include "app/root/session_root.h"
#include "core/context/app_context.h"
#include "core/services/app_mode.h"
#include "core/services/offgrid_server_store.h"
#include "app/root/auth_gate.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_change_password_screen.h"
#include "features/auth/offgrid/offgrid_connect_panel.h"
#include "features/auth/offgrid/offgrid_dialog_chrome.h"
#include "features/auth/offgrid/offgrid_flow_host.h"
#include "features/auth/offgrid/offgrid_welcome_landing.h"
#include "features/auth/offgrid/offgrid_widgets.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "features/home/home_screen.h"
#include "features/home/side_drawer.h"
#include "offgrid_ui_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace ogtest;
using testpeer::Reply;

namespace {
// Builds the one answer body that both /auth/login and /auth/register give here. The access token
// lives for 3600 seconds and its sub is the same id as user.id, so "u-1" also yields the refresh
// token "refresh-u-1". The user object carries no name, so a name the tests later find on a
// bookmark has to come from what was typed or saved. mustChange decides whether the forced
// password screen follows the sign-in.
QByteArray authAnswer(const QString &userId, bool mustChange)
{
    const Json answer{{"access_token", testsupport::jwtExpiringIn(3600, Json{{"sub", userId}})},
                      {"refresh_token", "refresh-" + userId},
                      {"user", Json{{"id", userId}, {"must_change_password", mustChange}}}};
    return json::dump(answer);
}

void serveServer(Env &env)
{
    // infoJson hands out finished bytes, so they are parsed again to add the owner. With an owner
    // on record the sign-in has no reason to refresh the info;
    // closingTheScreenDuringSignInActivatesNothing leaves owner_id out to get exactly that
    // refresh.
    Json info = *json::parse(infoJson(QStringLiteral("open")));
    info["owner_id"] = "owner-1";
    env.peer.route("GET", QStringLiteral("/info"), Reply::json(200, json::dump(info)));
}

// Types the address, connects and signs in as `name` on the connect screen shown in `dialog`.
// The home window the gate shows for its session, or nullptr.
HomeScreen *homeOf(OffgridGate *gate)
{
    // Takes a null gate, a gate without a session root and a root showing some other screen, and
    // answers nullptr for each. That lets callers pass a failed qobject_cast straight in and poll
    // this from QTRY_VERIFY until the home window appears.
    SessionRoot *root = gate ? gate->sessionRoot() : nullptr;
    return root ? qobject_cast<HomeScreen *>(root->navigator()->current()) : nullptr;
}

// The home window's account row; a narrow window keeps it in the start drawer, opened here first.
void showAccountRow(HomeScreen *home)
{
    // On a wide window the row is already on show, and the menu button is not needed. On a narrow
    // one the drawer's animation is finished at once, so the click that follows meets a button in
    // its final place.
    if (!home->isNarrow())
        return;
    click(home->findChild<QAbstractButton *>(QStringLiteral("app_bar_menu")));
    home->startDrawer()->finishAnimation();
}

// Expects a visible dialog whose current step is the connect screen, with /info and /auth/login
// already routed on the peer. It returns right after submitting, so the caller has to wait for the
// outcome itself.
void signInThroughDialog(Env &env, OffgridDialog *dialog, const QString &name)
{
    auto *screen = qobject_cast<ConnectServerScreen *>(dialog->steps().current());
    QVERIFY(screen);
    type(screen->addressField(), env.typed());
    click(screen->connectButton());
    // The info comes from the peer's /info answer through the event loop; the sign-in button is
    // used only once it is there.
    QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), 8000);
    click(screen->signInButton());
    // Ends the step change so that current() is the login screen and its fields take the typed
    // keys.
    dialog->steps().finishTransitions();
    auto *login = qobject_cast<ServerLoginScreen *>(dialog->steps().current());
    QVERIFY(login);
    type(login->usernameField(), name);
    type(login->passwordField(), QStringLiteral("a long password"));
    click(login->submitButton());
}
} // namespace

class TestOffgridGate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { testsupport::app().mode().reset(); }
    void cleanup()
    {
        // The mode belongs to the application object that all tests share, not to the context
        // inside Env, so a test ending in offgrid mode would pass it on to the next.
        testsupport::app().mode().reset();
        // The tests register env.navigator as the static root, and it is destroyed with their
        // local Env. Clearing the root keeps the next test from finding a dangling pointer.
        Navigator::setRoot(nullptr);
    }

    void connectDialogResultIsHandledByTheGate()
    {
        Env env;
        serveServer(env);
        Navigator::setRoot(env.navigator);
        ToastMessenger::install(env.window.get());
        // An earlier account of this server is on record.
        OffgridBookmark saved;
        saved.url = env.peer.baseUrl();
        // Same address as the peer but another id than the "u-ada" who signs in below: that is
        // what makes this a replaced account, announced by its old name "grace".
        saved.userId = QStringLiteral("old-user");
        saved.username = QStringLiteral("grace");
        env.fx.app().offgridServers().upsertNow(saved);
        // Entered before the gate is built and without any session, so the gate's content is the
        // welcome landing and not a session root.
        testsupport::await(env.fx.app().offgrid().enterOffgridMode());
        auto *gate = env.show(new OffgridGate(env.fx.app()));
        auto *landing = qobject_cast<OffgridWelcomeLanding *>(gate->content());
        QVERIFY(landing);
        QCOMPARE(landing->titleText(), QStringLiteral("Your servers"));

        env.peer.route("POST", QStringLiteral("/auth/login"),
                       Reply::json(200, authAnswer(QStringLiteral("u-ada"), true)));
        // Watching starts before the first click, so the count of exactly one further down covers
        // the whole sign-in.
        QSignalSpy toasts(ToastMessenger::of(env.window.get()), &ToastMessenger::toastShown);
        click(landing->connectCard());
        OffgridDialog *dialog = nullptr;
        // The dialog opens some time after the click; the assignment inside the condition keeps
        // the pointer from the try that succeeded.
        QTRY_VERIFY((dialog = shownTop<OffgridDialog>()) != nullptr);
        signInThroughDialog(env, dialog, QStringLiteral("ada"));

        // The forced screen is looked for on the window's own navigator, above the gate. The home
        // window sits in the navigator inside the gate's session root, which is why homeOf can
        // find it although it is covered.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OffgridChangePasswordScreen *>(env.navigator->current()), 8000);
        QVERIFY(!shownTop<OffgridDialog>());
        HomeScreen *home = homeOf(gate);
        QVERIFY(home);
        QVERIFY(home->controller().isOffgrid());
        // Polled, as the name may reach the title later than the home window itself appears.
        QTRY_VERIFY2(home->titleText().contains(QStringLiteral("ada")), qPrintable(home->titleText()));
        QCOMPARE(toasts.count(), 1);
        QVERIFY(toasts.first().first().toString().contains(QStringLiteral("grace")));
        // The two routes are the gate pushed by show() and the password screen. The dialog left no
        // route behind.
        QCOMPARE(env.navigator->routeNames().size(), 2);
        QVERIFY(static_cast<OffgridChangePasswordScreen *>(env.navigator->current())->isForced());
        // A forced screen refuses to be popped, so the user cannot get past it to the home window.
        QVERIFY(!env.navigator->pop());
    }

    void signInFromThePanelMakesTheOffgridRootTheOnlyScreen_data()
    {
        // Both rows run the same registration and differ only in the flag the server sends back.
        // The expected depth and top screen are worked out from that flag.
        QTest::addColumn<bool>("mustChange");
        QTest::newRow("plain") << false;
        QTest::newRow("must change password") << true;
    }
    void signInFromThePanelMakesTheOffgridRootTheOnlyScreen()
    {
        QFETCH(bool, mustChange);
        Env env;
        serveServer(env);
        Navigator::setRoot(env.navigator);
        // Gives the stack something to lose: "below" and the panel's own route are both there
        // before the sign-in, so finding offgrid_gate at the bottom afterwards proves that the
        // stack was replaced and not merely added to.
        env.navigator->push({QStringLiteral("below"), [] { return new QWidget; }, RouteTransition::none});
        auto *panel = env.show(new OffgridConnectPanel(env.fx.app()));
        env.peer.route("POST", QStringLiteral("/auth/register"),
                       Reply::json(201, authAnswer(QStringLiteral("u-1"), mustChange)));
        type(panel->connectScreen()->addressField(), env.typed());
        click(panel->connectScreen()->connectButton());
        QTRY_VERIFY_WITH_TIMEOUT(panel->connectScreen()->info().has_value(), 8000);
        click(panel->connectScreen()->createAccountButton());
        auto *reg = qobject_cast<ServerRegisterScreen *>(panel->stepScreen());
        type(reg->usernameField(), QStringLiteral("ada"));
        type(reg->passwordField(), QStringLiteral("a long password"));
        type(reg->confirmField(), QStringLiteral("a long password"));
        click(reg->submitButton());
        // first() is the bottom of the stack. Waiting for the name there works for both rows,
        // whereas current() is the password screen in one of them.
        QTRY_VERIFY_WITH_TIMEOUT(env.navigator->routeNames().first() == QLatin1String("offgrid_gate"), 8000);
        // A plain account leaves the gate alone, depth 1; with mustChange the forced screen lies
        // on top of it, depth 2.
        QCOMPARE(env.navigator->depth(), mustChange ? 2 : 1);
        QCOMPARE(bool(qobject_cast<OffgridChangePasswordScreen *>(env.navigator->current())), mustChange);
        QVERIFY(testsupport::app().mode().value() == AppMode::offgrid);
        // The token store must point at the self-hosted server, or later calls would take the new
        // tokens elsewhere.
        QCOMPARE(env.fx.tokens().baseUrl().value_or(QString()), env.peer.baseUrl());
        const auto bookmark = env.fx.app().offgridServers().byUrlNow(env.peer.baseUrl());
        QVERIFY(bookmark);
        // The server's answer holds only the id, so "ada" here is the name typed into the form,
        // while "u-1" below comes from the answer.
        QCOMPARE(bookmark->username.value_or(QString()), QStringLiteral("ada"));
        QCOMPARE(bookmark->userId, QStringLiteral("u-1"));

        // Leaving: the sign-in gate alone, without animation; the bookmark stays.
        if (mustChange)
            return;
        // Only the plain row gets this far, because with a forced change current() would not be
        // the gate. The transition is ended first so that the clicks land on settled widgets.
        env.navigator->finishTransitions();
        HomeScreen *home = homeOf(qobject_cast<OffgridGate *>(env.navigator->current()));
        QVERIFY(home);
        showAccountRow(home);
        click(home->leaveOffgridButton());
        // The sign-in gate comes from the roots that Env installs with installModeRoots; without
        // that call leaving would have no root to show.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<AuthGate *>(env.navigator->current()), 8000);
        QCOMPARE(env.navigator->depth(), 1);
        QVERIFY(!env.navigator->isAnimating());
        QVERIFY(testsupport::app().mode().value() == AppMode::core);
        QVERIFY(env.fx.app().offgridServers().byUrlNow(env.peer.baseUrl()));
    }

    // Offgrid mode without a session (switched on again, or at the next start) lists the saved
    // servers; a card signs in again with the saved name filled in; the home window signs out to
    // that list and the bookmark stays.
    void savedServerIsListedSignsInAndSignsOut()
    {
        Env env;
        serveServer(env);
        Navigator::setRoot(env.navigator);
        testsupport::await(env.fx.app().offgrid().enterOffgridMode());
        {
            // The first gate is built with no bookmark on record and stays on the stack, covered
            // by the second gate pushed further down.
            auto *empty = env.show(new OffgridGate(env.fx.app()));
            auto *landing = qobject_cast<OffgridWelcomeLanding *>(empty->content());
            QVERIFY(landing);
            QCOMPARE(landing->titleText(), QStringLiteral("No servers yet"));
            QVERIFY(landing->savedServerCards().isEmpty());
        }
        OffgridBookmark saved;
        saved.url = env.peer.baseUrl();
        saved.name = QStringLiteral("Test Server");
        saved.userId = QStringLiteral("u-ada");
        saved.username = QStringLiteral("ada");
        env.fx.app().offgridServers().upsertNow(saved);
        auto *gate = env.show(new OffgridGate(env.fx.app()));
        auto *landing = qobject_cast<OffgridWelcomeLanding *>(gate->content());
        QVERIFY(landing);
        QCOMPARE(landing->titleText(), QStringLiteral("Your servers"));
        QCOMPARE(landing->savedServerCards().size(), 1);
        // The card's label joins the saved server name and the saved username, so both fields of
        // the bookmark are needed for this text.
        QCOMPARE(landing->savedServerCards().first()->text(), QStringLiteral("Test Server · ada"));

        env.peer.route("POST", QStringLiteral("/auth/login"),
                       Reply::json(200, authAnswer(QStringLiteral("u-ada"), false)));
        click(landing->savedServerCards().first());
        // A QPointer turns null by itself if the dialog is deleted, so it never points at a dialog
        // that has closed.
        QPointer<OffgridDialog> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<OffgridDialog>()) != nullptr, 8000);
        auto *login = qobject_cast<ServerLoginScreen *>(dialog->steps().current());
        QVERIFY(login);
        // The name is already in place, so only the password is typed before submitting.
        QCOMPARE(login->usernameField()->text(), QStringLiteral("ada"));
        type(login->passwordField(), QStringLiteral("a long password"));
        click(login->submitButton());
        QTRY_VERIFY_WITH_TIMEOUT(homeOf(gate), 8000);
        QVERIFY(env.fx.tokens().isAuthenticated());

        showAccountRow(homeOf(gate));
        click(homeOf(gate)->signOutButton());
        // Signing out asks first. The question's accept() stands for the user's yes, and the
        // session is still there until then.
        QTRY_VERIFY(homeOf(gate)->signOutQuestion() && homeOf(gate)->signOutQuestion()->isVisible());
        homeOf(gate)->signOutQuestion()->accept();
        // The same gate object swaps its content back to the landing; no new gate is pushed.
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<OffgridWelcomeLanding *>(gate->content()), 8000);
        QVERIFY(!env.fx.tokens().isAuthenticated());
        // Signing out differs from leaving: the session is gone but the mode stays offgrid,
        // whereas the leave button also returns to core.
        QVERIFY(testsupport::app().mode().value() == AppMode::offgrid);
        QCOMPARE(static_cast<OffgridWelcomeLanding *>(gate->content())->savedServerCards().size(), 1);
        QCOMPARE(env.fx.app().offgridServers().byUrlNow(env.peer.baseUrl())->username.value_or(QString()),
                 QStringLiteral("ada"));
    }

    void savedServerLoginDialog()
    {
        Env env;
        serveServer(env);
        OffgridBookmark saved;
        saved.url = env.peer.baseUrl();
        saved.username = QStringLiteral("ada");
        using Result = std::optional<std::optional<OffgridSessionResult>>;
        // Result has two layers: the outer optional is filled when the dialog call has finished,
        // the inner one when it produced a session. The lambda captures nothing and takes the
        // bookmark and the shared result by value, so the suspended coroutine keeps its own
        // copies.
        const auto open = [](QWidget *w, AppContext *app, OffgridBookmark b,
                             std::shared_ptr<Result> out) -> QCoro::Task<> {
            auto showing = showServerLoginDialog(w, *app, std::move(b));
            *out = co_await std::move(showing);
        };

        // A server that cannot be reached: no dialog, nothing.
        OffgridBookmark gone = saved;
        gone.url = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        auto failed = std::make_shared<Result>();
        auto first = open(env.window.get(), &env.fx.app(), gone, failed);
        QTRY_VERIFY_WITH_TIMEOUT(failed->has_value(), 8000);
        // Finished, yet without a session: the outer layer is set and the inner one is empty.
        QVERIFY(!failed->value());
        QVERIFY(!shownTop<OffgridDialog>());

        // A reachable one: its sign-in screen with close from the start, the saved name filled in.
        env.fx.app().offgridServers().upsertNow(saved);
        auto closed = std::make_shared<Result>();
        auto second = open(env.window.get(), &env.fx.app(), saved, closed);
        QPointer<OffgridDialog> dialog;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<OffgridDialog>()) != nullptr, 8000);
        auto *login = qobject_cast<ServerLoginScreen *>(dialog->steps().current());
        QVERIFY(login);
        QCOMPARE(login->usernameField()->text(), QStringLiteral("ada"));
        // The login screen is the dialog's first step, so there is nothing to go back to and the
        // header offers close.
        QVERIFY(!login->findChild<OffgridDialogHeader *>()->showsBack());
        click(login->registerButton());
        dialog->steps().finishTransitions();
        auto *reg = qobject_cast<ServerRegisterScreen *>(dialog->steps().current());
        QVERIFY(reg);
        QVERIFY(!reg->findChild<OffgridDialogHeader *>()->showsBack()); // replaced, so still close
        // Escape on the replaced step must still finish the awaited call, again with an empty
        // inner result, instead of leaving it pending.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTRY_VERIFY(closed->has_value());
        QVERIFY(!closed->value());
    }

    void closingTheScreenDuringSignInActivatesNothing()
    {
        Env env;
        Json info = *json::parse(infoJson(QStringLiteral("open")));
        // The 300 ms delay holds back the refresh that follows the login answer, which leaves time
        // to remove the screen between the two.
        env.peer.route("GET", QStringLiteral("/info"), Reply::json(200, json::dump(info)).delay(300));
        env.peer.route("POST", QStringLiteral("/auth/login"),
                       Reply::json(200, authAnswer(QStringLiteral("u-1"), false)));
        // Parsed from the same info without owner_id, so the login screen starts out not knowing
        // the owner and has to ask again.
        const OffgridServerInfo known = OffgridServerInfo::fromJson(env.peer.baseUrl(), info);
        auto *login = env.show(new ServerLoginScreen(env.fx.app(), known, QString()));
        type(login->usernameField(), QStringLiteral("ada"));
        type(login->passwordField(), QStringLiteral("a long password"));
        click(login->submitButton());
        // The info refresh (no owner known) is under way when the screen goes.
        QVERIFY(env.peer.waitForRequests("POST", QStringLiteral("/auth/login"), 1));
        // Takes the login screen off the stack while its sign-in is still waiting for /info.
        env.navigator->replaceAll({QStringLiteral("other"), [] { return new QWidget; }, RouteTransition::none});
        QApplication::processEvents();
        QTest::qWait(600); // room for the abandoned sign-in to land, which must change nothing
        // The 600 ms wait is twice the delayed answer, so by now the sign-in had its chance. Mode,
        // tokens, bookmarks and routes are each checked, since a successful sign-in changes all
        // four.
        QVERIFY(testsupport::app().mode().value() == AppMode::core);
        QVERIFY(!env.fx.tokens().isAuthenticated());
        QVERIFY(!env.fx.app().offgridServers().byUrlNow(env.peer.baseUrl()));
        QCOMPARE(env.navigator->routeNames(), QStringList{QStringLiteral("other")});
    }
};

VEBRIN_TEST(TestOffgridGate)
#include "offgrid_gate_test.moc"
