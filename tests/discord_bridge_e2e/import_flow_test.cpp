// The import flow as the program runs it: a server of the local service, the scripted bridge with
// the small guild, the session's own services. The wait dialog closes once the bridge reports the
// link; afterwards the server holds the guild's roles, categories, channels and overrides.
#include <QPushButton>

#include "kit/controls/toasts/toast_messenger.h"
#include "bridge_peer.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/l10n/translations.h"
#include "core/services/env.h"
#include "core/utils/links/open_link.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "features/discord_bridge/discord_flows.h"
#include "localsvc/localsvc_fixture.h"
#include "test_context.h"
#include "test_registry.h"

using namespace svctest;
using testsupport::await;

namespace {

// Replaces the system browser and reports success. The address is taken by value because a
// coroutine's frame can outlive what a reference points to; the log behind the pointer has to
// outlive the task.
QCoro::Task<bool> recordOpen(QList<QUrl> *log, QUrl url)
{
    log->append(url);
    co_return true;
}

// Returns a visible descendant of type T, or null after ten seconds, so callers check the result.
// Waiting processes events, which is what lets the running flow get as far as opening its dialog.
// Hidden widgets don't count, and if several are visible the last one found is returned.
template <typename T> T *waitFor(QWidget *host)
{
    T *found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (T *w : host->findChildren<T *>()) {
                if (w->isVisible())
                    found = w;
            }
            return found != nullptr;
        },
        10000);
    return found;
}

// The element of `list` whose `key` is `value`, or an empty object.
Json findBy(const Json &list, const char *key, const QString &value)
{
    for (const Json &e : list) {
        if (e.is_object() && json::text(e.value(key, Json())).value_or(QString()) == value)
            return e;
    }
    // An object rather than null lets callers chain value() with a default, and lets empty() tell
    // that nothing matched.
    return Json::object();
}

// Empty when no element has the name, which the checks below use as the test for absence.
QString idOf(const Json &list, const QString &name)
{
    return json::text(findBy(list, "name", name).value("id", Json())).value_or(QString());
}

} // namespace

// Drives the real flow from its start to the finished import, clicking through its dialogs, then
// reads the server back over plain HTTP instead of trusting the dialog's own result.
class TestDiscordImportFlow : public QObject
{
    Q_OBJECT

private slots:
    // The server's own "general" matches the guild's: an empty one is merged, one holding a
    // message is kept apart and the guild's channel comes as "general-discord".
    void linkWaitImportAndCheckServer_data()
    {
        QTest::addColumn<bool>("generalHasMessage");
        QTest::newRow("empty general is merged") << false;
        QTest::newRow("general with a message is kept apart") << true;
    }
    void linkWaitImportAndCheckServer()
    {
        QFETCH(bool, generalHasMessage);
        testpeer::BridgePeer bridge;
        QVERIFY(bridge.listen());
        bridge.guild = testpeer::BridgePeer::smallGuild();
        bridge.linkAfterChecks = 2; // the user finishes in the browser while the dialog polls

        ServiceFixture fx;
        QVERIFY(fx.started);
        // Both addresses exist only once the fixture and the bridge are up, and they are set
        // before the API clients are initialised. The bridge's ends in a slash, yet the count of
        // "/link/status" requests below expects a single slash in the path.
        EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), fx.base()},
                                {QStringLiteral("DISCORD_BRIDGE_URL"), bridge.baseUrl() + QStringLiteral("/")}});
        await(ApiConfig::initApiClients(fx.session.app()));
        const Account ada = fx.signUp(QStringLiteral("ada"));
        // The bridge's bot is an account of the central service.
        bridge.botId = fx.userId(fx.signUp(QStringLiteral("bridgebot")));
        // The request leaves "api_url" empty; the reply carries the address that every later
        // request to this server uses.
        const Raw created = request("POST", fx.base() + QStringLiteral("/servers"),
                                    Json{{"name", "Tea room"}, {"api_url", ""}, {"is_public", false}}, ada.access);
        QCOMPARE(created.status, 201);
        const QString serverId = *json::text(created.body["server"]["id"]);
        const QString apiUrl = *json::text(created.body["server"]["api_url"]);
        // Noted before the import, so that a merged channel can later be told from a new one of a
        // similar name.
        const QString ownGeneral = idOf(
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"],
            QStringLiteral("general"));
        QVERIFY(!ownGeneral.isEmpty());
        // Has to be posted before the flow starts, because a message in the channel is what
        // decides between merging and keeping apart.
        if (generalHasMessage)
            QCOMPARE(request("POST", apiUrl + QStringLiteral("/channels/") + ownGeneral + QStringLiteral("/messages"),
                             Json{{"content", "first!"}}, ada.access)
                         .status,
                     201);
        fx.useSession(ada);
        await(ApiConfig::setCurrentCommunityBaseUrl(fx.session.session(), apiUrl));
        SessionContext &session = testsupport::app().session();

        QList<QUrl> opened;
        // The launcher is global and captures a local list by reference, so it is reset further
        // down, before that list goes away.
        links::setExternalLinkLauncher([&opened](QUrl url) { return recordOpen(&opened, url); });
        QWidget host;
        host.resize(800, 700);
        host.show();
        QStringList toasts;
        // Collected for two uses: as the explanation when a dialog fails to appear, and to check
        // at the end that no message was shown.
        connect(ToastMessenger::install(&host), &ToastMessenger::toastShown, this,
                [&toasts](const QString &t) { toasts << t; });

        // Started but not awaited yet: the flow waits on its dialogs, and this function has to
        // operate them first. Awaiting it here would block before the first click.
        auto flow = discord::startDiscordImport(&host, discord::FlowDeps::forSession(session), apiUrl, serverId);
        // A QPointer turns null when the dialog is deleted, so the wait below can accept both a
        // hidden dialog and one that is already gone.
        QPointer<discord::DiscordWaitDialog> wait = waitFor<discord::DiscordWaitDialog>(&host);
        QVERIFY2(wait, qPrintable(toasts.join(QLatin1Char('|'))));
        QCOMPARE(opened, QList<QUrl>{QUrl(bridge.startUrl)});
        QTRY_VERIFY_WITH_TIMEOUT(!wait || !wait->isVisible(), 10000);
        QVERIFY(bridge.linked);
        // The link appears with the second check, so exactly two requests show that polling went
        // on after the first answer and ended with the second.
        QCOMPARE(bridge.peer.count("GET", QStringLiteral("/link/status")), 2);

        QPointer<discord::DiscordImportDialog> dialog = waitFor<discord::DiscordImportDialog>(&host);
        QVERIFY(dialog);
        QTRY_COMPARE_WITH_TIMEOUT(dialog->phase(), discord::DiscordImportDialog::Phase::choose, 10000);
        dialog->action(i18n::tr(QStringLiteral("discord_import_go")))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->phase(), discord::DiscordImportDialog::Phase::done, 10000);
        // Copied before "done" is clicked, as the dialog need not exist after that.
        const discord::ImportResult result = dialog->importResult();
        QVERIFY2(result.failures.isEmpty(), qPrintable(result.failures.join(QLatin1Char('|'))));
        QCOMPARE(result.rolesCreated, 2);
        dialog->action(i18n::tr(QStringLiteral("done")))->click();
        // The click above lets the flow finish; only after this await are the toasts final and the
        // launcher free to be reset.
        await(std::move(flow));
        QVERIFY2(toasts.isEmpty(), qPrintable(toasts.join(QLatin1Char('|'))));
        links::setExternalLinkLauncher({});

        // Roles: the guild's two, with their colours and bits; the everyone role is not copied.
        const Json roles = request("GET", apiUrl + QStringLiteral("/roles"), std::nullopt, ada.access).body["roles"];
        const Json mods = findBy(roles, "name", QStringLiteral("Moderators"));
        QCOMPARE(mods.value("color", Json()), Json("#e67e22"));
        QCOMPARE(mods.value("permissions", Json()), Json(8207));
        QVERIFY(!findBy(roles, "name", QStringLiteral("Members")).empty());
        QVERIFY(findBy(roles, "name", QStringLiteral("@everyone")).empty());
        QString defaultRole;
        // Found by its flag, not its name, because its id is needed to recognise the override made
        // from the guild's everyone role.
        for (const Json &r : roles) {
            if (r.value("is_default", false))
                defaultRole = *json::text(r["id"]);
        }
        QVERIFY(!defaultRole.isEmpty());

        // Categories and channels.
        const Json categories =
            request("GET", apiUrl + QStringLiteral("/categories"), std::nullopt, ada.access).body["categories"];
        const QString textCategory = idOf(categories, QStringLiteral("Text Channels"));
        QVERIFY(!textCategory.isEmpty());
        QVERIFY(!idOf(categories, QStringLiteral("Voice Channels")).isEmpty());
        const Json channels =
            request("GET", apiUrl + QStringLiteral("/channels"), std::nullopt, ada.access).body["channels"];
        const Json staff = findBy(channels, "name", QStringLiteral("staff"));
        // The channel must point to the id the server gave the new category, not to the guild's
        // own category id.
        QCOMPARE(staff.value("category_id", Json()), Json(textCategory.toStdString()));
        QCOMPARE(staff.value("visibility", Json()), Json("private"));
        QCOMPARE(findBy(channels, "name", QStringLiteral("Lounge")).value("type", Json()), Json("voice"));
        QVERIFY(!idOf(channels, QStringLiteral("announcements")).isEmpty());
        const QString separate = idOf(channels, QStringLiteral("general-discord"));
        // The "-discord" channel exists exactly when the server's own one held a message.
        QCOMPARE(separate.isEmpty(), !generalHasMessage);
        // The channel that stands for the guild's "general" from here on: the new one when kept
        // apart, the server's own when merged.
        const QString general = generalHasMessage ? separate : ownGeneral;
        // Holds in both rows: the server's own channel keeps its name and id.
        QCOMPARE(idOf(channels, QStringLiteral("general")), ownGeneral);

        // Overrides: everyone's deny became the default role's; the moderators may view.
        const QString staffId = *json::text(staff["id"]);
        const Json overrides =
            request("GET", apiUrl + QStringLiteral("/channels/") + staffId + QStringLiteral("/overrides"), std::nullopt,
                    ada.access)
                .body["overrides"];
        // Exactly two, so no override beyond those for the default role and the moderators was
        // written.
        QCOMPARE(overrides.size(), size_t(2));
        const Json onDefault = findBy(overrides, "target_id", defaultRole);
        QCOMPARE(onDefault.value("deny", Json()), Json(1));
        const Json onMods = findBy(overrides, "target_id", *json::text(mods["id"]));
        QCOMPARE(onMods.value("allow", Json()), Json(1));
        QCOMPARE(onMods.value("target_type", Json()), Json("role"));

        // The bridge paired the three text channels and copies their history.
        QCOMPARE(bridge.pairs.size(), 3);
        // With a merge c1 is paired with the server's old channel, otherwise with
        // "general-discord".
        QCOMPARE(bridge.pairs[0], (QPair<QString, QString>{QStringLiteral("c1"), general}));
        // Compared as text, so the order counts as well as the ids, and an extra channel would
        // fail.
        QCOMPARE(json::dumpText(bridge.lastBody("POST", QStringLiteral("/import/history"))["discord_channel_ids"]),
                 QStringLiteral(R"(["c1","c2","c4"])"));
        // The bridge's bot was installed, with the bits the bridge asks for.
        const Json bots = request("GET", apiUrl + QStringLiteral("/bots"), std::nullopt, ada.access).body["bots"];
        QCOMPARE(findBy(bots, "id", bridge.botId).value("permissions", Json()), Json(3));

        // The guild's welcome text went to the server, in the channel of its system messages.
        const Json settings = request("GET", apiUrl + QStringLiteral("/settings"), std::nullopt, ada.access).body;
        QCOMPARE(settings.value("welcome_message", Json()), Json("Welcome to the small guild!"));
        // The welcome channel follows the same choice, so in the second row it is the new channel
        // and not the server's own.
        QCOMPARE(settings.value("welcome_channel_id", Json()), Json(general.toStdString()));
        // Ends what setForTesting began: those addresses belong to fixtures that are destroyed
        // when this function returns.
        EnvFile::unload();
    }
};

VEBRIN_TEST(TestDiscordImportFlow)
#include "import_flow_test.moc"
