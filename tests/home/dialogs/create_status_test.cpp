// The create dialog (blank names refused, re-rolls never repeat the field), both creation flows
// against a scripted server (the self-hosted token shown before the flow lets go, failures logged
// without the reply), and the status menu (rows, bold current, pick, dismiss, placement).
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

#include "await.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "features/home/create_server_dialog.h"
#include "features/home/home_skeletons.h"
#include "features/servers/server_premiere.h"
#include "features/home/status_menu.h"
#include "log_capture.h"
#include "manual_timers.h"
#include "peer_session.h"
#include "screens.h"
#include "test_peer.h"
#include "test_registry.h"
#include "ui_input.h"

using testpeer::Reply;
using testsupport::await;
using testsupport::click;

namespace {
// Waits for a visible T anywhere below `host`, since findChild searches the whole tree. That
// matters where a flow is started from a nested view but its dialog belongs to the window. After a
// timeout the result can be null, so some callers verify it.
template <typename T> T *openDialogCreateStatus(QWidget *host)
{
    T *found = nullptr;
    // Wrapped in a void lambda because the macro returns without a value when it fails.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = host->findChild<T *>()) != nullptr && found->isVisible(), 5000); }();
    return found;
}
} // namespace

// The creation tests start a flow as a task, answer its dialogs as they appear, and only then
// await the task. What the flow reported is gathered through the hooks into `toasts` and
// `created`, which init() empties for each test.
class TestCreateAndStatus : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<QWidget> host;
    QStringList toasts;
    // One entry for each call of the `created` hook. It is a list and not a single value, so a
    // comparison with one id also proves that the hook ran just once.
    QList<std::optional<QString>> created;

    // Hooks that record instead of acting; the guide's link is swallowed. `whenReady` is left
    // unset here, and freeTierCreatesAndSelects sets it on its own copy. The lambdas hold `this`,
    // so flows have to end within the test.
    server_creation::Hooks hooks()
    {
        server_creation::Hooks h;
        h.toast = [this](const QString &t) { toasts << t; };
        h.created = [this](const std::optional<QString> &id) { created << id; };
        h.openGuide = [](const QUrl &) {};
        return h;
    }

private Q_SLOTS:
    void initTestCase() { testsupport::screensHost(); }
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
        host = std::make_unique<QWidget>();
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(1000, 700);
        host->show();
        toasts.clear();
        created.clear();
    }
    void cleanup()
    {
        // Dialogs below the host use the session, so they are destroyed before it stops.
        host.reset();
        stopPeerSession();
    }

    void blankNameIsRefused()
    {
        CreateServerDialog dialog(QStringLiteral("Ada"));
        dialog.show();
        QVERIFY(!dialog.nameField()->text().isEmpty()); // starts with a suggestion, all selected
        QCOMPARE(dialog.nameField()->selectedText(), dialog.nameField()->text());
        // The suggestion is fully selected, so these three spaces replace it and leave a name that
        // is blank but not empty.
        QTest::keyClicks(dialog.nameField(), QStringLiteral("   "));
        click(dialog.okButton());
        QCOMPARE(dialog.nameError(), QStringLiteral("Server name cannot be empty"));
        QVERIFY(dialog.isVisible());
        // Typed after the spaces, so the field now holds "   Den". The choice further down is
        // "Den", which shows that the name is trimmed.
        QTest::keyClicks(dialog.nameField(), QStringLiteral("Den"));
        QCOMPARE(dialog.nameError(), QString());
        // Clicks ten pixels from the left edge at half height instead of the middle of the widget.
        // The switch starts on, so this one click makes the server private.
        QTest::mouseClick(dialog.publicSwitch(), Qt::LeftButton, {}, QPoint(10, dialog.publicSwitch()->height() / 2));
        click(dialog.okButton());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.choice().name, QStringLiteral("Den"));
        QVERIFY(!dialog.choice().isPublic);
        // The limit sits on the field itself, so longer input is cut while typing.
        QVERIFY(dialog.nameField()->maxLength() == 100);
    }

    void rerollNeverRepeats_data()
    {
        QTest::addColumn<QString>("myName");
        QTest::newRow("with a name") << "Ada";
        QTest::newRow("vowel name") << "Otto";
        QTest::newRow("without a name") << "";
    }
    // Compares each suggestion only with the one just before it. An older one may come back later
    // without failing the test.
    void rerollNeverRepeats()
    {
        QFETCH(QString, myName);
        // The empty string in the data stands for no name at all and is passed on as nullopt.
        CreateServerDialog dialog(myName.isEmpty() ? std::nullopt : std::optional<QString>(myName));
        dialog.show();
        if (myName.isEmpty())
            QVERIFY(dialog.nameField()->text().at(0).isUpper());
        QString previous = dialog.nameField()->text();
        // One roll could differ from the last by luck, so the dice are clicked forty times in a
        // row.
        for (int i = 0; i < 40; ++i) {
            click(dialog.diceButton());
            const QString now = dialog.nameField()->text();
            QVERIFY2(now != previous, qPrintable(now));
            QVERIFY(!now.isEmpty());
            // The new suggestion is selected again after each roll, so typing still replaces it as
            // a whole.
            QCOMPARE(dialog.nameField()->selectedText(), now);
            previous = now;
        }
    }

    // Follows the flow through its three dialogs: the name is asked, a busy dialog covers the
    // registration, and the token is shown. The new id is handed on only once the token dialog is
    // closed, because by then the user has had the chance to copy it.
    void selfHostedShowsTheTokenOnce()
    {
        const QString token = QStringLiteral("srv_tok_0123456789abcdef");
        // Keeps the registration unanswered while the busy dialog is examined.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/servers",
                    Reply::json(201, json::dump(Json{{"server", {{"id", "s7"}, {"name", "Den"}}},
                                                     {"token", token.toStdString()}}))
                        .heldBy(gate));
        peer->route("POST", "/me/servers/s7", Reply::json(201, "{}"));
        peer->route("POST", "/channels", Reply::json(201, "{}"));
        // Capturing starts before the flow does, so the token check at the end covers every line
        // the flow writes.
        testsupport::LogCapture log;
        auto run = server_creation::createSelfHosted(fx->session(), host.get(), hooks());
        CreateServerDialog *ask = openDialogCreateStatus<CreateServerDialog>(host.get());
        QVERIFY(ask);
        ask->nameField()->selectAll();
        QTest::keyClicks(ask->nameField(), QStringLiteral("Den"));
        click(ask->okButton());
        QVERIFY(peer->waitForRequests("POST", "/servers", 1));
        // While the registration runs a dialog holds the window that cannot be dismissed.
        QWidget *busy = nullptr;
        QTRY_VERIFY((busy = host->findChild<QDialog *>(QStringLiteral("create_server_busy"))) && busy->isVisible());
        // Escape rejects an ordinary QDialog, so the busy dialog has to refuse it, or the window
        // could be used in the middle of a registration.
        QTest::keyClick(busy, Qt::Key_Escape);
        QVERIFY(busy->isVisible());
        gate->open();
        ServerSetupInfoDialog *info = openDialogCreateStatus<ServerSetupInfoDialog>(host.get());
        QVERIFY(info);
        QCOMPARE(info->tokenLabel()->text(), token);
        click(info->copyButton());
        QCOMPARE(QApplication::clipboard()->text(), token);
        QCOMPARE(toasts, QStringList{"Copied"});
        QVERIFY(created.isEmpty()); // not before the dialog is closed
        click(info->closeButton());
        await(std::move(run));
        QCOMPARE(created, (QList<std::optional<QString>>{QStringLiteral("s7")}));
        // `is_public` is true because the switch was not touched.
        QCOMPARE(*json::parse(peer->requests("POST", "/servers").first().body),
                 (Json{{"name", "Den"}, {"api_url", ""}, {"is_public", true}}));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(token), qPrintable(line));
        testsupport::saveScreens(QStringLiteral("server-setup-info"),
                                 [token] { return new ServerSetupInfoDialog(token, {}, {}); });
        testsupport::saveScreens(QStringLiteral("create-server-dialog"),
                                 [] { return new CreateServerDialog(QStringLiteral("Ada")); });
    }

    // `view` is only a child of the host. Dialogs parented to it would be destroyed together with
    // it, so finding the token dialog below `host` after the delete shows that it hangs on the
    // window.
    void tokenShownWhenTheOpeningViewIsGone()
    {
        // The view that opened the flow goes while the registration runs; the token still shows
        // under the window.
        auto view = new QWidget(host.get());
        view->show();
        auto gate = std::make_shared<testpeer::Gate>();
        peer->route("POST", "/servers", Reply::json(201, R"({"server":{"id":"s8"},"token":"tok-late"})").heldBy(gate));
        peer->route("POST", "/me/servers/s8", Reply::json(201, "{}"));
        peer->route("POST", "/channels", Reply::json(201, "{}"));
        auto run = server_creation::createSelfHosted(fx->session(), view, hooks());
        CreateServerDialog *ask = openDialogCreateStatus<CreateServerDialog>(host.get());
        click(ask->okButton());
        QVERIFY(peer->waitForRequests("POST", "/servers", 1));
        // Deleted after the request has arrived and before its answer, so the flow resumes with
        // its opener already gone.
        delete view;
        gate->open();
        ServerSetupInfoDialog *info = openDialogCreateStatus<ServerSetupInfoDialog>(host.get());
        QVERIFY(info);
        QCOMPARE(info->tokenLabel()->text(), QStringLiteral("tok-late"));
        click(info->closeButton());
        await(std::move(run));
        QCOMPARE(created, (QList<std::optional<QString>>{QStringLiteral("s8")}));
    }

    // `tok_LEAK` is planted wherever a careless log line could pick it up: in the error text, in a
    // token field and in a body that is not JSON. The toast may repeat the server's text, but the
    // log may hold only the status and the code.
    void failedCreationLogsNoBody_data()
    {
        QTest::addColumn<bool>("freeTier");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("logLine");
        QTest::addColumn<QString>("toast");
        QTest::newRow("self-hosted refused")
            << false << 403 << QByteArray(R"({"error":"Nope tok_LEAK","code":"FORBIDDEN","token":"tok_LEAK"})")
            << "Error creating server: 403 FORBIDDEN"
            << "Nope tok_LEAK";
        // A body that is not JSON has no code to log, so the line says "(no code)" and the toast
        // shows the raw body.
        QTest::newRow("self-hosted, raw body")
            << false << 422 << QByteArray("<html>tok_LEAK</html>") << "Error creating server: 422 (no code)"
            << "<html>tok_LEAK</html>";
        QTest::newRow("free tier refused")
            << true << 403
            << QByteArray(R"({"error":"You already have 3 free servers","code":"FREE_TIER_LIMIT_REACHED"})")
            << "Error creating free-tier server: 403 FREE_TIER_LIMIT_REACHED"
            << "You already have 3 free servers";
        // A success without a server in it counts as a failure. The log shows 500 although the
        // peer answered 201, because the flow sets that status itself.
        QTest::newRow("free tier, bad answer")
            << true << 201 << QByteArray(R"({"nothing":true})") << "Error creating free-tier server: 500 (no code)"
            << "invalid server response";
    }
    void failedCreationLogsNoBody()
    {
        QFETCH(bool, freeTier);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, logLine);
        QFETCH(QString, toast);
        peer->route("POST", "/servers", Reply::json(status, body));
        testsupport::LogCapture log;
        auto run = freeTier ? server_creation::createFreeTier(fx->session(), host.get(), hooks())
                            : server_creation::createSelfHosted(fx->session(), host.get(), hooks());
        CreateServerDialog *ask = openDialogCreateStatus<CreateServerDialog>(host.get());
        click(ask->okButton());
        // After the name dialog nothing more is clicked, so a failed flow must end on its own or
        // this await would not return.
        await(std::move(run));
        QVERIFY2(log.contains(logLine), qPrintable(log.lines().join(QLatin1Char('\n'))));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("tok_LEAK")), qPrintable(line));
        QCOMPARE(toasts, QStringList{toast});
        QVERIFY(created.isEmpty());
        QVERIFY(!host->findChild<ServerSetupInfoDialog *>());
    }

    // The premiere leaves only when two things have happened: the new server's view reports ready
    // and the least showing time has run out. The test holds both and releases them one after the
    // other.
    void freeTierCreatesAndSelects()
    {
        peer->route("POST", "/servers",
                    Reply::json(201, json::dump(Json{{"server", {{"id", "s9"}, {"api_url", "https://x.test"}}}})));
        peer->route("POST", "/me/servers/s9", Reply::json(201, "{}"));
        // The premiere hands the new id on, waits for its view and stays at least its least time.
        testsupport::ManualTimers timers;
        server_creation::Hooks withReady = hooks();
        std::function<void()> ready;
        // Keeps the callback instead of calling it, so the view becomes ready when the test says
        // so.
        withReady.whenReady = [&ready](const QString &, std::function<void()> fn) { ready = std::move(fn); };
        bool done = false;
        auto run = server_creation::createFreeTier(fx->session(), host.get(), withReady);
        // Awaiting `run` directly would block here, while the test still has to click, report
        // ready and fire the timer. This wrapper notes the end in `done` instead. The lambda is a
        // named variable because a coroutine lambda reads its captures from the closure object,
        // which must therefore outlive it.
        auto watching = [&]() -> QCoro::Task<> {
            co_await std::move(run);
            done = true;
        };
        auto watcher = watching();
        CreateServerDialog *ask = openDialogCreateStatus<CreateServerDialog>(host.get());
        ask->nameField()->selectAll();
        // The spaces around the name are typed on purpose: the request at the end must carry plain
        // "Grove".
        QTest::keyClicks(ask->nameField(), QStringLiteral(" Grove "));
        click(ask->okButton());
        QTRY_VERIFY(ready);
        QVERIFY(host->findChild<ServerPremiere *>());
        // The id is handed on while the premiere still covers the window, so the view can load
        // behind it. Were it held back until the end, the view could never become ready.
        QCOMPARE(created, (QList<std::optional<QString>>{QStringLiteral("s9")}));
        ready();
        QVERIFY(timers.fire(ServerPremiere::kLeastShown));
        QTRY_VERIFY(done);
        QTRY_VERIFY(!host->findChild<ServerPremiere *>());
        // Still a single entry, so the end of the premiere does not report the id a second time.
        QCOMPARE(created, (QList<std::optional<QString>>{QStringLiteral("s9")}));
        QCOMPARE(*json::parse(peer->requests("POST", "/servers").first().body),
                 (Json{{"name", "Grove"}, {"tier", "free"}, {"is_public", true}}));
    }

    void statusMenuRows_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("tap");
        // An empty `tap` closes the menu without a pick, and the empty `picked` beside it is how a
        // missing result is compared.
        QTest::addColumn<QString>("picked"); // empty: dismissed
        QTest::newRow("busy current, pick invisible") << "busy"
                                                      << "offline"
                                                      << "offline";
        // Picking the status already set still returns it, which keeps it apart from a dismissal.
        QTest::newRow("pick the current again") << "online"
                                                << "online"
                                                << "online";
        QTest::newRow("pick do not disturb") << "away"
                                             << "busy"
                                             << "busy";
        QTest::newRow("dismissed") << "online"
                                   << ""
                                   << "";
    }
    void statusMenuRows()
    {
        QFETCH(QString, current);
        QFETCH(QString, tap);
        QFETCH(QString, picked);
        auto task = StatusMenu::pick(host.get(), current);
        StatusMenu *menu = nullptr;
        QTRY_VERIFY((menu = host->findChild<StatusMenu *>()) && menu->isVisible());
        // Looks at all rows and not just the current one, so a second bold row would fail as well.
        for (const StatusMenu::Row &row : StatusMenu::menuRows())
            QCOMPARE(menu->isBold(row.status), row.status == current);
        QCOMPARE(menu->row(QStringLiteral("busy"))->findChildren<QLabel *>().first()->text(),
                 QStringLiteral("Do Not Disturb"));
        // close() stands for a dismissal: the task must then finish with no value instead of
        // waiting on.
        if (tap.isEmpty())
            menu->close();
        else
            click(menu->row(tap));
        const std::optional<QString> result = await(std::move(task));
        QCOMPARE(result.value_or(QString()), picked);
    }

    void statusMenuPlacementAndPictures()
    {
        const QSize panel(280, 200);
        // The menu sits 8 from the leading edge, and its top is the window's height less 56 and
        // the panel's height: 700 - 56 - 200 = 444.
        QCOMPARE(StatusMenu::placement(QSize(1000, 700), panel, Qt::LeftToRight), QPoint(8, 700 - 56 - 200));
        // Right to left mirrors only the horizontal side: 1000 - 8 - 280 = 712, with the top still
        // at 444.
        QCOMPARE(StatusMenu::placement(QSize(1000, 700), panel, Qt::RightToLeft), QPoint(1000 - 8 - 280, 444));
        // Here the sum would be 100 - 56 - 200 = -156. The top is held at 0, so the menu starts
        // inside the window even when it is too tall for it.
        QCOMPARE(StatusMenu::placement(QSize(300, 100), panel, Qt::LeftToRight), QPoint(8, 0));
        testsupport::saveScreens(QStringLiteral("status-menu"), [] { return new StatusMenu(QStringLiteral("busy")); });
    }
};

VEBRIN_TEST(TestCreateAndStatus)
#include "create_status_test.moc"
