// The import as the dialog runs it on the session's own services, against a scripted community
// server and the scripted bridge: when the server's roles, categories or channels cannot be read
// (an error status or no answer), the import makes nothing, pairs nothing, and says which read
// failed and why; its retry, once the server answers, imports the same choices.
#include <QLabel>
#include <QPushButton>

#include "bridge_peer.h"
#include "core/api/api_client.h"
#include "core/api/api_clients.h"
#include "core/api/community_target.h"
#include "core/context/bridge_services.h"
#include "core/l10n/translations.h"
#include "core/services/discord_bridge/app_import_ops.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "features/discord_bridge/discord_dialogs.h"
#include "peer_session.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace discord;
using testpeer::Reply;
using testsupport::await;

namespace {

constexpr auto kShortLimit = std::chrono::milliseconds(150); // the request time limit here

QCoro::Task<std::optional<QString>> fixedTokenImportStop()
{
    co_return QStringLiteral("tok");
}

Reply failing(int status)
{
    return status == 0 ? Reply::noAnswer() : Reply::json(status, R"({"error":"down"})");
}

} // namespace

class TestDiscordImportStop : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<DiscordBridgeService> service;
    std::unique_ptr<QWidget> host;

    // Every request that would make or change something on the community server or the bridge.
    int writes() const
    {
        int n = 0;
        for (const testpeer::Request &r : peer->requests())
            n += r.method != "GET" ? 1 : 0;
        for (const testpeer::Request &r : bridge->peer.requests())
            n += r.path.startsWith(QLatin1String("/link/pairs")) || r.path.startsWith(QLatin1String("/import")) ? 1 : 0;
        return n;
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startPeerSession());
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl()));
        bridge = std::make_unique<testpeer::BridgePeer>();
        QVERIFY(bridge->listen());
        bridge->guild = testpeer::BridgePeer::smallGuild();
        bridge->linked = true;
        BridgeHooks hooks;
        hooks.accessToken = [] { return fixedTokenImportStop(); };
        hooks.baseUrl = [this] { return bridge->baseUrl(); };
        service = std::make_unique<DiscordBridgeService>(std::move(hooks));
        // The server holds its default role and nothing else.
        peer->route("GET", "/roles",
                    Reply::json(200, R"({"roles":[{"id":"def","name":"everyone","is_default":true}]})"));
        peer->route("GET", "/categories", Reply::json(200, R"({"categories":[]})"));
        peer->route("GET", "/channels", Reply::json(200, R"({"channels":[]})"));
        peer->route("POST", "/roles", Reply::json(200, R"({"id":"new-role"})"));
        peer->route("POST", "/categories", Reply::json(200, R"({"id":"new-category"})"));
        peer->route("POST", "/channels", Reply::json(200, R"({"id":"new-channel"})"));
        peer->route("PUT", "/channels/new-channel/overrides", Reply::json(200, R"({"id":"o1"})"));
        peer->route("GET", "/settings", Reply::json(200, R"({"welcome_message":"hi"})"));
        host = std::make_unique<QWidget>();
        host->resize(800, 700);
        host->show();
    }
    void cleanup()
    {
        host.reset();
        service.reset();
        bridge.reset();
        stopPeerSession();
    }

    void failedReadMakesNothingAndSaysWhy_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("readKey");
        QTest::addColumn<QString>("whyKey");
        const QList<std::pair<const char *, const char *>> reads = {
            {"/roles", "discord_import_stopped_roles"},
            {"/categories", "discord_import_stopped_categories"},
            {"/channels", "discord_import_stopped_channels"}};
        for (const auto &[path, key] : reads) {
            QTest::addRow("%s: 500", path) << path << 500 << key << "request_failed_refused";
            QTest::addRow("%s: time-out", path) << path << 0 << key << "request_failed_timed_out";
        }
    }
    void failedReadMakesNothingAndSaysWhy()
    {
        QFETCH(QString, path);
        QFETCH(int, status);
        QFETCH(QString, readKey);
        QFETCH(QString, whyKey);
        const CommunityTarget target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        // The dialog's own read on opening is answered before the short limit is set: only a peer
        // that never answers meets it.
        auto ops = std::make_shared<AppImportOps>(importOpsServicesOf(fx->session()), target);
        auto *dialog = new DiscordImportDialog(*service, ops, QStringLiteral("s1"), host.get());
        dialog->show();
        QTRY_COMPARE(dialog->phase(), DiscordImportDialog::Phase::choose);
        // The read fails once the import runs (the dialog read the channels when it opened).
        peer->route("GET", path, failing(status));
        // Only the read that is never answered meets the short limit: the reads go one after
        // another, and the limit is set as the read before it is answered.
        const std::shared_ptr<ApiClient> server = fx->session().api().clientFor(target);
        auto shortening = std::make_unique<QObject>();
        if (status == 0) {
            const QString before = path == QLatin1String("/channels")     ? QStringLiteral("/categories")
                                   : path == QLatin1String("/categories") ? QStringLiteral("/roles")
                                                                          : QString();
            if (before.isEmpty())
                server->setRequestTimeout(testsupport::scaled(kShortLimit));
            connect(peer.get(), &testpeer::TestPeer::requestReceived, shortening.get(),
                    [server, before](const testpeer::Request &r) {
                        if (r.method == "GET" && r.path == before)
                            server->setRequestTimeout(testsupport::scaled(kShortLimit));
                    });
        }
        dialog->action(i18n::tr(QStringLiteral("discord_import_go")))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->phase(), DiscordImportDialog::Phase::stopped, 5000);
        shortening.reset();
        server->setRequestTimeout(std::chrono::seconds(30)); // the retry's answers are real ones

        QCOMPARE(writes(), 0);
        QVERIFY(dialog->stop());
        const QString why = i18n::tr(readKey) + QLatin1Char(' ') + i18n::tr(whyKey);
        QCOMPARE(dialog->stop()->text(), why);
        auto *shown = dialog->findChild<QLabel *>(QStringLiteral("discord_import_stopped"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), why);

        // Once the server answers, the retry imports the same choices.
        peer->route("GET", path,
                    Reply::json(200, path == QLatin1String("/roles") ? R"({"roles":[{"id":"def","is_default":true}]})"
                                     : path == QLatin1String("/categories") ? R"({"categories":[]})"
                                                                            : R"({"channels":[]})"));
        dialog->action(i18n::tr(QStringLiteral("retry")))->click();
        QTRY_COMPARE_WITH_TIMEOUT(dialog->phase(), DiscordImportDialog::Phase::done, 5000);
        QCOMPARE(dialog->importResult().rolesCreated, 2);
        QVERIFY(peer->count("POST", "/channels") > 0);
        delete dialog;
    }

    // The dialog reads the server's channels before it offers anything: when that read fails it
    // says so instead of offering to make channels that may be there.
    void unreadableChannelsOnOpening()
    {
        const CommunityTarget target = CommunityTarget::atUrl(peer->baseUrl(), QStringLiteral("s1"));
        peer->route("GET", "/channels", failing(500));
        auto *dialog = new DiscordImportDialog(*service, std::make_shared<AppImportOps>(importOpsServicesOf(fx->session()), target),
                                               QStringLiteral("s1"), host.get());
        dialog->show();
        QTRY_COMPARE(dialog->phase(), DiscordImportDialog::Phase::failed);
        auto *shown = dialog->findChild<QLabel *>(QStringLiteral("discord_import_failed"));
        QVERIFY(shown);
        QCOMPARE(shown->text(), i18n::tr(QStringLiteral("discord_import_stopped_channels")) + QLatin1Char(' ') +
                                    i18n::tr(QStringLiteral("request_failed_refused")));
        peer->route("GET", "/channels", Reply::json(200, R"({"channels":[]})"));
        dialog->action(i18n::tr(QStringLiteral("retry")))->click();
        QTRY_COMPARE(dialog->phase(), DiscordImportDialog::Phase::choose);
        QCOMPARE(writes(), 0);
        delete dialog;
    }
};

VEBRIN_TEST(TestDiscordImportStop)
#include "import_stop_test.moc"
