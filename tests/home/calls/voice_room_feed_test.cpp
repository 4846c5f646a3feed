// The voice room pane's inputs without widgets: the presence maps, who may be moderated, bot
// names, the speaking ring's hold, and what a channel's and a call's room take of the session.
#include <QtTest>

#include "core/home/voice_room_feed.h"
#include "core/l10n/translations.h"
#include "test_registry.h"

using namespace voice_room;

Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

voice::VoiceParticipant participant(const QString &identity, bool local = false, bool speaking = false, bool mic = true)
{
    voice::VoiceParticipant p;
    p.identity = identity;
    p.name = identity.toUpper();
    p.local = local;
    p.speaking = speaking;
    p.micEnabled = mic;
    return p;
}

// A session in channel "v1" with the user "me", "u2" and "u3".
voice::VoiceSessionState sessionInV1()
{
    voice::VoiceSessionState s;
    s.connected = true;
    s.permissions = permissions::kConnect | permissions::kSpeak | permissions::kMuteMembers;
    s.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("v1"),
                                      QStringLiteral("Lounge"), Json{{"id", "v1"}}};
    s.participants = {participant(QStringLiteral("me"), true), participant(QStringLiteral("u2"), false, true),
                      participant(QStringLiteral("u3"), false, false, false)};
    s.connectionQualities.insert(QStringLiteral("u2"), voice::ConnectionQuality::Poor);
    s.userVolumes.insert(QStringLiteral("u2"), 1.5);
    return s;
}

const Tile *tileOf(const RoomInputs &in, const QString &identity)
{
    for (const Tile &t : in.tiles)
        if (t.identity == identity)
            return &t;
    return nullptr;
}

} // namespace

class TestVoiceRoomFeed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Entries without a user id are skipped; a numeric id reads as its digits; "mic_enabled"
    // counts only as a boolean, the other four maps read a missing key as false.
    void presenceMaps()
    {
        QVERIFY(!voice_room::presenceMaps(std::nullopt).mic);
        const PresenceMaps maps = voice_room::presenceMaps(
            QList<Json>{Json{{"user_id", "a"}, {"deafened", true}, {"mic_enabled", false}, {"server_muted", true}},
                        Json{{"user_id", 7}, {"mic_enabled", "yes"}, {"ptt_active", true}, {"server_deafened", true}},
                        Json{{"deafened", true}}, Json("not an entry")});
        QCOMPARE(maps.deafened->size(), 2);
        QCOMPARE(maps.deafened->value(QStringLiteral("a")), true);
        QCOMPARE(maps.deafened->value(QStringLiteral("7"), true), false);
        QCOMPARE(maps.mic->keys(), QList<QString>{QStringLiteral("a")});
        QCOMPARE(maps.mic->value(QStringLiteral("a"), true), false);
        QCOMPARE(maps.pttActive->value(QStringLiteral("7")), true);
        QCOMPARE(maps.serverMuted->value(QStringLiteral("a")), true);
        QCOMPARE(maps.serverMuted->value(QStringLiteral("7"), true), false);
        QCOMPARE(maps.serverDeafened->value(QStringLiteral("7")), true);
    }

    void canModerate_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<QString>("target");
        QTest::addColumn<std::optional<qint64>>("targetTop");
        QTest::addColumn<std::optional<qint64>>("selfTop");
        QTest::addColumn<bool>("allowed");
        const std::optional<qint64> none;
        QTest::newRow("empty target") << "o"
                                      << "" << none << none << false;
        QTest::newRow("the owner") << "o"
                                   << "o" << none << std::optional<qint64>(9) << false;
        QTest::newRow("oneself") << "o"
                                 << "me" << none << none << false;
        QTest::newRow("the user owns the server")
            << "me"
            << "u2" << std::optional<qint64>(9) << std::optional<qint64>(1) << true;
        QTest::newRow("target higher") << "o"
                                       << "u2" << std::optional<qint64>(5) << std::optional<qint64>(3) << false;
        QTest::newRow("equal positions") << "o"
                                         << "u2" << std::optional<qint64>(3) << std::optional<qint64>(3) << false;
        QTest::newRow("target lower") << "o"
                                      << "u2" << std::optional<qint64>(2) << std::optional<qint64>(3) << true;
        // A rank that is not known yet allows no moderation; only the owner acts on anyone.
        QTest::newRow("target without a position") << "o"
                                                   << "u2" << none << std::optional<qint64>(3) << false;
        QTest::newRow("user without a position") << "o"
                                                 << "u2" << std::optional<qint64>(3) << none << false;
        QTest::newRow("owner unknown") << ""
                                       << "u2" << none << none << false;
    }
    void canModerate()
    {
        QFETCH(QString, owner);
        QFETCH(QString, target);
        QFETCH(std::optional<qint64>, targetTop);
        QFETCH(std::optional<qint64>, selfTop);
        QFETCH(bool, allowed);
        const std::optional<QString> ownerId = owner.isEmpty() ? std::nullopt : std::optional(owner);
        QCOMPARE(canModerateVoiceUser(ownerId, target, targetTop, QStringLiteral("me"), selfTop), allowed);
    }

    // "bot:" alone is never looked up; a bot without a loaded name shows "Bot"; others their name,
    // else their identity.
    void names_data()
    {
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("lookup"); // "-": none
        QTest::addColumn<QString>("shown");
        const QString bot = i18n::tr(QStringLiteral("voice_bot_name"));
        QTest::newRow("bare prefix") << "bot:"
                                     << "x"
                                     << "-" << bot;
        QTest::newRow("bot, name unknown") << "bot:42"
                                           << "x"
                                           << "42" << bot;
        QTest::newRow("bot, name loaded") << "bot:7"
                                          << ""
                                          << "7"
                                          << "Helper";
        QTest::newRow("person") << "u2"
                                << "Bea"
                                << "-"
                                << "Bea";
        QTest::newRow("person without a name") << "u2"
                                               << ""
                                               << "-"
                                               << "u2";
    }
    void names()
    {
        QFETCH(QString, identity);
        QFETCH(QString, name);
        QFETCH(QString, lookup);
        QFETCH(QString, shown);
        QCOMPARE(botIdToLoad(identity).value_or(QStringLiteral("-")), lookup);
        QCOMPARE(participantName(identity, name, {{QStringLiteral("bot:7"), QStringLiteral("Helper")}}), shown);
    }

    // The ring comes at once, stays 350 ms after the person fell silent, and a new word keeps it.
    void speakingHold()
    {
        SpeakingHold hold;
        const QString a = QStringLiteral("a");
        QCOMPARE(hold.update({{a, true}}, 1000), std::nullopt);
        QVERIFY(hold.shown(a, 1000));
        QCOMPARE(hold.update({{a, false}}, 1100), std::optional(kSpeakingHold));
        QVERIFY(hold.shown(a, 1100 + kSpeakingHold.count() - 1));
        QVERIFY(!hold.shown(a, 1100 + kSpeakingHold.count()));
        // Speaking again within the hold, then silent again: held anew from then.
        QCOMPARE(hold.update({{a, true}}, 1300), std::nullopt);
        QCOMPARE(hold.update({}, 1400), std::optional(kSpeakingHold));
        QCOMPARE(hold.update({}, 1400 + kSpeakingHold.count()), std::nullopt);
        QVERIFY(!hold.shown(a, 1400 + kSpeakingHold.count()));
    }

    // A channel other than the session's shows nobody, no qualities and no banners, and is not
    // connected; the session's channel shows its people with the presence marks, qualities,
    // volumes and who may be moderated (equal role positions forbid it).
    void channelRoom()
    {
        voice::VoiceSessionState session = sessionInV1();
        session.audioPlaybackBlocked = true;
        ChannelRoom other;
        other.channelId = QStringLiteral("v2");
        other.selfUserId = QStringLiteral("me");
        const RoomInputs elsewhere = channelRoomInputs(session, other);
        QVERIFY(elsewhere.tiles.isEmpty());
        QVERIFY(!elsewhere.connected && !elsewhere.audioBlocked && !elsewhere.inRoom());

        ChannelRoom room;
        room.channelId = QStringLiteral("v1");
        room.channelName = QStringLiteral("Lounge");
        room.selfUserId = QStringLiteral("me");
        room.ownerId = QStringLiteral("o");
        room.topPositions =
            QHash<QString, qint64>{{QStringLiteral("me"), 3}, {QStringLiteral("u2"), 1}, {QStringLiteral("u3"), 3}};
        room.presence = QList<Json>{Json{{"user_id", "u2"}, {"username", "bea"}, {"deafened", true}, {"server_muted", true}},
                                    Json{{"user_id", "u3"}, {"mic_enabled", false}},
                                    Json{{"user_id", "me"}, {"username", "grace"}, {"display_name", "Grace H"}}};
        room.avatars = {{QStringLiteral("u2"), QStringLiteral("http://pic/u2")}};
        const RoomInputs in = channelRoomInputs(session, room);
        QVERIFY(in.connected && in.audioBlocked && in.header && in.serverChannel);
        QCOMPARE(in.tiles.size(), 3);
        const Tile *bea = tileOf(in, QStringLiteral("u2"));
        QVERIFY(bea->speaking && bea->deafened && bea->serverMuted && !bea->micOff);
        QCOMPARE(bea->quality, Quality::poor);
        QCOMPARE(bea->avatarUrl, std::optional<QString>(QStringLiteral("http://pic/u2")));
        QVERIFY(tileOf(in, QStringLiteral("u3"))->micOff);
        // Names come from the presence: the display name, else the user name; without an entry's
        // name the participant's own stays.
        QCOMPARE(bea->name, QStringLiteral("bea"));
        QCOMPARE(tileOf(in, QStringLiteral("me"))->name, QStringLiteral("Grace H"));
        QCOMPARE(tileOf(in, QStringLiteral("u3"))->name, QStringLiteral("U3"));
        // A member with no presence whose room name is its raw identity shows the server's name
        // for it; a name of its own stays.
        session.participants.append(participant(QStringLiteral("u4")));
        session.participants.last().name = QStringLiteral("u4");
        room.memberNames = {{QStringLiteral("u4"), QStringLiteral("Dana")}, {QStringLiteral("u3"), QStringLiteral("Member")}};
        const RoomInputs named = channelRoomInputs(session, room);
        QCOMPARE(tileOf(named, QStringLiteral("u4"))->name, QStringLiteral("Dana"));
        QCOMPARE(tileOf(named, QStringLiteral("u3"))->name, QStringLiteral("U3"));
        QCOMPARE(in.volumeOf(QStringLiteral("u2")), 150);
        QCOMPARE(in.volumeOf(QStringLiteral("u3")), kDefaultVolumePercent);
        QCOMPARE(in.moderatable, QSet<QString>{QStringLiteral("u2")});
        QVERIFY(in.mayModerate(*bea) && !in.mayModerate(*tileOf(in, QStringLiteral("me"))));
        QVERIFY(in.canMute && !in.canDeafen && !in.canDisconnect);
        QVERIFY(in.maySpeak && !in.mayUseCamera);
    }

    // Connecting shows in the channel being joined only; the attempt counts as the session's.
    void connectingChannel_data()
    {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("joiningHere");
        QTest::addColumn<bool>("connecting");
        QTest::newRow("the channel being joined") << "v3" << true << true;
        QTest::newRow("another channel") << "v4" << false << false;
    }
    void connectingChannel()
    {
        QFETCH(QString, channel);
        QFETCH(bool, joiningHere);
        QFETCH(bool, connecting);
        voice::VoiceSessionState session;
        session.connecting = true;
        session.connectAttempt = 2;
        ChannelRoom room;
        room.channelId = channel;
        room.joiningHere = joiningHere;
        const RoomInputs in = channelRoomInputs(session, room);
        QCOMPARE(in.connecting, connecting);
        QCOMPARE(in.attempt, 2);
        QCOMPARE(in.attempts, 3);
    }

    // A call's room: the session as it is, named from the conversation, without header,
    // presence or moderation; the own tile shows the own microphone.
    void callRoom()
    {
        voice::VoiceSessionState session = sessionInV1();
        session.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Call, QStringLiteral("c1"),
                                                QStringLiteral("Bea"), Json()};
        session.micEnabled = false;
        CallRoom room;
        room.conversationId = QStringLiteral("c1");
        room.title = QStringLiteral("Bea");
        room.names = {{QStringLiteral("u2"), QStringLiteral("Bea")}};
        const RoomInputs in = callRoomInputs(session, room);
        QCOMPARE(in.roomId, QStringLiteral("dm:c1"));
        QVERIFY(!in.header && !in.serverChannel && in.connected);
        QCOMPARE(tileOf(in, QStringLiteral("u2"))->name, QStringLiteral("Bea"));
        QCOMPARE(tileOf(in, QStringLiteral("u3"))->name, QStringLiteral("U3"));
        QVERIFY(tileOf(in, QStringLiteral("me"))->micOff);
        QVERIFY(in.moderatable.isEmpty() && !in.mayModerate(*tileOf(in, QStringLiteral("u2"))));
    }
};

VEBRIN_TEST(TestVoiceRoomFeed)
#include "voice_room_feed_test.moc"
