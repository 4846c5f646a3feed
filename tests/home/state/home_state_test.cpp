// The home state's main road against a scripted server: the order of a server open, answers that
// come after the user moved on, a server that is gone, the channel decision, the cached first draw
// and the one restore of the last selection, channel selection, and start and stop.
#include <QSignalSpy>
#include <QtTest>

#include "core/api/api_config.h"
#include "core/base/preferences.h"
#include "core/emoji/emoji_settings_launcher.h"
#include "core/home/open_community.h"
#include "core/pets/pet_service.h"
#include "core/pets/pet_states.h"
#include "core/rewards/reward_celebrator.h"
#include "core/services/community/channel_service.h"
#include "core/services/community/server_list_cache.h"
#include "core/services/reward_service.h"
#include "core/shell/core_health.h"
#include "core/utils/links/pending_join.h"
#include "core/utils/media/wake_detector.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Gate;
using testpeer::Reply;
using testsupport::await;

namespace {
// Holds the two literals a test row gives for one channel. The pointers are not owned, which is
// fine for the string literals passed here; the display name is not stored because channelsJson
// derives it from the id.
struct Ch
{
    const char *id;
    const char *type;
};

// Builds the body of a channel list answer in the order given, and that order matters: the tests
// rely on it to tell "first text channel" from "first channel". {{"v1", "voice"}} becomes
// {"channels": [{"id": "v1", "name": "name-v1", "type": "voice"}]}.
Json channelsJson(std::initializer_list<Ch> channels)
{
    // Starts as an array rather than a default Json, so a call with no channels still sends [] and
    // not null.
    Json list = Json::array();
    for (const Ch &c : channels)
        list.push_back(Json{{"id", c.id}, {"name", std::string("name-") + c.id}, {"type", c.type}});
    return Json{{"channels", list}};
}

QByteArray dump(const Json &j)
{
    return QByteArray::fromStdString(j.dump());
}
} // namespace

// Shared ground of the four test classes below: it builds server and channel JSON, routes it on
// the scripted peer and reads the home state back. QObject has to stay the first base, as moc
// requires. The helpers are plain protected methods, not private slots, so Qt Test does not run
// them as tests.
class HomeRoadBase : public QObject, protected testsupport::HomeFixture
{
    Q_OBJECT
protected:
    // The api_url leads back to the same peer under a prefix of its own: for "s1" it is the base
    // URL plus "/c/s1". So one peer plays both the central service and each server, and a path
    // alone tells which of the two was asked.
    Json serverJson(const QString &id, bool online = true) const
    {
        return Json{{"id", id},
                    {"name", "Server " + id.toStdString()},
                    {"owner_id", "owner"},
                    {"api_url", (peer->baseUrl() + QStringLiteral("/c/") + id).toStdString()},
                    {"online", online}};
    }
    // Goes through the same JSON as the routed answers, so the object handed to openServer and the
    // record the peer returns agree unless a test changes one of them. The server is listed as
    // online.
    Server server(const QString &id) const { return Server::fromJson(serverJson(id)); }
    // The user's server list, and each server's own record.
    void routeServers(const QStringList &ids)
    {
        // An empty id list still gives a "servers" array, which the tests without servers depend
        // on.
        Json list = Json::array();
        int position = 0;
        for (const QString &id : ids) {
            list.push_back(Json{{"server", serverJson(id)}, {"position", position++}});
            // Each listed server also gets a 200 record of its own. A test that wants a different
            // answer for one server routes the same path again after this call, as the 404, 500
            // and held replies below do; the later route is the one that answers.
            peer->route("GET", QStringLiteral("/servers/") + id, Reply::json(200, dump(serverJson(id))));
        }
        peer->route("GET", QStringLiteral("/me/servers"), Reply::json(200, dump(Json{{"servers", list}})));
    }
    // The path has to match the api_url made by serverJson, "/c/<id>" plus "/channels"; if one
    // changes, the other must follow or the list is never found.
    void routeChannels(const QString &serverId, const Json &channels)
    {
        peer->route("GET", QStringLiteral("/c/") + serverId + QStringLiteral("/channels"),
                    Reply::json(200, dump(channels)));
    }
    Preferences &prefs() { return fx->app().preferences(); }
    // No selection reads as an empty string, so a test row can expect "" for "nothing selected"
    // and a failed comparison prints both ids instead of touching an empty optional.
    QString selectedChannelId() const
    {
        return home->state().selectedChannel ? home->state().selectedChannel->id() : QString();
    }
    QString selectedServerId() const
    {
        return home->state().selectedServer ? home->state().selectedServer->id() : QString();
    }
    // Paths the peer was asked for, in order, without the ones a test does not look at.
    QStringList paths(const QStringList &of) const
    {
        // Keeps repeated requests as well as their order, so comparing with a list also fails when
        // something is fetched twice.
        QStringList out;
        for (const auto &r : peer->requests())
            if (of.contains(r.path))
                out << r.path;
        return out;
    }
    // A failing QVERIFY returns only from this helper, not from the init() that calls it. That is
    // enough as long as init() does nothing after the call.
    void baseInit() { QVERIFY(startHome()); }
    void baseCleanup() { stopHome(); }
};

// Opening a server: the fixed order, stale answers, a gone server, a removed one.
class TestHomeOpen : public HomeRoadBase
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row, with cleanup() after it, so no home, peer
    // route or recorded call carries over from one row to the next.
    void init() { baseInit(); }
    void cleanup() { baseCleanup(); }

    // The loaded list gives the pets each server's own address, so no pet looks it up centrally.
    void petsLearnTheListedAddresses()
    {
        // Only the list is loaded and no server is opened, so the addresses compared below can
        // only have come from the list answer.
        routeServers({"s1", "s2"});
        await(home->loadServers());
        PetService &pets = fx->session().pets().service();
        QCOMPARE(pets.apiUrlOf("s1"), peer->baseUrl() + QStringLiteral("/c/s1"));
        QCOMPARE(pets.apiUrlOf("s2"), peer->baseUrl() + QStringLiteral("/c/s2"));
    }

    void openOrder()
    {
        routeServers({"s1"});
        // The voice channel is placed first on purpose: selecting t1 then shows that a text
        // channel is preferred, where a plain "take the first" would give v1.
        routeChannels("s1", channelsJson({{"v1", "voice"}, {"t1", "text"}}));
        await(home->loadServers());
        // Keeps a copy of the whole state for each change. The intermediate states are overwritten
        // as the open goes on, so reading home->state() afterwards would show only the last one.
        QList<HomeState> changes;
        connect(home.get(), &HomeController::changed, this, [&] { changes << home->state(); });
        // Drops the requests made by loadServers, so the order checked below holds those of the
        // open alone.
        peer->clearRequests();
        await(home->openServer(server("s1")));

        // The first change shows the server as opening: home and discover off, reachability unknown.
        QVERIFY(!changes.isEmpty());
        const HomeState &first = changes.first();
        QCOMPARE(first.selectedServer->id(), QStringLiteral("s1"));
        QVERIFY(!first.showHome && !first.showDiscover && !first.showFriendsView);
        QVERIFY(first.channelsLoading);
        QVERIFY(!first.serverReachable.has_value());
        QVERIFY(!first.selectedChannel);
        // The server first, then its channels on its own address.
        QCOMPARE(paths({"/servers/s1", "/c/s1/channels"}), QStringList({"/servers/s1", "/c/s1/channels"}));
        // The open also points the session's API at the server's own address; the channel request
        // in the comparison above went to that address and not to the central one.
        QCOMPARE(home::openCommunityUrl(fx->session().api()), peer->baseUrl() + QStringLiteral("/c/s1"));
        QCOMPARE(home->state().serverReachable, std::optional<bool>(true));
        QVERIFY(!home->state().channelsLoading);
        QCOMPARE(selectedChannelId(), QStringLiteral("t1"));
        // Opening saves both the server and the channel it landed on, though the user picked no
        // channel. These are the same keys the restore tests further down fill by hand.
        QCOMPARE(prefs().string("selectedServerId"), std::optional<QString>("s1"));
        QCOMPARE(prefs().string("lastChannel_s1"), std::optional<QString>("t1"));
    }

    void fetchFailureMarksUnreachable()
    {
        // The list answer stays good and only the server's own record fails. A 500 keeps the
        // server selected and marks it unreachable, in contrast to the 404 in goneServer, which
        // removes it.
        routeServers({"s1"});
        peer->route("GET", "/servers/s1", Reply::json(500, R"({"error":"down"})"));
        routeChannels("s1", channelsJson({{"t1", "text"}}));
        await(home->loadServers());
        await(home->openServer(server("s1")));
        QCOMPARE(home->state().serverReachable, std::optional<bool>(false));
        // The channels are still tried.
        QCOMPARE(selectedChannelId(), QStringLiteral("t1"));
    }

    void staleServerAnswerDropped()
    {
        routeServers({"s1", "s2"});
        // Shared between the test and the held reply: the peer records the request at once but
        // keeps the answer back until open() is called.
        auto gate = std::make_shared<Gate>();
        // The late record differs from the listed one in two visible ways, name and online flag,
        // so that merging it by mistake would show up in the server list or in the reachability.
        Json late = serverJson("s1");
        late["name"] = "Renamed while away";
        late["online"] = false;
        peer->route("GET", "/servers/s1", Reply::json(200, dump(late)).heldBy(gate));
        routeChannels("s1", channelsJson({{"a1", "text"}}));
        routeChannels("s2", channelsJson({{"b1", "text"}}));
        await(home->loadServers());

        // Started but not awaited, so that it hangs on the gate while the second server opens.
        auto first = home->openServer(server("s1"));
        // Makes sure the request for s1 is really out before s2 opens. Without this wait the
        // second open could come first, and there would be no late answer to drop.
        QVERIFY(peer->waitForRequests("GET", "/servers/s1", 1));
        await(home->openServer(server("s2")));
        gate->open();
        // The first open has to run to its end before anything is checked; otherwise the
        // comparisons could pass simply because the late answer had not been handled yet.
        await(std::move(first));

        QCOMPARE(selectedServerId(), QStringLiteral("s2"));
        QCOMPARE(home->state().serverReachable, std::optional<bool>(true));
        QCOMPARE(selectedChannelId(), QStringLiteral("b1"));
        QCOMPARE(home->state().servers.first().name(), QStringLiteral("Server s1")); // not merged
        // The channel request normally follows the server record, as openOrder shows. A count of 0
        // means the outdated open ended after its first answer instead of going on with s1.
        QCOMPARE(peer->count("GET", "/c/s1/channels"), 0);
    }

    // A channel list that arrives after another server opened neither takes the pending channel
    // nor writes "lastChannel_" of the server now open.
    void staleChannelListDropped_data()
    {
        QTest::addColumn<bool>("secondKicked");
        QTest::newRow("second server opens its channel") << false;
        QTest::newRow("second server removed: the pending channel waits") << true;
    }
    void staleChannelListDropped()
    {
        // In the kicked row s2 never gets a channel list, so nothing after the switch can use up
        // the pending channel. In the other row the list of s2 uses it up, although it does not
        // contain it.
        QFETCH(bool, secondKicked);
        routeServers({"s1", "s2"});
        auto gate = std::make_shared<Gate>();
        // The held list does contain a2, the pending channel. If it were taken in after the
        // switch, it would select a2, highlight m9 and write a last channel under the wrong
        // server, and the checks below would see that.
        peer->route("GET", "/c/s1/channels",
                    Reply::json(200, dump(channelsJson({{"a1", "text"}, {"a2", "text"}}))).heldBy(gate));
        routeChannels("s2", channelsJson({{"b1", "text"}}));
        await(home->loadServers());
        // The pending pair is what a link leaves behind: the channel to open and the message to
        // highlight in it. It has to be in place before the first open, since a channel list
        // consumes it.
        home->setState([&](HomeState &s) {
            s.pendingChannelId = QStringLiteral("a2");
            s.pendingMessageId = QStringLiteral("m9");
            if (secondKicked)
                s.kickedBanned.insert(QStringLiteral("s2"), {QStringLiteral("kick"), {}});
        });

        auto first = home->openServer(server("s1"));
        // Waits for the channel request, one step later than in staleServerAnswerDropped: here the
        // record of s1 has been answered and only its list is outstanding.
        QVERIFY(peer->waitForRequests("GET", "/c/s1/channels", 1));
        await(home->openServer(server("s2")));
        gate->open();
        await(std::move(first));

        QCOMPARE(selectedServerId(), QStringLiteral("s2"));
        QVERIFY(!prefs().contains("lastChannel_s1"));
        // With s2 kicked, a2 must survive for a later list. Otherwise s2 falls back to b1: a2 is
        // not in its list, so the pending channel is cleared and m9 highlights nothing.
        if (secondKicked) {
            QVERIFY(!home->state().selectedChannel);
            QCOMPARE(home->state().pendingChannelId, std::optional<QString>("a2"));
            QVERIFY(!prefs().contains("lastChannel_s2"));
        } else {
            QCOMPARE(selectedChannelId(), QStringLiteral("b1"));
            QVERIFY(!home->state().pendingChannelId); // spent by the list of s2
            QVERIFY(!home->state().highlightMessageId);
            QCOMPARE(prefs().string("lastChannel_s2"), std::optional<QString>("b1"));
        }
    }

    // A 404 on the server's own record means it no longer exists. The open is undone: the
    // selection is cleared, home is shown, s1 leaves the list and a notice appears.
    void goneServer()
    {
        routeServers({"s1", "s2"});
        peer->route("GET", "/servers/s1", Reply::json(404, R"({"error":"not found"})"));
        await(home->loadServers());
        await(home->openServer(server("s1")));

        QVERIFY(!home->state().selectedServer);
        QVERIFY(!home->state().selectedChannel);
        QVERIFY(home->state().showHome);
        QVERIFY(!home->state().serverReachable.has_value());
        QCOMPARE(home->state().servers.size(), 1);
        QCOMPARE(home->state().servers.first().id(), QStringLiteral("s2"));
        QCOMPARE(view->snackKeys(), QStringList({"server_no_longer_exists"}));
        // The saved server id goes too, so a later start has no deleted server to return to.
        QVERIFY(!prefs().contains("selectedServerId"));
        QCOMPARE(peer->count("GET", "/c/s1/channels"), 0);
    }

    void removedServerFetchesNothing()
    {
        routeServers({"s1"});
        await(home->loadServers());
        // A mark in kickedBanned is enough to stop the open before its first request. The server
        // still becomes the selected one, and channelsLoading stays true because no list arrives
        // to end it.
        home->setState([](HomeState &s) { s.kickedBanned.insert(QStringLiteral("s1"), {QStringLiteral("kick"), {}}); });
        peer->clearRequests();
        await(home->openServer(server("s1")));
        QCOMPARE(selectedServerId(), QStringLiteral("s1"));
        QVERIFY(home->state().channelsLoading);
        QCOMPARE(peer->count("GET", "/servers/s1"), 0);
        QCOMPARE(peer->count("GET", "/c/s1/channels"), 0);
    }
};

// Which channel a server opens on, and what a selection does.
class TestHomeChannels : public HomeRoadBase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { baseInit(); }
    void cleanup() { baseCleanup(); }

    // The rows go down the order of choice: the pending channel, the last channel saved for this
    // server, the first text channel, then the first channel of any type. An empty pending or last
    // means that value is not set. A voice channel is joined only when it was the pending one and
    // the caller asked for the join.
    void openPriority_data()
    {
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("joinLinkedVoice");
        QTest::addColumn<QString>("channels"); // "id:type,..."
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("joined");
        // Voice comes first and there are two text channels, so each rule leads to a different id:
        // "first" is v1, "first text" is t1, and t2 is reached only by name.
        const QString mixed = QStringLiteral("v1:voice,t1:text,t2:text");
        QTest::newRow("pending voice joins") << "v1"
                                             << "t2" << true << mixed << "v1" << true;
        QTest::newRow("pending voice, no join asked") << "v1"
                                                      << "t2" << false << mixed << "v1" << false;
        QTest::newRow("pending text") << "t2"
                                      << "t1" << true << mixed << "t2" << false;
        QTest::newRow("pending missing: last decides") << "zz"
                                                       << "t2" << true << mixed << "t2" << false;
        QTest::newRow("last channel") << ""
                                      << "t2" << true << mixed << "t2" << false;
        // Being remembered is not enough to start a call: v1 is the last channel and the join flag
        // is set, yet only the selection moves to it.
        QTest::newRow("last voice is selected, not joined") << ""
                                                            << "v1" << true << mixed << "v1" << false;
        QTest::newRow("last deleted: first text") << ""
                                                  << "gone" << true << mixed << "t1" << false;
        QTest::newRow("no text: first") << ""
                                        << "" << true << "v1:voice,v2:voice"
                                        << "v1" << false;
        // With an empty list nothing is selected, and v1 must stay pending, since this list could
        // not decide whether the channel exists.
        QTest::newRow("no channels") << "v1"
                                     << "" << true << ""
                                     << "" << false;
    }
    void openPriority()
    {
        QFETCH(QString, pending);
        QFETCH(QString, last);
        QFETCH(bool, joinLinkedVoice);
        QFETCH(QString, channels);
        QFETCH(QString, expected);
        QFETCH(bool, joined);
        Json list = Json::array();
        // Skipping empty parts matters for the row without channels: splitting "" would otherwise
        // give one empty entry, and parts[1] would be out of range.
        for (const QString &entry : channels.split(',', Qt::SkipEmptyParts)) {
            const QStringList parts = entry.split(':');
            list.push_back(Json{{"id", parts[0]}, {"name", parts[0]}, {"type", parts[1]}});
        }
        routeServers({"s1"});
        routeChannels("s1", Json{{"channels", list}});
        // The key is left out altogether for an empty value, which tests a server that was never
        // opened rather than one with an empty id saved.
        if (!last.isEmpty())
            QVERIFY(prefs().setValue("lastChannel_s1", Json(last)));
        await(home->loadServers());
        if (!pending.isEmpty())
            home->setState([&](HomeState &s) {
                s.pendingChannelId = pending;
                s.pendingMessageId = QStringLiteral("m1");
            });
        await(home->openServer(server("s1"), joinLinkedVoice));
        // Runs the view's frame before the joins are read, so that a join put off until the next
        // frame is counted, and one that must not happen would be caught as well.
        view->runFrame();

        QCOMPARE(selectedChannelId(), expected);
        // An empty list leaves the pending channel for the next list.
        QCOMPARE(home->state().pendingChannelId.has_value(), channels.isEmpty());
        // m1 is highlighted only in the channel it was meant for. In the row with pending "zz" the
        // server opens on t2, so the message is dropped; in the rows where pending and expected
        // are both v1 or both t2, it is kept.
        QCOMPARE(home->state().highlightMessageId.has_value(), !expected.isEmpty() && expected == pending);
        QCOMPARE(voice->joins, joined ? QStringList({expected}) : QStringList());
        // The call goes to the server the channel was listed on.
        QCOMPARE(voice->joinServers, joined ? QStringList({"s1"}) : QStringList());
        QVERIFY(!home->state().channelsLoading);
        QVERIFY(!home->state().channelsLoadFailed);
        if (joined)
            QCOMPARE(home->state().voiceServerId, std::optional<QString>("s1"));
    }

    // A failed list and an empty one both leave no channel selected; only channelsLoadFailed tells
    // them apart. It is true here and false in the "no channels" row of openPriority.
    void failedListShowsFailure()
    {
        routeServers({"s1"});
        peer->route("GET", "/c/s1/channels", Reply::json(500, R"({"error":"x"})"));
        await(home->loadServers());
        await(home->openServer(server("s1")));
        QVERIFY(!home->state().channelsLoading);
        QVERIFY(home->state().channelsLoadFailed);
        QVERIFY(!home->state().selectedChannel);
    }

    void linkedVoiceNotJoinedWhileConnected()
    {
        routeServers({"s1"});
        routeChannels("s1", channelsJson({{"v1", "voice"}}));
        await(home->loadServers());
        // A call is already running in another channel. The linked v1 is still selected, but
        // opening the server must not pull the user out of that call.
        voice->setConnected(Json{{"id", "elsewhere"}, {"name", "Elsewhere"}});
        home->setState([](HomeState &s) { s.pendingChannelId = QStringLiteral("v1"); });
        await(home->openServer(server("s1")));
        view->runFrame();
        QCOMPARE(selectedChannelId(), QStringLiteral("v1"));
        QVERIFY(voice->joins.isEmpty());
    }

    // A selection: the pending message only for the pending channel, read marks for text, voice
    // joins, the question before leaving another voice channel.
    void selection_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("connectedTo"); // "" = no voice session
        // The answer has three values: -1 for no question, 0 for cancel and 1 for switch. A
        // question is expected only when the session is in a different voice channel from the one
        // picked.
        QTest::addColumn<int>("answer");          // -1: no question expected
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("joins");
        QTest::addColumn<int>("disconnects");
        QTest::newRow("text") << "text"
                              << "" << -1 << "x" << QStringList() << 0;
        QTest::newRow("voice joins") << "voice"
                                     << "" << -1 << "x" << QStringList({"x"}) << 0;
        QTest::newRow("same voice again") << "voice"
                                          << "x" << -1 << "x" << QStringList() << 0;
        QTest::newRow("other voice, switch") << "voice"
                                             << "y" << 1 << "x" << QStringList({"x"}) << 1;
        QTest::newRow("other voice, cancel") << "voice"
                                             << "y" << 0 << "t0" << QStringList() << 0;
    }
    // Takes "other voice, switch" as an example: the session is in y, x is picked and the answer
    // is 1, so there is one disconnect, one join of x, and x is selected. With answer 0 the
    // selection stays on t0 and neither happens.
    void selection()
    {
        QFETCH(QString, type);
        QFETCH(QString, connectedTo);
        QFETCH(int, answer);
        QFETCH(QString, selected);
        QFETCH(QStringList, joins);
        QFETCH(int, disconnects);
        routeServers({"s1"});
        // t0 is the only channel, so opening s1 selects it. That gives the cancel row a known
        // channel to stay on; x itself is not in the list and is passed in directly.
        routeChannels("s1", channelsJson({{"t0", "text"}}));
        await(home->loadServers());
        await(home->openServer(server("s1")));
        if (!connectedTo.isEmpty())
            voice->setConnected(Json{{"id", connectedTo}, {"name", "Lounge"}});
        // The answer is queued before the pick, because the question comes up and is answered
        // while onChannelSelected is being awaited.
        if (answer >= 0)
            view->confirmAnswers.push_back(answer == 1);
        // Counts the callback given with the pick. It must run once when the selection moved and
        // not at all after a cancel, so a caller can use it to react to a real change.
        int changedCalls = 0;
        const Channel channel = Channel::fromJson(Json{{"id", "x"}, {"name", "Target"}, {"type", type}});
        await(home->onChannelSelected(channel, [&] { ++changedCalls; }));

        QCOMPARE(selectedChannelId(), selected);
        QCOMPARE(voice->joins, joins);
        // Builds one "s1" for each expected join: {"x"} needs {"s1"}, and no joins need an empty
        // list.
        QCOMPARE(voice->joinServers, QStringList(joins.size(), QStringLiteral("s1")));
        QCOMPARE(voice->disconnects, disconnects);
        QCOMPARE(view->confirmations.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0) {
            // The question names both ends of the switch: "Lounge" comes from the running session
            // and "Target" from the channel picked.
            const home::Confirmation &q = view->confirmations.first();
            QCOMPARE(q.titleKey, QStringLiteral("switch_voice_channel"));
            QCOMPARE(q.args.value("current"), QStringLiteral("Lounge"));
            QCOMPARE(q.args.value("target"), QStringLiteral("Target"));
            QCOMPARE(q.confirmKey, QStringLiteral("switch_btn"));
        }
        QCOMPARE(changedCalls, selected == QLatin1String("x") ? 1 : 0);
        if (selected == QLatin1String("x"))
            QCOMPARE(prefs().string("lastChannel_s1"), std::optional<QString>("x"));
    }

    // The first pick clears the pending pair whichever channel it is. Picking A highlights M;
    // picking B drops M for good, so a later visit to A does not jump to an old message.
    void pendingConsumedByFirstSelection_data()
    {
        QTest::addColumn<QString>("pick");
        QTest::addColumn<bool>("highlighted");
        QTest::newRow("the pending channel") << "A" << true;
        QTest::newRow("another channel") << "B" << false;
    }
    void pendingConsumedByFirstSelection()
    {
        QFETCH(QString, pick);
        QFETCH(bool, highlighted);
        home->setState([](HomeState &s) {
            s.pendingChannelId = QStringLiteral("A");
            s.pendingMessageId = QStringLiteral("M");
        });
        await(home->onChannelSelected(Channel::fromJson(Json{{"id", pick}, {"type", "text"}})));
        QCOMPARE(home->state().highlightMessageId,
                 highlighted ? std::optional<QString>("M") : std::optional<QString>());
        QVERIFY(!home->state().pendingChannelId);
        QVERIFY(!home->state().pendingMessageId);
    }

    // The last argument of the pick opens the chat of a voice channel without touching the call.
    // The same situation without it, connected to y and picking x, brings up the switch question
    // in selection(); here the session stays in y and x is only noted in openVoiceChats.
    void voiceChatOnlyKeepsConnection()
    {
        voice->setConnected(Json{{"id", "y"}, {"name", "Lounge"}});
        await(home->onChannelSelected(Channel::fromJson(Json{{"id", "x"}, {"type", "voice"}}), {}, true));
        QCOMPARE(selectedChannelId(), QStringLiteral("x"));
        QVERIFY(home->state().openVoiceChats.contains("x"));
        QVERIFY(view->confirmations.isEmpty());
        QVERIFY(voice->joins.isEmpty());
        QCOMPARE(voice->channelId(), std::optional<QString>("y"));
    }
};

// The cached first draw, the one restore of the last selection, and saving it.
class TestHomeRestore : public HomeRoadBase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { baseInit(); }
    void cleanup() { baseCleanup(); }

    void cachedDrawThenOneRestore()
    {
        routeServers({"s1", "s2"});
        routeChannels("s1", channelsJson({{"a1", "text"}, {"a2", "text"}}));
        routeChannels("s2", channelsJson({{"b1", "text"}}));
        // Saved under the user id "me" and in the same order as the network list, so the cached
        // draw and the later answer describe the same two servers.
        await(fx->app().serverListCache().save(QStringLiteral("me"), {server("s1"), server("s2")}));
        QVERIFY(prefs().setValue("selectedServerId", Json("s1")));
        QVERIFY(prefs().setValue("selectedChannelId", Json("a2")));
        auto gate = std::make_shared<Gate>();
        // Replaces the list route from routeServers with a held one. The cached state lasts only
        // until the network answers, so the answer is kept back while that state is checked.
        peer->route("GET", "/me/servers",
                    Reply::json(200, dump(Json{{"servers", Json::array({Json{{"server", serverJson("s1")}},
                                                                        Json{{"server", serverJson("s2")}}})}}))
                        .heldBy(gate));

        // Not awaited yet: the load cannot finish while the gate is shut, and awaiting it here
        // would block the test.
        auto loading = home->loadServers();
        // The cached list is drawn before the network answers, with the restoring skeleton.
        QTRY_COMPARE(home->state().servers.size(), 2);
        QVERIFY(home->state().restoringFromCache);
        QCOMPARE(home->state().restoringServerId, std::optional<QString>("s1"));
        QVERIFY(!home->state().loadingServers);
        QTRY_COMPARE(peer->count("GET", "/me/servers"), 1); // the request is on its way while the cache draws
        gate->open();
        await(std::move(loading));
        // Polled rather than read once, so the test does not depend on the restore ending within
        // the load itself. a2 is the saved channel and not the first, which shows that the saved
        // id was used and not the fallback a1.
        QTRY_COMPARE(selectedChannelId(), QStringLiteral("a2"));
        QVERIFY(!home->state().restoringFromCache);
        QVERIFY(!home->state().showHome);
        QCOMPARE(selectedServerId(), QStringLiteral("s1"));

        // Later loads never restore again.
        QVERIFY(prefs().setValue("selectedServerId", Json("s2")));
        await(home->openServer(server("s2")));
        // Clears the selection by hand so that the next load finds the same opening as the first:
        // a saved server and nothing selected. Only the rule of a single restore then keeps the
        // selection empty.
        home->setState([](HomeState &s) { s.selectedServer.reset(); });
        await(home->loadServers());
        QVERIFY(!home->state().selectedServer);
        // One request in total, the one from the restore; neither opening s2 nor the second load
        // asked for the channels of s1 again.
        QCOMPARE(peer->count("GET", "/c/s1/channels"), 1);
    }

    // A restore has one more step than a plain open: pending, then the saved selectedChannelId,
    // then the server's lastChannel_ entry, then the first text channel. In the row "gone", "a1"
    // the saved id is not in the list, so a1 is taken from the last channel.
    void restorePriority_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("pending");
        QTest::addColumn<QString>("expected");
        QTest::newRow("pending first") << "a2"
                                       << "a1"
                                       << "v1"
                                       << "v1";
        QTest::newRow("saved channel") << "a2"
                                       << "a1"
                                       << ""
                                       << "a2";
        QTest::newRow("saved deleted: last") << "gone"
                                             << "a1"
                                             << ""
                                             << "a1";
        QTest::newRow("both deleted: first text") << "gone"
                                                  << "gone"
                                                  << ""
                                                  << "a1";
    }
    void restorePriority()
    {
        QFETCH(QString, saved);
        QFETCH(QString, last);
        QFETCH(QString, pending);
        QFETCH(QString, expected);
        routeServers({"s1"});
        // v1 leads the list, so the row where both saved ids are deleted has to pass over it to
        // reach a1, the first text channel.
        routeChannels("s1", channelsJson({{"v1", "voice"}, {"a1", "text"}, {"a2", "text"}}));
        QVERIFY(prefs().setValue("showHome", Json(false)));
        QVERIFY(prefs().setValue("selectedServerId", Json("s1")));
        QVERIFY(prefs().setValue("selectedChannelId", Json(saved)));
        QVERIFY(prefs().setValue("lastChannel_s1", Json(last)));
        if (!pending.isEmpty())
            home->setState([&](HomeState &s) { s.pendingChannelId = pending; });
        await(home->loadServers());
        QTRY_COMPARE(selectedChannelId(), expected);
        QVERIFY(!home->state().restoringFromCache);
        QVERIFY(!home->state().showHome);
        view->runFrame();
        // Only a pending (linked) voice channel is joined.
        QCOMPARE(voice->joins, pending.isEmpty() ? QStringList() : QStringList({pending}));
    }

    // The saved server is not in the list in either row. Without servers, home is shown whatever
    // was saved: flags false and true end as true and false. With servers, the saved pair is taken
    // as it is.
    void restoreWithoutServer_data()
    {
        QTest::addColumn<bool>("withServers");
        QTest::addColumn<bool>("savedHome");
        QTest::addColumn<bool>("savedFriends");
        QTest::addColumn<bool>("showHome");
        QTest::addColumn<bool>("showFriends");
        QTest::newRow("no servers: home") << false << false << true << true << false;
        QTest::newRow("servers: the saved flags") << true << false << true << false << true;
    }
    void restoreWithoutServer()
    {
        QFETCH(bool, withServers);
        QFETCH(bool, savedHome);
        QFETCH(bool, savedFriends);
        QFETCH(bool, showHome);
        QFETCH(bool, showFriends);
        routeServers(withServers ? QStringList{"s1"} : QStringList{});
        QVERIFY(prefs().setValue("showHome", Json(savedHome)));
        QVERIFY(prefs().setValue("showFriendsView", Json(savedFriends)));
        // An id that matches no listed server, so there is nothing to restore and the flags alone
        // decide what is shown.
        QVERIFY(prefs().setValue("selectedServerId", Json("gone")));
        await(home->loadServers());
        QTRY_VERIFY(!home->state().loadingServers);
        QCOMPARE(home->state().showHome, showHome);
        QCOMPARE(home->state().showFriendsView, showFriends);
        QVERIFY(!home->state().selectedServer);
    }

    void joinedServerOpensWithoutRestore()
    {
        routeServers({"s1", "s2"});
        routeChannels("s1", channelsJson({{"a1", "text"}}));
        routeChannels("s2", channelsJson({{"b1", "text"}, {"b2", "text"}}));
        QVERIFY(prefs().setValue("selectedServerId", Json("s1")));
        // Marked before start(), which is what picks it up. A join wins over the saved s1, and b2
        // is the second text channel of s2, so landing there shows that the joined channel was
        // used and not the default b1.
        fx->app().pendingJoin().markJoined(QStringLiteral("s2"), QStringLiteral("b2"), QStringLiteral("m5"));
        home->start();
        QTRY_COMPARE(selectedChannelId(), QStringLiteral("b2"));
        QCOMPARE(selectedServerId(), QStringLiteral("s2"));
        QCOMPARE(home->state().highlightMessageId, std::optional<QString>("m5"));
        // No request for the channels of s1 means the saved server was never opened on the way,
        // not even for a moment.
        QCOMPARE(peer->count("GET", "/c/s1/channels"), 0);
    }

    // Going home saves a state without a selection, which removes the three keys that describe it.
    // The per-server last channel is a separate memory and must survive, or each server would
    // forget its place whenever the user goes home.
    void saveWithoutSelectionKeepsLastChannels()
    {
        QVERIFY(prefs().setValue("selectedServerId", Json("s1")));
        QVERIFY(prefs().setValue("selectedChannelId", Json("a1")));
        QVERIFY(prefs().setValue("selectedDMId", Json("d1")));
        QVERIFY(prefs().setValue("lastChannel_s1", Json("a1")));
        home->onHomePressed();
        QVERIFY(!prefs().contains("selectedServerId"));
        QVERIFY(!prefs().contains("selectedChannelId"));
        QVERIFY(!prefs().contains("selectedDMId"));
        QCOMPARE(prefs().string("lastChannel_s1"), std::optional<QString>("a1"));
        QCOMPARE(prefs().value("showFriendsView"), std::optional<Json>(true));
    }
};

// Start and stop, the guest flag, the central service's health, wakes, the status load.
class TestHomeLifecycle : public HomeRoadBase
{
    Q_OBJECT
private Q_SLOTS:
    void init() { baseInit(); }
    void cleanup() { baseCleanup(); }

    void setStateAppliesAndNotifies()
    {
        QSignalSpy changed(home.get(), &HomeController::changed);
        home->setState([](HomeState &s) { s.dmUnreadCount = 3; });
        QCOMPARE(home->state().dmUnreadCount, 3);
        QCOMPARE(changed.count(), 1);
    }

    // The reward moments follow the voice state while the window runs (connecting, connected and
    // rejoining are a call), a join is the "voice" action, and a stop ends the call and the
    // celebrator.
    void rewardMomentsFollowTheVoiceState()
    {
        // The link between the voice state and the reward moments exists only while the home runs,
        // so start() has to come before any voice change.
        home->start();
        rewards::RewardMoments &moments = fx->session().rewardMoments();
        QStringList actions;
        reactive::Subscription heard =
            moments.actions().listen(this, [&actions](const QString &action) { actions << action; });
        // Connecting already counts as a call, but the "voice" action waits until the session is
        // connected, so an attempt that fails is not rewarded.
        voice->apply([](voice::VoiceSessionState &s) { s.connecting = true; });
        QVERIFY(moments.inCall().value());
        QVERIFY(actions.isEmpty());
        voice->apply([](voice::VoiceSessionState &s) {
            s.connecting = false;
            s.connected = true;
        });
        QVERIFY(moments.inCall().value());
        QCOMPARE(actions, QStringList{QStringLiteral("voice")});
        voice->apply([](voice::VoiceSessionState &s) {
            s.connected = false;
            s.rejoining = true;
        });
        QVERIFY(moments.inCall().value());
        voice->apply([](voice::VoiceSessionState &s) { s.rejoining = false; });
        QVERIFY(!moments.inCall().value());
        // Goes straight from no call to connected, without the connecting step. It still counts as
        // a join and gives the second action; the rejoining phase before it added none.
        voice->apply([](voice::VoiceSessionState &s) { s.connected = true; });
        QCOMPARE(actions.size(), 2);
        QVERIFY(home->rewardCelebrator());
        // The voice state still says connected at this point. That inCall turns false is therefore
        // the work of stop(), not of a change in the session.
        home->stop();
        QVERIFY(!moments.inCall().value());
        QVERIFY(!home->rewardCelebrator());
        // The listener writes to the local list by reference, so it is cancelled before that list
        // goes out of scope.
        heard.cancel();
    }

    // A screen replaced by a mode switch and a new one started: nothing of the old one answers.
    void replacedScreenLeavesNothing()
    {
        routeServers({"s1"});
        routeChannels("s1", channelsJson({{"a1", "text"}}));
        home->start();
        QTRY_VERIFY(!home->state().loadingServers);
        QVERIFY(home->wakeDetector().isRunning());
        const auto firstOpener = EmojiSettingsLauncher::opener();
        QVERIFY(firstOpener);
        voice->setConnected(Json{{"id", "a9"}, {"name", "Voice"}});
        // The old view and voice are moved out of the fixture and kept alive, so that what they
        // recorded can still be read after makeHome has put new ones in their place.
        auto oldView = std::move(view);
        auto oldVoice = std::move(voice);
        // A QPointer turns null by itself when the object is destroyed, which is how the check
        // below knows that the old controller is gone.
        QPointer<HomeController> old = home.get();

        fx->app().mode().enterOffgrid();
        makeHome(); // the old controller stops as it goes
        QVERIFY(!old);
        // The call is the session's: the session's end ends it, never a screen's stop.
        QVERIFY(oldVoice->connected);
        QCOMPARE(oldVoice->disconnects, 0);
        QVERIFY(!home->state().showHome); // offgrid
        fx->app().mode().exitToCore();
        auto offgridView = std::move(view);
        makeHome();
        home->start();
        QVERIFY(home->state().showHome);
        // A different opener from the first start shows that the slot was filled anew; the one of
        // the replaced window would open the settings on a view that is no longer in use.
        QVERIFY(EmojiSettingsLauncher::opener() != firstOpener);

        // A celebration request runs the reward celebrator of the started window only.
        QVERIFY(home->rewardCelebrator());
        // The count is taken before the signal, so only what this request sets off is accepted,
        // either as a new run or as one still running.
        const int runs = home->rewardCelebrator()->runsStarted();
        Q_EMIT fx->app().rewards().celebrationRequested();
        QVERIFY(home->rewardCelebrator()->runsStarted() > runs || home->rewardCelebrator()->isRunning());
        QVERIFY(view->snackKeys().isEmpty());
        QVERIFY(oldView->snacks.isEmpty());
        QVERIFY(offgridView->snacks.isEmpty());
        home.reset();
        QVERIFY(!EmojiSettingsLauncher::opener());
    }

    // The emoji picker, the clip controls and the Sparks features open the settings on their page
    // through the slots a started home fills; offgrid, only the clip launcher opens. A stopped home
    // leaves every slot empty.
    void settingsLaunchersOpenTheirPage_data()
    {
        QTest::addColumn<QString>("launcher");
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("page"); // empty: nothing opens
        QTest::newRow("emoji") << "emoji" << false << "emojis";
        QTest::newRow("clip") << "clip" << false << "voice";
        QTest::newRow("sparks") << "sparks" << false << "sparks";
        QTest::newRow("emoji, offgrid") << "emoji" << true << "";
        QTest::newRow("clip, offgrid") << "clip" << true << "voice";
        QTest::newRow("sparks, offgrid") << "sparks" << true << "";
    }
    void settingsLaunchersOpenTheirPage()
    {
        QFETCH(QString, launcher);
        QFETCH(bool, offgrid);
        QFETCH(QString, page);
        // One function per launcher name used in the rows. A name without an entry would give an
        // empty std::function, and calling that throws, so a new row needs an entry here too.
        const QHash<QString, std::function<void()>> open{
            {"emoji", [this] { EmojiSettingsLauncher::open(fx->app().mode()); }},
            {"clip", [this] { ClipSettingsLauncher::open(fx->app().mode()); }},
            {"sparks", [this] { SparksSettingsLauncher::open(fx->app().mode()); }}};
        routeServers({});
        if (offgrid)
            fx->app().mode().enterOffgrid();
        home->start();
        open[launcher]();
        // One entry for each time the settings were opened, with the page they opened on. The same
        // list is compared again after the reset, so an opening through an emptied slot would show
        // as a second entry.
        const QList<std::optional<QString>> expected =
            page.isEmpty() ? QList<std::optional<QString>>{} : QList<std::optional<QString>>{page};
        QCOMPARE(view->settingsOpened, expected);

        // The view belongs to the fixture and outlives the home, so its record can still be
        // compared after the controller is gone.
        home.reset();
        open[launcher]();
        QCOMPARE(view->settingsOpened, expected);
        QVERIFY(!EmojiSettingsLauncher::opener() && !ClipSettingsLauncher::opener() &&
                !SparksSettingsLauncher::opener());
    }

    // While the central service is unreachable a quiet probe follows every 15 s; stop cancels it.
    void coreRetryWhileUnreachable()
    {
        routeServers({});
        peer->route("GET", "/health", Reply::json(200, R"({"status":"ok"})"));
        home->start();
        // Waits for the probe made at the start to finish. If it were still on its way, its "ok"
        // could overwrite the unreachable state set by hand below.
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::ok);
        // Hidden, the window's voice presence poll (15 s too) stops; the core retry does not.
        home->onLifecycleChanged(HomeController::Lifecycle::hidden);
        QCOMPARE(timers().activeCount(std::chrono::seconds(15)), 0);
        // Set directly, without a failed request. With the presence poll stopped, the number of 15
        // s timers goes from 0 to 1, and that one can only be the core retry.
        fx->app().coreHealth().state().set({CoreReachability::unreachable, std::nullopt, std::nullopt});
        QCOMPARE(timers().activeCount(std::chrono::seconds(15)), 1);
        const int probes = peer->count("GET", "/health");
        // Fires the timer by hand, so the test does not wait 15 real seconds. The probe gets the
        // "ok" route, which ends the retry: one more request and no timer left.
        QVERIFY(timers().fire(std::chrono::seconds(15)));
        QTRY_COMPARE(fx->app().coreHealth().state().value().reachability, CoreReachability::ok);
        QCOMPARE(peer->count("GET", "/health"), probes + 1);
        QCOMPARE(timers().activeCount(std::chrono::seconds(15)), 0);
        // Made unreachable a second time so that stop() has a running timer to cancel; after the
        // successful probe there was none.
        fx->app().coreHealth().state().set({CoreReachability::unreachable, std::nullopt, std::nullopt});
        QCOMPARE(timers().activeCount(std::chrono::seconds(15)), 1);
        home->stop();
        QCOMPARE(timers().activeCount(std::chrono::seconds(15)), 0);
        QVERIFY(!home->wakeDetector().isRunning());
    }

    void wakeRefreshesOnceAndNotWhileHidden()
    {
        home->start();
        home->setAppHidden(true);
        // A wake while hidden is dropped and does not count as a refresh either: the next wake, at
        // the same clock time but with the window visible, resyncs at once.
        home->onWokeFromSleep(std::chrono::seconds(40));
        QVERIFY(voice->resyncs.isEmpty());
        home->setAppHidden(false);
        home->onWokeFromSleep(std::chrono::seconds(40));
        QCOMPARE(voice->resyncs, QStringList({"wake"}));
        // The clock is in milliseconds. The wake at 10 s is inside the 15 s pause and is ignored;
        // the one at 10 + 6 = 16 s resyncs. The ignored wake must not restart the pause, or the
        // last one would be only 6 s into it and be dropped too.
        now += 10'000; // within 15 s of the refresh
        home->onWokeFromSleep(std::chrono::seconds(40));
        QCOMPARE(voice->resyncs.size(), 1);
        now += 6'000;
        home->onWokeFromSleep(std::chrono::seconds(40));
        QCOMPARE(voice->resyncs.size(), 2);
    }

    // The status is taken from the remote setting if there is one, then from the one stored on
    // this device, and is "online" if neither exists. It is sent as presence in every row but the
    // offline one.
    void statusLoad_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("remote"); // "" = none
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("sent");
        QTest::newRow("nothing anywhere") << ""
                                          << ""
                                          << "online" << true;
        QTest::newRow("stored on this device") << "busy"
                                               << ""
                                               << "busy" << true;
        QTest::newRow("picked elsewhere wins") << "busy"
                                               << "away"
                                               << "away" << true;
        QTest::newRow("offline is shown, not sent") << "offline"
                                                    << ""
                                                    << "offline" << false;
    }
    void statusLoad()
    {
        QFETCH(QString, stored);
        QFETCH(QString, remote);
        QFETCH(QString, status);
        QFETCH(bool, sent);
        peer->route("GET", "/profiles/me", Reply::json(200, R"({"id":"me","username":"me"})"));
        // Without a remote value the answer is an empty object with no "data" at all, so the load
        // also has to cope with the key being absent.
        peer->route("GET", "/settings",
                    Reply::json(200, remote.isEmpty() ? QByteArray("{}")
                                                      : dump(Json{{"data", Json::array({Json{{"key", "status.manual"},
                                                                                             {"value", remote}}})}})));
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        if (!stored.isEmpty())
            QVERIFY(prefs().setValue("manual_status", Json(stored)));
        await(home->loadCurrentStatus());
        QCOMPARE(home->state().status, status);
        QCOMPARE(home->state().pickedStatus, status);
        // The remote choice is written back to this device, so "busy" stored here becomes "away"
        // and the two no longer disagree at the next load.
        if (!remote.isEmpty())
            QCOMPARE(prefs().string("manual_status"), std::optional<QString>(remote));
        // The request is waited for rather than counted at once, so the test does not rely on it
        // having gone out by the time loadCurrentStatus returns.
        if (sent)
            QVERIFY(peer->waitForRequests("POST", "/profiles/me/presence", 1));
        else
            QCOMPARE(peer->count("POST", "/profiles/me/presence"), 0);
    }

    // Three unread notices A, B, C (and one without facts): C shows first, then B, then A, each
    // marked read after it closed.
    void moderationNoticesNewestFirstEachMarkedRead()
    {
        // The peer lists the notices in the order a to d, and they are shown from the end. Notice
        // d has no facts, so it is left out: three are shown, and no read route is set up for it.
        peer->route("GET", "/moderation/notices",
                    Reply::json(200, R"({"notices":[{"id":"a","facts":"A"},{"id":"b","facts":"B"},)"
                                     R"({"id":"c","facts":"C"},{"id":"d"}]})"));
        for (const char *id : {"a", "b", "c"})
            peer->route("POST", QStringLiteral("/moderation/notices/%1/read").arg(id), Reply::json(200, "{}"));
        await(home->showModerationNotices());
        QCOMPARE(view->notices.size(), 3);
        QCOMPARE(view->notices[0].facts, QStringLiteral("C"));
        QCOMPARE(view->notices[1].facts, QStringLiteral("B"));
        QCOMPARE(view->notices[2].facts, QStringLiteral("A"));
        // Compares the order in which the peer received the read marks. It equals the order shown,
        // c, b, a, and not the order of the list.
        QCOMPARE(paths({"/moderation/notices/a/read", "/moderation/notices/b/read", "/moderation/notices/c/read"}),
                 QStringList({"/moderation/notices/c/read", "/moderation/notices/b/read", "/moderation/notices/a/read"}));
    }
};

// Each concrete class is registered by itself. HomeRoadBase is not, since it has no test slots of
// its own, so a new test class needs its own line here.
VEBRIN_TEST(TestHomeOpen)
VEBRIN_TEST(TestHomeChannels)
VEBRIN_TEST(TestHomeRestore)
VEBRIN_TEST(TestHomeLifecycle)
#include "home_state_test.moc"
