// The home window's dialogs inside real sessions on the local service: a free server is made
// through the add-server dialog, the invite opener makes a 7-day invite and reuses it, a second
// account joins with its code and finds the server in its list, a full server refuses a third
// with its limit, the quota counts the servers made, and "Do Not Disturb" picked in the status
// menu reaches the service.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/api/community_target.h"
#include "core/context/session_context.h"
#include "core/home/home_controller.h"
#include "core/services/community/moderation_service.h"
#include "core/services/community/server_service.h"
#include "core/services/env.h"
#include "features/home/add_server_menu.h"
#include "features/home/create_server_dialog.h"
#include "features/home/invite_dialog.h"
#include "features/home/status_menu.h"
#include "home/fake_home_view.h"
#include "home/fake_voice_session.h"
#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"
#include "ui_input.h"

using namespace svctest;
using testsupport::await;
using testsupport::click;

namespace {
// Polls the children of `host` for up to ten seconds until the first T found there is visible. On
// a timeout the test is marked failed, but the caller goes on with whatever was found last,
// perhaps null, so callers check the result themselves.
template <typename T> T *openDialogDialogsE2e(QWidget *host)
{
    T *found = nullptr;
    // QTRY_VERIFY_WITH_TIMEOUT leaves its function with a bare `return;`, which a function
    // returning a pointer can't compile. The lambda returns nothing and takes that exit instead.
    [&] { QTRY_VERIFY_WITH_TIMEOUT((found = host->findChild<T *>()) != nullptr && found->isVisible(), 10000); }();
    return found;
}
// Asks the service over plain HTTP with the account's own token, past the client's session, so the
// answer shows what the service stored and not what the client believes.
QStringList myServerIds(ServiceFixture &fx, const Account &a)
{
    QStringList ids;
    const Raw list = request("GET", fx.base() + QStringLiteral("/me/servers"), std::nullopt, a.access);
    // The list may be the body itself or sit under "servers"; without that key it counts as empty.
    // Either branch gives a temporary whose life the const reference extends to the end of the
    // function.
    const Json &items = list.body.is_array() ? list.body : list.body.value("servers", Json::array());
    for (const Json &item : items) {
        // An entry either wraps its server under "server" or is the server. One without a readable
        // id adds an empty string.
        const Json &server = item.contains("server") ? item["server"] : item;
        ids << json::text(server.value("id", Json())).value_or(QString());
    }
    return ids;
}
} // namespace

class TestDialogsEndToEnd : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    std::unique_ptr<QWidget> host;
    QStringList toasts;

    // The accounts take turns on the fixture's one session. A test finishes the steps of one
    // account before it calls this for the next, because the call switches who is signed in.
    SessionContext &as(const Account &a)
    {
        fx->useSession(a);
        return fx->session.session();
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        // The clients are initialised on the next line, so the address of this test's service has
        // to be in the environment before that.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx->base()}});
        await(ApiConfig::initApiClients(fx->session.app()));
        host = std::make_unique<QWidget>();
        // The host counts as visible without appearing on a screen. openDialogDialogsE2e depends
        // on this, since a child of a hidden window is not visible either.
        host->setAttribute(Qt::WA_DontShowOnScreen);
        host->resize(1280, 800);
        host->show();
        toasts.clear();
    }
    void cleanup()
    {
        // The dialogs are children of the host and were opened with the fixture's session, so they
        // go first and the fixture last.
        host.reset();
        EnvFile::unload();
        fx.reset();
    }

    void createInviteJoinAndFull()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Account cy = fx->signUp(QStringLiteral("cyra"));
        SessionContext &adaSession = as(ada);

        // A free server through the add-server dialog.
        auto adding = AddServerMenu::addServer(adaSession, host.get(), [this](const QString &t) { toasts << t; });
        // addServer has been started but not awaited: it finishes once its dialogs are answered,
        // so the test clicks through them first and awaits `adding` afterwards. The other dialogs
        // below follow the same pattern.
        AddServerMenu *menu = openDialogDialogsE2e<AddServerMenu>(host.get());
        QVERIFY(menu);
        QTRY_COMPARE(menu->quotaLook(), home::invite::QuotaRowLook::canCreate);
        click(menu->hostedRow());
        CreateServerDialog *ask = openDialogDialogsE2e<CreateServerDialog>(host.get());
        QVERIFY(ask);
        // Selecting everything first makes the typed name replace any text already in the field.
        ask->nameField()->selectAll();
        QTest::keyClicks(ask->nameField(), QStringLiteral("Tea Room"));
        // A check box reacts on its indicator and label, while a default click lands in the middle
        // of the widget, which may be empty space. Ten pixels from the left edge hits the
        // indicator.
        QTest::mouseClick(ask->publicSwitch(), Qt::LeftButton, {}, QPoint(10, ask->publicSwitch()->height() / 2));
        QVERIFY(!ask->publicSwitch()->isChecked()); // a private server: its link carries the code
        click(ask->okButton());
        const std::optional<QString> made = await(std::move(adding));
        QVERIFY(made && !made->isEmpty());
        const QString serverId = *made;
        QVERIFY(myServerIds(*fx, ada).contains(serverId));
        const std::optional<FreeTierQuota> quota = await(adaSession.servers().loadFreeTierQuota());
        QCOMPARE(quota->used, 1);

        // The invite opener makes a 7-day invite, then reuses it.
        const std::optional<Server> server = await(adaSession.servers().getServer(serverId));
        QVERIFY(server);
        // The community calls that follow go to the server's own API address, so it is set before
        // the invite opener runs.
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session.session(), server->apiUrl()));
        auto opening = InviteDialog::openFor(adaSession, *server, 0x800, InviteDialog::Hooks{}, host.get());
        InviteDialog *invite = openDialogDialogsE2e<InviteDialog>(host.get());
        QVERIFY(invite);
        // Kept for the rest of the test: the reuse check compares with it, and Bob and Cy both
        // type it.
        const QString code = invite->body().code;
        QVERIFY(!code.isEmpty());
        // The local service's servers have no slug, so the code row is what the friend gets.
        QVERIFY(invite->shownTexts().contains(code));
        const ListLoad<Invite> invites = await(adaSession.moderation().listInvites(CommunityTarget::of(*server)));
        QCOMPARE(invites.items.size(), 1);
        const QDateTime expires = QDateTime::fromString(*invites.items.first().expiresAt(), Qt::ISODateWithMs);
        const qint64 lifetime = QDateTime::fromMSecsSinceEpoch(adaSession.app().nowMs()).secsTo(expires);
        // Seven days are 604800 seconds. A lifetime of 604797 is off by 3 and passes; one of
        // 604680 is off by exactly 120 and fails. The margin absorbs the time between making the
        // invite and reading the clock.
        QVERIFY2(qAbs(lifetime - 7 * 86400) < 120, qPrintable(QString::number(lifetime)));
        click(invite->doneButton());
        await(std::move(opening));
        // Asking again gives the same code, and the list below still has one entry, so no second
        // invite was made on the way.
        QCOMPARE(await(InviteDialog::inviteCodeFor(adaSession, CommunityTarget::of(*server))).value_or(QString()),
                 code);
        QCOMPARE(await(adaSession.moderation().listInvites(CommunityTarget::of(*server))).items.size(), 1);

        // Bob joins with the code through the join dialog and lands on the server.
        SessionContext &bobSession = as(bob);
        auto bobAdding = AddServerMenu::addServer(bobSession, host.get(), [this](const QString &t) { toasts << t; });
        AddServerMenu *bobMenu = openDialogDialogsE2e<AddServerMenu>(host.get());
        click(bobMenu->joinRow());
        JoinDialog *join = openDialogDialogsE2e<JoinDialog>(host.get());
        QVERIFY(join);
        // The spaces around the code imitate a careless paste; the join must still succeed.
        QTest::keyClicks(join->field(), QStringLiteral(" ") + code + QStringLiteral(" "));
        click(join->joinButton());
        const std::optional<QString> joined = await(std::move(bobAdding));
        QCOMPARE(joined.value_or(QString()), serverId);
        // Ada's dialogs write to the same list, so the last toast is compared and not the whole
        // list.
        QCOMPARE(toasts.last(), QStringLiteral("Joined server: Tea Room"));
        QVERIFY(myServerIds(*fx, bob).contains(serverId));

        // With a limit of two members Cy meets a full server.
        fx->service->setMemberLimit(2);
        SessionContext &cySession = as(cy);
        // Opens the join dialog directly, without the add-server menu. Ada and Bob already fill
        // both places, so Cy would be the third member.
        auto cyJoining = JoinDialog::run(cySession, host.get(), {}, {});
        JoinDialog *cyJoin = openDialogDialogsE2e<JoinDialog>(host.get());
        QTest::keyClicks(cyJoin->field(), code);
        // The spy is connected before the click so that an early answer isn't missed.
        QSignalSpy settled(cyJoin, &JoinDialog::joinSettled);
        click(cyJoin->joinButton());
        QVERIFY(settled.wait(10000));
        QCOMPARE(cyJoin->errorText(), QStringLiteral("This server is full (2/2 members)"));
        // A refused join leaves the dialog open with its error, so it takes Cancel to let
        // `cyJoining` finish.
        click(cyJoin->cancelButton());
        await(std::move(cyJoining));
        QVERIFY(!myServerIds(*fx, cy).contains(serverId));
    }

    void doNotDisturbReachesTheService()
    {
        const Account ada = fx->signUp(QStringLiteral("ada"));
        SessionContext &session = as(ada);
        testsupport::FakeHomeView view;
        testsupport::FakeVoiceSession voice;
        HomeController controller(session, view, voice);
        auto picking = StatusMenu::pick(host.get(), QStringLiteral("online"));
        StatusMenu *menu = openDialogDialogsE2e<StatusMenu>(host.get());
        QVERIFY(menu);
        click(menu->row(QStringLiteral("busy")));
        const std::optional<QString> picked = await(std::move(picking));
        QCOMPARE(picked.value_or(QString()), QStringLiteral("busy"));
        // The menu just returns the choice; passing it to the controller is what sends it to the
        // service.
        controller.pickStatus(*picked);
        // pickStatus gives nothing to await here, so the settings are read again until the change
        // shows up. Searching the dumped text keeps the check independent of where in the settings
        // the key is nested.
        QVERIFY(spinUntil(
            [&] {
                const Raw settings = request("GET", fx->base() + QStringLiteral("/settings"), std::nullopt, ada.access);
                return settings.body.dump().find("\"status.manual\"") != std::string::npos &&
                       settings.body.dump().find("\"busy\"") != std::string::npos;
            },
            10000));
    }
};

VEBRIN_TEST(TestDialogsEndToEnd)
#include "dialogs_e2e_test.moc"
