// The connect screen, typed into and clicked: the messages and details of failed info fetches,
// trust on first use of a self-signed certificate (the invite code kept across the retry, the
// fingerprint shown, declining), the changed-certificate dialog, the rules of closed servers and
// owner claims, and the offgrid dialog's way back by button, Escape and barrier.
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "kit/controls/buttons/kit_text.h"
#include "core/services/env.h"
#include "features/auth/offgrid/connect_server_screen.h"
#include "features/auth/offgrid/offgrid_connect_panel.h"
#include "features/auth/offgrid/offgrid_dialog_chrome.h"
#include "features/auth/offgrid/offgrid_flow_host.h"
#include "features/auth/offgrid/offgrid_widgets.h"
#include "features/auth/offgrid/server_auth_screens.h"
#include "offgrid_ui_fixture.h"
#include "screens.h"
#include "test_context.h"
#include "test_registry.h"

using namespace ogtest;
using testpeer::Reply;

namespace {
// True once an attempt has ended either way. Not being busy is not enough, because a screen that
// has not been asked to connect is idle too; info or an error text must also be there.
bool attempted(ConnectServerScreen *screen)
{
    return !screen->isBusy() && (screen->info() || !screen->errorText().isEmpty());
}
} // namespace

// Qt Test runs a slot once for each row of its "_data" partner. The 8000 ms given to the waits is
// an upper bound: each wait ends as soon as its condition holds, so a passing run does not take
// that long.
class TestOffgridConnect : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Takes a function and not a store, so the store can be looked up through
        // testsupport::app() when it is needed. This slot runs once before the tests, when no Env
        // of theirs has been built yet.
        installCertificatePinning([]() -> TrustStore & { return testsupport::app().trustStore(); });
    }

    void failedFetchShowsMessageAndDetails_data()
    {
        // Two values are not HTTP codes: 0 makes the test connect to a port where nothing listens,
        // and -1 sets a route that never answers.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message"); // {host} stands for the address as typed
        // Empty means a transport failure, whose wording is not fixed here; the test then checks
        // only the line that comes before it.
        QTest::addColumn<QString>("details");
        QTest::newRow("html page") << 200 << QByteArray("<html>hi</html>") << "{host} is not a Vebrin server"
                                   << "HTTP 200";
        QTest::newRow("503 without json") << 503 << QByteArray("down") << "Server error at {host}"
                                          << "HTTP 503";
        // The "error" string of a JSON body is appended to the status, so 404 with "nope" gives
        // "HTTP 404: nope". The 503 row has no JSON and ends at the number.
        QTest::newRow("404 json") << 404 << QByteArray(R"({"error":"nope"})") << "{host} is not a Vebrin server"
                                  << "HTTP 404: nope";
        // A 429 is worded as a server error like the 503, while a 404 is taken to mean that the
        // address is no such server at all.
        QTest::newRow("429 json") << 429 << QByteArray(R"({"error":"slow down"})") << "Server error at {host}"
                                  << "HTTP 429: slow down";
        // A well-formed 200 reply can still fail: "offgrid" is false, so info() must stay empty.
        // {url} is replaced by the peer's base URL during the comparison.
        QTest::newRow("central accounts")
            << 200 << QByteArray(R"({"server_id":"s","offgrid":false})")
            << "This server uses Vebrin accounts. Sign in with your Vebrin account instead."
            << "{url}";
        QTest::newRow("refused") << 0 << QByteArray() << "Connection refused by {host}"
                                 << "";
        QTest::newRow("no answer") << -1 << QByteArray() << "{host} did not respond"
                                   << "";
    }
    void failedFetchShowsMessageAndDetails()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        QFETCH(QString, details);
        Env env;
        QString address = env.typed();
        if (status == 0)
            address = QStringLiteral("http://127.0.0.1:%1").arg(closedPort());
        else if (status < 0) {
            // Shortens both limits to 300 ms, so that the silent peer is given up on well within
            // the 8000 ms wait below.
            env.fx.app().offgrid().setLimits(
                OffgridLimits{std::chrono::milliseconds(300), std::chrono::milliseconds(300)});
            env.peer.route("GET", QStringLiteral("/info"), Reply::noAnswer());
        } else {
            Reply reply = Reply::json(status, body);
            env.peer.route("GET", QStringLiteral("/info"), reply);
        }
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), address);
        click(screen->connectButton());
        // The attempt must already be under way when the click returns; nothing has been waited
        // for yet.
        QVERIFY(screen->isBusy());
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        QCOMPARE(screen->errorText(), QString(message).replace(QStringLiteral("{host}"), address));
        QVERIFY(!screen->info());
        QVERIFY(!screen->detailsShown());
        click(screen->detailsButton());
        QVERIFY(screen->detailsShown());
        // What was tried comes first: host, port and whether TLS was used.
        const QUrl tried(address);
        const QString triedLine =
            QStringLiteral("Tried %1, port %2, without TLS (http).").arg(tried.host()).arg(tried.port());
        if (details.isEmpty()) // a transport failure: its own text below
            QVERIFY2(screen->detailsText().startsWith(triedLine + QLatin1Char('\n')),
                     qPrintable(screen->detailsText()));
        else
            QCOMPARE(screen->detailsText(), triedLine + QLatin1Char('\n') +
                                                QString(details).replace(QStringLiteral("{url}"), env.peer.baseUrl()));
        // The self-hosting link stays while no server is shown.
        QVERIFY(screen->selfHostButton()->isVisible());
    }

    // Spaces alone count as no address. The error is expected straight after the click, without a
    // wait, because no request is made; with nothing tried there are no details to offer either.
    void blanksAskForAnAddress()
    {
        Env env;
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), QStringLiteral("   "));
        click(screen->connectButton());
        QCOMPARE(screen->errorText(), QStringLiteral("Enter a server address"));
        QVERIFY(screen->detailsButton()->isHidden());
        QCOMPARE(env.peer.count("GET", QStringLiteral("/info")), 0);
    }

    void trustOnFirstUseKeepsTheInviteCode()
    {
        // With true the peer serves TLS with a self-signed certificate, so the first connection
        // has to stop at the trust question.
        Env env(true);
        env.serveInfo();
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        // The text after the slash is an invite code, not a path: the screen has to split it off
        // before it connects.
        type(screen->addressField(), env.typed() + QStringLiteral("/AbC12"));
        click(screen->connectButton());
        CertificateDialog *dialog = nullptr;
        // The macro evaluates its condition again and again, so the assignment inside it leaves
        // the dialog pointer set once the dialog is up. A null result means it is not shown yet.
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<CertificateDialog>()) != nullptr, 8000);
        QCOMPARE(dialog->kind(), CertificateDialog::Kind::trust);
        // Host and port, 32 upper-case pairs of the peer's own digest, its issuer.
        const QString port = QString::number(QUrl(env.peer.baseUrl()).port());
        const QStringList texts = dialog->shownTexts();
        QVERIFY2(texts.contains(QStringLiteral("127.0.0.1:") + port), qPrintable(texts.join('|')));
        // Left non-const because the removal of the colons below changes it in place. The count of
        // pairs and the lookup among the shown texts must therefore come first. 32 pairs make 64
        // hex digits, the length of a SHA-256 digest.
        QString fingerprint = dialog->rejection().displayFingerprint();
        QCOMPARE(fingerprint.split(QLatin1Char(':')).size(), 32);
        QVERIFY(texts.contains(fingerprint));
        QCOMPARE(fingerprint.remove(QLatin1Char(':')).toLower(), TrustStore::digestOf(env.certificate.certificate));
        QVERIFY(texts.contains(QStringLiteral("Issued by")));
        QVERIFY(texts.contains(QStringLiteral("Valid until")));
        // The field keeps only the address; the code waits for the next step.
        QCOMPARE(screen->addressField()->text(), env.typed());

        // Confirming stores the pin and also retries by itself; the test does not click Connect a
        // second time.
        click(dialog->confirmButton());
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), 8000);
        QCOMPARE(env.peer.count("GET", QStringLiteral("/info")), 1); // the first attempt never got through TLS
        QVERIFY(env.fx.app().trustStore().pinFor(QStringLiteral("127.0.0.1:") + port));
        QCOMPARE(screen->inviteCode(), QStringLiteral("AbC12"));
        click(screen->createAccountButton());
        env.navigator->finishTransitions();
        auto *reg = qobject_cast<ServerRegisterScreen *>(env.navigator->current());
        QVERIFY(reg);
        QCOMPARE(reg->inviteField()->text(), QStringLiteral("AbC12"));
    }

    void declinedTrustShowsTheAddress_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("cancel button") << false;
        QTest::newRow("escape") << true;
    }
    // Cancel and Escape must end the same way: an error that names the address, no details, and no
    // pin left behind.
    void declinedTrustShowsTheAddress()
    {
        QFETCH(bool, byEscape);
        Env env(true);
        env.serveInfo();
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), env.typed());
        click(screen->connectButton());
        CertificateDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<CertificateDialog>()) != nullptr, 8000);
        if (byEscape)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            click(dialog->cancelButton());
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        QCOMPARE(screen->errorText(), QStringLiteral("Certificate not trusted for ") + env.typed());
        QVERIFY(screen->detailsButton()->isHidden());
        QVERIFY(!env.fx.app().trustStore().pinFor(env.typed()));
        // Looks past the store's own answer to the saved secret. It may be absent or hold other
        // entries, but it must not mention this address.
        QVERIFY(env.fx.secrets->entries.value(QStringLiteral("offgrid_cert_pins")).isEmpty() ||
                !env.fx.secrets->entries.value(QStringLiteral("offgrid_cert_pins")).contains(env.typed()));
    }

    void changedCertificate_data()
    {
        QTest::addColumn<bool>("forget");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel")
            << false
            << "The certificate for {host} is not the one you trusted. This can mean the server was "
               "reinstalled, or that something is intercepting the connection. Connecting stays "
               "blocked until you remove the old one.";
        // The confirm button of this dialog only removes the old pin; it does not accept the new
        // certificate. That takes a fresh connect, which then meets the first-use prompt.
        QTest::newRow("forget") << true << "Trusted certificate removed. Connect again to review the new one.";
    }
    void changedCertificate()
    {
        QFETCH(bool, forget);
        QFETCH(QString, message);
        Env env(true);
        env.serveInfo();
        const QString hostPort = env.typed();
        // Pins a digest of the right length, 64 hex digits, that does not belong to the peer's
        // certificate. It is awaited so that the pin is in place before the connection starts;
        // otherwise the first-use dialog could appear instead.
        QVERIFY(testsupport::await(env.fx.app().trustStore().pin(hostPort, QString(64, QLatin1Char('a')))));
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), env.typed());
        click(screen->connectButton());
        CertificateDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<CertificateDialog>()) != nullptr, 8000);
        QCOMPARE(dialog->kind(), CertificateDialog::Kind::changed);
        // The validity date belongs to the first-use dialog, so its absence also tells the two
        // kinds apart.
        QVERIFY(!dialog->shownTexts().contains(QStringLiteral("Valid until")));
        click(forget ? dialog->confirmButton() : dialog->cancelButton());
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        QCOMPARE(screen->errorText(), QString(message).replace(QStringLiteral("{host}"), hostPort));
        // Cancelling keeps the old pin, which is what goes on blocking the connection; forgetting
        // leaves no pin for this address.
        QCOMPARE(env.fx.app().trustStore().pinFor(hostPort).has_value(), !forget);
        // Neither answer retries, and no trust dialog follows.
        QTest::qWait(100); // room for a retry or a dialog, which must not come
        QVERIFY(!shownTop<CertificateDialog>());
        // The peer saw no request at all: a certificate that does not match the pin stops the
        // connection during the handshake, before any HTTP is sent.
        QCOMPARE(env.peer.count("GET", QStringLiteral("/info")), 0);
    }

    void mediaCertificateIsOfferedThenTheInfoShows_data()
    {
        QTest::addColumn<bool>("pinnedBefore"); // to another certificate
        QTest::addColumn<bool>("confirm");
        QTest::newRow("trusted") << false << true;
        QTest::newRow("declined") << false << false;
        // Never the first-use prompt over an existing pin, and Cancel keeps that pin.
        QTest::newRow("pinned to another, cancelled") << true << false;
    }
    // The info comes over plain HTTP from one peer and names a second, TLS-only peer for media.
    // Any certificate dialog here is therefore about the media address, not about the server that
    // was typed in.
    void mediaCertificateIsOfferedThenTheInfoShows()
    {
        QFETCH(bool, pinnedBefore);
        QFETCH(bool, confirm);
        Env env;
        testpeer::TestPeer media;
        const testpeer::Certificate mediaCertificate = testpeer::makeSelfSigned();
        QVERIFY(media.listen(mediaCertificate));
        // The authority is host and port together, the form under which pins are looked up, so
        // this pin is separate from one for another port on 127.0.0.1.
        const QString mediaHostPort = QUrl(media.baseUrl()).authority();
        const QString oldPin(64, QLatin1Char('a'));
        if (pinnedBefore)
            QVERIFY(testsupport::await(env.fx.app().trustStore().pin(mediaHostPort, oldPin)));
        // Starts from the fixture's info and changes a single key, so the reply stays a valid one
        // in every other respect.
        Json info = *json::parse(infoJson());
        info["livekit_url"] = QStringLiteral("wss://127.0.0.1:%1").arg(QUrl(media.baseUrl()).port());
        env.serveInfo(json::dump(info));
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), env.typed());
        click(screen->connectButton());
        CertificateDialog *dialog = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((dialog = shownTop<CertificateDialog>()) != nullptr, 8000);
        QCOMPARE(dialog->kind(), pinnedBefore ? CertificateDialog::Kind::changed : CertificateDialog::Kind::trust);
        if (!pinnedBefore)
            QVERIFY(dialog->shownTexts().contains(
                QStringLiteral("Voice and screen share, served on its own port with its own certificate.")));
        // The media address is taken from the info reply, so that reply has already arrived. The
        // screen still holds it back until the dialog is answered.
        QVERIFY(!screen->info());
        click(confirm ? dialog->confirmButton() : dialog->cancelButton());
        // Both answers lead here: declining the media certificate does not fail the connection,
        // unlike declining the server's own.
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), 8000);
        const std::optional<QString> pin = env.fx.app().trustStore().pinFor(mediaHostPort);
        // A pin remains if it was just confirmed or was there before. "declined" ends with none,
        // and the cancelled row must end with the old digest unchanged.
        QCOMPARE(pin.has_value(), confirm || pinnedBefore);
        if (pinnedBefore)
            QCOMPARE(*pin, oldPin);
    }

    void closedAndClaimRules_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("claim");
        QTest::addColumn<bool>("canRegister");
        QTest::addColumn<bool>("inviteField");
        QTest::addColumn<bool>("claimOpen");
        QTest::newRow("closed, no claim") << "closed" << false << false << false << false;
        // An open claim lets people register on a closed server, and the claim form is then
        // already unfolded. In invite mode the claim toggle is shown too, but the form starts
        // folded because the invite code is the usual way in.
        QTest::newRow("closed, claim") << "closed" << true << true << false << true;
        QTest::newRow("invite, claim") << "invite" << true << true << true << false;
        QTest::newRow("open") << "open" << false << true << false << false;
        // Modes are matched with case, so "Open" is not "open". An unknown mode falls back to
        // asking for an invite and does not open registration to everyone.
        QTest::newRow("other mode reads as invite") << "Open" << false << true << true << false;
    }
    void closedAndClaimRules()
    {
        QFETCH(QString, mode);
        QFETCH(bool, claim);
        QFETCH(bool, canRegister);
        QFETCH(bool, inviteField);
        QFETCH(bool, claimOpen);
        Env env;
        env.serveInfo(infoJson(mode, claim));
        auto *screen = env.show(new ConnectServerScreen(env.fx.app()));
        type(screen->addressField(), env.typed());
        QTest::keyClick(screen->addressField()->input(), Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        QVERIFY(screen->info());
        QVERIFY(screen->signInButton()->isVisible());
        QCOMPARE(screen->createAccountButton()->isVisible(), canRegister);
        QCOMPARE(screen->closedNote()->isVisible(), !canRegister);
        // The self-hosting link gives way once a server card is shown; after a failed fetch it
        // stays.
        QVERIFY(!screen->selfHostButton()->isVisible());

        click(screen->signInButton());
        env.navigator->finishTransitions();
        auto *login = qobject_cast<ServerLoginScreen *>(env.navigator->current());
        QVERIFY(login);
        QCOMPARE(login->registerButton()->isVisible(), canRegister);
        // A closed server without a claim offers no register button, so there is no registration
        // screen to go on to.
        if (!canRegister)
            return;
        click(login->registerButton());
        env.navigator->finishTransitions();
        auto *reg = qobject_cast<ServerRegisterScreen *>(env.navigator->current());
        QVERIFY(reg);
        QCOMPARE(reg->inviteField()->isVisible(), inviteField);
        QCOMPARE(reg->claimToggle()->isVisible(), claim);
        QCOMPARE(reg->showsClaim(), claimOpen);
        QCOMPARE(reg->claimField()->isVisible(), claimOpen);
    }

    void dialogGoesBackByButtonEscapeAndBarrier_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("button") << "button";
        QTest::newRow("escape") << "escape";
        QTest::newRow("barrier") << "barrier";
    }
    void dialogGoesBackByButtonEscapeAndBarrier()
    {
        QFETCH(QString, how);
        Env env;
        env.serveInfo(infoJson(QStringLiteral("open")));
        // Two levels of optional: the outer one is empty while the dialog is open, the inner one
        // is empty when it closed without a session. It is shared with the coroutine, so the
        // coroutine's final write stays valid even if a failed check has already left this
        // function.
        auto running = std::make_shared<std::optional<std::optional<OffgridSessionResult>>>();
        // Captures nothing on purpose: parameters are copied into the coroutine's frame, whereas
        // captures would live in the lambda object, which the coroutine does not keep alive.
        auto task = [](QWidget *w, AppContext *app,
                       std::shared_ptr<std::optional<std::optional<OffgridSessionResult>>> out) -> QCoro::Task<> {
            auto showing = showConnectServerDialog(w, *app);
            *out = co_await std::move(showing);
        };
        // The task runs at once up to its co_await and then returns here, which leaves the test
        // free to drive the dialog while it is open.
        auto started = task(env.window.get(), &env.fx.app(), running);
        // A QPointer turns null when the dialog is deleted, so the last check can accept either a
        // deleted or a hidden dialog.
        QPointer<OffgridDialog> dialog;
        QTRY_VERIFY((dialog = shownTop<OffgridDialog>()) != nullptr);
        QVERIFY(dialog->width() <= OffgridDialog::kMaxWidth);
        QVERIFY(dialog->height() <= int(env.window->height() * OffgridDialog::kMaxHeight));
        auto *screen = qobject_cast<ConnectServerScreen *>(dialog->steps().current());
        QVERIFY(screen);
        auto *header = screen->findChild<OffgridDialogHeader *>();
        QVERIFY(header && !header->showsBack());
        const auto notes = screen->findChildren<KitText *>();
        QVERIFY(std::any_of(notes.begin(), notes.end(), [](KitText *t) {
            return t->isVisible() && t->text() == QStringLiteral("Offgrid: your own server, no Vebrin account");
        }));
        type(screen->addressField(), env.typed());
        click(screen->connectButton());
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        click(screen->signInButton());
        auto *login = qobject_cast<ServerLoginScreen *>(dialog->steps().current());
        QVERIFY(login);
        dialog->steps().finishTransitions();
        auto *loginHeader = login->findChild<OffgridDialogHeader *>();
        QVERIFY(loginHeader->showsBack());
        QCOMPARE(loginHeader->button()->toolTip(), QStringLiteral("Back"));

        // The same gesture is used twice: on the sign-in step it goes back one step, on the first
        // step it closes the dialog. Only the button depends on the header passed in; Escape and
        // the barrier act on the dialog as a whole.
        const auto back = [&](OffgridDialogHeader *h) {
            if (how == QLatin1String("button"))
                QTest::mouseClick(h->button(), Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(dialog, Qt::Key_Escape);
            else
                QTest::mouseClick(dialog->barrier(), Qt::LeftButton);
        };
        back(loginHeader);
        // Compares pointers: the first step must be the same object, not a rebuilt one, which is
        // how the typed address and the fetched server survive.
        QCOMPARE(dialog->steps().current(), screen);
        QCOMPARE(screen->addressField()->text(), env.typed());
        dialog->steps().finishTransitions();
        QVERIFY(!header->showsBack());
        QCOMPARE(header->button()->toolTip(), QStringLiteral("Close"));
        back(header);
        QTRY_VERIFY(running->has_value());
        QVERIFY(!running->value().has_value()); // closed with nothing
        QVERIFY(!dialog || !dialog->isVisible());
    }

    // Enter in the address field connects as the button does, and the sheet stays open; the sheet
    // grows with the server card instead of scrolling it inside.
    void enterConnectsAndTheSheetFitsTheCard()
    {
        Env env;
        // Long enough to need more room in the card, so that the sheet has a reason to grow.
        const QString longName =
            QStringLiteral("The hobby club's long-named server for the whole valley and the towns nearby");
        env.serveInfo(infoJson(QStringLiteral("closed"), true, longName));
        auto running = std::make_shared<std::optional<std::optional<OffgridSessionResult>>>();
        auto task = [](QWidget *w, AppContext *app,
                       std::shared_ptr<std::optional<std::optional<OffgridSessionResult>>> out) -> QCoro::Task<> {
            auto showing = showConnectServerDialog(w, *app);
            *out = co_await std::move(showing);
        };
        auto started = task(env.window.get(), &env.fx.app(), running);
        QPointer<OffgridDialog> dialog;
        QTRY_VERIFY((dialog = shownTop<OffgridDialog>()) != nullptr);
        auto *screen = qobject_cast<ConnectServerScreen *>(dialog->steps().current());
        QVERIFY(screen);
        const int before = dialog->height();
        type(screen->addressField(), env.typed());
        QTest::keyClick(screen->addressField()->input(), Qt::Key_Return);
        // Lets work queued by the key press run first; a sheet that Enter had closed by mistake
        // would show itself here.
        QApplication::processEvents();
        QVERIFY(dialog && dialog->isVisible());
        QVERIFY(!running->has_value());
        QTRY_VERIFY_WITH_TIMEOUT(screen->info().has_value(), 8000);
        // Exactly one request: Enter must not start the attempt itself and also set off the
        // button.
        QCOMPARE(env.peer.count("GET", QStringLiteral("/info")), 1);
        auto *body = screen->findChild<OffgridDialogBody *>();
        QVERIFY(body && body->scrollArea());
        QTRY_VERIFY(dialog->height() > before);
        // A scroll bar maximum of 0 means the whole card fits without scrolling. It is retried
        // because the layout may settle only after the info has arrived.
        QTRY_COMPARE(body->scrollArea()->verticalScrollBar()->maximum(), 0);
        QVERIFY(dialog->height() <= int(env.window->height() * OffgridDialog::kMaxHeight));

        // Builds a separate sheet for the picture and leaves the one under test alone. This sheet
        // fetches the info again, so the request count has to be checked before this point.
        testsupport::saveScreens(QStringLiteral("offgrid-connect-sheet-long-card"), [&env] {
            auto *sheet = new OffgridDialog(nullptr);
            AppContext *app = &env.fx.app();
            sheet->steps().push({QStringLiteral("offgrid_connect"), [app] { return new ConnectServerScreen(*app, {}); },
                                 RouteTransition::none});
            auto *step = qobject_cast<ConnectServerScreen *>(sheet->steps().current());
            step->connectTo(env.typed());
            static_cast<void>(QTest::qWaitFor([step] { return step->info().has_value(); }, 8000));
            QApplication::processEvents();
            // Fixes the sheet at its greatest width and at the height its body needs for that
            // width, so the picture shows the whole card.
            sheet->setFixedSize(OffgridDialog::kMaxWidth, step->findChild<OffgridDialogBody *>()->heightForWidth(OffgridDialog::kMaxWidth));
            return sheet;
        });
        // Closes the sheet and waits for the coroutine to finish, because it holds plain pointers
        // to the window and the app, which belong to env.
        dialog->reject();
        QTRY_VERIFY(running->has_value());
    }

    void panelStepsInPlace()
    {
        Env env;
        env.serveInfo(infoJson(QStringLiteral("invite")));
        auto *panel = env.show(new OffgridConnectPanel(env.fx.app()));
        ConnectServerScreen *screen = panel->connectScreen();
        auto *header = screen->findChild<OffgridDialogHeader *>();
        QVERIFY(!header->isVisible()); // the address step has no header, nor the note on offgrid
        // Keeps the loop below from passing merely because there was no text to look at.
        QVERIFY(!screen->findChildren<KitText *>().isEmpty());
        for (KitText *t : screen->findChildren<KitText *>())
            QVERIFY(t->text() != QStringLiteral("Offgrid: your own server, no Vebrin account") || !t->isVisible());
        type(screen->addressField(), env.typed() + QStringLiteral("/Code7"));
        click(screen->connectButton());
        QTRY_VERIFY_WITH_TIMEOUT(attempted(screen), 8000);
        click(screen->createAccountButton());
        QCOMPARE(panel->step(), OffgridConnectPanel::Step::registration);
        // The address step is hidden, not destroyed; the same pointer is used again after the way
        // back.
        QVERIFY(!screen->isVisible());
        auto *reg = qobject_cast<ServerRegisterScreen *>(panel->stepScreen());
        QVERIFY(reg && reg->isVisible());
        QCOMPARE(reg->inviteField()->text(), QStringLiteral("Code7"));
        auto *regHeader = reg->findChild<OffgridDialogHeader *>();
        QVERIFY(regHeader->isVisible() && regHeader->showsBack());
        // Registration to sign-in carries the code as typed there.
        type(reg->inviteField(), QStringLiteral(" Other9 "));
        // Leaving registration hands its code to the panel without the surrounding spaces: "
        // Other9 " arrives as "Other9" and replaces the "Code7" from the address.
        click(reg->loginButton());
        QCOMPARE(panel->step(), OffgridConnectPanel::Step::login);
        QCOMPARE(panel->inviteCode(), QStringLiteral("Other9"));
        auto *login = qobject_cast<ServerLoginScreen *>(panel->stepScreen());
        QVERIFY(login);
        // Back from sign-in leads to the address step, not to registration, even though sign-in
        // was reached from there.
        QTest::mouseClick(login->findChild<OffgridDialogHeader *>()->button(), Qt::LeftButton);
        QCOMPARE(panel->step(), OffgridConnectPanel::Step::address);
        QVERIFY(screen->isVisible());
        QCOMPARE(screen->addressField()->text(), env.typed());
        QVERIFY(!header->isVisible());
    }

    void trustIsNotOfferedForTheProductsOwnHosts_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<qint64>("port");
        QTest::addColumn<bool>("offered");
        QTest::newRow("self-hosted by IP") << "10.0.0.5" << qint64(8443) << true;
        QTest::newRow("central service") << "core.example.test" << qint64(443) << false;
        // The central service is matched by host and port together, so another port on the same
        // host counts as somebody's own server.
        QTest::newRow("central host, other port") << "core.example.test" << qint64(8443) << true;
        QTest::newRow("web app") << "app.vebrin.chat" << qint64(443) << false;
        QTest::newRow("base domain") << "vebrin.community" << qint64(443) << false;
        // Base domains are stricter: their subdomains are covered as well, on other ports too, and
        // in any letter case.
        QTest::newRow("server under a base domain") << "Guild.Vebrin.Chat" << qint64(8443) << false;
        // Ends in the same letters as a base domain but has no dot before them, so a plain suffix
        // comparison would wrongly refuse it.
        QTest::newRow("look-alike") << "evilvebrin.chat" << qint64(443) << true;
    }
    void trustIsNotOfferedForTheProductsOwnHosts()
    {
        QFETCH(QString, host);
        QFETCH(qint64, port);
        QFETCH(bool, offered);
        // Fixes the central address for the rows above. The URL names no port, so the https
        // default of 443 is the one that has to match.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), QStringLiteral("https://core.example.test")}});
        QCOMPARE(ConnectServerScreen::mayOfferTrust(host, port), offered);
        EnvFile::unload();
    }
};

// The class has Q_OBJECT in a .cpp file, so its generated moc code is included below, after the
// full class definition.
VEBRIN_TEST(TestOffgridConnect)
#include "connect_flow_test.moc"
