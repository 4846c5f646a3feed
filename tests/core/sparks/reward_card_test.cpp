// The reward texts: each trigger's owner and neutral reasons, the hand-granted reasons (forge or
// special, offgrid), a grant's story, and the rarities' labels and colours on dark and light themes.
#include <QtTest>

#include "await.h"
#include "core/l10n/translations.h"
#include "core/rewards/reward_card.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "test_registry.h"

using rewards::ReasonScope;

namespace {

// The one item id that the check in scope() takes for a forge item.
const QString kForgeHat = QStringLiteral("hat:fedora");

// Builds a scope whose forge check matches kForgeHat alone, so any other item id, such as
// "hat:crown", counts as an ordinary item.
ReasonScope scope(bool offgrid)
{
    return ReasonScope{offgrid, [](const QString &id) { return id == kForgeHat; }};
}

} // namespace

// Compares the reward functions with i18n::tr() on the expected key instead of with fixed English,
// so rewording a text does not break the rows. Language tables and palette are global state that
// some tests replace, hence the resets around them.
class TestRewardCard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this before each test function and before each data row, so no row sees a
    // language or palette set by an earlier one.
    void init()
    {
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
        AppColors::resetForTesting();
    }
    // init() clears only what came before a test. This clears what the last one leaves, also when
    // a failed check made it return ahead of its own reset.
    void cleanupTestCase()
    {
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
        AppColors::resetForTesting();
    }

    // Every trigger of the table, then the triggers no row explains.
    void reasons_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("itemId"); // empty: none
        QTest::addColumn<bool>("offgrid");
        QTest::addColumn<QString>("ownerKey");
        QTest::addColumn<QString>("neutralKey");
        // Triggers whose keys are "reward_how_" and "reward_earned_" + the trigger.
        const QStringList same =
            QStringLiteral(
                "register join_official create_server self_host bot_online server_growth supporter profile_complete "
                "encryption referral feedback streak_7 streak_30 streak_365 crowd_ride all_clean quorin_kingdom "
                "quorin_battle_won quorin_cities_5 quorin_game_won quorin_games_5 quorin_games_25 quorin_world_join "
                "quorin_world_clan_win quorin_world_conquests_10 quorin_world_conquests_50 "
                "quorin_world_reinforce_10 quorin_world_usurper quorin_world_regalia quorin_world_broken_crown "
                "friends_3 shop season_winter season_spring season_halloween")
                .split(QLatin1Char(' '));
        // "shop", for example, expects reward_how_shop for the owner and reward_earned_shop for
        // everyone else.
        for (const QString &t : same)
            QTest::newRow(qPrintable(t)) << t << QString() << false << QStringLiteral("reward_how_") + t
                                         << QStringLiteral("reward_earned_") + t;
        // The key drops the "_1y" of the trigger, while the streak triggers above keep their
        // number, so this one cannot be built by the loop.
        QTest::newRow("anniversary_1y") << "anniversary_1y" << QString() << false << "reward_how_anniversary"
                                        << "reward_earned_anniversary";
        // The chess keys carry neither prefix, so reasons() compares their texts but skips its
        // check that the two voices differ.
        QTest::newRow("chess_game") << "chess_game" << QString() << false << "chess_quest_game"
                                    << "chess_quest_game_earned";
        QTest::newRow("chess_full_house") << "chess_full_house" << QString() << false << "chess_quest_full_house"
                                          << "chess_quest_full_house_earned";
        // A known trigger wins over a forge item.
        QTest::newRow("shop with a forge item") << "shop" << kForgeHat << false << "reward_how_shop"
                                                << "reward_earned_shop";
        // The two voices take different paths here: the owner gets the general hand-granted text,
        // the neutral voice has a text of its own for this trigger.
        QTest::newRow("dnd: hand-granted for its owner") << "dnd" << QString() << false << "reward_how_special"
                                                         << "reward_earned_dnd";
        // A forge item changes the owner's text only; the neutral one stays with the trigger.
        QTest::newRow("dnd with a forge item") << "dnd" << kForgeHat << false << "reward_how_forge"
                                               << "reward_earned_dnd";
        // An item is given, but the scope's check does not match it, so the reason falls back to
        // the special text.
        QTest::newRow("empty, not a forge item") << "" << QStringLiteral("hat:crown") << false << "reward_how_special"
                                                 << "reward_how_special";
        QTest::newRow("empty, a forge item") << "" << kForgeHat << false << "reward_how_forge"
                                             << "reward_how_forge";
        // Offgrid overrules the forge check: the same item as in the row above, yet the special
        // text.
        QTest::newRow("empty, a forge item offgrid") << "" << kForgeHat << true << "reward_how_special"
                                                     << "reward_how_special";
        QTest::newRow("unknown without an item") << "quest_of_nobody" << QString() << false << "reward_how_special"
                                                 << "reward_how_special";
        // Triggers are matched with their case: "Register" is unknown although "register" is in
        // the table.
        QTest::newRow("capitalised trigger") << "Register" << QString() << false << "reward_how_special"
                                             << "reward_how_special";
        QTest::newRow("unknown, a forge item") << "quest_of_nobody" << kForgeHat << false << "reward_how_forge"
                                               << "reward_how_forge";
    }
    void reasons()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, itemId);
        QFETCH(bool, offgrid);
        QFETCH(QString, ownerKey);
        QFETCH(QString, neutralKey);
        // An empty id in a row stands for no item at all, so the functions get nullopt and not an
        // empty string.
        const std::optional<QString> item = itemId.isEmpty() ? std::nullopt : std::optional(itemId);
        // The lookup answers the key itself when English has no text for it.
        const QString owner = i18n::tr(ownerKey);
        const QString neutral = i18n::tr(neutralKey);
        // Without these two checks a missing English text would go unnoticed: both sides of the
        // comparisons below could be the same bare key.
        QVERIFY2(owner != ownerKey, qPrintable(ownerKey));
        QVERIFY2(neutral != neutralKey, qPrintable(neutralKey));
        QCOMPARE(rewards::rewardReasonForOwner(trigger, item, scope(offgrid)), owner);
        QCOMPARE(rewards::rewardReasonNeutral(trigger, item, scope(offgrid)), neutral);
        // Rows without an item are also run with the item and scope left to their defaults, which
        // must not change the text.
        if (!item)
            QCOMPARE(rewards::rewardReasonForOwner(trigger), owner);
        // The two voices differ wherever the table gives both.
        if (ownerKey.startsWith(QLatin1String("reward_how_")) && neutralKey.startsWith(QLatin1String("reward_earned_")))
            QVERIFY(owner != neutral);
    }

    void noForgeListMeansNoForgeItem()
    {
        // A default ReasonScope brings no forge check, so even kForgeHat gets the special text and
        // the call must cope with the check being absent.
        QCOMPARE(rewards::rewardReasonForOwner(QString(), kForgeHat, ReasonScope{}),
                 i18n::tr(QStringLiteral("reward_how_special")));
    }

    void stories_data()
    {
        QTest::addColumn<QString>("note");  // "<none>": absent
        QTest::addColumn<QString>("story"); // "<none>": none
        QTest::newRow("absent") << "<none>"
                                << "<none>";
        QTest::newRow("empty") << ""
                               << "<none>";
        // Tabs and line breaks count as blank too, so such a note gives no story.
        QTest::newRow("only spaces") << "   \t\n "
                                     << "<none>";
        QTest::newRow("spaces around a word") << "  thanks!  "
                                              << "thanks!";
        QTest::newRow("inner spaces kept") << "\tfor the bug report\n"
                                           << "for the bug report";
    }
    void stories()
    {
        QFETCH(QString, note);
        QFETCH(QString, story);
        const auto none = QStringLiteral("<none>");
        // Turns the marker into nullopt, so an absent note and an empty one are tested as two
        // different inputs.
        const std::optional<QString> given = note == none ? std::nullopt : std::optional(note);
        const rewards::RewardStory s = rewards::rewardStoryForOwner(QStringLiteral("feedback"), given);
        QCOMPARE(s.reason, i18n::tr(QStringLiteral("reward_how_feedback")));
        // A missing story is read back as the marker. An empty string in its place would fail
        // here: blank notes have to give no story, not an empty one.
        QCOMPARE(s.story.value_or(none), story);
        // The same note with an empty trigger and a forge item: the reason changes, the story is
        // trimmed in the same way.
        const rewards::RewardStory forged = rewards::rewardStoryForOwner(QString(), given, kForgeHat, scope(false));
        QCOMPARE(forged.reason, i18n::tr(QStringLiteral("reward_how_forge")));
        QCOMPARE(forged.story.value_or(none), story);
    }

    void rarities_data()
    {
        QTest::addColumn<QString>("rarity");
        QTest::addColumn<bool>("translated"); // else shown as it came
        QTest::addColumn<QColor>("color");    // on a dark theme
        QTest::newRow("common") << "common" << true << QColor(0x9B, 0xA0, 0xAA);
        QTest::newRow("uncommon") << "uncommon" << true << QColor(0x5F, 0xA3, 0x56);
        QTest::newRow("rare") << "rare" << true << QColor(0x4C, 0x85, 0xFF);
        QTest::newRow("legendary") << "legendary" << true << QColor(0xE8, 0xB2, 0x3A);
        // Rarities are matched with their case. An unknown one keeps its raw text as label and
        // takes the colour of "common".
        QTest::newRow("capitalised is another string") << "Rare" << false << QColor(0x9B, 0xA0, 0xAA);
        QTest::newRow("mythic") << "mythic" << false << QColor(0x9B, 0xA0, 0xAA);
        QTest::newRow("empty") << "" << false << QColor(0x9B, 0xA0, 0xAA);
    }
    void rarities()
    {
        QFETCH(QString, rarity);
        QFETCH(bool, translated);
        QFETCH(QColor, color);
        const QString key = QStringLiteral("reward_rarity_") + rarity;
        const QString label = translated ? i18n::tr(key) : rarity;
        // For the translated rows this proves that English has the text, since tr() would
        // otherwise hand the key back.
        QVERIFY(label != key);
        QCOMPARE(rewards::rewardRarityLabel(rarity), label);
        // The colours in the table hold for dark themes only, and the reset in init() is expected
        // to leave a dark one.
        QVERIFY(!AppColors::isLight());
        QCOMPARE(rewards::rewardRarityColor(rarity), color);
        QCOMPARE(rewards::rewardRarityColor(rarity).alpha(), 255);
    }

    void rarityReadableOnLightThemes()
    {
        // The dark-theme colour of "legendary", the same as in rarities_data().
        const QColor gold(0xE8, 0xB2, 0x3A);
        AppColors::setPalette(paletteFor(AppThemeType::blue, true));
        const QColor legendary = rewards::rewardRarityColor(QStringLiteral("legendary"));
        QVERIFY(legendary != gold);
        // The colour must reach a contrast of 4.5 against the light background; on failure the
        // message prints the ratio that was measured.
        QVERIFY2(contrastRatio(legendary, AppColors::background()) >= 4.5,
                 qPrintable(QString::number(contrastRatio(legendary, AppColors::background()))));
        // Pins where the light colour comes from: it is gold passed through
        // AppColors::statusText().
        QCOMPARE(legendary, AppColors::statusText(gold));
        // Back on the dark palette gold must return, so a colour worked out under one palette may
        // not be kept for the next.
        AppColors::setPalette(paletteFor(AppThemeType::blue));
        QCOMPARE(rewards::rewardRarityColor(QStringLiteral("legendary")), gold);
    }

    void labelsFollowTheLanguage()
    {
        // Serves a table with two German texts and reports no table for any other language code.
        i18n::setTableReaderForTesting([](const QString &code) -> std::optional<QByteArray> {
            if (code == QLatin1String("de"))
                return QByteArray(R"({"reward_rarity_rare": "Selten", "reward_how_feedback": "Fuer dein Feedback"})");
            return std::nullopt;
        });
        // The language change is asynchronous. The lookups below need it finished, or they would
        // still see the former texts.
        testsupport::await(i18n::setLanguage(QStringLiteral("de")));
        QCOMPARE(rewards::rewardRarityLabel(QStringLiteral("rare")), QStringLiteral("Selten"));
        QCOMPARE(rewards::rewardReasonForOwner(QStringLiteral("feedback")), QStringLiteral("Fuer dein Feedback"));
        i18n::setTableReaderForTesting({});
        i18n::resetForTesting();
    }
};

VEBRIN_TEST(TestRewardCard)
#include "reward_card_test.moc"
