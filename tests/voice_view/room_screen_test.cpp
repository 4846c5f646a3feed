// The voice room screen's rules: one face per session state, the header's chip, the banners that
// stack (reconnecting suppresses the others), the local link's poor test and the join face's
// presence line.
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/voice_view/room_screen.h"
#include "test_registry.h"

using namespace voice_view;
using Q = voice::ConnectionQuality;

namespace {

// The key must be plain Latin-1, since it is widened with fromLatin1 before the lookup. Expected
// texts go through the same translation call as the code under test, so the rows hold in whichever
// language is active.
QString roomText(const char *key)
{
    return i18n::tr(QString::fromLatin1(key));
}

// A null name leaves the "username" key out altogether, which differs from an empty name; the rows
// on nameless entries depend on that.
Json entry(const char *id, const char *name)
{
    Json e{{"user_id", id}};
    if (name)
        e["username"] = name;
    return e;
}

} // namespace

// Each test here is a table: the rows give the inputs and the expected outcome, and the slot of
// the same name builds the flags or lists and asks the plain functions of room_screen.h. No widget
// is created, so these cases check the rules alone and not the drawing.
class TestRoomScreen : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // state: outside, connecting, connected, reconnecting; the banners as c(onnecting),
    // r(econnecting), a(udio blocked), p(oor link).
    void faces_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("poor");
        QTest::addColumn<bool>("roomFace");
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QString>("banners");
        // Only the attempt is an input of the row; the total of 3 comes from the code under test,
        // so changing the number of attempts there means changing this text too.
        const QString second = i18n::trArgs(QStringLiteral("connecting_attempt"),
                                            {{QStringLiteral("attempt"), "2"}, {QStringLiteral("total"), "3"}});
        QTest::newRow("outside") << "outside" << 0 << false << true << false << false << false << "" << "";
        // The first attempt shows the plain text without a number; the next row, with attempt 2,
        // expects the numbered one.
        QTest::newRow("first attempt, wide: chip only")
            << "connecting" << 1 << false << true << false << false << true << roomText("connecting") << "";
        QTest::newRow("second attempt, numbered")
            << "connecting" << 2 << false << true << false << false << true << second << "";
        // Exactly one place tells of connecting: with the header hidden by a narrow window the
        // chip is empty, so the banner takes over. In the wide rows above it is the other way
        // round.
        QTest::newRow("narrow: the banner carries it")
            << "connecting" << 1 << true << true << false << false << true << "" << "c";
        // The window is wide here, yet the banner shows, because a call has no header that could
        // carry a chip. The attempt number 3 changes nothing about that.
        QTest::newRow("a call: always a banner")
            << "connecting" << 3 << false << false << false << false << true << "" << "c";
        QTest::newRow("connected, sound blocked and poor")
            << "connected" << 0 << false << true << true << true << true << roomText("connected") << "ap";
        QTest::newRow("connecting stacks with the others")
            << "connecting" << 1 << true << true << true << true << true << "" << "cap";
        // Blocked audio and a poor link are both set and would give "ap" when connected, but only
        // "r" may remain.
        QTest::newRow("reconnecting suppresses the rest")
            << "reconnecting" << 2 << true << true << true << true << true << "" << "r";
        // Unlike connecting, reconnecting shows its banner even while the header's chip tells the
        // same.
        QTest::newRow("reconnecting chip")
            << "reconnecting" << 1 << false << true << true << false << true << roomText("reconnecting") << "r";
    }
    void faces()
    {
        QFETCH(QString, state);
        QFETCH(int, attempt);
        QFETCH(bool, narrow);
        QFETCH(bool, header);
        QFETCH(bool, blocked);
        QFETCH(bool, poor);
        QFETCH(bool, roomFace);
        QFETCH(QString, chip);
        QFETCH(QString, banners);
        RoomFlags f;
        // Reconnecting sets the connecting flag as well, so the code under test sees both at once
        // and has to prefer reconnecting. With only one flag set, the suppressing rows would not
        // test that preference.
        f.connecting = state == QLatin1String("connecting") || state == QLatin1String("reconnecting");
        f.connected = state == QLatin1String("connected");
        f.reconnecting = state == QLatin1String("reconnecting");
        f.attempt = attempt;
        f.narrow = narrow;
        f.showHeader = header;
        f.audioBlocked = blocked;
        f.localQualityPoor = poor;
        QCOMPARE(roomFaceShown(f), roomFace);
        // The header needs both the wish to show it and a window that is not narrow; either one
        // alone hides it.
        QCOMPARE(headerShown(f), header && !narrow);
        // The chip is asked for only where it can be seen. Narrow windows, calls and the outside
        // face therefore all compare as an empty text, whatever statusChip would return for them.
        QCOMPARE(headerShown(f) && roomFace ? statusChip(f).text : QString(), chip);
        if (!chip.isEmpty())
            QCOMPARE(statusChip(f).tone,
                     f.connecting || f.reconnecting ? StatusChip::Tone::orange : StatusChip::Tone::green);
        // Outside the room the banners are not asked for at all; an empty set stands in, so the
        // "outside" row expects no letters.
        const RoomBanners b = roomFace ? bannersOf(f) : RoomBanners{};
        // Letters are added in the fixed order c, r, a, p, so a row must spell its banners in that
        // order: connecting, blocked and poor together give "cap".
        QString shown;
        for (const auto &[on, mark] : {std::pair{b.connecting, 'c'}, std::pair{b.reconnecting, 'r'},
                                       std::pair{b.audioBlocked, 'a'}, std::pair{b.poorConnection, 'p'}})
            if (on)
                shown += QLatin1Char(mark);
        QCOMPARE(shown, banners);
    }

    void poorLink_data()
    {
        QTest::addColumn<int>("quality"); // -1: no entry, -2: no qualities at all
        QTest::addColumn<bool>("poor");
        QTest::newRow("lost") << int(Q::Lost) << true;
        QTest::newRow("poor") << int(Q::Poor) << true;
        QTest::newRow("unknown") << int(Q::Unknown) << false;
        QTest::newRow("good") << int(Q::Good) << false;
        QTest::newRow("excellent") << int(Q::Excellent) << false;
        QTest::newRow("no entry") << -1 << false;
        QTest::newRow("no qualities") << -2 << false;
    }
    void poorLink()
    {
        QFETCH(int, quality);
        QFETCH(bool, poor);
        // The third field marks "me" as the local participant. The other one, u2, comes first, so
        // taking the first entry instead of the local one would be noticed.
        const QList<voice::VoiceParticipant> people{{QStringLiteral("u2"), QStringLiteral("Bea")},
                                                    {QStringLiteral("me"), QStringLiteral("Ada"), true}};
        std::optional<QHash<QString, Q>> qualities;
        // u2 is given a lost link in each case that has qualities. The "good" and "no entry" rows
        // must still answer false, which proves that a remote member's bad link does not count.
        if (quality != -2)
            qualities.emplace(QHash<QString, Q>{{QStringLiteral("u2"), Q::Lost}});
        // The insert needs the optional filled, which holds because a quality of 0 or more is
        // never -2. For -1 the map exists but has no "me" in it.
        if (quality >= 0)
            qualities->insert(QStringLiteral("me"), Q(quality));
        QCOMPARE(localQualityPoor(qualities, people), poor);
    }

    void presence_data()
    {
        QTest::addColumn<QList<Json>>("entries");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<bool>("selfIn");
        const QString more = QLatin1Char(' ') + roomText("voice_channel_and_more");
        // Six entries, one of them a bot. The bot is left out of the names, which leaves five, yet
        // the suffix still appears: it depends on all entries and not on the names that can be
        // shown.
        QTest::newRow("six with a bot: five names and more")
            << QList<Json>{entry("1", "ada"), entry("2", "bea"), entry("3", "bot:x"), entry("4", "cy"),
                           entry("5", "dan"), entry("6", "eve")}
            << QStringLiteral("ada, bea, cy, dan, eve") + more << false;
        // The list is not empty, but no name is left after dropping the bots, so the text is the
        // one for an empty channel.
        QTest::newRow("two bots") << QList<Json>{entry("1", "bot:a"), entry("2", "bot:b")}
                                  << roomText("voice_channel_empty") << false;
        QTest::newRow("a nameless entry counts towards more")
            << QList<Json>{entry("1", "ada"), entry("2", nullptr), entry("3", "bea"), entry("4", "cy"),
                           entry("5", "dan"), entry("me", "me")}
            << QStringLiteral("ada, bea, cy, dan, me") + more << true;
        // Three entries give two names: the nameless one is skipped without leaving a gap or a
        // stray comma.
        QTest::newRow("five: no more") << QList<Json>{entry("1", "ada"), entry("2", nullptr), entry("me", "me")}
                                       << QStringLiteral("ada, me") << true;
        QTest::newRow("empty") << QList<Json>{} << roomText("voice_channel_empty") << false;
    }
    void presence()
    {
        QFETCH(QList<Json>, entries);
        QFETCH(QString, subtitle);
        QFETCH(bool, selfIn);
        QCOMPARE(presenceSubtitle(entries), subtitle);
        QCOMPARE(currentUserInPresence(entries, QStringLiteral("me")), selfIn);
        // Without a known own id nobody counts as the user, even in rows where "me" is listed.
        QVERIFY(!currentUserInPresence(entries, std::nullopt));
        // A missing list reads the same as an empty one.
        QCOMPARE(presenceSubtitle(std::nullopt), roomText("voice_channel_empty"));
    }
};

VEBRIN_TEST(TestRoomScreen)
#include "room_screen_test.moc"
