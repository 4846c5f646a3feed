// Game activity: the process lists and window lookups over the "vebrin/activity" channel, the
// /proc reader, the play-time ledger, the scan that recognises games, and the reporter that
// publishes the winner to the central service (here the scripted peer) on manual timers.
#include <QTemporaryDir>
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/base/preferences.h"
#include "core/context/app_context.h"
#include "core/context/app_wiring.h"
#include "core/services/activity/activity_native.h"
#include "core/services/activity/activity_service.h"
#include "core/services/app_mode.h"
#include "log_capture.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using testsupport::await;
using namespace std::chrono_literals;

namespace {

// The native side as a script: an answer (or a failure) per method, and the calls made.
class ScriptedNative final : public activity::ActivityNative
{
public:
    // The answer per method name; inserting again replaces it, so a test can change what the next
    // scan sees. A method without an entry fails just like one listed in failing.
    QHash<QString, Json> answers;
    // Takes precedence over answers, so a test can break a method without removing its answer.
    QSet<QString> failing;
    QStringList calls;
    // Filled together with calls, so the same index in both belongs to one call.
    QList<Json> arguments;

    QCoro::Task<Json> invokeMethod(QString method, Json args) override
    {
        calls << method;
        arguments << args;
        // The call is already recorded at this point, so failed calls are listed too. As this is a
        // coroutine, the exception reaches the caller when it awaits the task.
        if (failing.contains(method) || !answers.contains(method))
            throw activity::ActivityChannelException(QStringLiteral("unknown_method"), method);
        co_return answers.value(method);
    }
};

// Starts from an array so that an empty list becomes [] and not null, which is a different answer
// to the service.
Json names(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &n : list)
        out.push_back(n);
    return out;
}

// Several rounds, because a resumed coroutine may post further events. It does not wait for time
// to pass, so replies from the peer need a wait of their own.
void settle()
{
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
}

// The file is closed when the function returns, so the content is on disk before an allowlist is
// read from the path. Truncate lets the tests write it again in the same directory. The keys are
// process names in lower case without ".exe"; the second game has no icon.
QString allowlistPath(QTemporaryDir &dir)
{
    const QString path = dir.filePath(QStringLiteral("allowlist.json"));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(R"({"games": {"mygame": {"name": "My Game", "icon": "icons/i.png"},
                             "othergame": {"name": "Other Game"}}})");
    return path;
}

} // namespace

// Asks an ActivityService directly, without its timers or a peer. Each test gets a new fixture,
// script and service, while the directory lasts as long as the test object.
class TestActivityLists : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    // Shared with the service, so a test can change answers after handing the script over.
    std::shared_ptr<ScriptedNative> native;
    QTemporaryDir dir;

    // Looked up on each call, because one test replaces the installed service and a kept reference
    // would then dangle.
    ActivityService &service() { return fx->app().activity(); }
    std::optional<QString> ledgerText() { return fx->prefs->string(QStringLiteral("game_playtime_minutes")); }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>();
        native = std::make_shared<ScriptedNative>();
        fx->app().setActivity(std::make_shared<ActivityService>(app_wiring::activityServices(fx->app())));
        service().setNative(native);
    }
    void cleanup()
    {
        // ledgerRows installs a fixed clock. Undoing that here also works when a failed check has
        // left the test early, as cleanup still runs.
        testsupport::app().setClock({});
        fx.reset();
    }

    // Entries of a wrong kind keep their place in the list: 3 becomes "3" and null an empty text.
    // An answer that is no list, or a failed call, gives an empty list and no exception.
    void processNamesBecomeTextOrNothing()
    {
        native->answers.insert(QStringLiteral("getRunningProcessNames"), Json::parse(R"(["a.exe", 3, null])"));
        QCOMPARE(await(service().runningProcessNames()), (QStringList{"a.exe", "3", ""}));
        native->answers.insert(QStringLiteral("getRunningProcessNames"), Json());
        QCOMPARE(await(service().runningProcessNames()), QStringList());
        native->failing.insert(QStringLiteral("getRunningProcessNames"));
        QCOMPARE(await(service().runningProcessNames()), QStringList());
    }

    // The fallback rows expect the plain process names with empty titles. An entry counts as a
    // window only if its process name is more than blanks.
    void windowedProcessesFallBackToProcessNames_data()
    {
        QTest::addColumn<QByteArray>("answer"); // empty: the method fails
        QTest::addColumn<QList<ProcessRecord>>("expected");
        const QList<ProcessRecord> fallback{{"init", ""}, {"Game.exe", ""}};
        // The name is kept as sent, with its leading blank; a missing title becomes empty, and the
        // 5 is skipped because it is not an object.
        QTest::newRow("windows") << QByteArray(R"([{"process": " Game.exe", "title": "Game"}, {"process": "ed"}, 5])")
                                 << QList<ProcessRecord>{{" Game.exe", "Game"}, {"ed", ""}};
        QTest::newRow("every process blank")
            << QByteArray(R"([{"process": "  ", "title": "x"}, {"title": "y"}])") << fallback;
        QTest::newRow("empty") << QByteArray("[]") << fallback;
        QTest::newRow("null") << QByteArray("null") << fallback;
        QTest::newRow("no such method") << QByteArray() << fallback;
    }
    void windowedProcessesFallBackToProcessNames()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QList<ProcessRecord>, expected);
        native->answers.insert(QStringLiteral("getRunningProcessNames"), names({"init", "Game.exe"}));
        // With no answer inserted the script reports an unknown method, which is how the last row
        // makes the call fail.
        if (!answer.isEmpty())
            native->answers.insert(QStringLiteral("getWindowedProcesses"), Json::parse(answer.toStdString()));
        QCOMPARE(await(service().windowedProcesses()), expected);
    }

    void gamesAmongWindowsAndGameForProcess()
    {
        fx->app().setActivity(nullptr);
        auto own = std::make_shared<ActivityService>(app_wiring::activityServices(fx->app()));
        fx->app().setActivity(own);
        own->setNative(native);
        own->allowlist() = GameAllowlist(allowlistPath(dir));
        // Registered with the suffix ".x86_64", yet found below as "brew" and "BREW": the suffix
        // and the case do not take part in the match.
        await(own->library().add(QStringLiteral("Home Brew"), QStringLiteral("brew.x86_64")));

        QVERIFY(await(own->gamesAmongWindows({})).isEmpty());
        QVERIFY(native->calls.isEmpty()); // an empty list asks nothing

        // The answer maps window ids to process names. "bash" belongs to no game, so window 12 is
        // missing from the result.
        native->answers.insert(QStringLiteral("getWindowProcessNames"),
                               Json::parse(R"({"11": "MyGame.exe", "12": "bash", "13": "brew"})"));
        const auto found = await(own->gamesAmongWindows({"11", "12", "13"}));
        QCOMPARE(found, (QHash<QString, QString>{{"11", "My Game"}, {"13", "Home Brew"}}));
        QCOMPARE(native->arguments.last(), names({"11", "12", "13"}));

        QCOMPARE(own->gameForProcess(QStringLiteral("MyGame.exe")),
                 std::optional(GameRecord{QStringLiteral("icons/i.png"), QStringLiteral("My Game")}));
        // A game from the user's library has no icon, unlike the allowlisted one above.
        QCOMPARE(own->gameForProcess(QStringLiteral("BREW")),
                 std::optional(GameRecord{std::nullopt, QStringLiteral("Home Brew")}));
        QCOMPARE(own->gameForProcess(QStringLiteral(" ")), std::nullopt);

        native->failing.insert(QStringLiteral("getWindowProcessNames"));
        QVERIFY(await(own->gamesAmongWindows({"11"})).isEmpty());
    }

    // Covers reading and writing of the stored play time. Entries that are malformed or too old
    // are left out when read and disappear at the next write.
    void ledgerRows()
    {
        const QDateTime now = QDateTime(QDate(2026, 3, 10), QTime(12, 0));
        testsupport::app().setClock([now] { return now.toMSecsSinceEpoch(); });
        // Writes times in the form the ledger stores, counted back from the fixed clock, so the
        // ages are exact.
        const auto seen = [&now](qint64 secondsAgo) {
            return now.addSecs(-secondsAgo).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString();
        };
        // "Old" is 31 days back and drops out, while "Half" at 29 days stays. 10.4 minutes show as
        // 10 and 2.5 as 3; "Tiny" rounds to 0 and is not listed. The last three have a minute
        // count that is text, a date that cannot be read, and no object at all.
        Json stored = {{"Old", {{"min", 50}, {"seen", seen(31 * 86400)}}},
                       {"Ten", {{"min", 10.4}, {"seen", seen(60)}}},
                       {"Tiny", {{"min", 0.4}, {"seen", seen(60)}}},
                       {"Half", {{"min", 2.5}, {"seen", seen(29 * 86400)}}},
                       {"Text", {{"min", "12"}, {"seen", seen(60)}}},
                       {"Bad seen", {{"min", 12}, {"seen", "yesterday"}}},
                       {"Not object", 3}};
        QVERIFY(fx->prefs->setValue(QStringLiteral("game_playtime_minutes"), json::dumpText(stored)));
        QCOMPARE(service().recentPlaytime(), (QList<PlaytimeRecord>{{"Ten", 10}, {"Half", 3}}));

        // The next write keeps only the good entries, and adds one scan to the game.
        service().recordPlaytime(QStringLiteral("Ten"));
        service().recordPlaytime(QStringLiteral("New"));
        const Json written = Json::parse(ledgerText()->toStdString());
        // Ten, Half, New and also Tiny: an entry too small to be listed is still kept, so its time
        // can add up.
        QCOMPARE(written.size(), 4u);
        // One scan adds 0.75 minutes, the 45 seconds between scans. It is added to the stored 10.4
        // and not to the rounded 10, giving 11.15.
        QCOMPARE(written["Ten"]["min"].get<double>(), 11.15);
        QCOMPARE(written["New"]["min"].get<double>(), 0.75);
        QCOMPARE(QString::fromStdString(written["New"]["seen"].get<std::string>()), QString::fromStdString(seen(0)));
        QVERIFY(!written.contains("Text") && !written.contains("Old") && !written.contains("Bad seen"));

        QVERIFY(fx->prefs->setValue(QStringLiteral("game_playtime_minutes"), QStringLiteral("not json")));
        QVERIFY(service().recentPlaytime().isEmpty());
        // A ledger that cannot be parsed counts as empty, and the next write replaces it with a
        // valid one holding this game alone.
        service().recordPlaytime(QStringLiteral("A"));
        QCOMPARE(Json::parse(ledgerText()->toStdString()).size(), 1u);
    }
};

// Tests how a process gets its name: first from the command line's first argument, then from the
// name in parentheses in stat. The first test feeds both texts directly, the second reads them
// from a directory laid out like /proc.
class TestProcReader : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // The lengths are given explicitly because arguments are separated by NUL bytes; without a
    // length the array would end at the first one.
    void namesFromCmdlineAndStat_data()
    {
        QTest::addColumn<QByteArray>("cmdline");
        QTest::addColumn<QByteArray>("stat");
        QTest::addColumn<QString>("name");
        const QByteArray userStat("42 (gamethread) S 1 42 42 0 -1 4194560 0 0");
        const QByteArray kernelStat("7 (kworker/0:1-events) I 2 0 0 0 -1 69238880 0 0");
        QTest::newRow("path") << QByteArray("/usr/games/wesnoth\0--fullscreen\0", 31) << QByteArray() << "wesnoth";
        // Both kinds of slash separate folders, and the blank in "Star Miner" does not end the
        // argument, as only a NUL does.
        QTest::newRow("wine") << QByteArray("Z:\\games\\Star Miner\\StarMiner.exe\0", 34) << QByteArray()
                              << "StarMiner.exe";
        QTest::newRow("mixed separators") << QByteArray("C:/x\\y/Game.exe") << QByteArray() << "Game.exe";
        QTest::newRow("bare") << QByteArray("bash\0", 5) << QByteArray() << "bash";
        // The first argument is empty, and the "x" after it must not be taken in its place.
        QTest::newRow("empty argv0: comm") << QByteArray("\0x\0", 3) << userStat << "gamethread";
        QTest::newRow("zombie: comm") << QByteArray() << userStat << "gamethread";
        // The name may itself contain a closing parenthesis, so it runs to the last one; stopping
        // at the first would give "a".
        QTest::newRow("comm with parenthesis") << QByteArray() << QByteArray("9 (a) b) S 1 9 9 0 -1 0") << "a) b";
        // 17 letters go in and 15 come out, the length to which Linux limits this name.
        QTest::newRow("comm cut at 15 bytes")
            << QByteArray() << QByteArray("9 (abcdefghijklmnopq) S 1 9 9 0 -1 0") << "abcdefghijklmno";
        // An empty command line alone does not mark a kernel thread, since the zombie row has one
        // too and keeps its name. The difference has to come from the fields after the name in
        // stat.
        QTest::newRow("kernel thread") << QByteArray() << kernelStat << "";
        // Nothing follows the last slash, so the path yields no name and stat is used.
        QTest::newRow("argv0 ends in a slash") << QByteArray("/opt/x/\0", 8) << userStat << "gamethread";
        QTest::newRow("nothing") << QByteArray() << QByteArray() << "";
    }
    void namesFromCmdlineAndStat()
    {
        QFETCH(QByteArray, cmdline);
        QFETCH(QByteArray, stat);
        QFETCH(QString, name);
        QCOMPARE(activity::proc::processNameFrom(cmdline, stat).value_or(QString()), name);
    }

    void scansAFakeProcTree()
    {
        QTemporaryDir root;
        // Both files are closed when the lambda ends, so their content is written before the scan.
        const auto put = [&root](const QString &pid, const QByteArray &cmdline, const QByteArray &stat) {
            QDir().mkpath(root.filePath(pid));
            QFile c(root.filePath(pid + "/cmdline"));
            c.open(QIODevice::WriteOnly);
            c.write(cmdline);
            QFile s(root.filePath(pid + "/stat"));
            s.open(QIODevice::WriteOnly);
            s.write(stat);
        };
        put("100", QByteArray("/usr/bin/game\0", 14), "100 (game) S 1 0 0 0 -1 0");
        put("2", QByteArray(), "2 (kthreadd) S 0 0 0 0 -1 2129984");
        put("20", QByteArray(), "20 (defunct) Z 1 0 0 0 -1 0");
        put("3", QByteArray("C:\\G\\Game.exe\0", 14), "3 (wine) S 1 0 0 0 -1 0");
        // The real /proc has entries that are not processes; a folder whose name is not a number
        // must be skipped.
        QDir().mkpath(root.filePath("self"));
        // The kernel thread 2 is missing, and the zombie 20 is there by its stat name. The order
        // agrees with the pids read as numbers, 3, 20, 100; as text, 100 would come first.
        QCOMPARE(activity::proc::runningProcessNames(root.path()), (QStringList{"Game.exe", "defunct", "game"}));

        // The real /proc holds this test.
        const QStringList real = activity::proc::runningProcessNames();
        // The reader goes by the first argument and this line by the executable's path, so the two
        // agree when the program is started under its own file name.
        QVERIFY(real.contains(QFileInfo(QCoreApplication::applicationFilePath()).fileName()));
    }
};

// Follows a game from the process list to the peer: the scan turns names into a snapshot, the
// reporter decides when to publish, and the publisher posts it. Timers fire only when a test asks,
// so long delays are checked by the length requested. Some tests run the whole service, others
// feed an ActivityReporter by hand.
class TestActivityPipeline : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> fx;
    std::unique_ptr<testpeer::TestPeer> peer;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<ScriptedNative> native;
    QTemporaryDir dir;

    static constexpr auto kPresence = "/profiles/me/presence";

    ActivityService &service() { return fx->app().activity(); }

    // Publishes as the presence service does: the record, or empty texts to clear it.
    ActivityReporter::Publish publisher()
    {
        // The client is passed on as an argument, so the coroutine's frame owns a share of it. A
        // coroutine lambda would instead depend on the closure staying alive until the post ends.
        return [c = client](MaybeSnapshot snapshot) -> QCoro::Task<> { return publish(c, std::move(snapshot)); };
    }
    static QCoro::Task<> publish(std::shared_ptr<ApiClient> c, MaybeSnapshot snapshot)
    {
        const Json body = {{"game_key", snapshot ? snapshot->gameKey : QString()},
                           {"activity_name", snapshot ? snapshot->activityName : QString()},
                           {"activity_kind", "game"}};
        // A refused post raises an exception through this task; the task has no result, so that is
        // how the reporter learns of a failure.
        co_await c->post(QStringLiteral("/profiles/me/presence"), body);
    }

    // The game keys the peer received, in order ("" for a clear).
    QStringList sent() const
    {
        QStringList out;
        // The default "?" appears when the key is absent, so a malformed body cannot pass for a
        // clear, whose key is present and empty.
        for (const auto &r : peer->requests("POST", kPresence))
            out << QString::fromStdString(Json::parse(r.body.toStdString()).value("game_key", std::string("?")));
        return out;
    }
    // n counts all presence requests since the test began, not new ones. A failed check here
    // returns from this helper and not from the test that called it.
    void waitSent(int n)
    {
        QVERIFY2(peer->waitForRequests("POST", kPresence, n), qPrintable(sent().join(',')));
        settle();
    }
    // Leaves out the timers of the regular scan, so what remains are the reporter's own delays.
    // The argument is the number of timers started at some earlier moment.
    std::vector<std::chrono::milliseconds> delaysSince(std::size_t from) const
    {
        const auto &all = fx->timers->started();
        std::vector<std::chrono::milliseconds> out;
        for (std::size_t i = from; i < all.size(); ++i)
            if (all[i] != ProcessScanProvider::kInterval)
                out.push_back(all[i]);
        return out;
    }

private Q_SLOTS:
    void init()
    {
        fx = std::make_unique<testsupport::SessionFixture>(testsupport::SessionFixtureOptions{.manualTimers = true});
        peer = std::make_unique<testpeer::TestPeer>();
        // The peer has to listen before its address is read for the client below.
        QVERIFY(peer->listen());
        peer->route("POST", kPresence, testpeer::Reply::json(200, "{}"));
        client = std::make_shared<ApiClient>(testsupport::app().tokens(), peer->baseUrl());
        native = std::make_shared<ScriptedNative>();
        // A list without a game, so that a scan runs normally and finds nothing until a test
        // changes the answer.
        native->answers.insert(QStringLiteral("getRunningProcessNames"), names({"init"}));
        auto activity = std::make_shared<ActivityService>(app_wiring::activityServices(fx->app()));
        activity->setNative(native);
        activity->allowlist() = GameAllowlist(allowlistPath(dir));
        activity->setPublisher(publisher());
        fx->app().setActivity(activity);
        testsupport::app().mode().reset();
    }
    void cleanup()
    {
        if (fx) {
            // Stopping may still send a clear, so it comes before the client and the peer are
            // released.
            await(service().stop());
            settle();
        }
        client.reset();
        peer.reset();
        fx.reset();
    }

    // The last column is the games credited with play time, which is a separate matter from the
    // one shown to others.
    void scanFindsTheFirstShownGame_data()
    {
        QTest::addColumn<QStringList>("processes");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QString>("gameKey");
        QTest::addColumn<QStringList>("played");
        QTest::newRow("allowlisted") << QStringList{"bash", "MyGame.exe"} << QStringList{} << "process:mygame"
                                     << QStringList{"My Game"};
        // The scan ends at the first game it may show, so "mygame" gets no play time here. In the
        // next row the first game is hidden and the scan goes on, so both do.
        QTest::newRow("first of two wins")
            << QStringList{"OtherGame", "mygame"} << QStringList{} << "process:othergame" << QStringList{"Other Game"};
        // "other game" hides "Other Game": the title is matched without regard to case.
        QTest::newRow("hidden first: both played") << QStringList{"OtherGame", "mygame"} << QStringList{"other game"}
                                                   << "process:mygame" << QStringList{"Other Game", "My Game"};
        QTest::newRow("only hidden") << QStringList{"mygame"} << QStringList{"My Game"} << "" << QStringList{"My Game"};
        QTest::newRow("library game") << QStringList{"brew.x86_64"} << QStringList{} << "process:brew"
                                      << QStringList{"Home Brew"};
        QTest::newRow("nothing known") << QStringList{"bash", ""} << QStringList{} << "" << QStringList{};
    }
    void scanFindsTheFirstShownGame()
    {
        QFETCH(QStringList, processes);
        QFETCH(QStringList, hidden);
        QFETCH(QString, gameKey);
        QFETCH(QStringList, played);
        await(service().library().add(QStringLiteral("Home Brew"), QStringLiteral("brew")));
        for (const QString &h : hidden)
            await(service().library().setShared(h, false));
        native->answers.insert(QStringLiteral("getRunningProcessNames"), names(processes));
        // Made by hand and asked for a single scan, so no timer is involved.
        ProcessScanProvider scan(service());
        const MaybeSnapshot found = await(scan.pollOnce());
        QCOMPARE(found ? found->gameKey : QString(), gameKey);
        if (found)
            QCOMPARE(found->activityName, service().gameForProcess(gameKey.mid(8))->name);
        QStringList recorded;
        // One scan is enough to be listed, as its 0.75 minutes round to 1. Both lists are sorted
        // because their order is not what this test is about.
        for (const auto &r : service().recentPlaytime())
            recorded << r.game;
        recorded.sort();
        played.sort();
        QCOMPARE(recorded, played);
        if (!played.isEmpty())
            QCOMPARE(Json::parse(
                         fx->prefs->string("game_playtime_minutes")->toStdString())[played.first().toStdString()]["min"]
                         .get<double>(),
                     0.75);
    }

    void startIsGatedBySettingAndMode_data()
    {
        QTest::addColumn<int>("setting"); // -1 absent
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<bool>("runs");
        QTest::newRow("absent") << -1 << false << true;
        QTest::newRow("on") << 1 << false << true;
        QTest::newRow("off") << 0 << false << false;
        QTest::newRow("offgrid") << -1 << true << false;
    }
    void startIsGatedBySettingAndMode()
    {
        QFETCH(int, setting);
        QFETCH(bool, offgrid);
        QFETCH(bool, runs);
        // The value -1 leaves the setting untouched, which must count as switched on.
        if (setting >= 0)
            service().setEnabled(setting == 1);
        QCOMPARE(service().isEnabled(), setting != 0);
        if (offgrid)
            fx->app().mode().enterOffgrid();
        await(service().start());
        QCOMPARE(service().isRunning(), runs);
        if (runs) // the first event, none, clears what an earlier run left
            waitSent(1);
        // Gives an unwanted request the chance to go out before the list is compared.
        settle();
        QCOMPARE(sent(), runs ? QStringList{""} : QStringList{});
    }

    // Game shown, then gone: the clear goes at once; a failing clear is retried after
    // 10, 20, 30, 40, 40 s; detection stopped after a game was shown clears once.
    void gameThenGoneThenStop()
    {
        std::function<bool()> live;
        // The service hands over a hook when it starts and an empty one when it stops. Calling the
        // hook tells whether the last publish that went through named a game.
        service().setLiveHookSink([&live](std::function<bool()> hook) { live = std::move(hook); });
        await(service().start());
        QVERIFY(live && !live());
        waitSent(1);
        native->answers.insert(QStringLiteral("getRunningProcessNames"), names({"MyGame.exe"}));
        QVERIFY(fx->timers->fireNext()); // the 45 s scan
        waitSent(2);
        QCOMPARE(sent(), (QStringList{"", "process:mygame"}));
        // Waits, because the peer has the request before the client has handled the reply.
        QTRY_VERIFY(live());

        // The same scan result again: nothing new is sent.
        QVERIFY(fx->timers->fireNext());
        settle();
        QCOMPARE(sent().size(), 2);

        native->answers.insert(QStringLiteral("getRunningProcessNames"), names({"bash"}));
        peer->route("POST", kPresence, testpeer::Reply::json(500, R"({"error":"down"})"));
        // Taken before the scan that triggers the first clear, so all the delays that follow are
        // counted from here.
        const std::size_t mark = fx->timers->started().size();
        QVERIFY(fx->timers->fireNext()); // scan: the game is gone, the clear goes at once
        waitSent(3);
        // Each failed clear starts one retry timer. After the sixth the loop ends with its timer
        // still pending, which makes six delays for six requests.
        for (int failures = 1; failures <= 6; ++failures) {
            QTRY_COMPARE(delaysSince(mark).size(), std::size_t(failures));
            if (failures == 6)
                break;
            // Pending: the next scan (which finds nothing new) and the retry.
            const int before = peer->count("POST", kPresence);
            // The next timer to fire may be a scan or the retry, so timers are fired until a new
            // request arrives, at most 20 times.
            for (int i = 0; i < 20 && peer->count("POST", kPresence) == before; ++i) {
                QVERIFY(fx->timers->fireNext());
                settle();
                peer->waitForRequests("POST", kPresence, before + 1, 50);
            }
            // Exactly one more: the scans fired along the way find the same state and send nothing
            // themselves.
            QCOMPARE(peer->count("POST", kPresence), before + 1);
        }
        // The delay grows by 10 seconds per failure and stays at 40. Unlike a game, a clear is not
        // given up after four failures.
        const std::vector<std::chrono::milliseconds> expected{10s, 20s, 30s, 40s, 40s, 40s};
        QCOMPARE(delaysSince(mark), expected);
        QCOMPARE(sent().mid(2), QStringList(6, QString()));
        QVERIFY(live()); // the last publish that went through named the game

        // Stopping: the game may still show on the server, so one more clear is sent.
        peer->route("POST", kPresence, testpeer::Reply::json(200, "{}"));
        await(service().stop());
        QVERIFY(!live);
        // The first clear, the game, six failed clears and the one sent by stop make nine.
        QCOMPARE(sent().size(), 9);
        QCOMPARE(sent().last(), QString());
    }

    void reporterTable_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("game given up after four failures, next game at once") << 0;
        QTest::newRow("rename settles 5 s, sent once") << 1;
        QTest::newRow("stop after a game clears once") << 2;
        QTest::newRow("stop with nothing published sends nothing") << 3;
        QTest::newRow("after a game given up, the next one's failure is retried afresh") << 4;
    }
    // Feeds the reporter snapshots directly, without a scan. The stream is declared before the
    // reporter, which uses it, and so is destroyed after it.
    void reporterTable()
    {
        QFETCH(int, scenario);
        SnapshotStream source;
        QObject owner;
        auto reporter = std::make_unique<ActivityReporter>(source, publisher(), fx->app().timers());
        reporter->start();
        const ActivitySnapshot a{QStringLiteral("process:a"), QStringLiteral("A")};
        const ActivitySnapshot b{QStringLiteral("process:b"), QStringLiteral("B")};
        const std::size_t mark = fx->timers->started().size();
        const auto fireRetry = [this] { QVERIFY(fx->timers->fireNext()); };

        switch (scenario) {
        case 0:
        case 4: {
            peer->route("POST", kPresence, testpeer::Reply::json(500, "{}"));
            source.add(a);
            waitSent(1);
            // One attempt and three retries make four. The timer has to be awaited each time, as
            // it starts once the failed reply has been handled.
            for (int i = 2; i <= 4; ++i) {
                QTRY_COMPARE(fx->timers->activeCount(), 1);
                fireRetry();
                waitSent(i);
            }
            QTRY_COMPARE(reporter->failures(), 4);
            QCOMPARE(fx->timers->activeCount(), 0); // given up
            QCOMPARE(delaysSince(mark), (std::vector<std::chrono::milliseconds>{10s, 20s, 30s}));
            if (scenario == 4) {
                source.add(b); // fails once more: the first failure of this game
                waitSent(5);
                // The count starts over for a game with another key, so the next delay is 10
                // seconds again and not 40.
                QTRY_COMPARE(reporter->failures(), 1);
                QTRY_COMPARE(fx->timers->activeCount(), 1);
                QCOMPARE(delaysSince(mark).back(), std::chrono::milliseconds(10s));
            }
            // Set before the timer fires, so that the coming attempt succeeds.
            peer->route("POST", kPresence, testpeer::Reply::json(200, "{}"));
            if (scenario == 4)
                fireRetry();
            else
                source.add(b);
            // Four requests for the first game, then one for the second; in scenario 4 the second
            // game has a failed attempt as well, which makes six.
            waitSent(5 + (scenario == 4 ? 1 : 0));
            QCOMPARE(sent().mid(4), QStringList(scenario == 4 ? 2 : 1, QStringLiteral("process:b")));
            QCOMPARE(sent().mid(0, 4), QStringList(4, QStringLiteral("process:a")));
            break;
        }
        case 1: {
            source.add(a);
            waitSent(1);
            QTRY_VERIFY(reporter->hasPublishedLive()); // the publish has ended
            // The key is the same and only the name differs, so the change waits 5 seconds. A
            // second rename in that time replaces the text to be sent and leaves the timer
            // running.
            source.add(ActivitySnapshot{a.gameKey, QStringLiteral("A: renamed")});
            settle();
            source.add(ActivitySnapshot{a.gameKey, QStringLiteral("A: renamed again")});
            settle();
            QCOMPARE(sent().size(), 1);
            QCOMPARE(delaysSince(mark), std::vector<std::chrono::milliseconds>{5s}); // not restarted
            fireRetry();
            waitSent(2);
            QCOMPARE(Json::parse(peer->requests("POST", kPresence).last().body.toStdString())["activity_name"],
                     "A: renamed again");
            break;
        }
        case 2: {
            source.add(a);
            waitSent(1);
            QTRY_VERIFY(reporter->hasPublishedLive());
            await(reporter->stop());
            QCOMPARE(sent(), (QStringList{"process:a", ""}));
            source.add(b); // stopped for good
            settle();
            QCOMPARE(sent().size(), 2);
            break;
        }
        case 3:
            // No game was published, so there is nothing on the server to clear.
            await(reporter->stop());
            settle();
            QCOMPARE(sent(), QStringList());
            break;
        }
    }

    // A publish of a game still under way when detection stops: stop waits for it and clears
    // after it, so the game does not stay on the server.
    void stopWaitsForAPublishUnderWay_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("the game went through") << 200;
        QTest::newRow("the game failed, may have arrived") << 500;
    }
    void stopWaitsForAPublishUnderWay()
    {
        QFETCH(int, status);
        SnapshotStream source;
        auto reporter = std::make_unique<ActivityReporter>(source, publisher(), fx->app().timers());
        reporter->start();
        // Only the first request gets this slow reply, so the clear that follows is answered by
        // the normal route.
        peer->routeOnce("POST", kPresence, testpeer::Reply::json(status, "{}").delay(300));
        source.add(ActivitySnapshot{QStringLiteral("process:a"), QStringLiteral("A")});
        QVERIFY(peer->waitForRequests("POST", kPresence, 1)); // under way
        await(reporter->stop());
        // The game comes before the clear; in the other order it would remain on the server. After
        // a 500 the clear is sent as well, since a failed reply does not prove that the server
        // ignored the game.
        QCOMPARE(sent(), (QStringList{"process:a", ""}));
        const auto requests = peer->requests("POST", kPresence);
        QVERIFY(requests.size() == 2);
    }

    // A request without an answer must not hold up the stop for ever. When the limit is reached
    // the clear is sent although the first publish has not ended.
    void stopGivesUpWaitingAtTheLimit()
    {
        SnapshotStream source;
        auto reporter = std::make_unique<ActivityReporter>(source, publisher(), fx->app().timers());
        reporter->start();
        peer->routeOnce("POST", kPresence, testpeer::Reply::noAnswer());
        source.add(ActivitySnapshot{QStringLiteral("process:a"), QStringLiteral("A")});
        QVERIFY(peer->waitForRequests("POST", kPresence, 1));
        settle();
        // The task is kept and not awaited yet, because the test itself has to fire the timer that
        // lets it end.
        auto stopping = reporter->stop();
        settle();
        // The newest timer must be the limit of this wait, taken from the default options that the
        // reporter was built with.
        QCOMPARE(fx->timers->started().back(), ActivityReporter::Options{}.inFlightWait);
        QVERIFY(fx->timers->fireNext()); // the wait's limit
        await(std::move(stopping));
        QCOMPARE(sent(), (QStringList{"process:a", ""}));
    }
};

VEBRIN_TEST(TestActivityLists)
VEBRIN_TEST(TestProcReader)
VEBRIN_TEST(TestActivityPipeline)
#include "activity_test.moc"
