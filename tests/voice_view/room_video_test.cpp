// The video side of the member area: which body the list mode shows, the share area beside the
// list by width, the places of the share tiles with and without a focus, watching and focusing,
// and what a member's menu offers (moderation only on a true answer of canModerateUser; the
// owner's own menu only lifts a moderator's mute or deafen).
#include <QSignalSpy>
#include <QtTest>

#include "core/voice_view/member_video.h"
#include "test_registry.h"

using namespace voice_view;

namespace {

// Builds a participant with just the fields these tests read; the name stays unset. The id is
// copied into a QString, so the pointer need only be valid during the call.
voice::VoiceParticipant sharer(const char *id, bool local = false, bool sharing = false, bool camera = false)
{
    voice::VoiceParticipant p;
    p.identity = QString::fromLatin1(id);
    p.local = local;
    p.screenSharing = sharing;
    p.cameraEnabled = camera;
    return p;
}

} // namespace

// Layout, share area and menu are checked as plain functions over participants and flags.
// StreamWatch is the one object with state, and its test runs as a single sequence in which each
// step builds on the one before.
class TestRoomVideo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void body()
    {
        // The three cases climb in priority: a camera anywhere turns the list into a grid, and a
        // screen share beats a camera, even when they belong to different members.
        QCOMPARE(listBody({sharer("a"), sharer("b")}), ListBody::list);
        QCOMPARE(listBody({sharer("a"), sharer("b", false, false, true)}), ListBody::grid);
        QCOMPARE(listBody({sharer("a", false, true), sharer("b", false, false, true)}), ListBody::shares);
    }

    void sidebar_data()
    {
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("layout");
        QTest::newRow("819: the list below") << false << 819 << int(SidebarLayout::column);
        QTest::newRow("820: a sidebar") << false << 820 << int(SidebarLayout::row);
        // A narrow window decides before the width does: 1200 would otherwise be wide enough for
        // the sidebar.
        QTest::newRow("narrow window") << true << 1200 << int(SidebarLayout::narrowColumn);
    }
    void sidebar()
    {
        QFETCH(bool, narrow);
        QFETCH(int, width);
        QFETCH(int, layout);
        QCOMPARE(int(sidebarLayout(narrow, width)), layout);
    }

    void shares_data()
    {
        QTest::addColumn<QStringList>("sharers");
        QTest::addColumn<QString>("focused");
        QTest::addColumn<QString>("large");
        QTest::addColumn<QStringList>("strip");
        QTest::addColumn<int>("columns");
        QTest::addColumn<int>("rows");
        QTest::newRow("two, none focused: side by side") << QStringList{"a", "b"} << "" << "" << QStringList{} << 2 << 1;
        // Three tiles in two columns need a second row that is only half full.
        QTest::newRow("three: 2 by 2") << QStringList{"a", "b", "c"} << "" << "" << QStringList{} << 2 << 2;
        QTest::newRow("one: it fills the area") << QStringList{"a"} << "" << "" << QStringList{} << 1 << 1;
        // With a focused share the grid is not used, so columns and rows are both 0. The strip
        // holds the others, and here there are none.
        QTest::newRow("one, focused: no strip") << QStringList{"a"} << "a" << "a" << QStringList{} << 0 << 0;
        QTest::newRow("two, one focused") << QStringList{"a", "b"} << "b" << "b" << QStringList{"a"} << 0 << 0;
        // A focus on somebody who no longer shares is ignored, and the area looks as if nothing
        // had been focused. Without this the large place would stay empty.
        QTest::newRow("the focused one stopped") << QStringList{"a", "b"} << "z" << "" << QStringList{} << 2 << 1;
    }
    void shares()
    {
        QFETCH(QStringList, sharers);
        QFETCH(QString, focused);
        QFETCH(QString, large);
        QFETCH(QStringList, strip);
        QFETCH(int, columns);
        QFETCH(int, rows);
        // An empty text in the table stands for no focus and has to become nullopt here; passed on
        // as it is, it would be a focus on an empty id.
        const ShareArea area =
            shareArea(sharers, focused.isEmpty() ? std::nullopt : std::optional<QString>(focused));
        QCOMPARE(area.focused.value_or(QString()), large);
        QCOMPARE(area.strip, strip);
        QCOMPARE(area.columns, columns);
        QCOMPARE(area.rows, rows);
        // The grid and the large tile exclude each other: all sharers in their given order, or
        // nothing.
        QCOMPARE(area.grid, large.isEmpty() ? sharers : QStringList{});
        // The same member has a different key in each place. The suffix is f when the first flag
        // is set, s when only the second is, and g when neither is.
        QCOMPARE(streamTileKey(QStringLiteral("u2"), true, true), QStringLiteral("stream_u2_f"));
        QCOMPARE(streamTileKey(QStringLiteral("u2"), false, true), QStringLiteral("stream_u2_s"));
        QCOMPARE(streamTileKey(QStringLiteral("u2"), false, false), QStringLiteral("stream_u2_g"));
    }

    void watching()
    {
        StreamWatch watch;
        QSignalSpy changed(&watch, &StreamWatch::changed);
        // The first share watched from a large card becomes the focused one; a compact card only
        // watches.
        watchFromCard(watch, QStringLiteral("b"), true);
        // The last argument marks a compact card: the share is watched, but the focus stays empty.
        QVERIFY(watch.isWatching(QStringLiteral("b")));
        QCOMPARE(watch.focused(), std::nullopt);
        watchFromCard(watch, QStringLiteral("a"), false);
        QCOMPARE(watch.focused(), QStringLiteral("a"));
        // A later share does not take the focus away from "a"; it is only watched as well.
        watchFromCard(watch, QStringLiteral("c"), false);
        QCOMPARE(watch.focused(), QStringLiteral("a"));
        // A chip in the list mode watches and focuses; elsewhere the caller opens the share.
        QVERIFY(watchAndFocus(watch, QStringLiteral("c"), true));
        // The explicit choice moves the focus from "a" to "c", which watching from a card did not
        // do.
        QCOMPARE(watch.focused(), QStringLiteral("c"));
        // False tells the caller that nothing was done here, and "d" must not end up among the
        // watched shares.
        QVERIFY(!watchAndFocus(watch, QStringLiteral("d"), false));
        QVERIFY(!watch.isWatching(QStringLiteral("d")));
        // Shares that ended are forgotten with their focus.
        watch.keepOnly({QStringLiteral("a")});
        // Of a, b and c only "a" is left. The focus was on "c" and is cleared; it does not move on
        // to the share that remains.
        QCOMPARE(watch.watched(), QStringList{QStringLiteral("a")});
        QCOMPARE(watch.focused(), std::nullopt);
        // The count is taken after the real changes, so the two calls that follow, which change
        // nothing, must not add a signal.
        const qsizetype heard = changed.size();
        watch.keepOnly({QStringLiteral("a")});
        watch.stopWatching(QStringLiteral("zz"));
        QCOMPARE(changed.size(), heard);
    }

    void menu_data()
    {
        QTest::addColumn<QString>("who");      // me, u2, bot, nobody
        QTest::addColumn<int>("answer");       // canModerateUser: 1 true, 0 false, -1 no answer, -2 none given
        QTest::addColumn<bool>("owner");
        QTest::addColumn<QString>("own");      // "" / "M" / "D" / "MD": the user's server marks
        QTest::addColumn<QString>("expected"); // "-" no menu; else user, flags
        // The flag letters come in a fixed order: disconnect, mute, deafen, block soundboard,
        // volume, watch. The letter d therefore appears twice, first for disconnect and then for
        // deafen.
        QTest::newRow("may moderate") << "u2" << 1 << false << "" << "u2 dmdbvw";
        // Volume and watching concern only the user's own view, so they remain when moderation is
        // refused.
        QTest::newRow("may not: volume and watching only") << "u2" << 0 << false << "" << "u2 vw";
        QTest::newRow("no answer hides moderation") << "u2" << -1 << false << "" << "u2 vw";
        QTest::newRow("no rule given hides moderation") << "u2" << -2 << false << "" << "u2 vw";
        // The "bot:" prefix is taken off the id. The w is missing because the test lets only u2
        // share a screen.
        QTest::newRow("a bot: the bare id") << "bot:b7" << 1 << false << "" << "b7 dmdbv";
        // The id is a single space, which counts as no user id, so even a positive answer gives no
        // menu.
        QTest::newRow("no user id: no menu") << " " << 1 << false << "" << "-";
        QTest::newRow("own row, not owner") << "me" << 1 << false << "MD" << "-";
        QTest::newRow("own row, owner, nothing to lift") << "me" << 1 << true << "" << "-";
        // Only the mark that is set can be lifted: muted gives m without d, and the own row offers
        // neither disconnect nor volume.
        QTest::newRow("own row, owner muted") << "me" << 1 << true << "M" << "me m";
        QTest::newRow("own row, owner muted and deafened") << "me" << 1 << true << "MD" << "me md";
    }
    void menu()
    {
        QFETCH(QString, who);
        QFETCH(int, answer);
        QFETCH(bool, owner);
        QFETCH(QString, own);
        QFETCH(QString, expected);
        MemberInputs in;
        in.serverMuted = own.contains(QLatin1Char('M'));
        in.serverDeafened = own.contains(QLatin1Char('D'));
        in.userVolumes.insert(QStringLiteral("u2"), 0.4);
        RoomModeration mod;
        // Every general permission is granted, so what hides the moderation entries in the u2 rows
        // can only be the answer of canModerateUser.
        mod.canDisconnectMembers = mod.canMuteMembers = mod.canDeafenMembers = mod.canBlockSoundboard = true;
        mod.isServerOwner = owner;
        mod.soundboardServerId = QStringLiteral("s1");
        // For -2 the function stays empty, which is a different case from a function that returns
        // nullopt; both have to hide moderation.
        if (answer != -2)
            mod.canModerateUser = [answer](const QString &) -> std::optional<bool> {
                if (answer < 0)
                    return std::nullopt;
                return answer == 1;
            };
        // The temporary byte array lives until the end of the full expression, long enough for
        // sharer to copy the id.
        voice::VoiceParticipant p = sharer(who.toLatin1().constData(), who == QLatin1String("me"), who == QLatin1String("u2"));
        const std::optional<MemberMenuRequest> r = memberMenuFor(in, mod, p);
        // A lift needs both the owner and at least one server mark, whichever member the menu is
        // asked for.
        QCOMPARE(ownerHasLift(in, mod), owner && !own.isEmpty());
        if (expected == QLatin1String("-")) {
            QVERIFY(!r);
            // Stops here because the request is empty and the checks below dereference it.
            return;
        }
        QVERIFY(r);
        QString flags;
        for (const auto &[on, mark] : {std::pair{r->canDisconnect, 'd'}, std::pair{r->canMute, 'm'},
                                       std::pair{r->canDeafen, 'd'}, std::pair{r->canBlockSoundboard, 'b'},
                                       std::pair{r->hasVolume, 'v'}, std::pair{r->watch, 'w'}})
            if (on)
                flags += QLatin1Char(mark);
        QCOMPARE(r->userId + QLatin1Char(' ') + flags, expected);
        // The volume is the stored 0.4 of this member and not a default.
        if (who == QLatin1String("u2"))
            QCOMPARE(r->volume, 0.4);
        if (who == QLatin1String("me")) {
            QCOMPARE(r->isServerMuted, in.serverMuted);
            QCOMPARE(r->isServerDeafened, in.serverDeafened);
        }
    }
};

VEBRIN_TEST(TestRoomVideo)
#include "room_video_test.moc"
