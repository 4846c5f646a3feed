// What the soundboard's board and button decide: the order of the reasons that turn playing off,
// when the button shows, the sections, which tiles glow, the grid's columns and popover or sheet.
#include <QtTest>

#include "core/base/json.h"
#include "core/soundboard/board_rules.h"
#include "test_registry.h"

using namespace soundboard;

class TestSoundboardBoardRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void disabledReason_data()
    {
        QTest::addColumn<bool>("blocked");
        QTest::addColumn<bool>("serverMuted");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<bool>("canUse");
        QTest::addColumn<QString>("reason"); // empty: playing allowed
        QTest::newRow("allowed") << false << false << false << true << "";
        // This row sets each cause at once and the next one leaves out only the block, so together
        // they fix the order: blocked, then server mute, then timeout or missing right.
        QTest::newRow("blocked wins over everything") << true << true << true << false << "soundboard_blocked";
        QTest::newRow("muted and timed out: muted") << false << true << true << false << "soundboard_server_muted";
        QTest::newRow("timed out") << false << false << true << true << "soundboard_timed_out";
        QTest::newRow("no right") << false << false << false << false << "soundboard_no_permission";
    }
    void disabledReason()
    {
        QFETCH(bool, blocked);
        QFETCH(bool, serverMuted);
        QFETCH(bool, timedOut);
        QFETCH(bool, canUse);
        QFETCH(QString, reason);
        SoundboardState state;
        state.blocked = blocked;
        state.canUse = canUse;
        // hasUse decides whether there is a button at all, canUse whether it works: with hasUse
        // true the "no right" row still gets a button, just a disabled one.
        state.hasUse = true;
        // No reason comes back as nullopt. value_or turns it into a null QString, which compares
        // equal to the empty text of the "allowed" row.
        QCOMPARE(disabledReasonKey(state, serverMuted, timedOut).value_or(QString()), reason);
        const std::optional<ButtonLook> look = buttonLook(state, serverMuted, timedOut);
        QVERIFY(look);
        QCOMPARE(look->disabled, !reason.isEmpty());
        QCOMPARE(look->tooltipKey, reason.isEmpty() ? QStringLiteral("soundboard") : reason);
        // No right to use it at all, or no state yet: no button.
        state.hasUse = false;
        QVERIFY(!buttonLook(state, serverMuted, timedOut));
        QVERIFY(!buttonLook(std::nullopt, serverMuted, timedOut));
    }

    void sectionsAndPlaying()
    {
        const SoundboardState state = SoundboardState::fromJson(
            Json{{"sounds", Json::array({Json{{"id", "b"}, {"name", "Bee"}, {"end_ms", 500}},
                                         Json{{"id", "a"}, {"name", "Ay"}, {"end_ms", 500}}})},
                 {"hidden_defaults", Json::array({"vebrin:airhorn"})}});
        const BoardSections parts = boardSections(state);
        QCOMPARE(parts.own.size(), 2);
        // "b" stays first although "a" sorts before it by id and by name, so the own sounds keep
        // the order of the JSON.
        QCOMPARE(parts.own[0].id, QStringLiteral("b"));
        // 14 is the count with "vebrin:airhorn" already hidden; a change to the built-in list has
        // to change this number too.
        QCOMPARE(parts.builtIns.size(), 14);
        QVERIFY(std::none_of(parts.builtIns.cbegin(), parts.builtIns.cend(),
                             [](const SoundboardSound &s) { return s.id == QLatin1String("vebrin:airhorn"); }));
        const QHash<QString, SoundboardPlaying> playing{
            {QStringLiteral("u1"), {QStringLiteral("s1"), QStringLiteral("a"), QStringLiteral("Ay")}},
            {QStringLiteral("u2"), {QStringLiteral("s2"), QStringLiteral("b"), QStringLiteral("Bee")}}};
        // The result holds sound ids, not user ids: u1 plays "a" in s1 and counts, u2 plays "b" in
        // s2 and does not.
        QCOMPARE(playingIn(playing, QStringLiteral("s1")), QSet<QString>{QStringLiteral("a")});
    }

    void gridAndPlacement()
    {
        QCOMPARE(boardColumns(480), 4);
        QCOMPARE(boardColumns(479.9), 3);
        // Four columns have three gaps of 8 between them: (480 - 24) / 4 = 114. At 300 there are
        // three columns and two gaps, (300 - 16) / 3, about 94.7.
        QCOMPARE(tileWidth(480), (480.0 - 3 * 8) / 4);
        QCOMPARE(tileWidth(300), (300.0 - 2 * 8) / 3);
        // The switch lies between 991 and 992: 992 itself already gets the popover.
        QVERIFY(opensAsSheet(991));
        QVERIFY(!opensAsSheet(992));
    }
};

VEBRIN_TEST(TestSoundboardBoardRules)
#include "board_rules_test.moc"
