// The rail's order and what each server tile shows: selection pill, corner badge, own voice badge
// and the voice presence of others, from the selection, the read state and voice.
#include "core/home/rail_tile_model.h"
#include "test_registry.h"

using home::RailTileInput;
using home::RailTileState;
using home::VoiceFlags;
using home::VoiceRailBadge;

// Test columns carry their cells as meta-type values, so the enums used as column types are
// declared here, at global scope, before the class that passes them to addColumn and QFETCH.
Q_DECLARE_METATYPE(RailTileState::Corner)
Q_DECLARE_METATYPE(VoiceRailBadge::Icon)
Q_DECLARE_METATYPE(VoiceRailBadge::Tone)

namespace {

// Goes through Server::fromJson, so the tests use a server as it is read from a reply. The default
// name matters: selectionAndCornerBadge() compares the tooltip with "Tea room" for each row and
// never passes a name itself.
Server serverRailTile(const QString &id, qint64 position = 0, const QString &name = QStringLiteral("Tea room"))
{
    return Server::fromJson(
        Json{{"id", id}, {"name", name}, {"position", position}, {"api_url", "http://s/" + id.toStdString()}});
}

// The type is what the tests vary: it decides whether a selected channel counts as being read. The
// name just repeats the id.
Channel channelRailTile(const QString &id, const QString &type)
{
    return Channel::fromJson(Json{{"id", id}, {"name", id}, {"type", type}});
}

Json participant(const QString &userId)
{
    return Json{{"user_id", userId}, {"username", userId}};
}

// A read state with unread messages in `channels`: unread unless the only ones are being read.
std::function<bool(const std::optional<QString> &)> unreadIn(const QStringList &channels)
{
    // Captures the list by value, because the returned function outlives the caller's argument.
    return [channels](const std::optional<QString> &beingRead) {
        // An empty optional equals no channel id, so with nothing being read one listed channel is
        // enough for true. For c1 and c2 with c1 being read, c1 is skipped and c2 gives true; for
        // c1 alone the loop runs out and gives false. An empty list is never unread.
        for (const QString &c : channels)
            if (c != beingRead)
                return true;
        return false;
    };
}

} // namespace

class TestRailTileModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void railOrderSortsByPositionThenId()
    {
        // The input order is b, z, a on purpose. z leads by its position 0, while a and b tie at 1
        // and fall back to the id. A stable sort by position alone would leave b before a and fail
        // here.
        const QList<Server> order =
            home::railOrder({serverRailTile(QStringLiteral("b"), 1), serverRailTile(QStringLiteral("z"), 0),
                             serverRailTile(QStringLiteral("a"), 1)});
        QStringList ids;
        for (const Server &s : order)
            ids << s.id();
        QCOMPARE(ids, (QStringList{QStringLiteral("z"), QStringLiteral("a"), QStringLiteral("b")}));
    }

    void selectionAndCornerBadge_data()
    {
        // In the text columns an empty cell means that the input field is left at its default, so
        // one table covers both the set and the unset case.
        QTest::addColumn<QString>("selectedServer"); // "" none
        QTest::addColumn<bool>("showHome");
        QTest::addColumn<QString>("selectedType"); // of channel "c1"; "" none
        QTest::addColumn<bool>("chatOpen");
        QTest::addColumn<QStringList>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<QString>("removed"); // "" not removed
        QTest::addColumn<bool>("selected");
        // The height takes three values in this table: 40 for the selected tile, 20 for an
        // unselected one with unread channels, and 0 otherwise. Selection wins over unread.
        QTest::addColumn<int>("pill");
        QTest::addColumn<RailTileState::Corner>("corner");
        QTest::addColumn<int>("mentionCount");

        using C = RailTileState::Corner;
        const QStringList none;
        const QStringList c1{QStringLiteral("c1")};
        QTest::newRow("quiet") << "" << false << "" << false << none << 0 << "" << false << 0 << C::none << 0;
        QTest::newRow("selected") << "s1" << false << "text" << false << none << 0 << "" << true << 40 << C::none << 0;
        // While home is shown the server does not count as selected, and its channel c1 does not
        // count as being read either, so the unread dot and the 20 pill come back.
        QTest::newRow("selected while home shown is not")
            << "s1" << true << "text" << false << c1 << 0 << "" << false << 20 << C::unreadDot << 0;
        QTest::newRow("unread") << "" << false << "" << false << c1 << 0 << "" << false << 20 << C::unreadDot << 0;
        // Corner and pill are decided apart: the mentions take the corner from the unread dot,
        // while the unread channel still gives the pill its 20.
        QTest::newRow("mentions beat unread")
            << "" << false << "" << false << c1 << 3 << "" << false << 20 << C::mentions << 3;
        // Mentions alone do not raise the pill: with nothing unread it stays 0. The count leaves
        // the model as the full 150, so a shortened label has to be made by whoever draws it.
        QTest::newRow("mentions uncapped")
            << "" << false << "" << false << none << 150 << "" << false << 0 << C::mentions << 150;
        // A removal takes the corner from everything else and also clears the count: 3 mentions go
        // in, 0 come out. The pill still follows the unread channel.
        QTest::newRow("kick beats mentions")
            << "" << false << "" << false << c1 << 3 << "kick" << false << 20 << C::kicked << 0;
        QTest::newRow("ban") << "" << false << "" << false << none << 0 << "ban" << false << 0 << C::banned << 0;
        // A removal reason the model does not know must still mark the tile as removed, so it
        // falls back to the kick badge instead of showing nothing.
        QTest::newRow("unknown reason reads as kick")
            << "" << false << "" << false << none << 0 << "other" << false << 0 << C::kicked << 0;
        QTest::newRow("text channel being read")
            << "s1" << false << "text" << false << c1 << 0 << "" << true << 40 << C::none << 0;
        QTest::newRow("other channel unread while reading")
            << "s1" << false << "text" << false << QStringList{QStringLiteral("c1"), QStringLiteral("c2")} << 0 << ""
            << true << 40 << C::unreadDot << 0;
        // Being selected is not enough for a voice channel: its messages count as read only while
        // its chat is open. The next row adds c1 to the open voice chats and the dot goes away.
        QTest::newRow("voice room without chat is not read")
            << "s1" << false << "voice" << false << c1 << 0 << "" << true << 40 << C::unreadDot << 0;
        QTest::newRow("voice chat open is read")
            << "s1" << false << "voice" << true << c1 << 0 << "" << true << 40 << C::none << 0;
        // The selected channel is still c1, but the selected server is s2, so nothing on s1 is
        // being read and its unread dot stays.
        QTest::newRow("another server selected")
            << "s2" << false << "text" << false << c1 << 0 << "" << false << 20 << C::unreadDot << 0;
    }
    void selectionAndCornerBadge()
    {
        QFETCH(QString, selectedServer);
        QFETCH(bool, showHome);
        QFETCH(QString, selectedType);
        QFETCH(bool, chatOpen);
        QFETCH(QStringList, unread);
        QFETCH(int, mentions);
        QFETCH(QString, removed);

        // Each row starts from a fresh input, and the fields below are assigned only when their
        // cell is filled. Assigning an empty string instead would test an empty id or reason, not
        // a missing one.
        RailTileInput in;
        in.server = serverRailTile(QStringLiteral("s1"));
        if (!selectedServer.isEmpty())
            in.selectedServerId = selectedServer;
        in.showHome = showHome;
        if (!selectedType.isEmpty())
            in.selectedChannel = channelRailTile(QStringLiteral("c1"), selectedType);
        if (chatOpen)
            in.openVoiceChats = {QStringLiteral("c1")};
        in.hasUnmutedUnread = unreadIn(unread);
        in.mentions = mentions;
        if (!removed.isEmpty())
            in.removedReason = removed;

        const RailTileState tile = home::railTile(in);
        // QTEST compares with the named column of the current row. The two QCOMPARE checks at the
        // end hold for each row, since neither the object name nor the tooltip depends on the
        // selection, the badges or a removal.
        QTEST(tile.selected, "selected");
        QTEST(tile.pillHeight, "pill");
        QTEST(tile.corner, "corner");
        QTEST(tile.mentionCount, "mentionCount");
        QCOMPARE(tile.objectName, QStringLiteral("server-tile-s1"));
        QCOMPARE(tile.tooltip, QStringLiteral("Tea room"));
    }

    void initialOfTheName_data()
    {
        // An empty name gives a question mark, so the tile is never blank. The emoji lies outside
        // the 16-bit range and fills two QChars; taking just the first would leave half a
        // character. The accented row checks that upper-casing reaches beyond ASCII.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("lower case") << "tea room"
                                    << "T";
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("emoji keeps its pair")
            << QString::fromUtf8("\xF0\x9F\x8D\xB5 Tea") << QString::fromUtf8("\xF0\x9F\x8D\xB5");
        QTest::newRow("accented") << QString::fromUtf8("\xC3\xA9t\xC3\xA9") << QString::fromUtf8("\xC3\x89");
    }
    void initialOfTheName()
    {
        QFETCH(QString, name);
        RailTileInput in;
        in.server = serverRailTile(QStringLiteral("s1"), 0, name);
        QTEST(home::railTile(in).initial, "initial");
    }

    void voicePresenceLeavesOutTheUserElsewhere_data()
    {
        // The user's own entry in the presence counts only when voice is connected on this server.
        // Otherwise it is left out, and a channel that held nobody else goes with it: the first
        // row has "me" in v1 and expects 0 users in 0 channels.
        QTest::addColumn<bool>("connectedHere");
        QTest::addColumn<int>("others"); // other users in channel v1 (one of them also in v2)
        QTest::addColumn<int>("users");
        QTest::addColumn<int>("channels");
        QTest::newRow("only me, not connected here") << false << 0 << 0 << 0;
        QTest::newRow("only me, connected here") << true << 0 << 1 << 1;
        QTest::newRow("me and two others elsewhere") << false << 2 << 2 << 2;
        QTest::newRow("me and two others here") << true << 2 << 3 << 2;
    }
    void voicePresenceLeavesOutTheUserElsewhere()
    {
        QFETCH(bool, connectedHere);
        QFETCH(int, others);
        home::ChannelPresence presence;
        presence[QStringLiteral("v1")].append(participant(QStringLiteral("me")));
        for (int i = 0; i < others; ++i)
            presence[QStringLiteral("v1")].append(participant(QStringLiteral("u%1").arg(i)));
        // u0 is in both channels and the second entry has an empty user id. The user count must
        // therefore be of distinct, non-empty ids: with two others and "me" connected here it is
        // me, u0 and u1, so 3 over 2 channels, although the lists hold five entries.
        if (others > 0)
            presence[QStringLiteral("v2")] = {participant(QStringLiteral("u0")), Json{{"user_id", ""}}};

        RailTileInput in;
        in.server = serverRailTile(QStringLiteral("s1"));
        in.presence = presence;
        in.ownUserId = QStringLiteral("me");
        // Only the connected flag varies; the voice server id is s1 in each row. The rows without
        // a connection thus show that a matching server id is not enough to count the user or to
        // show the badge.
        in.voice.connected = connectedHere;
        in.voice.serverId = QStringLiteral("s1");
        const RailTileState tile = home::railTile(in);
        QTEST(tile.voiceUsers, "users");
        QTEST(int(tile.presence.size()), "channels");
        QCOMPARE(tile.voiceBadge.has_value(), connectedHere);
    }

    void ownVoiceBadge_data()
    {
        // The rows pin an order of precedence: deafened by the server, deafened by the user, muted
        // by the server, then push-to-talk, then the plain microphone. Most rows also set flags of
        // lower rank, so a swapped check changes the result. The moderator tone marks what the
        // server imposed.
        QTest::addColumn<bool>("serverDeafened");
        QTest::addColumn<bool>("deafened");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("ptt");
        QTest::addColumn<bool>("pttMute");
        QTest::addColumn<bool>("pttActive");
        QTest::addColumn<bool>("mic");
        QTest::addColumn<VoiceRailBadge::Icon>("icon");
        QTest::addColumn<VoiceRailBadge::Tone>("tone");
        using I = VoiceRailBadge::Icon;
        using T = VoiceRailBadge::Tone;
        QTest::newRow("server deafened first")
            << true << true << true << true << true << true << true << I::headsetOff << T::moderator;
        QTest::newRow("deafened") << false << true << true << false << false << false << true << I::headsetOff
                                  << T::self;
        QTest::newRow("server muted") << false << false << true << true << false << true << true << I::micOff
                                      << T::moderator;
        // The push-to-talk mute wins over a key that is held down. Without it, the active flag
        // decides between the live and the self tone, and the microphone flag has no say: "ptt
        // talking" has it off and "ptt idle" has it on.
        QTest::newRow("ptt muted") << false << false << false << true << true << true << true << I::micOff << T::self;
        QTest::newRow("ptt talking") << false << false << false << true << false << true << false << I::mic << T::live;
        QTest::newRow("ptt idle") << false << false << false << true << false << false << true << I::mic << T::self;
        QTest::newRow("mic on") << false << false << false << false << false << false << true << I::speaker << T::live;
        QTest::newRow("mic off") << false << false << false << false << false << false << false << I::micOff << T::self;
    }
    void ownVoiceBadge()
    {
        VoiceFlags v;
        QFETCH(bool, serverDeafened);
        QFETCH(bool, deafened);
        QFETCH(bool, serverMuted);
        QFETCH(bool, ptt);
        QFETCH(bool, pttMute);
        QFETCH(bool, pttActive);
        QFETCH(bool, mic);
        v.connected = true;
        v.serverId = QStringLiteral("s1");
        v.serverDeafened = serverDeafened;
        v.deafened = deafened;
        v.serverMuted = serverMuted;
        v.pttMode = ptt;
        v.pttMute = pttMute;
        v.pttActive = pttActive;
        v.micEnabled = mic;
        const VoiceRailBadge badge = home::voiceRailBadge(v);
        QTEST(badge.icon, "icon");
        QTEST(badge.tone, "tone");
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it, as on the next line; without that its meta-object would be undefined at link time.
VEBRIN_TEST(TestRailTileModel)
#include "rail_tile_test.moc"
