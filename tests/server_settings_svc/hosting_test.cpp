// A server the service hosts, on the local service: its hosting routes and their refusals, the
// provisioning page following the phases a test hook walks until the server runs and its owner
// is added once, and the card in the server's settings with its export and checkout.
#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/hosting/hosting_rules.h"
#include "core/l10n/translations.h"
#include "core/utils/links/open_link.h"
#include "features/hosting/hosted_provisioning_screen.h"
#include "features/hosting/hosted_server_card.h"
#include "features/hosting/provisioning_steps.h"
#include "features/server_settings/hosted_section.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/toasts/dialog_toast_host.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "localsvc/localsvc_fixture.h"
#include "owned_server.h"
#include "screens.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;
using hosting_ui::HostedProvisioningScreen;

// Each test gets a fresh service and owned server from init(). A test sets the hosted status with
// host(), then makes the screen or the card ask again with pollNow() or reload(), and checks what
// it shows. The launcher and the request observer write into the members here, so cleanup() takes
// them off before the fixture goes.
class TestHostedServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Built on the fixture above. Declared after it, so it is also destroyed before it.
    std::unique_ptr<Owned> owned;
    QStringList opened; // what was handed to the browser
    int joins = 0;      // POST "/me/servers/<the server>"

    // Replaces the hosted status the service reports for the owned server. Nothing is pushed to
    // the user interface, which learns of it with its next request. A null Json stands for a
    // reservation that is gone.
    void host(const Json &status) { fx->service->setHostedStatus(owned->id, status); }
    // A status still being built, whose phase and whole build both began `secondsAgo` seconds
    // back. The times count from the session's clock, so elapsed times shown against that clock
    // come out as expected: 65 seconds ago reads as 1:05.
    Json statusAt(qint64 secondsAgo, const char *phase)
    {
        return Json{{"status", "provisioning"}, {"size", "small"}, {"phase", phase},
                    {"phase_at", fx->session.app().clock().now().addSecs(-secondsAgo).toUTC().toString(Qt::ISODate).toStdString()},
                    {"started_at", fx->session.app().clock().now().addSecs(-secondsAgo).toUTC().toString(Qt::ISODate).toStdString()}};
    }
    SessionContext &session() { return fx->session.session(); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        owned = std::make_unique<Owned>(*fx);
        opened.clear();
        joins = 0;
        // Takes the place of the real launcher: links are recorded and no browser starts.
        // Returning true reports the link as opened.
        links::setExternalLinkLauncher([this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        });
        // Counts the requests that add this server to the account's list. Method and full path
        // must both match, so the polling and other posts leave the count alone.
        fx->service->setRequestObserver([this](const localsvc::HttpRequest &r, const localsvc::HttpResponse &) {
            if (r.method == "POST" && r.path == QStringLiteral("/me/servers/") + owned->id)
                ++joins;
        });
    }
    void cleanup()
    {
        links::setExternalLinkLauncher({});
        // The card opens the provisioning page in a window of its own, which the test's own
        // pointers do not hold. It is closed here while the service it polls still runs.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == u"hosted_provisioning_window")
                w->close();
        fx->service->setRequestObserver({});
        // The reverse of init(): the owned server was made from the fixture and goes first.
        owned.reset();
        fx.reset();
    }

    // "{id}" is filled in both in the path and in the body, and an empty body means the request
    // carries none. Each row runs against a server that is still being built, which is why the
    // export answers 409.
    void routes_data()
    {
        QTest::addColumn<QString>("who"); // owner, member, stranger, guest
        QTest::addColumn<QByteArray>("verb");
        QTest::addColumn<QString>("path"); // "{id}" is the server
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("status: the owner") << "owner" << QByteArray("GET") << "/hosting/status/{id}" << QByteArray() << 200;
        // A stranger gets the same 404 as for a server that is not hosted, so the reply does not
        // tell the two apart.
        QTest::newRow("status: a stranger") << "stranger" << QByteArray("GET") << "/hosting/status/{id}" << QByteArray() << 404;
        QTest::newRow("status: not hosted") << "owner" << QByteArray("GET") << "/hosting/status/nope" << QByteArray() << 404;
        QTest::newRow("export while building") << "owner" << QByteArray("POST") << "/hosting/export/{id}" << QByteArray() << 409;
        QTest::newRow("plans") << "member" << QByteArray("GET") << "/hosting/plans" << QByteArray() << 200;
        QTest::newRow("prices") << "stranger" << QByteArray("GET") << "/billing/prices" << QByteArray() << 200;
        QTest::newRow("packs") << "stranger" << QByteArray("GET") << "/billing/sparks/packs" << QByteArray() << 200;
        QTest::newRow("checkout: the owner starts the plan")
            << "owner" << QByteArray("POST") << "/billing/sparks/checkout"
            << QByteArray(R"({"server_id":"{id}","pack":"m","start_plan":"hosting_small"})") << 200;
        QTest::newRow("checkout: a member may not start it")
            << "member" << QByteArray("POST") << "/billing/sparks/checkout"
            << QByteArray(R"({"server_id":"{id}","pack":"m","start_plan":"hosting_small"})") << 403;
        // The row above without "start_plan": a member may buy a pack for the server, and it is
        // starting the plan that gets the 403.
        QTest::newRow("checkout: a member buys for the server")
            << "member" << QByteArray("POST") << "/billing/sparks/checkout" << QByteArray(R"({"server_id":"{id}","pack":"m"})") << 200;
        QTest::newRow("checkout: a stranger's server")
            << "stranger" << QByteArray("POST") << "/billing/sparks/checkout" << QByteArray(R"({"server_id":"{id}","pack":"m"})") << 404;
        // No server is named here, so the pack alone decides the answer.
        QTest::newRow("checkout: an unknown pack")
            << "owner" << QByteArray("POST") << "/billing/sparks/checkout" << QByteArray(R"({"pack":"huge"})") << 400;
        QTest::newRow("checkout: a plan without a server")
            << "owner" << QByteArray("POST") << "/billing/sparks/checkout" << QByteArray(R"({"pack":"m","start_plan":"hosting_small"})") << 400;
        QTest::newRow("checkout: an unknown plan")
            << "owner" << QByteArray("POST") << "/billing/sparks/checkout"
            << QByteArray(R"({"server_id":"{id}","pack":"m","start_plan":"hosting_gold"})") << 400;
        // The body is well formed and names a known pack, so the 403 comes from who is asking.
        QTest::newRow("checkout: a guest") << "guest" << QByteArray("POST") << "/billing/sparks/checkout"
                                           << QByteArray(R"({"pack":"m"})") << 403;
    }
    void routes()
    {
        QFETCH(QString, who);
        QFETCH(QByteArray, verb);
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        host(statusAt(10, "pool_selected"));
        // The owner's token is the default. The other accounts are made just for the rows that
        // need them, and the member joins with no extra permission bits.
        QString bearer = owned->ada.access;
        if (who == u"member")
            bearer = owned->member(QStringLiteral("bob"), 0).first.access;
        else if (who == u"stranger")
            bearer = fx->signUp(QStringLiteral("eve")).access;
        else if (who == u"guest")
            bearer = json::text(request("POST", fx->base() + QStringLiteral("/auth/guest"), Json{{"terms_accepted", true}})
                                    .body.value("access_token", Json()))
                         .value_or(QString());
        // Stays unset for rows without a body, so that those requests send no JSON at all.
        std::optional<Json> json;
        // The id is put in while the body is still text, then the result is parsed.
        if (!body.isEmpty())
            json = Json::parse(QString::fromUtf8(body).replace(QStringLiteral("{id}"), owned->id).toStdString());
        // The replacement works on a copy, since QString::replace changes the string it is called
        // on. "/hosting/status/nope" has no placeholder and goes out as it stands.
        const Raw r = request(verb, fx->base() + QString(path).replace(QStringLiteral("{id}"), owned->id), json, bearer);
        QCOMPARE(r.status, status);
    }

    void provisioningFollowsThePhases()
    {
        host(statusAt(5, "pool_selected"));
        // The address is passed with scheme and trailing slash, and the page must show plain
        // "tea.example".
        auto *screen = new HostedProvisioningScreen(session(), owned->id, QStringLiteral("https://tea.example/"),
                                                    QStringLiteral("monthly"));
        // The screen has no parent, so this pointer deletes it when the test ends, also when a
        // check fails and returns early.
        std::unique_ptr<QWidget> keep(screen);
        screen->resize(520, 640);
        screen->show();
        QTRY_COMPARE(screen->panel(), hosting::Panel::Building);
        QCOMPARE(screen->steps()->completed(), std::optional<int>(1));
        QCOMPARE(screen->text()->text(), QStringLiteral("tea.example"));
        testsupport::saveLive(QStringLiteral("hosted_provisioning_building"), screen);

        host(statusAt(65, "container_ready"));
        // Asks at once instead of waiting for the screen's own next poll. The three phases in this
        // test move the completed steps from 1 to 2 to 3.
        screen->pollNow();
        QTRY_COMPARE(screen->steps()->completed(), std::optional<int>(2));
        // The phase began 65 seconds ago, so the text starts at 1:05. Comparing just "1:0" leaves
        // room up to 1:09 on a slow run.
        QVERIFY2(screen->steps()->currentElapsed().startsWith(QStringLiteral("1:0")), qPrintable(screen->steps()->currentElapsed()));
        host(statusAt(5, "dns_synced"));
        screen->pollNow();
        QTRY_COMPARE(screen->steps()->completed(), std::optional<int>(3));
        // The owner must not be added while the server is still being built.
        QCOMPARE(joins, 0);

        // It runs: the polling stops, the owner is added once, the page offers to open it.
        host(Json{{"status", "running"}, {"reachable", true}, {"done", true}, {"url", "https://tea.example"}});
        screen->pollNow();
        QTRY_COMPARE(screen->panel(), hosting::Panel::Ready);
        QTRY_VERIFY(screen->joined());
        QVERIFY(!screen->isPolling());
        // One more poll by hand, with the status still "running", gives the screen a chance to
        // join again.
        screen->pollNow();
        QTest::qWait(200); // room for a second join, which must not come
        QCOMPARE(joins, 1);
        QCOMPARE(screen->title()->text(), i18n::tr(QStringLiteral("hosted_ready")));
        testsupport::saveLive(QStringLiteral("hosted_provisioning_ready"), screen);
        // The signal carries whether to open the server and its id. The spy is set up before the
        // click so that the one emission is caught.
        QSignalSpy left(screen, &HostedProvisioningScreen::finished);
        testsupport::click(screen->button());
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().at(0).toBool(), true);
        QCOMPARE(left.first().at(1).toString(), owned->id);
    }

    void awaitingPaymentAndAGoneReservation()
    {
        // The hold ends in 3725 seconds, which is 1 hour, 2 minutes and 5 seconds, shown as
        // 1:02:05. The check on "1:02:0" further down allows the countdown to lose up to five
        // seconds.
        host(Json{{"status", "awaiting_payment"}, {"size", "small"},
                  {"reserved_until", fx->session.app().clock().now().addSecs(3725).toUTC().toString(Qt::ISODate).toStdString()}});
        auto *screen = new HostedProvisioningScreen(session(), owned->id, QStringLiteral("tea.example"),
                                                    QStringLiteral("monthly"));
        std::unique_ptr<QWidget> keep(screen);
        screen->resize(520, 640);
        screen->show();
        QTRY_COMPARE(screen->panel(), hosting::Panel::AwaitingPayment);
        // The price arrives with the catalogue: $5 a month for the small plan.
        QTRY_VERIFY2(screen->text()->text().contains(QStringLiteral("$5")), qPrintable(screen->text()->text()));
        QVERIFY2(screen->holdValue()->text().startsWith(QStringLiteral("1:02:0")), qPrintable(screen->holdValue()->text()));
        testsupport::saveLive(QStringLiteral("hosted_provisioning_payment"), screen);

        // With its status gone, the reservation seen a moment ago has lapsed. The page must say so
        // and stop polling, as there is nothing left to wait for.
        host(Json());
        screen->pollNow();
        QTRY_COMPARE(screen->panel(), hosting::Panel::Error);
        QCOMPARE(screen->title()->text(), i18n::tr(QStringLiteral("hosted_reservation_gone")));
        QVERIFY(!screen->isPolling());
    }

    void theCardInTheSettings()
    {
        host(Json{{"status", "running"}, {"reachable", true}, {"done", true}, {"size", "small"}, {"url", "https://tea.example"}});
        // The member count is one above the 50 the small plan recommends, just enough to bring up
        // the banner.
        Server record = Server::fromJson(Json{{"id", owned->id.toStdString()}, {"name", "Tea room"}, {"member_count", 51}});
        // The section reports its messages to this host. The second one below just holds the
        // section on screen, so toasts have to be looked for here.
        DialogToastHost toasts(new QWidget, false);
        auto *section = new server_settings::HostedSection(session(), record, toasts);
        // This local hides the member function host(), which is why the later status changes are
        // written this->host().
        auto *host = new DialogToastHost(section, true);
        std::unique_ptr<QWidget> keep(host);
        host->resize(560, 520);
        host->show();
        QTRY_VERIFY(section->card());
        // Fetched once and used through the reloads below, so the test relies on the section
        // updating its card in place and not building a new one.
        hosting_ui::HostedServerCard *card = section->card();
        QCOMPARE(card->chip()->text(), i18n::tr(QStringLiteral("hosted_state_running")));
        QCOMPARE(card->lifecycleText()->text(), i18n::tr(QStringLiteral("hosted_life_running")));
        // 51 members, and the small plan recommends 50 once the catalogue is in.
        QTRY_VERIFY(card->overRecommendationBanner()->isVisible());
        QVERIFY(!card->progressPanel()->isVisible());
        testsupport::saveLive(QStringLiteral("hosted_card_running"), host);

        // The export opens its link.
        QVERIFY(card->exportButton()->isEnabled());
        testsupport::click(card->exportButton());
        QTRY_COMPARE(opened.size(), 1);
        QVERIFY(opened.first().contains(owned->id));
        // A browser that did not open says so rather than "ready".
        links::setExternalLinkLauncher([](QUrl) -> QCoro::Task<bool> { co_return false; });
        testsupport::click(card->exportButton());
        // Gives an empty string while there is no messenger or no current toast, so the comparison
        // below can keep trying until the toast is up.
        const auto toastText = [&toasts] {
            ToastMessenger *messenger = ToastMessenger::of(&toasts);
            return messenger && messenger->current() ? messenger->current()->text() : QString();
        };
        QTRY_COMPARE(toastText(), i18n::tr(QStringLiteral("hosted_export_failed")));
        // The recording launcher is put back, because the checkout below is checked through the
        // list of opened links.
        links::setExternalLinkLauncher([this](QUrl url) -> QCoro::Task<bool> {
            opened << url.toString();
            co_return true;
        });

        // Suspended: bring it back through a Sparks checkout.
        this->host(Json{{"status", "suspended"}, {"size", "small"}, {"done", true}});
        section->reload();
        QTRY_VERIFY(card->bringBackButton()->isVisible());
        testsupport::click(card->bringBackButton());
        QTRY_COMPARE(fx->service->sparksCheckouts(), 1);
        // The first entry is the export and the second the checkout. The failed export in between
        // left none, as its launcher records nothing.
        QTRY_COMPARE(opened.size(), 2);
        testsupport::saveLive(QStringLiteral("hosted_card_suspended"), host);

        // Being built: no export, a way to the provisioning page.
        this->host(statusAt(5, "pool_selected"));
        section->reload();
        QTRY_VERIFY(card->progressPanel()->isVisible());
        QVERIFY(!card->exportButton()->isEnabled());
        testsupport::click(card->watchButton());
        QWidget *window = nullptr;
        // The search runs again on each try until the window is visible, and the assignment keeps
        // the one found for the check after it.
        QTRY_VERIFY((window = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->objectName() == u"hosted_provisioning_window" && w->isVisible())
                    return w;
            // The cast gives both returns the type QWidget *. With a bare nullptr the lambda's
            // return type could not be deduced.
            return static_cast<QWidget *>(nullptr);
        }()));
        QTRY_COMPARE(window->findChild<HostedProvisioningScreen *>()->panel(), hosting::Panel::Building);
    }

    // host() is never called here, so the server exists and has an owner but was given no hosted
    // status.
    void aServerNotHostedShowsNoCard()
    {
        Server record = Server::fromJson(Json{{"id", owned->id.toStdString()}, {"name", "Tea room"}});
        DialogToastHost toasts(new QWidget, false);
        auto *section = new server_settings::HostedSection(session(), record, toasts);
        std::unique_ptr<QWidget> keep(section);
        // An absence cannot be waited for, so the test allows a fixed time and then looks.
        QTest::qWait(300); // room for a card, which must not show
        QVERIFY(!section->card());
        // The section hides itself as well, so the settings page shows no empty block.
        QVERIFY(section->isHidden());
    }
};

VEBRIN_TEST(TestHostedServer)
#include "hosting_test.moc"
