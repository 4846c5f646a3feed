// The quest list: streak progress made up from the streak, the first usable rule of a trigger,
// weapons only after Quorin Kingdom, vehicles never, the rule's placement over the table's,
// community banner quests behind the rules, the categories in the order the rules name them, and
// the order of open, advanced and catalogue-ordered quests.
#include <QtTest>

#include "core/base/json.h"
#include "core/rewards/quest_list.h"
#include "test_registry.h"

using rewards::Quest;
using rewards::QuestCategory;

namespace {

// A catalogue entry. The sort order matters only where quests are compared by it, so most entries
// leave it at 0.
Json item(const char *id, const char *kind, const char *ref, int order = 0)
{
    return Json{{"id", id}, {"kind", kind}, {"ref", ref}, {"sort_order", order}};
}

// The extra keys are merged over the two basic ones, so a test can add sparks, a category, a game
// or is_enabled without a builder for each.
Json rule(const char *trigger, const char *itemId, Json extra = Json::object())
{
    Json r{{"trigger", trigger}, {"item_id", itemId}};
    r.update(extra);
    return r;
}

// Every test shares this catalogue and varies the rules, the owned items and top-level keys such
// as streak_days or progress. Some entries are there to be rejected: a hat whose ref is unknown, a
// weapon and a vehicle. The sort orders place the cap (1) before the fedora (2) and the voucher
// (5), which order() relies on.
Rewards rewardsOf(Json rules, Json owned = Json::array(), Json extra = Json::object())
{
    Json o{{"items", Json::array({item("hat:fedora", "hat", "fedora", 2), item("hat:cap", "hat", "cap", 1),
                                  item("hat:nothing", "hat", "no_such_hat"), item("weapon:dagger", "weapon", "dagger"),
                                  item("vehicle:cruiser", "vehicle", "cruiser"),
                                  item("token:banner_choice", "token", "banner_choice", 5)})},
           {"rules", std::move(rules)},
           {"owned", std::move(owned)}};
    o.update(extra);
    return Rewards::fromJson(o);
}

// The pointer leads into the caller's list, so that list must be a named variable that outlives
// it, not a temporary. It is null when no quest has the trigger, so dereference it only where the
// quest is certain to exist.
const Quest *find(const QList<Quest> &quests, const char *trigger)
{
    for (const Quest &q : quests)
        if (q.trigger == QLatin1String(trigger))
            return &q;
    return nullptr;
}

// Reduces quests to their triggers, so one comparison checks which quests were built and in what
// order.
QStringList triggers(const QList<Quest> &quests)
{
    QStringList out;
    for (const Quest &q : quests)
        out << q.trigger;
    return out;
}

} // namespace

// Each test feeds JSON through Rewards::fromJson and checks what buildQuests makes of it, so the
// parsing is exercised along with the rules.
class TestQuestList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void streak_data()
    {
        QTest::addColumn<qint64>("streak");
        QTest::addColumn<qint64>("current");
        // Progress is held between 0 and the target of 30: a streak of 45 shows as 30, one of -3
        // as 0, and 12 stays 12.
        QTest::newRow("past the target") << qint64(45) << qint64(30);
        QTest::newRow("negative") << qint64(-3) << qint64(0);
        QTest::newRow("on the way") << qint64(12) << qint64(12);
    }
    void streak()
    {
        QFETCH(qint64, streak);
        QFETCH(qint64, current);
        // No progress is sent for the trigger, so the numbers below can come only from
        // streak_days.
        const QList<Quest> quests = rewards::buildQuests(
            rewardsOf(Json::array({rule("streak_30", "hat:fedora")}), Json::array(), Json{{"streak_days", streak}}),
            {});
        QCOMPARE(quests.size(), 1);
        QCOMPARE(quests[0].progress->current, current);
        QCOMPARE(quests[0].progress->target, 30);
        QCOMPARE(quests[0].category, QStringLiteral("streaks"));
    }

    // The first usable rule of a trigger makes its quest; a disabled or unshown first lets the next.
    void firstRuleWins()
    {
        // Both rules are usable and share a trigger, so the second is dropped and the quest has
        // the first one's item and sparks.
        QList<Quest> q = rewards::buildQuests(
            rewardsOf(Json::array({rule("feedback", "hat:fedora", {{"sparks", 5}}), rule("feedback", "hat:cap")})), {});
        QCOMPARE(q.size(), 1);
        QCOMPARE(q[0].item.id(), QStringLiteral("hat:fedora"));
        QCOMPARE(q[0].sparks, 5);
        // The first rule is disabled and the second names a hat that cannot be shown, so the third
        // makes the quest. A rule that is passed over does not use up its trigger.
        q = rewards::buildQuests(rewardsOf(Json::array({rule("feedback", "hat:fedora", {{"is_enabled", false}}),
                                                        rule("feedback", "hat:nothing"), rule("feedback", "hat:cap")})),
                                 {});
        QCOMPARE(q.size(), 1);
        QCOMPARE(q[0].item.id(), QStringLiteral("hat:cap"));
    }

    // A weapon only once the user has played Quorin Kingdom; a vehicle never; the voucher always.
    void shownItems()
    {
        // One rule for each case. The last names an item that is not in the catalogue and never
        // makes a quest.
        const Json rules =
            Json::array({rule("quorin_battle_won", "weapon:dagger"), rule("crowd_ride", "vehicle:cruiser"),
                         rule("create_server", "token:banner_choice"), rule("gone", "hat:missing")});
        QCOMPARE(triggers(rewards::buildQuests(rewardsOf(rules), {})), QStringList{"create_server"});
        // Having played is read from the source of an owned item. The item itself does not matter:
        // "x" is not even in the catalogue.
        const Json played = Json::array({Json{{"item_id", "x"}, {"kind", "hat"}, {"source", "quorin_kingdom"}}});
        QList<Quest> q = rewards::buildQuests(rewardsOf(rules, played), {});
        // The dagger joins the voucher; the vehicle and the missing hat stay out.
        QCOMPARE(q.size(), 2);
        QCOMPARE(find(q, "quorin_battle_won")->game, QStringLiteral("quorin_kingdom"));
    }

    void placement_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("category"); // of the rule; "" none
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("placedIn");
        QTest::addColumn<QString>("playedIn");
        QTest::newRow("the table") << "chess_game"
                                   << ""
                                   << ""
                                   << "chess"
                                   << "chess";
        // Category and game are settled separately: the rule moves the quest to seasonal while its
        // game stays chess.
        QTest::newRow("the rule's category") << "chess_game"
                                             << "seasonal"
                                             << ""
                                             << "seasonal"
                                             << "chess";
        // An unknown category does not fall back to the table's, which for register is
        // getting_started as the next row shows. The quest goes to "other".
        QTest::newRow("an unknown category") << "register"
                                             << "bonus"
                                             << ""
                                             << "other"
                                             << "vebrin";
        // An unknown game, in contrast, is ignored and the quest keeps the one it would have had
        // without it.
        QTest::newRow("an unknown game") << "register"
                                         << ""
                                         << "pinball"
                                         << "getting_started"
                                         << "vebrin";
        QTest::newRow("an unknown trigger") << "friends_3"
                                            << ""
                                            << ""
                                            << "other"
                                            << "vebrin";
        // A trigger outside the table can still get its game from the rule, while its category
        // remains "other".
        QTest::newRow("the rule's game") << "friends_3"
                                         << ""
                                         << "tivro_dash"
                                         << "other"
                                         << "tivro_dash";
    }
    void placement()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, category);
        QFETCH(QString, game);
        QFETCH(QString, placedIn);
        QFETCH(QString, playedIn);
        // Empty columns leave the key out altogether, so those rows test a rule without the field,
        // not one with an empty string.
        Json extra = Json::object();
        if (!category.isEmpty())
            extra["category"] = category.toStdString();
        if (!game.isEmpty())
            extra["game"] = game.toStdString();
        // The Latin-1 bytes are a temporary that lives until the end of this statement. That is
        // long enough, as rule() copies them into the JSON.
        const QList<Quest> q = rewards::buildQuests(
            rewardsOf(Json::array({rule(trigger.toLatin1().constData(), "hat:fedora", extra)})), {});
        QCOMPARE(q[0].category, placedIn);
        QCOMPARE(q[0].game, playedIn);
    }

    void communityQuests()
    {
        // Only the first entry survives. The second grants a hat, not a banner; the third has a
        // trigger the rules already use; the fourth repeats red_flag; the fifth names an unknown
        // banner.
        const QList<CommunityQuest> community = {
            CommunityQuest::fromJson(Json{{"trigger", "red_flag"}, {"item_id", "banner:red"}, {"done", true}}),
            CommunityQuest::fromJson(Json{{"trigger", "hatty"}, {"item_id", "hat:fedora"}}),
            CommunityQuest::fromJson(Json{{"trigger", "feedback"}, {"item_id", "banner:blue"}}),
            CommunityQuest::fromJson(Json{{"trigger", "red_flag"}, {"item_id", "banner:blue"}}),
            CommunityQuest::fromJson(Json{{"trigger", "odd"}, {"item_id", "banner:no_such_banner"}}),
        };
        const QList<Quest> q = rewards::buildQuests(rewardsOf(Json::array({rule("feedback", "hat:cap")})), community);
        QCOMPARE(triggers(q), (QStringList{"feedback", "red_flag"}));
        const Quest *banner = find(q, "red_flag");
        QVERIFY(banner->isCommunity && banner->done);
        // A community quest brings only an item id, so "banner:red" has to yield the kind and the
        // ref, and the rarity is looked up for that banner.
        QCOMPARE(banner->item.kind(), QStringLiteral("banner"));
        QCOMPARE(banner->item.ref(), QStringLiteral("red"));
        QCOMPARE(banner->item.rarity(), QStringLiteral("rare"));
        QCOMPARE(banner->sparks, 0);
        QCOMPARE(banner->category, QStringLiteral("other"));
    }

    // Categories follow the order the rules first name them; one only community quests reach
    // comes after those, and "other" is last.
    void categoryOrder()
    {
        // friends_3 is named first but falls under "other", which is moved to the end.
        // create_server opens communities, register opens getting_started, and bot_online joins
        // communities as its second quest.
        const Json rules = Json::array({rule("friends_3", "hat:fedora"), rule("create_server", "hat:cap"),
                                        rule("register", "token:banner_choice"), rule("bot_online", "hat:fedora")});
        // No rule reaches the chess category, so it follows the two that rules name and still
        // comes before "other".
        const QList<CommunityQuest> community = {
            CommunityQuest::fromJson(Json{{"trigger", "chess_game"}, {"item_id", "banner:red"}})};
        const QList<QuestCategory> groups =
            rewards::buildQuestCategories(rewards::buildQuests(rewardsOf(rules), community));
        QStringList keys;
        for (const QuestCategory &g : groups)
            keys << g.key;
        QCOMPARE(keys, (QStringList{"communities", "getting_started", "chess", "other"}));
        QCOMPARE(groups[0].quests.size(), 2);
        QCOMPARE(groups[2].game, QStringLiteral("chess"));
    }

    // Open before done, further along first, then the catalogue's order; an owned item is done
    // whatever its progress says, and so is a quest whose trigger granted something.
    void order()
    {
        // Five rules give four quests, because the hat behind encryption cannot be shown.
        const Json rules = Json::array({rule("register", "hat:fedora"), rule("feedback", "hat:cap"),
                                        rule("referral", "token:banner_choice"), rule("encryption", "hat:nothing"),
                                        rule("profile_complete", "hat:fedora")});
        // Owning the fedora completes both register and profile_complete. The second grant matches
        // no rule's item, but its source is the trigger referral, which completes that quest.
        const Json owned = Json::array({Json{{"item_id", "hat:fedora"}, {"kind", "hat"}, {"source", "shop"}},
                                        Json{{"item_id", "other"}, {"kind", "hat"}, {"source", "referral"}}});
        // At 1 of 2 and 9 of 10, register and profile_complete would still be open if progress
        // alone decided.
        const Json progress{{"register", {{"current", 1}, {"target", 2}}},
                            {"feedback", {{"current", 1}, {"target", 4}}},
                            {"profile_complete", {{"current", 9}, {"target", 10}}}};
        const QList<Quest> q = rewards::buildQuests(rewardsOf(rules, owned, Json{{"progress", progress}}), {});
        // Feedback leads as the only open quest, though just 1 of 4. Among the done ones progress
        // no longer counts, or 9 of 10 would precede 1 of 2: both fedora quests have sort order 2
        // and keep the order of their rules, and the voucher with 5 comes last.
        QCOMPARE(triggers(q), (QStringList{"feedback", "register", "profile_complete", "referral"}));
        QVERIFY(!q[0].done && q[1].done && q[2].done && q[3].done);
        // All four quests share one category. Three are done, and the open feedback quest keeps it
        // from being complete.
        QCOMPARE(rewards::buildQuestCategories(q).at(0).done(), 3);
        QVERIFY(!rewards::buildQuestCategories(q).at(0).allDone());
        // A category without quests is not complete, although none of its quests is open.
        QVERIFY(!QuestCategory{}.allDone());
    }

    void fraction_data()
    {
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<double>("fraction");
        // A target of 0 gives 0.0 without dividing. The other rows are held between 0 and 1: 5 of
        // 4 would be 1.25 and becomes 1.0, -2 of 4 would be -0.5 and becomes 0.0.
        QTest::newRow("no target") << qint64(3) << qint64(0) << 0.0;
        QTest::newRow("past the target") << qint64(5) << qint64(4) << 1.0;
        QTest::newRow("half") << qint64(2) << qint64(4) << 0.5;
        QTest::newRow("below zero") << qint64(-2) << qint64(4) << 0.0;
    }
    void fraction()
    {
        QFETCH(qint64, current);
        QFETCH(qint64, target);
        QFETCH(double, fraction);
        // The parentheses are needed because the comma inside the braces would otherwise split the
        // macro's arguments.
        QCOMPARE((QuestProgress{current, target}.fraction()), fraction);
    }
};

VEBRIN_TEST(TestQuestList)
#include "quest_list_test.moc"
