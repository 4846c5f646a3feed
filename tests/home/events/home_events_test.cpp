// The home state's reactions to socket events (message sounds and unread counts on each path,
// removals from a server, voice presence) and its timers (heartbeat and idle away, the unread
// refresh of all servers, hiding and resuming, the resent "offline"), against the scripted peer
// with manual timers and a set clock.
#include <QtTest>

#include "core/api/api_clients.h"
#include "core/api/ws_client.h"
#include "core/context/app_context.h"
#include "core/services/friend_service.h"
#include "core/services/mention_patterns.h"
#include "core/services/messaging/read_state_service.h"
#include "core/services/reward_service.h"
#include "core/shell/resume_refresh.h"
#include "core/sound/sound_notification_service.h"
#include "core/sparks/sparks_credits.h"
#include "core/utils/permissions/permissions.h"
#include "home/home_fixture.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace std::chrono_literals;

namespace {

class RecordingSink final : public SoundSink
{
public:
    void play(const QString &, const sounds::SoundSource &, double, bool) override { ++played; }
    void stop(const QString &) override {}
    int played = 0;
};

Server serverOf(const QString &id, const QString &apiUrl, qint64 position = 0, bool online = true)
{
    return Server::fromJson(
        Json{{"id", id}, {"name", id}, {"api_url", apiUrl}, {"online", online}, {"position", position}});
}

Json frameOf(const QString &text)
{
    return json::parse(text.toUtf8()).value_or(Json());
}

QByteArray relations(const char *key, int count)
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string other = "u" + std::to_string(i);
        list.push_back(Json{{"id", "r" + std::to_string(i)},
                            {"user_id", "me"},
                            {"friend_id", other},
                            {"status", "pending"},
                            {"friend", Json{{"id", other}, {"username", other}}}});
    }
    return json::dump(Json{{key, list}});
}

} // namespace

class TestHomeEvents : public QObject, private testsupport::HomeFixture
{
    Q_OBJECT

    std::shared_ptr<RecordingSink> sink;
    QString serverKey() const { return peer->baseUrl(); }

    // Starts the home state and waits for its first server load (an empty list), so nothing of
    // the start-up runs into a test's own steps.
    void start()
    {
        sink = std::make_shared<RecordingSink>();
        fx->app().sounds().setSink(sink);
        fx->app().sounds().setVolume(1.0); // known: sounds start at once
        fx->app().sounds().muteNotificationSounds(false);
        home->start();
        QTRY_VERIFY(!home->state().loadingServers);
        settle();
    }
    // Every 30 s timer fires once (the heartbeat and the unread refresh share the period).
    void tick30()
    {
        now += 30000;
        const int due = timers().activeCount(30000ms);
        for (int i = 0; i < due; ++i)
            timers().fire(30000ms);
        QCoreApplication::processEvents();
    }
    QStringList statusesSent() const
    {
        QStringList sent;
        for (const auto &r : peer->requests("POST", "/profiles/me/presence"))
            sent << QString::fromStdString(json::parse(r.body).value_or(Json())["status"].get<std::string>());
        return sent;
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(startHome());
        peer->route("POST", "/profiles/me/presence", Reply::json(200, "{}"));
        peer->route("GET", "/health", Reply::json(200, R"({"ok":true})"));
        peer->route("GET", "/me/servers", Reply::json(200, R"({"servers":[]})"));
        peer->route("GET", "/settings", Reply::json(200, R"({"data":[]})"));
        for (const char *path : {"/friends", "/friends/requests/outgoing", "/friends/blocked"})
            peer->route("GET", QString::fromLatin1(path),
                        Reply::json(200, R"({"friends":[],"requests":[],"blocked":[]})"));
        peer->route("GET", "/friends/requests/incoming", Reply::json(200, relations("requests", 0)));
        await(ApiConfig::setCurrentCommunityBaseUrl(fx->session(), peer->baseUrl(), /*isServerOnline=*/false));
    }
    void cleanup()
    {
        sink.reset();
        stopHome();
    }

    // ---- message sounds and unread counts on each path ----

    // Steps: "<ms> <path> <author> <channel-or-conversation> [a] [@]": a message on the open
    // server's socket ("home"), another server's ("pool") or the core socket ("dm") at that time.
    void messagesOnEachPath_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("sounds");
        QTest::addColumn<int>("unreadC1");
        QTest::addColumn<int>("dmUnread");
        QTest::newRow("two texts of one author on another server 1 s apart sound twice")
            << QStringList{"0 pool ann c1", "1000 pool ann c1"} << 2 << 2 << 0;
        QTest::newRow("attachment then text 3 s later: one sound; 9 s later: another")
            << QStringList{"0 pool ann c1 a", "3000 pool ann c1", "9000 pool ann c1"} << 2 << 3 << 0;
        QTest::newRow("each path keeps its own memory")
            << QStringList{"0 pool ann c1 a", "400 dm ann d1 a", "800 home ann c1 a"} << 3 << 2 << 1;
        QTest::newRow("own messages never count nor sound")
            << QStringList{"0 pool me c1", "400 dm me d1", "800 home me c1"} << 0 << 0 << 0;
        QTest::newRow("the sound service drops a sound within 300 ms")
            << QStringList{"0 pool ann c1", "100 dm bob d1"} << 1 << 1 << 1;
        QTest::newRow("a muted channel counts without a sound")
            << QStringList{"mute", "0 pool ann c1", "0 home ann c1"} << 0 << 2 << 0;
        QTest::newRow("mentions-only sounds only for a mention")
            << QStringList{"mentions", "0 pool ann c1", "1000 pool ann c1 @"} << 1 << 2 << 0;
        QTest::newRow("a message of the open server while a server is shown changes nothing")
            << QStringList{"server", "0 home ann c1", "1000 dm ann d1"} << 1 << 0 << 1;
        QTest::newRow("a direct message of the open conversation neither counts nor sounds")
            << QStringList{"conversation d1", "0 dm ann d1", "1000 dm ann d2"} << 1 << 0 << 1;
        QTest::newRow("a muted conversation neither counts nor sounds")
            << QStringList{"muted d1", "0 dm ann d1"} << 0 << 0 << 0;
        QTest::newRow("busy mutes every sound")
            << QStringList{"busy", "0 pool ann c1", "1000 dm ann d1"} << 0 << 1 << 1;
    }
    void messagesOnEachPath()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, sounds);
        QFETCH(int, unreadC1);
        QFETCH(int, dmUnread);
        QSet<QString> mutedConversations;
        home->setDirectMessageHooks(
            {[&mutedConversations](const QString &id) { return mutedConversations.contains(id); }, {}});
        start();
        // The open server's socket is the selected server's, also while the home page shows.
        home->setState([this](HomeState &s) { s.selectedServer = serverOf(QStringLiteral("s1"), serverKey()); });
        ReadStateService &rs = fx->session().readState();
        fx->session().mentionPatterns().setPatterns(serverKey(), {QStringLiteral("me")});
        const qint64 start = now;
        for (const QString &step : steps) {
            const QStringList p = step.split(QLatin1Char(' '));
            if (p[0] == QLatin1String("mute") || p[0] == QLatin1String("mentions")) {
                const bool muted = p[0] == QLatin1String("mute");
                rs.applyUnreadReply(serverKey(), Json{{"channels", Json::array({Json{{"channel_id", "c1"},
                                                                                     {"unread_count", 0},
                                                                                     {"muted", muted},
                                                                                     {"mentions_only", !muted}}})}});
                continue;
            }
            if (p[0] == QLatin1String("server")) {
                home->setState([this](HomeState &s) {
                    s.showHome = false;
                    s.selectedServer = serverOf(QStringLiteral("s1"), serverKey());
                });
                continue;
            }
            if (p[0] == QLatin1String("conversation")) {
                home->setState([&p](HomeState &s) {
                    s.selectedConversation = Conversation::fromJson(Json{{"id", p[1]}});
                });
                continue;
            }
            if (p[0] == QLatin1String("muted")) {
                mutedConversations.insert(p[1]);
                continue;
            }
            if (p[0] == QLatin1String("busy")) {
                home->setState([](HomeState &s) { s.status = s.pickedStatus = QStringLiteral("busy"); });
                home->updateSoundMute();
                continue;
            }
            now = start + p[0].toLongLong();
            Json message{{"id", "m" + std::to_string(now)}, {"content", p.contains("@") ? "hi @me" : "hi"}};
            message["attachment_url"] = p.contains("a") ? "/uploads/x.png" : "";
            if (p[1] == QLatin1String("dm")) {
                message["sender_id"] = p[2];
                message["conversation_id"] = p[3];
                home->onDirectMessage(Json{{"type", "new_message"}, {"message", message}});
            } else {
                message["author_id"] = p[2];
                message["channel_id"] = p[3];
                const Json frame{{"type", "new_message"}, {"message", message}};
                if (p[1] == QLatin1String("pool"))
                    home->onPoolNewMessage(serverKey(), frame);
                else
                    home->onCommunityNewMessage(frame);
            }
        }
        QCOMPARE(sink->played, sounds);
        QCOMPARE(rs.channel(serverKey(), QStringLiteral("c1")).value_or(ChannelUnread()).unreadCount, unreadC1);
        QCOMPARE(home->state().dmUnreadCount, dmUnread);
    }

    // Imported history and frames without a message object or an author change nothing.
    void incompleteAndImportedMessagesAreIgnored_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::newRow("imported history")
            << R"({"message":{"author_id":"ann","channel_id":"c1","persona":{"sent_at":"2020-01-01"}}})";
        QTest::newRow("no message object") << R"({"message":"hello"})";
        QTest::newRow("no author") << R"({"message":{"channel_id":"c1"}})";
        QTest::newRow("not an object") << R"([1,2])";
    }
    void incompleteAndImportedMessagesAreIgnored()
    {
        QFETCH(QString, frame);
        start();
        home->setState([this](HomeState &s) { s.selectedServer = serverOf(QStringLiteral("s1"), serverKey()); });
        const Json f = frameOf(frame);
        home->onPoolNewMessage(serverKey(), f);
        home->onCommunityNewMessage(f);
        home->onDirectMessage(f);
        QCOMPARE(sink->played, 0);
        QVERIFY(!fx->session().readState().channel(serverKey(), QStringLiteral("c1")));
        QCOMPARE(home->state().dmUnreadCount, 0);
    }

    // ---- removals from a server ----

    void memberRemoved_data()
    {
        QTest::addColumn<QString>("frame");
        QTest::addColumn<QString>("socketServer"); // the open server when the socket was subscribed
        QTest::addColumn<QString>("openServer");
        QTest::addColumn<QString>("recorded"); // "server:reason:ban reason", or empty
        QTest::addColumn<bool>("dialog");
        QTest::addColumn<int>("reloads");
        QTest::newRow("banned from the open server")
            << R"({"user_id":"me","server_id":"s1","reason":"ban","ban_reason":"spam"})"
            << "s1"
            << "s1"
            << "s1:ban:spam" << true << 0;
        QTest::newRow("without a reason it is a kick, without a server id the socket's") << R"({"user_id":"me"})"
                                                                                         << "s1"
                                                                                         << "s1"
                                                                                         << "s1:kick:" << true << 0;
        QTest::newRow("a server that is no longer open: recorded without a dialog")
            << R"({"user_id":"me","server_id":"s1","reason":"kick"})"
            << "s1"
            << "s2"
            << "s1:kick:" << false << 0;
        QTest::newRow("naming another server than the socket's changes nothing")
            << R"({"user_id":"me","server_id":"s9","reason":"ban"})"
            << "s1"
            << "s1"
            << "" << false << 0;
        QTest::newRow("no server id and no server open: nothing") << R"({"user_id":"me"})"
                                                                  << ""
                                                                  << ""
                                                                  << "" << false << 0;
        QTest::newRow("someone else: the member rows reload") << R"({"user_id":"bob","server_id":"s1","reason":"kick"})"
                                                              << "s1"
                                                              << "s1"
                                                              << "" << false << 1;
    }
    void memberRemoved()
    {
        QFETCH(QString, frame);
        QFETCH(QString, socketServer);
        QFETCH(QString, openServer);
        QFETCH(QString, recorded);
        QFETCH(bool, dialog);
        QFETCH(int, reloads);
        start();
        home->setState([&](HomeState &s) {
            s.showHome = openServer.isEmpty();
            if (!openServer.isEmpty()) {
                s.selectedServer = serverOf(openServer, serverKey());
                s.selectedChannel = Channel::fromJson(Json{{"id", "c1"}, {"type", "text"}});
            }
        });
        const int tick = home->state().membersReloadTick;
        home->onMemberRemoved(frameOf(frame), socketServer);
        QStringList got;
        for (auto it = home->state().kickedBanned.cbegin(); it != home->state().kickedBanned.cend(); ++it)
            got << it.key() + QLatin1Char(':') + it->reason + QLatin1Char(':') + it->banReason;
        QCOMPARE(got.join(QLatin1Char('|')), recorded);
        QCOMPARE(view->kickedBannedDialogs.size(), dialog ? 1 : 0);
        if (!openServer.isEmpty())
            QCOMPARE(!home->state().selectedChannel.has_value(), dialog); // the open server's channel goes
        QCOMPARE(home->state().membersReloadTick - tick, reloads);
    }

    // Through the socket: the removal subscription follows the server open when the community
    // socket was last replaced (its epoch moved), never one named by the frame alone.
    void removalAndMemberEventsOverTheSocket()
    {
        start();
        home->setState([this](HomeState &s) {
            s.showHome = false;
            s.selectedServer = serverOf(QStringLiteral("s1"), serverKey());
        });
        auto &epoch = fx->session().api().communityWsEpoch;
        epoch.set(epoch.value() + 1); // what opening s1 does to the socket
        await(fx->session().api().communityWs->connect());
        QVERIFY(peer->waitForSockets(1));
        peer->sendFrame(R"({"type":"member_removed","user_id":"me","server_id":"s9","reason":"ban"})");
        peer->sendFrame(R"({"type":"roles_updated"})");
        QTRY_COMPARE(home->state().membersReloadTick, 1);
        QVERIFY(home->state().kickedBanned.isEmpty());
        peer->sendFrame(R"({"type":"member_removed","user_id":"me","server_id":"s1","reason":"ban"})");
        QTRY_COMPARE(view->kickedBannedDialogs.size(), 1);
        QCOMPARE(view->kickedBannedDialogs.first().first, QStringLiteral("ban"));
    }

    // Member events reload the member rows; the removal of someone else and an unban also reload
    // the bans list, for a moderator who may see it.
    void memberEventsReloadRowsAndBans_data()
    {
        QTest::addColumn<QString>("event");
        QTest::addColumn<qint64>("permissions");
        QTest::addColumn<int>("bansReloads");
        QTest::newRow("someone removed, administrator") << "removed" << permissions::kAdministrator << 1;
        QTest::newRow("someone removed, manages members") << "removed" << permissions::kManageMembers << 1;
        QTest::newRow("someone removed, other moderator bits")
            << "removed" << (permissions::kManageMessages | permissions::kManageRoles) << 0;
        QTest::newRow("someone removed, no bits") << "removed" << qint64(0) << 0;
        QTest::newRow("unbanned, manages members") << "unbanned" << permissions::kManageMembers << 1;
        QTest::newRow("unbanned, no bits") << "unbanned" << qint64(0) << 0;
        QTest::newRow("roles updated, administrator") << "roles" << permissions::kAdministrator << 0;
        QTest::newRow("member updated, administrator") << "updated" << permissions::kAdministrator << 0;
    }
    void memberEventsReloadRowsAndBans()
    {
        QFETCH(QString, event);
        QFETCH(qint64, permissions);
        start();
        home->setState([this](HomeState &s) {
            s.showHome = false;
            s.selectedServer = serverOf(QStringLiteral("s1"), serverKey());
        });
        home->onPermissionsChanged(permissions);
        const HomeState before = home->state();
        if (event == QLatin1String("removed"))
            home->onMemberRemoved(frameOf(R"({"user_id":"bob","server_id":"s1","reason":"ban"})"),
                                  QStringLiteral("s1"));
        else if (event == QLatin1String("unbanned"))
            home->reloadMemberState();
        else if (event == QLatin1String("roles"))
            home->reloadMemberRows();
        else
            home->onMemberUpdated(frameOf(R"({"user_id":"bob"})"));
        QCOMPARE(home->state().membersReloadTick - before.membersReloadTick, 1);
        QTEST(home->state().bansReloadTick - before.bansReloadTick, "bansReloads");
        QVERIFY(home->state().kickedBanned.isEmpty());
    }

    // ---- voice presence ----

    // The poll of every online server: the user's own stale entry goes, a failed poll keeps what
    // a server had, an empty answer clears it; pending and offline servers are not asked.
    void voicePresencePoll()
    {
        start();
        const QString a = peer->baseUrl() + QStringLiteral("/a");
        const QString b = peer->baseUrl() + QStringLiteral("/b");
        home->setState([&](HomeState &s) {
            s.servers = {serverOf("sa", a), serverOf("sb", b), serverOf("sc", peer->baseUrl() + "/c", 2, false),
                         serverOf("sd", QStringLiteral("https://pending-x.local"))};
            s.showHome = false;
            s.selectedServer = s.servers.first();
        });
        peer->route("GET", "/a/voice/presence",
                    Reply::json(200, R"({"channels":{"v1":[{"user_id":"me"},{"user_id":"ann","avatar_url":"x"}],
                                          "v2":[{"user_id":"me"}]},"channel_names":{"v1":"Lounge"}})"));
        peer->route("GET", "/b/voice/presence", Reply::json(200, R"({"channels":{"v9":[{"user_id":"bob"}]}})"));
        await(home->pollVoicePresenceOfAllServers());
        QCOMPARE(home->state().voicePresenceByServer.size(), 2);
        QCOMPARE(home->state().selectedVoicePresence->keys(), QList<QString>{"v1"});
        QCOMPARE(home->state().selectedVoicePresence->value("v1").size(), 1);
        QCOMPARE(home->state().voiceChannelNamesByServer.value("sa").value("v1"), QStringLiteral("Lounge"));
        QCOMPARE(peer->count("GET", "/c/voice/presence"), 0);

        peer->route("GET", "/a/voice/presence", Reply::json(500, R"({"error":"down"})"));
        peer->route("GET", "/b/voice/presence", Reply::json(200, R"({"channels":{}})"));
        await(home->pollVoicePresenceOfAllServers());
        QVERIFY(home->state().voicePresenceByServer.contains("sa"));
        QVERIFY(!home->state().voicePresenceByServer.contains("sb"));

        // A live update of the open server: the channel is set, the avatar kept.
        home->onVoicePresenceUpdate(QStringLiteral("v3"), {Json{{"user_id", "cat"}, {"avatar_url", "cat.png"}}});
        QCOMPARE(home->state().selectedVoicePresence->size(), 2);
        QCOMPARE(home->state().voiceAvatars.value("cat"), QStringLiteral("cat.png"));
        home->setChannelListMounted(true);
        home->onVoicePresenceUpdate(QStringLiteral("v4"), {Json{{"user_id", "dan"}}});
        QCOMPARE(home->state().selectedVoicePresence->size(), 2);
    }

    // A live update of the voice session's own channel tells the session which user each
    // participant identity stands for; updates of other channels leave that alone.
    void voiceIdentitiesFollowTheOwnChannel_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("users");
        QTest::addColumn<QStringList>("identities");
        QTest::newRow("own channel: everyone listed, the user too")
            << "v1"
            << R"([{"user_id":"me"},{"user_id":"ann"},{"avatar_url":"x.png"},{"user_id":7}])"
            << QStringList{"7", "ann", "me"};
        QTest::newRow("own channel emptied") << "v1"
                                             << "[]" << QStringList{};
        QTest::newRow("another channel") << "v2"
                                         << R"([{"user_id":"bob"}])" << QStringList{"old"};
    }
    void voiceIdentitiesFollowTheOwnChannel()
    {
        QFETCH(QString, channel);
        QFETCH(QString, users);
        start();
        voice->setConnected(Json{{"id", "v1"}, {"name", "Lounge"}});
        voice->setIdentityToUserId({{QStringLiteral("old"), QStringLiteral("old")}});
        home->setState([this](HomeState &s) {
            s.showHome = false;
            s.selectedServer = serverOf(QStringLiteral("s1"), serverKey());
            s.voiceServerId = QStringLiteral("s1");
        });
        QList<Json> participants;
        for (const Json &user : frameOf(users))
            participants.append(user);
        home->onVoicePresenceUpdate(channel, participants);
        QStringList got = voice->identityToUserId().keys();
        got.sort();
        QTEST(got, "identities");
        for (auto it = voice->identityToUserId().cbegin(); it != voice->identityToUserId().cend(); ++it)
            QCOMPARE(it.value(), it.key());
    }

    // ---- Sparks credits ----

    // Each credit is queued once (by its id, else its top-up id; neither: every time); a quest's
    // credit, once its strike has played, is followed by the rewards being read again (the
    // celebrator's runs have tests of their own). A frame of the wrong shape is dropped.
    void sparksCreditsOfQuestsCelebrateRewards_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<int>("queued");
        QTest::addColumn<int>("celebrations");
        QTest::newRow("a quest's credit")
            << QStringList{R"({"sparks":5,"source":"quest","quest":"q1","id":"a"})"} << 1 << 1;
        QTest::newRow("a bought pack") << QStringList{R"({"sparks":50,"pack":"p50","topup_id":"t1"})"} << 1 << 0;
        QTest::newRow("any other source is a pack") << QStringList{R"({"sparks":5,"source":"Quest"})"} << 1 << 0;
        QTest::newRow("no Sparks") << QStringList{R"({"sparks":0,"source":"quest"})", R"({"source":"quest"})"} << 0
                                   << 0;
        QTest::newRow("a real number is cut")
            << QStringList{R"({"sparks":0.9,"source":"quest"})", R"({"sparks":1.9,"source":"quest"})"} << 1 << 1;
        QTest::newRow("the same id twice") << QStringList{R"({"sparks":5,"source":"quest","id":"a"})",
                                                          R"({"sparks":5,"source":"quest","id":"a","topup_id":"t"})"}
                                           << 1 << 1;
        QTest::newRow("no id, the same top-up id") << QStringList{R"({"sparks":5,"source":"quest","topup_id":"t"})",
                                                                  R"({"sparks":5,"source":"quest","topup_id":"t"})"}
                                                   << 1 << 1;
        QTest::newRow("neither: each one")
            << QStringList{R"({"sparks":5,"source":"quest"})", R"({"sparks":5,"source":"quest"})"} << 2 << 2;
        QTest::newRow("malformed frames are dropped")
            << QStringList{R"({"sparks":1e300,"source":"quest"})", R"({"sparks":"5","source":"quest"})",
                           R"({"sparks":5,"source":"quest","id":"b"})", R"({"sparks":[5],"source":"quest"})"}
            << 1 << 1;
    }
    void sparksCreditsOfQuestsCelebrateRewards()
    {
        QFETCH(QStringList, events);
        QFETCH(int, queued);
        QFETCH(int, celebrations);
        start();
        QSignalSpy rewardsChanged(&fx->app().rewards(), &RewardService::changed);
        for (const QString &event : events)
            home->onSparksCredited(frameOf(event));
        SparksCelebrations &queue = fx->session().sparksCelebrations();
        QCOMPARE(queue.size(), qsizetype(queued));
        QCOMPARE(rewardsChanged.count(), 0); // nothing before its strike has played
        while (const std::optional<SparksCredit> playing = queue.current())
            queue.finish(*playing); // what the strike does when it ends
        QCOMPARE(rewardsChanged.count(), celebrations);
    }

    // ---- heartbeat and the automatic away ----

    // Steps every 30 s tick for `minutes`; "pointer" at a step moves the last activity.
    void awayTimeline_data()
    {
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("voice");  // "", "mic", "deaf"
        QTest::addColumn<int>("awayAtTick"); // -1: never
        QTest::newRow("online: away at the first tick after 300 s") << "online"
                                                                    << "" << 11;
        QTest::newRow("busy: never") << "busy"
                                     << "" << -1;
        QTest::newRow("in voice with the microphone on: never") << "online"
                                                                << "mic" << -1;
        QTest::newRow("deafened in voice: away all the same") << "online"
                                                              << "deaf" << 11;
    }
    void awayTimeline()
    {
        QFETCH(QString, picked);
        QFETCH(QString, voice);
        QFETCH(int, awayAtTick);
        if (!voice.isEmpty()) {
            this->voice->setConnected(Json{{"id", "v1"}});
            this->voice->micEnabled = true;
            this->voice->deafened = voice == QLatin1String("deaf");
        }
        home->setState([&picked](HomeState &s) { s.status = s.pickedStatus = picked; });
        start();
        home->updateSoundMute();
        const qint64 lastActivity = home->state().lastActivityAtMs;
        int awayAt = -1;
        for (int tick = 1; tick <= 20 && awayAt < 0; ++tick) {
            tick30();
            if (home->state().status == QLatin1String("away"))
                awayAt = tick;
        }
        QCOMPARE(awayAt, awayAtTick);
        if (awayAt > 0) {
            const qint64 idleMs = now - lastActivity;
            QVERIFY(idleMs > 300000 && idleMs <= 330000);
            QVERIFY(home->state().autoAway);
            QTRY_VERIFY(statusesSent().contains(QStringLiteral("away")));
            // The next pointer event ends it.
            home->onUserActivity();
            QCOMPARE(home->state().status, picked);
            QVERIFY(!home->state().autoAway);
        } else {
            QCOMPARE(home->state().status, picked);
        }
        QCOMPARE(fx->app().sounds().notificationSoundsMuted(), picked == QLatin1String("busy"));
        // The heartbeat sent the status at every tick.
        QTRY_VERIFY(statusesSent().size() >= 10);
    }

    // A running away ends at the next tick once the user sits in voice with a live microphone.
    void voiceEndsARunningAway()
    {
        start();
        for (int i = 0; i < 11; ++i)
            tick30();
        QCOMPARE(home->state().status, QStringLiteral("away"));
        voice->setConnected(Json{{"id", "v1"}});
        voice->pushToTalk = true;
        tick30();
        QCOMPARE(home->state().status, QStringLiteral("online"));
    }

    // Picking "online" while away is activity: the next checks leave it, until 300 s pass again.
    void pickedOnlineStays()
    {
        start();
        for (int i = 0; i < 11; ++i)
            tick30();
        QCOMPARE(home->state().status, QStringLiteral("away"));
        home->pickStatus(QStringLiteral("online"));
        for (int i = 0; i < 10; ++i) {
            tick30();
            QCOMPARE(home->state().status, QStringLiteral("online"));
        }
        tick30();
        QCOMPARE(home->state().status, QStringLiteral("away"));
    }

    // "offline" is not a heartbeat; one that did not go out goes again at each tick until it does.
    void offlineIsResentUntilItGoesOut()
    {
        start();
        home->setState([](HomeState &s) { s.status = s.pickedStatus = QStringLiteral("offline"); });
        tick30();
        settle();
        QCOMPARE(statusesSent().size(), 0);
        peer->routeOnce("POST", "/profiles/me/presence", Reply::json(400, R"({"error":"no"})"));
        peer->routeOnce("POST", "/profiles/me/presence", Reply::json(400, R"({"error":"no"})"));
        home->publishStatus(QStringLiteral("offline"));
        QTRY_VERIFY(home->offlineAwaitingResend());
        tick30();
        QTRY_COMPARE(statusesSent().size(), 2); // refused again
        QTRY_VERIFY(home->offlineAwaitingResend());
        tick30();
        QTRY_COMPARE(statusesSent().size(), 3); // went out
        QTRY_VERIFY(!home->offlineAwaitingResend());
        tick30();
        tick30();
        settle();
        QCOMPARE(statusesSent(), (QStringList{"offline", "offline", "offline"}));
    }

    // ---- hiding, resuming and waking ----

    void hiddenAndResumed_data()
    {
        QTest::addColumn<QList<int>>("hiddenSeconds"); // each: hidden that long, then 20 s visible
        QTest::addColumn<QList<int>>("gapBefore");     // seconds visible before each hide
        QTest::addColumn<int>("catchUps");
        QTest::newRow("3 s hidden: no catch-up") << QList<int>{3} << QList<int>{0} << 0;
        QTest::newRow("6 s hidden: a catch-up") << QList<int>{6} << QList<int>{0} << 1;
        QTest::newRow("twice 6 s within 15 s: one") << QList<int>{6, 6} << QList<int>{0, 2} << 1;
        QTest::newRow("twice 6 s, 15 s apart: two") << QList<int>{6, 6} << QList<int>{0, 9} << 2;
    }
    void hiddenAndResumed()
    {
        QFETCH(QList<int>, hiddenSeconds);
        QFETCH(QList<int>, gapBefore);
        QFETCH(int, catchUps);
        start();
        home->startVoicePresencePoll();
        int heard = 0;
        QObject owner;
        auto listening = home->resumeRefresh().listen(&owner, [&heard] { ++heard; });
        for (int i = 0; i < hiddenSeconds.size(); ++i) {
            now += qint64(gapBefore[i]) * 1000;
            home->onLifecycleChanged(HomeController::Lifecycle::hidden);
            QVERIFY(home->appHidden());
            // Hidden: the polls stop, the heartbeat goes on.
            QCOMPARE(timers().activeCount(15000ms), 0);
            QCOMPARE(timers().activeCount(30000ms), 1);
            now += qint64(hiddenSeconds[i]) * 1000;
            const int sentBefore = peer->count("POST", "/profiles/me/presence");
            home->onLifecycleChanged(HomeController::Lifecycle::resumed);
            QCOMPARE(timers().activeCount(15000ms), 1);
            QCOMPARE(timers().activeCount(30000ms), 2);
            QTRY_COMPARE(peer->count("POST", "/profiles/me/presence"), sentBefore + 1);
            QCOMPARE(voice->resyncs.last(), QStringLiteral("resume"));
            settle();
        }
        QTRY_COMPARE(heard, catchUps);
        QTRY_VERIFY(!home->state().refreshingAfterResume);
        listening.cancel();
    }

    // A wake from sleep while visible runs the catch-up unless one ran in the last 15 s; while
    // hidden it waits for the resume.
    void wakes()
    {
        start();
        int heard = 0;
        QObject owner;
        auto listening = home->resumeRefresh().listen(&owner, [&heard] { ++heard; });
        home->onWokeFromSleep(40s);
        QTRY_COMPARE(heard, 1);
        QCOMPARE(voice->resyncs.last(), QStringLiteral("wake"));
        now += 10000;
        home->onWokeFromSleep(40s);
        now += 6000;
        home->onWokeFromSleep(40s);
        settle();
        QTRY_COMPARE(heard, 2);
        home->onLifecycleChanged(HomeController::Lifecycle::hidden);
        now += 30000;
        home->onWokeFromSleep(40s);
        settle();
        QCOMPARE(heard, 2);
        listening.cancel();
    }

    // Offgrid mode runs the same window state: coming back after 6 s hidden, and a wake while
    // shown, catch up there too, and the catch-up ends.
    void offgridSessionCatchesUpOnResume()
    {
        fx->app().mode().enterOffgrid();
        makeHome();
        start();
        int heard = 0;
        QObject owner;
        auto listening = home->resumeRefresh().listen(&owner, [&heard] { ++heard; });
        home->onLifecycleChanged(HomeController::Lifecycle::hidden);
        now += 6000;
        home->onLifecycleChanged(HomeController::Lifecycle::resumed);
        QTRY_COMPARE(heard, 1);
        QTRY_VERIFY(!home->state().refreshingAfterResume);
        now += 20000;
        home->onWokeFromSleep(40s);
        QTRY_COMPARE(heard, 2);
        QTRY_VERIFY(!home->state().refreshingAfterResume);
        QCOMPARE(peer->count("GET", "/quorin-world/results"), 0); // no central service offgrid
        listening.cancel();
    }

    // ---- unread counts of all servers ----

    // Ten online servers are refreshed four at a time (4, 4, 2), each batch after the previous
    // one ended; mute states are loaded at most every 600 s per server.
    void unreadOfTenServersInBatches()
    {
        QList<Server> servers;
        for (int i = 0; i < 10; ++i) {
            const QString path = QStringLiteral("/s%1").arg(i);
            servers << serverOf(QStringLiteral("id%1").arg(i), peer->baseUrl() + path, 9 - i);
            peer->route("GET", path + QStringLiteral("/channels/unread"), Reply::json(200, R"({"channels":[]})"));
            peer->route("GET", path + QStringLiteral("/server/mute"), Reply::json(200, R"({"muted":false})"));
            peer->route("GET", path + QStringLiteral("/server/mentions-only"),
                        Reply::json(200, R"({"mentions_only":false})"));
        }
        servers << serverOf(QStringLiteral("off"), peer->baseUrl() + QStringLiteral("/off"), 20, false);
        start();
        home->setState([&servers](HomeState &s) { s.servers = servers; });
        await(home->refreshUnreadOfAllServers());

        // Rail order (position), and each batch of four ends (counts and mute states) before the
        // next starts.
        QStringList order; // the server of each request, in arrival order
        QStringList unreadOrder;
        for (const auto &r : peer->requests()) {
            const QString server = r.path.section(QLatin1Char('/'), 1, 1);
            order << server;
            if (r.path.endsWith(QLatin1String("/channels/unread")))
                unreadOrder << server;
        }
        QCOMPARE(unreadOrder.size(), 10);
        const QList<QStringList> batches = {{"s9", "s8", "s7", "s6"}, {"s5", "s4", "s3", "s2"}, {"s1", "s0"}};
        int seen = 0;
        for (const QStringList &batch : batches) {
            QStringList these = unreadOrder.mid(seen, batch.size());
            these.sort();
            QStringList expected = batch;
            expected.sort();
            QCOMPARE(these, expected);
            // Every request of this batch came before any of the next.
            int last = -1;
            for (const QString &s : batch)
                last = std::max(last, int(order.lastIndexOf(s)));
            if (seen + batch.size() < 10)
                QVERIFY(last < order.indexOf(unreadOrder[seen + batch.size()]));
            seen += batch.size();
        }
        QCOMPARE(peer->count("GET", "/off/channels/unread"), 0);

        // A minute later: counts again, mute states not; ten minutes after the first: both.
        now += 60000;
        await(home->refreshUnreadOfAllServers());
        QCOMPARE(peer->count("GET", "/s0/channels/unread"), 2);
        QCOMPARE(peer->count("GET", "/s0/server/mute"), 1);
        now += 540000;
        await(home->refreshUnreadOfAllServers());
        QCOMPARE(peer->count("GET", "/s0/server/mute"), 2);
        QCOMPARE(peer->count("GET", "/s9/server/mentions-only"), 2);
    }

    // The unread dot follows the read state: a message elsewhere shows it, reading clears it.
    void unreadDotFollowsTheReadState()
    {
        QList<bool> dots;
        home->setUnreadDot([&dots](bool dot) { dots << dot; });
        start();
        home->setState([this](HomeState &s) { s.servers = {serverOf(QStringLiteral("s1"), serverKey())}; });
        home->updateTaskbarBadge();
        home->onPoolNewMessage(serverKey(), Json{{"message", Json{{"author_id", "ann"}, {"channel_id", "c1"}}}});
        QTRY_VERIFY(!view->frameCallbacks.empty());
        view->runFrame();
        QCOMPARE(dots, (QList<bool>{false, true}));
        fx->session().readState().markReadForServer(serverKey(), QStringLiteral("c1"));
        QTRY_VERIFY(!view->frameCallbacks.empty());
        view->runFrame();
        QCOMPARE(dots, (QList<bool>{false, true, false}));
        home->stop();
        QCOMPARE(dots.size(), 3); // already off
    }

    // ---- a mode switch and back ----

    // The old window's close leaves nothing subscribed: after a switch and back every socket
    // event is handled once, by the new window, and the friend-request count follows the store.
    void eachEventOnceAfterAModeSwitchAndBack()
    {
        start();
        home->stop(); // the switch away: the old window closes
        const auto oldView = std::move(view);
        const auto oldVoice = std::move(voice);
        const std::unique_ptr<HomeController> old = std::move(home);
        makeHome(); // and back: a new one starts
        start();
        home->subscribeGlobalSounds(); // subscribing again replaces
        WsClient &core = *fx->session().api().coreWs;
        await(core.connect());
        QVERIFY(peer->waitForSockets(1));
        QSignalSpy rewardsChanged(&fx->app().rewards(), &RewardService::changed);
        peer->sendFrame(R"({"type":"new_message","message":{"sender_id":"ann","conversation_id":"d1"}})");
        peer->sendFrame(R"({"type":"sparks_credited","sparks":5,"source":"quest","id":"k1"})");
        peer->sendFrame(R"({"type":"member_updated","user_id":"ann"})");
        QTRY_COMPARE(home->state().membersReloadTick, 1);
        SparksCelebrations &queue = fx->session().sparksCelebrations();
        QCOMPARE(queue.size(), 1); // one credit although two windows lived on the socket
        queue.finish(*queue.current());
        QCOMPARE(home->state().dmUnreadCount, 1);
        QCOMPARE(sink->played, 1);
        QCOMPARE(rewardsChanged.count(), 1); // the quest's rewards read again once, not per window
        QCOMPARE(old->state().dmUnreadCount, 0);
        QCOMPARE(old->state().membersReloadTick, 0);
        QVERIFY(oldView->snacks.isEmpty());

        peer->route("GET", "/friends/requests/incoming", Reply::json(200, relations("requests", 3)));
        await(fx->session().friends().refresh(true));
        QTRY_COMPARE(home->state().incomingFriendRequests, 3);
        QCOMPARE(old->state().incomingFriendRequests, 0);
        peer->route("GET", "/friends/requests/incoming", Reply::json(200, relations("requests", 1)));
        await(fx->session().friends().refresh(true));
        QTRY_COMPARE(home->state().incomingFriendRequests, 1);
    }
};

VEBRIN_TEST(TestHomeEvents)
#include "home_events_test.moc"
