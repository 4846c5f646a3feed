// The bridge client against a scripted bridge: where it goes, what it sends, and which replies
// count as failures.
#include <QUrlQuery>

#include "await.h"
#include "bridge_peer.h"
#include "core/services/discord_bridge/discord_bridge_service.h"
#include "log_capture.h"
#include "test_registry.h"

using namespace discord;

namespace {
// Long and distinctive, so that finding it in a captured log line in requestsCarryTokenAndSlug
// cannot be a chance match.
const QString kToken = QStringLiteral("secret-access-token-42");

// Wraps a ready value as the task the token hook has to return. The parameter is taken by value
// and so lives in the coroutine frame, independent of the test's member; an empty optional stands
// for having no session.
QCoro::Task<std::optional<QString>> tokenTask(std::optional<QString> token)
{
    co_return token;
}
// Counts how often the list is loaded, which is how a test tells a kept list from one asked for
// again.
QCoro::Task<QHash<QString, QString>> slugsTask(QHash<QString, QString> slugs, int *loads)
{
    ++*loads;
    co_return slugs;
}
// The entry "<bot id>/<permissions>" is written before the refusal is handed back, so a refused
// installation is logged too. Missing permissions are logged as -1; an empty optional as the
// result means the bot was installed.
QCoro::Task<std::optional<QString>> installTask(std::optional<QString> refusal, QStringList *log, QString botId,
                                                std::optional<qint64> permissions)
{
    *log << botId + QLatin1Char('/') + QString::number(permissions.value_or(-1));
    co_return refusal;
}
// Records the address even when it then reports failure: the "browser does not open" row expects
// one attempt together with an error.
QCoro::Task<bool> openTask(bool result, QList<QUrl> *opened, QUrl url)
{
    opened->append(url);
    co_return result;
}
} // namespace

// Each test gets a new scripted bridge and a new client joined by the hooks from makeService().
// The hooks read this object's members when they are called, so a test changes the client's
// surroundings (no token, no address, a refusal) by setting a member, and checks the outcome in
// the recorded requests, installs and opened addresses.
class TestDiscordBridgeClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<testpeer::BridgePeer> bridge;
    std::unique_ptr<DiscordBridgeService> service;
    std::optional<QString> token;
    QString base;
    QHash<QString, QString> slugs;
    int slugLoads = 0;
    std::optional<QString> refusal;
    QStringList installs;
    bool openResult = true;
    QList<QUrl> opened;

    // The lambdas capture this and copy nothing, so a member changed after init() still takes
    // effect: base.clear() or token.reset() in a test needs no second makeService().
    void makeService()
    {
        BridgeHooks hooks;
        hooks.accessToken = [this] { return tokenTask(token); };
        hooks.loadSlugs = [this] { return slugsTask(slugs, &slugLoads); };
        // The first argument is dropped; the bot id and the permissions alone reach the log.
        hooks.installBot = [this](QString, QString botId, std::optional<qint64> p) {
            return installTask(refusal, &installs, botId, p);
        };
        hooks.openUrl = [this](QUrl url) { return openTask(openResult, &opened, url); };
        hooks.baseUrl = [this] { return base; };
        service = std::make_unique<DiscordBridgeService>(std::move(hooks));
    }

private slots:
    // Runs before each data row as well, on the same test object, so whatever a row changed or
    // counted has to be set back here. If the bridge cannot listen, the failed check keeps the
    // test function from running.
    void init()
    {
        bridge = std::make_unique<testpeer::BridgePeer>();
        QVERIFY(bridge->listen());
        bridge->guild = testpeer::BridgePeer::smallGuild();
        token = kToken;
        base = bridge->baseUrl();
        slugs = {{QStringLiteral("s1"), QStringLiteral("small-server")}};
        slugLoads = 0;
        refusal.reset();
        installs.clear();
        openResult = true;
        opened.clear();
        makeService();
    }
    void cleanup()
    {
        // The client goes first, while the bridge it talks to still exists.
        service.reset();
        bridge.reset();
    }

    // An empty expected value means there is no bridge to talk to. The configured address is
    // judged first and the core's address counts when nothing is configured.
    void baseUrlRules_data()
    {
        QTest::addColumn<QString>("configured");
        QTest::addColumn<QString>("core");
        QTest::addColumn<QString>("expected");
        const QString core = QStringLiteral("https://api.vebrin.chat");
        QTest::newRow("configured, one slash removed")
            << QStringLiteral("https://b.example.org//") << core << QStringLiteral("https://b.example.org/");
        QTest::newRow("configured wins over the domains")
            << QStringLiteral("https://b.example.org") << core << QStringLiteral("https://b.example.org");
        // The core given here would yield an address of its own, yet the result is empty: a
        // refused configured address does not fall back to the core's domain.
        QTest::newRow("plain http refused") << QStringLiteral("http://b.example.org") << core << QString();
        QTest::newRow("http on loopback")
            << QStringLiteral("http://127.0.0.1:8080/") << core << QStringLiteral("http://127.0.0.1:8080");
        QTest::newRow("http on localhost")
            << QStringLiteral("http://localhost:9") << QString() << QStringLiteral("http://localhost:9");
        QTest::newRow("http on ipv6 loopback")
            << QStringLiteral("http://[::1]:9") << QString() << QStringLiteral("http://[::1]:9");
        QTest::newRow("other scheme refused") << QStringLiteral("ftp://b.example.org") << core << QString();
        QTest::newRow("first domain") << QString() << QStringLiteral("https://vebrin.chat/api")
                                      << QStringLiteral("https://bridge.vebrin.chat");
        QTest::newRow("sub-domain of the second") << QString() << QStringLiteral("https://eu.api.vebrin.community")
                                                  << QStringLiteral("https://bridge.vebrin.community");
        // The domain has to stand at the end of the host; here it is followed by ".evil.org", so a
        // match anywhere in the text would be wrong.
        QTest::newRow("domain elsewhere in the host")
            << QString() << QStringLiteral("https://vebrin.chat.evil.org") << QString();
        // "notvebrin.chat" ends with the domain's letters but not at a label boundary, so a bare
        // suffix comparison would let it through.
        QTest::newRow("suffix without a dot") << QString() << QStringLiteral("https://notvebrin.chat") << QString();
        QTest::newRow("local core") << QString() << QStringLiteral("http://127.0.0.1:4000") << QString();
        QTest::newRow("no core") << QString() << QString() << QString();
    }
    void baseUrlRules()
    {
        QFETCH(QString, configured);
        QFETCH(QString, core);
        QFETCH(QString, expected);
        QCOMPARE(bridgeBaseUrlFrom(configured, core), expected);
    }

    // With no address each call still finishes and gives its own failure value: false, an empty
    // optional, or for connect() an error key. The last check covers the info request too, which
    // otherwise goes out even without a token.
    void noBaseUrlSendsNothing()
    {
        base.clear();
        QVERIFY(!testsupport::await(service->available()));
        QVERIFY(!testsupport::await(service->status(QStringLiteral("s1"))));
        const ConnectOutcome c = testsupport::await(service->connect(QStringLiteral("http://x"), QStringLiteral("s1")));
        QCOMPARE(c.error, QStringLiteral("discord_bridge_failed"));
        QVERIFY(!testsupport::await(service->staffState(QStringLiteral("u"), std::nullopt)));
        QVERIFY(bridge->peer.requests().isEmpty());
    }

    // The first answer says "linkable" is false, so available() is false and that answer is not
    // kept. The next call asks again and gets the bridge's regular reply.
    void infoIsSharedKeptAndAskedAgainAfterARefusal()
    {
        bridge->peer.routeOnce("GET", QStringLiteral("/info"),
                               testpeer::Reply::json(200, R"({"linkable":false,"bot_id":"b"})"));
        QVERIFY(!testsupport::await(service->available()));
        // Both calls are made before either is awaited, so the second one meets a request that is
        // still under way and has to join it.
        auto a = service->info();
        auto b = service->info();
        const auto first = testsupport::await(std::move(a));
        const auto second = testsupport::await(std::move(b));
        QVERIFY(first && second);
        QCOMPARE(first->botId, QStringLiteral("bridge-bot"));
        QVERIFY(testsupport::await(service->available()));
        // One request for the refused answer and one shared by both info() calls; the available()
        // just before was served from the kept answer.
        QCOMPARE(bridge->peer.count("GET", QStringLiteral("/info")), 2);
        // The info request carries no token.
        QVERIFY(bridge->peer.requests("GET", QStringLiteral("/info")).last().header("authorization").isEmpty());
    }

    void requestsCarryTokenAndSlug()
    {
        // Set up before the first request, so that the lines logged by the calls below are in the
        // capture.
        testsupport::LogCapture log;
        QVERIFY(testsupport::await(service->disconnect(QStringLiteral("s1"))));
        QVERIFY(testsupport::await(service->status(QStringLiteral("s1"))));
        // The scripted bridge has no unpair route: its 404 is a plain false.
        QVERIFY(!testsupport::await(service->unpair(QStringLiteral("missing"), QStringLiteral("v1"))));
        const testpeer::Request remove = bridge->peer.requests("POST", QStringLiteral("/link/remove")).last();
        QCOMPARE(remove.header("authorization"), QByteArray("Bearer ") + kToken.toUtf8());
        QCOMPARE(testpeer::BridgePeer::queryValue(remove, QStringLiteral("slug")), QStringLiteral("small-server"));
        const testpeer::Request status = bridge->peer.requests("GET", QStringLiteral("/link/status")).last();
        QCOMPARE(testpeer::BridgePeer::queryValue(status, QStringLiteral("server_id")), QStringLiteral("s1"));
        QCOMPARE(testpeer::BridgePeer::queryValue(status, QStringLiteral("slug")), QStringLiteral("small-server"));
        // A server missing from the list goes without a slug; the list is asked again for it.
        const testpeer::Request unpair = bridge->peer.requests().last();
        // This copy was taken before the staff call further down, while the unpair request was
        // still the last one received.
        QVERIFY(!unpair.query.contains(QLatin1String("slug")));
        // disconnect() loads the list once and status() reuses it; unpair() for "missing" causes
        // the second load.
        QCOMPARE(slugLoads, 2);
        // The staff state for a user alone: only "user_id".
        testsupport::await(service->staffState(QStringLiteral("u7"), std::nullopt));
        QCOMPARE(bridge->peer.requests().last().query, QStringLiteral("user_id=u7"));
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(kToken), qPrintable(line));
    }

    // connect() works in steps: ask for the info, install the bot, start the link. Without a token
    // the last step fails, after the first two have already had their effect.
    void noSessionSendsNothingButInfo()
    {
        token.reset();
        QVERIFY(!testsupport::await(service->structure(QStringLiteral("s1"))));
        const ConnectOutcome c = testsupport::await(service->connect(QStringLiteral("http://x"), QStringLiteral("s1")));
        QCOMPARE(c.error, QStringLiteral("discord_bridge_failed"));
        QCOMPARE(installs.size(), 1); // the bot is installed before the link start fails
        // That one request is the info asked for by connect(); structure() sent nothing.
        QCOMPARE(bridge->peer.requests().size(), 1);
    }

    // "opened" counts the tries to open a page and "starts" the link start requests. The columns
    // show how far connect() got: a refused installation stops it before the start, a rejected
    // reply after the start but before the browser.
    void connectOutcomes_data()
    {
        QTest::addColumn<QByteArray>("startReply");
        QTest::addColumn<QString>("refusal"); // bot installation refusal
        QTest::addColumn<bool>("browserOpens");
        QTest::addColumn<QString>("expected"); // error:<key> | url:<url> | guild:<name>
        QTest::addColumn<int>("opened");
        QTest::addColumn<int>("starts");
        const QByteArray page = "{\"linked\":false,\"url\":\"https://discord.com/oauth2/authorize?x=1\"}";
        QTest::newRow("opens the authorisation page")
            << page << QString() << true << QStringLiteral("url:https://discord.com/oauth2/authorize?x=1") << 1 << 1;
        // The page was tried once, but the hook reported false, so the address is not passed on as
        // a success.
        QTest::newRow("browser does not open")
            << page << QString() << false << QStringLiteral("error:discord_bridge_failed") << 1 << 1;
        QTest::newRow("already linked") << QByteArray(R"({"linked":true,"guild_name":"G"})") << QString() << true
                                        << QStringLiteral("guild:G") << 0 << 1;
        // A missing name is accepted and becomes an empty one that still counts as set, whereas a
        // name of the wrong type, two rows of this kind further down, fails the whole reply.
        QTest::newRow("already linked, no name")
            << QByteArray(R"({"linked":true})") << QString() << true << QStringLiteral("guild:") << 0 << 1;
        // The host merely begins with "discord.com". Since the page is opened in the user's
        // browser, the whole host has to be right.
        QTest::newRow("foreign link refused") << QByteArray("{\"url\":\"https://discord.com.evil.org/x\"}") << QString()
                                              << true << QStringLiteral("error:discord_bridge_failed") << 0 << 1;
        QTest::newRow("plain http discord refused") << QByteArray("{\"url\":\"http://discord.com/x\"}") << QString()
                                                    << true << QStringLiteral("error:discord_bridge_failed") << 0 << 1;
        // The number 1 is not taken for true, so the guild name beside it is not used either.
        QTest::newRow("linked of the wrong type") << QByteArray(R"({"linked":1,"guild_name":"G"})") << QString() << true
                                                  << QStringLiteral("error:discord_bridge_failed") << 0 << 1;
        QTest::newRow("guild name of the wrong type")
            << QByteArray(R"({"linked":true,"guild_name":["G"]})") << QString() << true
            << QStringLiteral("error:discord_bridge_failed") << 0 << 1;
        QTest::newRow("url of the wrong type") << QByteArray("{\"url\":[\"https://discord.com/x\"]}") << QString()
                                               << true << QStringLiteral("error:discord_bridge_failed") << 0 << 1;
        QTest::newRow("bot install refused") << page << QStringLiteral("bot_install_private") << true
                                             << QStringLiteral("error:bot_install_private") << 0 << 0;
    }
    // The fetched values refusal and opened hide the members of the same name, hence the this->
    // below. In the refused row the one-time reply stays unused and goes away with the bridge in
    // cleanup().
    void connectOutcomes()
    {
        QFETCH(QByteArray, startReply);
        QFETCH(QString, refusal);
        QFETCH(bool, browserOpens);
        QFETCH(QString, expected);
        QFETCH(int, opened);
        QFETCH(int, starts);
        bridge->peer.routeOnce("POST", QStringLiteral("/link/start"), testpeer::Reply::json(200, startReply));
        // An empty string put into the optional would still be a value, so the member stays empty
        // for rows without a refusal.
        if (!refusal.isEmpty())
            this->refusal = refusal;
        openResult = browserOpens;
        const ConnectOutcome c = testsupport::await(
            service->connect(QStringLiteral("http://x"), QStringLiteral("s1"), QStringLiteral("v1")));
        // An outcome carries exactly one of error, url and guild name. Checked first, because the
        // chain below would silently prefer the error if two were set.
        const int set = int(c.error.has_value()) + int(c.url.has_value()) + int(c.guildName.has_value());
        QCOMPARE(set, 1);
        const QString got = c.error ? QStringLiteral("error:") + *c.error
                            : c.url ? QStringLiteral("url:") + *c.url
                                    : QStringLiteral("guild:") + *c.guildName;
        QCOMPARE(got, expected);
        QCOMPARE(this->opened.size(), opened);
        QCOMPARE(bridge->peer.count("POST", QStringLiteral("/link/start")), starts);
        // Holds for the refused row as well, as installTask logs before it refuses. The bot id
        // comes from the bridge's info reply.
        QCOMPARE(installs.value(0), QStringLiteral("bridge-bot/3"));
        // In the refused row no start request was sent, so there is no body to compare.
        if (starts) {
            const Json body = bridge->lastBody("POST", QStringLiteral("/link/start"));
            QCOMPARE(json::dumpText(body), QStringLiteral(R"({"server_id":"s1","channel_id":"v1"})"));
        }
    }

    // The first body would be a good status by itself: the 500 alone makes it fail. The others
    // arrive with 200 and fail on their content, the last one because "pairs" is a string where a
    // list belongs.
    void failedRepliesGiveNothing_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"linked":true})");
        QTest::newRow("not json") << 200 << QByteArray("linked");
        QTest::newRow("a list") << 200 << QByteArray("[1]");
        QTest::newRow("pairs of the wrong type") << 200 << QByteArray(R"({"linked":true,"pairs":"v1"})");
    }
    void failedRepliesGiveNothing()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        bridge->peer.routeOnce("GET", QStringLiteral("/link/status"), testpeer::Reply::json(status, body));
        QVERIFY(!testsupport::await(service->status(QStringLiteral("s1"))));
    }

    // Pairs are handed over with the Discord channel first and sent as named members, so swapping
    // the two ids would show in the body. The comparison is made on the text, which also fixes the
    // order of the members and rules out extra ones.
    void pairAndHistoryBodies()
    {
        const auto reply =
            testsupport::await(service->pair(QStringLiteral("s1"), {{QStringLiteral("c1"), QStringLiteral("v1")},
                                                                    {QStringLiteral("c2"), QStringLiteral("v2")}}));
        QCOMPARE(DiscordBridgeService::confirmedDiscordIds(reply),
                 (QStringList{QStringLiteral("c1"), QStringLiteral("c2")}));
        QCOMPARE(json::dumpText(bridge->lastBody("POST", QStringLiteral("/link/pairs"))),
                 QStringLiteral(R"({"server_id":"s1","announce":false,"pairs":[{"vebrin":"v1","discord":"c1"},)"
                                R"({"vebrin":"v2","discord":"c2"}]})"));
        QVERIFY(testsupport::await(service->importHistory(QStringLiteral("s1"), {QStringLiteral("c1")})));
        QCOMPARE(json::dumpText(bridge->lastBody("POST", QStringLiteral("/import/history"))),
                 QStringLiteral(R"({"server_id":"s1","discord_channel_ids":["c1"]})"));
    }

    // The flags are optionals: true and false are answers, empty means the bridge gave no usable
    // one. "yes" and 1 are not booleans and so count as no answer, even in a reply with status
    // 200.
    void staffSwitchesReadOnlyFlags()
    {
        bridge->peer.route("POST", QStringLiteral("/staff/server"),
                           testpeer::Reply::json(200, R"({"server_paused":"yes"})"));
        bridge->peer.route("POST", QStringLiteral("/staff/user"),
                           testpeer::Reply::json(200, R"({"user_blocked":true})"));
        bridge->peer.route("GET", QStringLiteral("/staff/state"),
                           testpeer::Reply::json(200, R"({"user_blocked":false,"server_paused":1})"));
        QVERIFY(!testsupport::await(service->setServerPaused(QStringLiteral("s1"), true, QString())));
        QCOMPARE(testsupport::await(service->setUserBlocked(QStringLiteral("u"), true, QStringLiteral("spam"))), true);
        const auto state = testsupport::await(service->staffState(std::nullopt, QStringLiteral("s1")));
        QVERIFY(state);
        // A known false, unlike the empty optional on the next line. The badly typed flag spoils
        // itself alone; the rest of the state is still delivered.
        QCOMPARE(state->userBlocked, false);
        QVERIFY(!state->serverPaused);
    }
};

// The class with Q_OBJECT is declared in this source file, so its moc output has to be included
// after it.
VEBRIN_TEST(TestDiscordBridgeClient)
#include "bridge_client_test.moc"
