// What the member area says of each member: names, the microphone and deafen marks (a moderator's
// orange with its tooltip, the member's own red), push-to-talk, the lowered-volume badge, the ring
// colour, the silent waves, and the camera grid's shape.
#include <QtTest>

#include "core/home/voice_room_feed.h"
#include "core/voice_view/member_list.h"
#include "core/voice_view/room_inputs.h"
#include "test_registry.h"

using namespace voice_view;

namespace {

// By default a remote participant without a name and with the microphone off, so each test spells
// out only what it needs.
voice::VoiceParticipant person(const char *id, const char *name = "", bool local = false, bool mic = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.name = QString::fromLatin1(name);
    p.local = local;
    p.micEnabled = mic;
    return p;
}

// Marks written "m" (microphone off), "M" (off by a moderator), "d", "D" (deafened, by a
// moderator), "v<percent>" (the volume badge).
QString marksOf(const StatusIcons &icons)
{
    // The order is fixed as microphone, deafen, volume, so a deafened member reads "md" and never
    // "dm". An icon that is absent adds nothing.
    QString out;
    if (icons.micOff)
        out += icons.micOff->server ? QStringLiteral("M") : QStringLiteral("m");
    if (icons.deafened)
        out += icons.deafened->server ? QStringLiteral("D") : QStringLiteral("d");
    if (icons.volume)
        out += QStringLiteral("v%1").arg(volumePercent(*icons.volume));
    return out;
}

} // namespace

// Builds the inputs by hand and compares the returned values; no widget is created. Two tests
// start one step earlier, from a session and a channel room, and go through channelRoomInputs().
class TestRoomMembers : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void names()
    {
        MemberInputs in;
        in.namesByIdentity = {{QStringLiteral("u2"), QString()}, {QStringLiteral("u3"), QStringLiteral("Cy")}};
        QCOMPARE(displayName(in, person("u2", "bea")), QString()); // the entry wins even when empty
        QCOMPARE(displayName(in, person("u3", "cy")), QStringLiteral("Cy"));
        // Without an entry the participant's own name is used, and when that is empty too, the
        // identity, as the next line shows for u5.
        QCOMPARE(displayName(in, person("u4", "dan")), QStringLiteral("dan"));
        QCOMPARE(displayName(in, person("u5")), QStringLiteral("u5"));
    }

    // A member's name in the room: the server's member list first (read again on every change),
    // else the presence's, else the room's own.
    void namesInAChannel_data()
    {
        QTest::addColumn<QString>("listed");   // u2's name in the member list, empty for none
        QTest::addColumn<QString>("presence"); // u2's display name in the presence, empty for none
        QTest::addColumn<QString>("shown");
        QTest::newRow("member list over presence") << "Dana"
                                                   << "Bea"
                                                   << "Dana";
        QTest::newRow("presence without a list entry") << ""
                                                       << "Bea"
                                                       << "Bea";
        QTest::newRow("neither: the room's name") << ""
                                                  << ""
                                                  << "bea";
    }
    // Runs the room's data through channelRoomInputs() and then displayName(), so the order of the
    // sources is checked over both steps together. No identity is mapped to a user id here, and u2
    // is still found under its own identity.
    void namesInAChannel()
    {
        QFETCH(QString, listed);
        QFETCH(QString, presence);
        QFETCH(QString, shown);
        voice::VoiceSessionState session;
        session.connected = true;
        session.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("v1"),
                                                QStringLiteral("Lounge"), Json{{"id", "v1"}}};
        session.participants = {person("me", "me", true), person("u2", "bea")};
        voice_room::ChannelRoom room;
        room.channelId = QStringLiteral("v1");
        room.selfUserId = QStringLiteral("me");
        // An empty column means no entry at all, not an entry with an empty name; names() shows
        // that those two can differ.
        if (!listed.isEmpty())
            room.memberNames.insert(QStringLiteral("u2"), listed);
        Json entry{{"user_id", "u2"}};
        // Here too the key is left out, not set to an empty string.
        if (!presence.isEmpty())
            entry["display_name"] = presence.toStdString();
        room.presence = QList<Json>{entry};
        const RoomInputs in = voice_view::channelRoomInputs(session, room, std::nullopt);
        // The lookup goes by identity, so a newly built participant with the same one will do.
        // With neither source present, its own name "bea" comes through.
        QCOMPARE(displayName(in.members, person("u2", "bea")), shown);
    }

    // The hats the server's member list gives reach the room's members by their media identity;
    // a bot wears none.
    void hatsByIdentity()
    {
        voice::VoiceSessionState session;
        session.connected = true;
        session.target = voice::VoiceTargetInfo{voice::VoiceTargetInfo::Kind::Channel, QStringLiteral("v1"),
                                                QStringLiteral("Lounge"), Json{{"id", "v1"}}};
        // Bea's identity differs from her user id on purpose: a hat looked up by identity alone
        // would not be found.
        session.participants = {person("me", "me", true), person("p-bea", "bea"), person("bot:dj", "DJ")};
        voice_room::ChannelRoom room;
        room.channelId = QStringLiteral("v1");
        room.selfUserId = QStringLiteral("me");
        // Links the two keys: the hat is stored under u2 and has to come out under p-bea.
        room.identityToUserId.insert(QStringLiteral("p-bea"), QStringLiteral("u2"));
        room.memberHats.insert(QStringLiteral("u2"), QStringLiteral("fedora"));
        // The bot is given a hat under its own identity, so its absence from the result shows that
        // bots are left out, not merely that there was nothing to find.
        room.memberHats.insert(QStringLiteral("bot:dj"), QStringLiteral("crown"));
        const RoomInputs in = voice_view::channelRoomInputs(session, room, std::nullopt);
        // The whole hash is compared, so an entry for "me", who has no hat, would fail as well.
        QCOMPARE(in.members.hatsByIdentity,
                 (QHash<QString, QString>{{QStringLiteral("p-bea"), QStringLiteral("fedora")}}));
    }

    // Each row gives one member's state and the marks expected in the notation of marksOf().
    void marks_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<bool>("mic");      // the media room's microphone
        QTest::addColumn<QString>("state"); // own: d, D, p (ptt), P (ptt muted), M; others' presence
        QTest::addColumn<double>("volume");
        QTest::addColumn<QString>("marks");
        QTest::addColumn<bool>("micOn");
        QTest::newRow("open, normal volume") << false << true << "" << 1.0 << "" << true;
        // The media room has the microphone off, but the presence's "e" is enough to count it as
        // on.
        QTest::newRow("presence says the microphone is on") << false << false << "e" << 1.0 << "" << true;
        QTest::newRow("muted by the member") << false << false << "" << 1.0 << "m" << false;
        QTest::newRow("muted by a moderator") << false << false << "M" << 1.0 << "M" << false;
        // The media microphone is on, yet deafening adds the "m" mark and counts it as off.
        QTest::newRow("deafened: the microphone counts as off") << false << true << "d" << 1.0 << "md" << false;
        // Only the deafen mark is the moderator's; the microphone mark that comes with it stays
        // the member's own kind.
        QTest::newRow("server deafened") << false << true << "D" << 1.0 << "mD" << false;
        QTest::newRow("turned down to 10 %") << false << true << "" << 0.1 << "v10" << true;
        // 0.2 already counts as not lowered, so the badge needs less than that; the row above gets
        // one at 0.1.
        QTest::newRow("20 %: no badge") << false << true << "" << 0.2 << "" << true;
        // Armed push-to-talk counts as microphone on although the media room has it off. The
        // volume of 0.1 gives no badge on the user's own row.
        QTest::newRow("own push-to-talk armed") << true << false << "p" << 0.1 << "" << true;
        QTest::newRow("own push-to-talk muted") << true << false << "pP" << 1.0 << "m" << false;
        QTest::newRow("own server mute") << true << false << "M" << 1.0 << "M" << false;
        QTest::newRow("own deafen") << true << true << "d" << 1.0 << "md" << false;
    }
    // One row checks statusIcons(), memberMicOn() and waveSilenced() on the same inputs, so the
    // three cannot drift apart unnoticed.
    void marks()
    {
        QFETCH(bool, local);
        QFETCH(bool, mic);
        QFETCH(QString, state);
        QFETCH(double, volume);
        QFETCH(QString, marks);
        QFETCH(bool, micOn);
        const QString id = local ? QStringLiteral("me") : QStringLiteral("u2");
        MemberInputs in;
        in.userVolumes.insert(id, volume);
        // The user's own state comes from single fields, that of others from hashes by identity,
        // so each row fills only the side that applies.
        if (local) {
            // contains() is case-sensitive by default, so "d" and "D" are separate flags.
            in.deafened = state.contains(QLatin1Char('d'));
            in.serverDeafened = state.contains(QLatin1Char('D'));
            in.serverMuted = state.contains(QLatin1Char('M'));
            in.pttEnabled = state.contains(QLatin1Char('p'));
            in.pttMuted = state.contains(QLatin1Char('P'));
        } else {
            // The entry is written even when the letter is missing, so these rows test an explicit
            // false and not an absent entry.
            in.presenceDeafened = QHash<QString, bool>{{id, state.contains(QLatin1Char('d'))}};
            in.presenceServerDeafened = QHash<QString, bool>{{id, state.contains(QLatin1Char('D'))}};
            in.presenceServerMuted = QHash<QString, bool>{{id, state.contains(QLatin1Char('M'))}};
            in.presenceMicEnabled = QHash<QString, bool>{{id, state.contains(QLatin1Char('e'))}};
        }
        const voice::VoiceParticipant p = person(local ? "me" : "u2", "x", local, mic);
        in.participants = {p};
        QCOMPARE(marksOf(statusIcons(in, p)), marks);
        QCOMPARE(memberMicOn(in, p), micOn);
        // The silent waves follow the same marks.
        QCOMPARE(waveSilenced(in).contains(p.identity), !micOn || memberServerMuted(in, p));
        // Applies only to the rows expecting "M". In the server-deafened row the microphone mark
        // is not a moderator's, so its tooltip is not looked at.
        if (statusIcons(in, p).micOff && statusIcons(in, p).micOff->server)
            QCOMPARE(statusIcons(in, p).micOff->tooltipKey, QStringLiteral("voice_server_muted_tooltip"));
    }

    // Push-to-talk held forces the speaking flag: the own key, the others' presence.
    void forced()
    {
        MemberInputs in;
        in.pttActive = true;
        in.presencePttActive = QHash<QString, bool>{{QStringLiteral("u2"), true}};
        QVERIFY(forcedSpeaking(in, person("me", "", true)));
        QVERIFY(forcedSpeaking(in, person("u2")));
        // u3 has no entry in the presence, which counts as not held.
        QVERIFY(!forcedSpeaking(in, person("u3")));
        in.pttActive = false;
        // Releasing the own key is enough to drop the flag; u2's entry, still true, has no effect
        // on the own row.
        QVERIFY(!forcedSpeaking(in, person("me", "", true)));
    }

    // The rows give the precedence: the soundboard's glow comes before muted, muted before
    // speaking, and without any of them the ring is secondary. The enums travel as int and are
    // cast back in ring().
    void ring_data()
    {
        QTest::addColumn<int>("glow");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("ring");
        QTest::newRow("soundboard over muted") << int(VoiceGlow::soundboard) << true << int(RingColour::soundboard);
        QTest::newRow("muted over speaking") << int(VoiceGlow::speaking) << true << int(RingColour::muted);
        QTest::newRow("speaking") << int(VoiceGlow::speaking) << false << int(RingColour::speaking);
        QTest::newRow("quiet") << int(VoiceGlow::none) << false << int(RingColour::secondary);
    }
    void ring()
    {
        QFETCH(int, glow);
        QFETCH(bool, muted);
        QFETCH(int, ring);
        QCOMPARE(int(ringColour(VoiceGlow(glow), muted)), ring);
    }

    void grid_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("one fills the body") << 1 << 1 << 1;
        QTest::newRow("two") << 2 << 2 << 1;
        QTest::newRow("four") << 4 << 2 << 2;
        // Rows are the count divided by the columns, rounded up: 5 / 3 gives 2 and 10 / 3 gives 4.
        // The columns stay at three for ten.
        QTest::newRow("five: three columns, two rows") << 5 << 3 << 2;
        QTest::newRow("ten") << 10 << 3 << 4;
    }
    void grid()
    {
        QFETCH(int, count);
        QFETCH(int, columns);
        QFETCH(int, rows);
        const GridShape shape = gridShape(count);
        QCOMPARE(shape, (GridShape{columns, rows}));
        // With five members the shape is 3 by 2, so each tile is 600 / 3 = 200 wide and 400 / 2 =
        // 200 high.
        const QRectF area(0, 0, 600, 400);
        // The tiles fill the body without scrolling, in reading order, mirrored right to left.
        const QRectF last = gridTile(count - 1, shape, area);
        // The last tile lies in the lowest row, so if it fits, no row runs out at the bottom. The
        // small margin allows for rounding in the divided heights.
        QVERIFY(last.bottom() <= area.bottom() + 1e-9);
        QCOMPARE(gridTile(0, shape, area).size(), QSizeF(600.0 / columns, 400.0 / rows));
        // Mirrored, the first tile touches the right edge instead of the left one.
        QCOMPARE(gridTile(0, shape, area, true).right(), area.right());
    }

    // The flag decides between tap and long press: with true only the tap opens the menu, with
    // false only the long press. A secondary press opens it either way.
    void rowPress()
    {
        QVERIFY(rowPressOpensMenu(RowPress::tap, true));
        QVERIFY(!rowPressOpensMenu(RowPress::tap, false));
        QVERIFY(rowPressOpensMenu(RowPress::longPress, false));
        QVERIFY(!rowPressOpensMenu(RowPress::longPress, true));
        QVERIFY(rowPressOpensMenu(RowPress::secondary, false));
        QVERIFY(rowPressOpensMenu(RowPress::secondary, true));
    }
};

VEBRIN_TEST(TestRoomMembers)
#include "room_members_test.moc"
