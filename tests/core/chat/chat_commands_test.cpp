// Commands typed into a channel that the chat runs itself: "/tiphat" against the server's member
// list, and the mention suggestions the channel offers, with a member list that cannot be read.
#include <QSignalSpy>
#include <QtTest>

#include "chat/chat_fixture.h"
#include "core/api/api_client.h"
#include "core/chat/channel_chat_state.h"
#include "core/context/state_services.h"
#include "core/models/channel.h"
#include "test_registry.h"
#include "time_scale.h"

using namespace chattest;
using testpeer::Reply;
using testsupport::await;

namespace {

const QByteArray kMembers = R"({"members": [
    {"id": "m1", "user_id": "u1", "nickname": "Anna", "roles": [{"id": "r1", "name": "Crew", "color": "#FF0000", "position": 2}]},
    {"id": "m2", "user_id": "u2", "nickname": "ann"},
    {"id": "m3", "user_id": "me", "nickname": "Me"}]})";

} // namespace

class TestChatCommands : public QObject
{
    Q_OBJECT

    Fixture f;

private Q_SLOTS:
    void init()
    {
        f.setUp();
        f.peer->route("GET", "/members", Reply::json(200, kMembers));
    }
    void cleanup() { f.tearDown(); }

    void tipHat_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("posted"); // "" when nothing is sent
        QTest::newRow("exact name over an earlier prefix") << "@ann"
                                                           << "[tiphat:-:u2:ann]";
        QTest::newRow("prefix picks the first") << "an"
                                                << "[tiphat:-:u1:Anna]";
        QTest::newRow("to nobody") << ""
                                   << "[tiphat:-:-]";
        QTest::newRow("oneself is nobody") << "@me"
                                           << "[tiphat:-:-]";
        QTest::newRow("unknown member") << "zed" << QString();
    }
    void tipHat()
    {
        QFETCH(QString, argument);
        QFETCH(QString, posted);
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open({QStringLiteral("c1")});
        QSignalSpy notices(&state, &ChannelChatState::notice);
        const bool sent = await(state.runTipHat(argument));
        QCOMPARE(sent, !posted.isEmpty());
        const QList<testpeer::Request> posts = f.peer->requests("POST", "/channels/c1/messages");
        if (posted.isEmpty()) {
            QVERIFY(posts.isEmpty());
            QCOMPARE(notices.size(), 1);
            QCOMPARE(notices.first().first().toString(), QStringLiteral("cmd_member_not_found"));
            return;
        }
        QCOMPARE(posts.size(), 1);
        QCOMPARE(json::text(json::parse(posts.first().body)->value("content", Json())), std::optional<QString>(posted));
        QVERIFY(state.messages().isEmpty()); // the line shows with its echo
    }

    // After the first page the channel's suggestions come from the member list; a channel that is
    // not public offers no member when its overrides cannot be read.
    void mentionSuggestions_data()
    {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<int>("overridesStatus");
        QTest::addColumn<QStringList>("offered");
        QTest::newRow("public") << "public" << 200 << QStringList{"everyone", "Anna", "ann", "Me", "Crew"};
        QTest::newRow("private, role allowed") << "private" << 200 << QStringList{"everyone", "Anna", "Crew"};
        QTest::newRow("private, overrides failed") << "private" << 500 << QStringList{"everyone", "Crew"};
    }
    void mentionSuggestions()
    {
        QFETCH(QString, visibility);
        QFETCH(int, overridesStatus);
        QFETCH(QStringList, offered);
        f.peer->route("GET", "/channels/c1/overrides",
                      Reply::json(overridesStatus, R"({"overrides": [{"id": "o1", "target_type": "role",
                                                      "target_id": "r1", "allow": 1, "deny": 0}]})"));
        ChannelChatState state(channelChatServicesOf(f.fx->session()),
                               CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1")));
        state.open(ChannelChatState::Channel::of(Channel::fromJson(Json{{"id", "c1"}, {"visibility", visibility}})));
        QTRY_VERIFY(!state.mentionSuggestions().isEmpty());
        QStringList names;
        for (const mention::Suggestion &s : state.mentionSuggestions())
            names.append(s.name);
        QCOMPARE(names, offered);
    }

    // A member list that cannot be read is kept as a failure, never as a channel without
    // members; reading it again clears the failure and brings the names.
    void mentionTablesFailureAndRetry_data()
    {
        QTest::addColumn<int>("status"); // 0: no answer
        QTest::addColumn<QString>("why");
        QTest::newRow("500") << 500 << "request_failed_refused";
        QTest::newRow("time-out") << 0 << "request_failed_timed_out";
    }
    void mentionTablesFailureAndRetry()
    {
        QFETCH(int, status);
        QFETCH(QString, why);
        const CommunityTarget server = CommunityTarget::atUrl(f.peer->baseUrl(), QStringLiteral("s1"));
        // The first read is refused; the channel's other reads are in before anything times out.
        f.peer->route("GET", "/members", Reply::json(status == 0 ? 500 : status, R"({"error":"down"})"));
        ChannelChatState state(channelChatServicesOf(f.fx->session()), server);
        state.open({QStringLiteral("c1")});
        QTRY_VERIFY_WITH_TIMEOUT(state.mentionsFailure(), 5000);
        if (status == 0) {
            // The time-out is met on a read of the members alone: a peer that never answers is
            // all the short time limit can meet, never the channel's other reads.
            f.fx->session().api().clientFor(server)->setRequestTimeout(
                testsupport::scaled(std::chrono::milliseconds(150)));
            f.peer->route("GET", "/members", Reply::noAnswer());
            await(state.loadMentions());
            f.fx->session().api().clientFor(server)->setRequestTimeout(std::chrono::seconds(30));
        }
        QCOMPARE(state.mentionsFailure()->textKey(), why);

        f.peer->route("GET", "/members", Reply::json(200, kMembers));
        await(state.loadMentions());
        QVERIFY(!state.mentionsFailure());
        QStringList names;
        for (const mention::Suggestion &s : state.mentionSuggestions())
            names.append(s.name);
        QCOMPARE(names, (QStringList{"everyone", "Anna", "ann", "Me", "Crew"}));
    }
};

VEBRIN_TEST(TestChatCommands)
#include "chat_commands_test.moc"
