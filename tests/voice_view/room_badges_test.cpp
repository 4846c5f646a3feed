// The small voice pieces: the rail badge's icon and tone for each state of the user's voice (the
// home window's rule checked against the badge table), the chat count badge, the quality bars,
// the pointer rules around an avatar, and bots' names and pictures.
#include <QtTest>

#include "core/home/rail_tile_model.h"
#include "core/l10n/translations.h"
#include "core/models/member.h"
#include "core/voice_view/room_badges.h"
#include "test_registry.h"

using namespace voice_view;
using Q = voice::ConnectionQuality;

class TestRoomBadges : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // First rule that holds: server-deafened, deafened, server-muted, then by push-to-talk mode.
    void railBadge_data()
    {
        // Names of the flags that are on; railBadge() looks them up by text. A misspelt name
        // raises no error and simply leaves its flag off.
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<int>("icon");
        QTest::addColumn<QString>("tone");
        using I = home::VoiceRailBadge::Icon;
        // The flags of the lower rules are set as well, so the row proves the order: without the
        // server's deafening, the user's own would give the same icon in the tone "self".
        QTest::newRow("server deafened over everything")
            << QStringList{"serverDeafened", "deafened", "serverMuted", "mic"} << int(I::headsetOff) << "moderator";
        QTest::newRow("deafened") << QStringList{"deafened", "serverMuted"} << int(I::headsetOff) << "self";
        QTest::newRow("server muted") << QStringList{"serverMuted", "mic"} << int(I::micOff) << "moderator";
        // The key is held here too, so the row shows that the user's mute wins over it.
        QTest::newRow("ptt muted") << QStringList{"ptt", "pttMute", "pttActive"} << int(I::micOff) << "self";
        QTest::newRow("ptt key held") << QStringList{"ptt", "pttActive"} << int(I::mic) << "live";
        // An enabled microphone is not enough in push-to-talk mode: with the key up the tone stays
        // "self", where the same flag without "ptt" gives the speaker icon and "live".
        QTest::newRow("ptt idle") << QStringList{"ptt", "mic"} << int(I::mic) << "self";
        QTest::newRow("open microphone") << QStringList{"mic"} << int(I::speaker) << "live";
        QTest::newRow("closed microphone") << QStringList{} << int(I::micOff) << "self";
    }
    void railBadge()
    {
        QFETCH(QStringList, flags);
        QFETCH(int, icon);
        QFETCH(QString, tone);
        home::VoiceFlags v;
        // Set for each row; the table does not cover a user outside a voice channel.
        v.connected = true;
        v.serverDeafened = flags.contains(QLatin1String("serverDeafened"));
        v.deafened = flags.contains(QLatin1String("deafened"));
        v.serverMuted = flags.contains(QLatin1String("serverMuted"));
        v.micEnabled = flags.contains(QLatin1String("mic"));
        v.pttMode = flags.contains(QLatin1String("ptt"));
        v.pttActive = flags.contains(QLatin1String("pttActive"));
        v.pttMute = flags.contains(QLatin1String("pttMute"));
        const home::VoiceRailBadge badge = home::voiceRailBadge(v);
        QCOMPARE(int(badge.icon), icon);
        // The home window and the voice view each have their own tone enum. The tone is translated
        // by name, not by number, so the two may list their values in different orders. Any tone
        // other than moderator and live ends up as self, so a new one needs a branch here.
        const VoiceRailBadgeTone shownTone = badge.tone == home::VoiceRailBadge::Tone::moderator ? VoiceRailBadgeTone::moderator
                                             : badge.tone == home::VoiceRailBadge::Tone::live  ? VoiceRailBadgeTone::live
                                                                                                : VoiceRailBadgeTone::self;
        QCOMPARE(railToneText(shownTone), QStringLiteral("VoiceRailBadgeTone.") + tone);
    }

    void countBadge_data()
    {
        QTest::addColumn<bool>("chatShown");
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("mentions");
        QTest::addColumn<QString>("badge"); // "" none; "N" or "N@" for mentions
        QTest::newRow("unread only") << false << 3 << 0 << "3";
        // The badge shows the mentions instead of the unread count, not their sum: 3 unread and 1
        // mention give "1@".
        QTest::newRow("a mention wins") << false << 3 << 1 << "1@";
        // An open chat hides even a mention.
        QTest::newRow("chat shown") << true << 3 << 1 << "";
        QTest::newRow("nothing") << false << 0 << 0 << "";
        // 99 is the last count written out; from 100 on the text is "99+".
        QTest::newRow("99") << false << 99 << 0 << "99";
        QTest::newRow("100") << false << 100 << 0 << "99+";
    }
    void countBadge()
    {
        QFETCH(bool, chatShown);
        QFETCH(int, unread);
        QFETCH(int, mentions);
        QFETCH(QString, badge);
        const std::optional<CountBadge> b = voice_view::countBadge(chatShown, unread, mentions);
        // Folds the optional badge into one string for the table. No badge becomes a null QString,
        // which compares equal to the "" of the rows.
        QCOMPARE(b ? countText(b->count) + (b->mentions ? QStringLiteral("@") : QString()) : QString(), badge);
    }

    // Unknown and Lost both light no bar, so `drawn` and `cross` are what tell them apart: the
    // first is not drawn at all, the second is drawn with a cross.
    void quality_data()
    {
        QTest::addColumn<int>("quality");
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<int>("lit");
        QTest::addColumn<int>("colour");
        QTest::addColumn<bool>("cross");
        using C = QualityBars::Colour;
        QTest::newRow("unknown takes no space") << int(Q::Unknown) << false << 0 << int(C::secondary) << false;
        QTest::newRow("lost: faint bars and a cross") << int(Q::Lost) << true << 0 << int(C::secondary) << true;
        QTest::newRow("poor") << int(Q::Poor) << true << 1 << int(C::red) << false;
        QTest::newRow("good") << int(Q::Good) << true << 2 << int(C::amber) << false;
        QTest::newRow("excellent") << int(Q::Excellent) << true << 3 << int(C::green) << false;
    }
    void quality()
    {
        QFETCH(int, quality);
        QFETCH(bool, drawn);
        QFETCH(int, lit);
        QFETCH(int, colour);
        QFETCH(bool, cross);
        const QualityBars bars = qualityBars(Q(quality));
        // The extra parentheses keep the commas inside the braces from being read as further
        // arguments of the QCOMPARE macro.
        QCOMPARE(bars, (QualityBars{drawn, lit, QualityBars::Colour(colour), cross}));
    }

    // Bars of a 20 px badge: 4 wide, 1 apart from their slot's edges, standing on the bottom.
    void qualityGeometry()
    {
        // Each slot is 1 + 4 + 1 = 6 px, which puts the bars at x = 1, 7 and 13. The heights are
        // 0.4, 0.7 and 1.0 of the size, and each top is the size less the height: 20 - 8 = 12, 20
        // - 14 = 6, 20 - 20 = 0.
        QCOMPARE(qualityBar(0, 20), QRectF(1, 12, 4, 8));
        QCOMPARE(qualityBar(1, 20), QRectF(7, 6, 4, 14));
        QCOMPARE(qualityBar(2, 20), QRectF(13, 0, 4, 20));
    }

    void gestures_data()
    {
        QTest::addColumn<bool>("watch");
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("narrow");
        QTest::addColumn<int>("tap");
        QTest::addColumn<bool>("secondary");
        QTest::addColumn<bool>("wrapped");
        using T = MemberGestures::Tap;
        // The menu is still reached by the secondary button here. The next row differs in width
        // alone, and there the tap opens it as well.
        QTest::newRow("menu only, wide: no tap") << false << true << false << int(T::none) << true << true;
        QTest::newRow("menu only, narrow: a tap opens it") << false << true << true << int(T::menu) << true << true;
        QTest::newRow("watch wins the tap") << true << true << true << int(T::watch) << true << true;
        QTest::newRow("watch only") << true << false << false << int(T::watch) << false << true;
        // Narrow is set on purpose: width by itself adds no gesture when there is nothing to open.
        QTest::newRow("nothing: unwrapped") << false << false << true << int(T::none) << false << false;
    }
    void gestures()
    {
        QFETCH(bool, watch);
        QFETCH(bool, menu);
        QFETCH(bool, narrow);
        QFETCH(int, tap);
        QFETCH(bool, secondary);
        QFETCH(bool, wrapped);
        const MemberGestures g = memberGestures(watch, menu, narrow);
        QCOMPARE(int(g.tap), tap);
        QCOMPARE(g.menuOnSecondary, secondary);
        QCOMPARE(g.wrapped, wrapped);
        QCOMPARE(g.watchTooltip, watch);
        // The cursor follows the tap, not the menu. A wide window with a menu alone is wrapped and
        // answers the secondary button, yet shows no click cursor.
        QCOMPARE(g.clickCursor, tap != int(MemberGestures::Tap::none));
    }

    void bots()
    {
        // The prefix with nothing after it is no bot, and neither is a plain user id below; both
        // give no name rather than an empty one.
        QCOMPARE(botFallbackName(QStringLiteral("bot:")), std::nullopt);
        QCOMPARE(botFallbackName(QStringLiteral("bot:42")), i18n::tr(QStringLiteral("voice_bot_name")));
        QCOMPARE(botFallbackName(QStringLiteral("u42")), std::nullopt);
        // One member for each source of a name: b1 has an empty nickname and falls back to the
        // profile's username, b2 has neither and gets the translated word for a user, b3 has a
        // nickname. The last member is no bot and must appear in neither result.
        const QList<Member> members{
            Member::fromJson(Json{{"user_id", "b1"}, {"is_bot", true}, {"nickname", ""},
                                  {"profile", Json{{"id", "b1"}, {"username", "helper"}, {"avatar_url", "https://x/h.png"}}}}),
            Member::fromJson(Json{{"user_id", "b2"}, {"is_bot", true}, {"avatar_url", "/a/b2.png"}}),
            Member::fromJson(Json{{"user_id", "b3"}, {"is_bot", true}, {"nickname", "DJ"}}),
            Member::fromJson(Json{{"user_id", "u1"}, {"nickname", "Ada"}}),
        };
        const QHash<QString, QString> expectedNames{{QStringLiteral("bot:b1"), QStringLiteral("helper")},
                                                    {QStringLiteral("bot:b2"), i18n::tr(QStringLiteral("user"))},
                                                    {QStringLiteral("bot:b3"), QStringLiteral("DJ")}};
        QCOMPARE(botVoiceNames(members), expectedNames);
        // Bot b3 has no picture, so it has no entry at all instead of an empty one.
        const QHash<QString, QString> expectedAvatars{{QStringLiteral("bot:b1"), QStringLiteral("https://x/h.png")},
                                                      {QStringLiteral("bot:b2"), QStringLiteral("https://s/a/b2.png")}};
        // The resolver puts a host in front of whatever it is given. The full address of b1 comes
        // out unchanged, so it did not go through the resolver, while the bare path of b2 did.
        QCOMPARE(botVoiceAvatars(members, [](const QString &path) { return QStringLiteral("https://s") + path; }),
                 expectedAvatars);
    }
};

VEBRIN_TEST(TestRoomBadges)
#include "room_badges_test.moc"
