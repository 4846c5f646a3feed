// The member menu's rules: who may block soundboard sounds, for whom the soundboard entry exists,
// the moderation entries in order with their wording, the slider's 5 % steps and the notice of a
// refused block.
#include <QtTest>

#include "core/voice_view/member_menu.h"
#include "test_registry.h"

using namespace voice_view;

// Calls the rules directly with plain inputs, without widgets, timers or an event loop, so a
// failure here points at a rule and not at the menu that shows it.
class TestRoomMenuRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each right is tried alone: any of the first three is enough by itself, while the next two
    // give nothing.
    void blockRight_data()
    {
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("mute members alone") << qint64(0x200) << true;
        QTest::newRow("manage soundboard alone") << qint64(0x100000) << true;
        QTest::newRow("administrator alone") << qint64(0x40) << true;
        QTest::newRow("manage members alone") << qint64(0x20) << false;
        QTest::newRow("deafen members alone") << qint64(0x400) << false;
        QTest::newRow("nothing") << qint64(0) << false;
    }
    void blockRight()
    {
        QFETCH(qint64, bits);
        QFETCH(bool, allowed);
        QCOMPARE(soundboardBlockAllowed(bits), allowed);
    }

    // The first row has everything in place; each row after it changes one thing, and that alone
    // hides the entry.
    void soundboardEntry_data()
    {
        QTest::addColumn<QString>("userId");
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("server");
        QTest::addColumn<bool>("shown");
        QTest::newRow("a member") << "u2" << true << true << true;
        QTest::newRow("a bot") << "bot:b1" << true << true << false;
        QTest::newRow("oneself") << "me" << true << true << false;
        QTest::newRow("an empty id") << "" << true << true << false;
        QTest::newRow("the server's owner") << "own" << true << true << false;
        QTest::newRow("without the right") << "u2" << false << true << false;
        QTest::newRow("without a server") << "u2" << true << false << false;
    }
    // "me" and "own" are set as the current user and the server's owner for every row, so the user
    // id alone decides whether those rules apply.
    void soundboardEntry()
    {
        QFETCH(QString, userId);
        QFETCH(bool, right);
        QFETCH(bool, server);
        QFETCH(bool, shown);
        MemberMenuInputs in;
        in.userId = userId;
        in.canBlockSoundboard = right;
        if (server)
            in.soundboardServerId = QStringLiteral("s1");
        in.currentUserId = QStringLiteral("me");
        in.serverOwnerId = QStringLiteral("own");
        // Qualified because this test function has the same name and would otherwise be found
        // first.
        QCOMPARE(voice_view::soundboardEntry(in), shown);
        // No other right is granted, so the soundboard entry does not depend on another moderation
        // entry being there.
        QCOMPARE(moderationEntries(in).contains(MenuEntry::soundboard), shown);
    }

    void entries()
    {
        MemberMenuInputs in;
        in.userId = QStringLiteral("u2");
        QVERIFY(moderationEntries(in).isEmpty()); // no heading at all
        in.canMute = true;
        QCOMPARE(moderationEntries(in), QList<MenuEntry>{MenuEntry::serverMute});
        // The rights are set in another order than the entries come out, and the expected list
        // fixes the order shown.
        in.canDisconnect = in.canDeafen = in.canKick = in.canBan = in.canBlockSoundboard = true;
        in.soundboardServerId = QStringLiteral("s1");
        QCOMPARE(moderationEntries(in), (QList<MenuEntry>{MenuEntry::disconnect, MenuEntry::serverMute,
                                                          MenuEntry::serverDeafen, MenuEntry::soundboard,
                                                          MenuEntry::kick, MenuEntry::ban}));
        QCOMPARE(entryLook(MenuEntry::serverMute, in, false).labelKey, QStringLiteral("voice_server_mute"));
        QCOMPARE(entryLook(MenuEntry::serverMute, in, false).tone, EntryTone::orange);
        // The last argument says whether the member is blocked already and picks the wording; the
        // mute and deafen entries take theirs from the inputs.
        QCOMPARE(entryLook(MenuEntry::soundboard, in, true).labelKey, QStringLiteral("soundboard_unblock"));
        QCOMPARE(entryLook(MenuEntry::soundboard, in, false).labelKey, QStringLiteral("soundboard_block"));
        in.isServerMuted = in.isServerDeafened = true;
        QCOMPARE(entryLook(MenuEntry::serverMute, in, false).labelKey, QStringLiteral("voice_server_unmute"));
        QCOMPARE(entryLook(MenuEntry::serverDeafen, in, false).labelKey, QStringLiteral("voice_server_undeafen"));
        // Lifting a mark is green, while setting the mute above was orange.
        QCOMPARE(entryLook(MenuEntry::serverDeafen, in, false).tone, EntryTone::green);
        QCOMPARE(entryLook(MenuEntry::disconnect, in, false).tone, EntryTone::softDanger);
    }

    void volume_data()
    {
        QTest::addColumn<double>("input");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("text");
        QTest::newRow("3.5 shows as 200 %") << 3.5 << 40 << "200%";
        QTest::newRow("normal") << 1.0 << 20 << "100%";
        QTest::newRow("below zero") << -1.0 << 0 << "0%";
        // 0.42 / 0.05 = 8.4, which gives step 8, but the text keeps 42 %: it comes from the volume
        // and not from the slider's step.
        QTest::newRow("between steps") << 0.42 << 8 << "42%";
    }
    void volume()
    {
        QFETCH(double, input);
        QFETCH(int, step);
        QFETCH(QString, text);
        // volumeStep() gets the raw input and has to limit it itself; unlimited, 3.5 would be step
        // 70 instead of 40. The text is given the volume already limited by menuVolume().
        QCOMPARE(volumeStep(input), step);
        QCOMPARE(volumeText(menuVolume(input)), text);
    }

    void failure()
    {
        QCOMPARE(blockFailureKey(403), QStringLiteral("soundboard_block_denied"));
        QCOMPARE(blockFailureKey(500), QStringLiteral("action_failed"));
        // No status at all, as when the network fails, is treated like any status other than 403.
        QCOMPARE(blockFailureKey(std::nullopt), QStringLiteral("action_failed"));
    }
};

VEBRIN_TEST(TestRoomMenuRules)
#include "room_menu_rules_test.moc"
