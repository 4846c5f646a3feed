// The quests block over quests made in the test: the done count and overall bar, collapsing a
// category, done and locked cards that ignore taps, progress shown only for targets above 1 and
// clamped, the Sparks chip (none for 0 or offgrid), the community badge's place, the voucher's
// name, the progress label keys and the trophy's grey while open.
#include <QMouseEvent>
#include <QtTest>

#include "core/l10n/translations.h"
#include "core/rewards/quest_list.h"
#include "features/rewards/quest_section.h"
#include "kit/controls/buttons/kit_text.h"
#include "screens.h"
#include "test_registry.h"

using rewards::Quest;
using rewards_ui::QuestCard;
using rewards_ui::QuestSection;

namespace {

// The ref fills the third and the fourth argument, so "fedora" gives the id "hat:fedora" with
// "fedora" in both places. A rarity matters to few tests, hence the default.
RewardItem hat(const QString &ref, const QString &rarity = QStringLiteral("rare"))
{
    return RewardItem::made(QStringLiteral("hat:") + ref, QStringLiteral("hat"), ref, ref, rarity);
}

// Quests from here share the fedora reward and the game, so two of them differ only in trigger,
// done and category. Progress, sparks and the community flag keep their defaults; a test that
// needs them sets them on the returned value before it builds a card. The trigger also ends up in
// the object names the tests look up, such as "quest_q7".
Quest quest(const QString &trigger, bool done, const QString &category = QStringLiteral("getting_started"))
{
    Quest q{trigger, hat(QStringLiteral("fedora"))};
    q.done = done;
    q.category = category;
    q.game = QStringLiteral("vebrin");
    return q;
}

// Clicks the centre in the widget's own coordinates. The events go straight to the given widget,
// even if a child covers that point, so the card or header itself has to handle them. The pointer
// is dereferenced here and must not be null.
void tapQuest(QWidget *w)
{
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
}

} // namespace

// Each slot builds its own quests and widgets on the stack, so the order of the tests does not
// matter. A slot ending in _data supplies the rows for the slot of the same name without that
// ending.
class TestQuestSection : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Twelve quests make the numbers easy to follow: q0 to q5 are in getting_started, q6 to q11 in
    // streaks, and q0 to q2 are done. That gives 3 done and a bar at 3 / 12 = 0.25.
    void countsAndCollapsing()
    {
        QList<Quest> quests;
        for (int i = 0; i < 12; ++i)
            quests.append(quest(QStringLiteral("q%1").arg(i), i < 3,
                                i < 6 ? QStringLiteral("getting_started") : QStringLiteral("streaks")));
        QuestSection section(quests, {}, false);
        QCOMPARE(section.doneCount(), 3);
        QCOMPARE(section.findChild<rewards_ui::QuestBar *>(QStringLiteral("quests_overall_bar"))->value(), 0.25);
        // Three of six are done in one category and none of six in the other, so neither header
        // may carry the mark.
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("quest_category_done")) == nullptr);

        section.toggleCategory(QStringLiteral("streaks"));
        QVERIFY(section.collapsed(QStringLiteral("streaks")));
        // Polling lets the event loop run, so a card that is removed with a delay still counts as
        // gone. q7 belongs to the collapsed category and q1 to the open one; the collapsed header
        // itself must stay, or nothing could open it again.
        QTRY_VERIFY(!section.findChild<QWidget *>(QStringLiteral("quest_q7")));
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("quest_category_streaks")));
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("quest_q1")));
        // New quests keep the category collapsed; a tap on its header opens it again.
        section.setQuests(quests);
        QTRY_VERIFY(!section.findChild<QWidget *>(QStringLiteral("quest_q7")));
        // The header is looked up afresh instead of being kept from before setQuests, which may
        // have replaced it.
        tapQuest(section.findChild<QWidget *>(QStringLiteral("quest_category_streaks")));
        QTRY_VERIFY(section.findChild<QWidget *>(QStringLiteral("quest_q7")));
    }

    // Both quests fall into the default category, so it stands at 2 of 2. This is the counterpart
    // of the null check in countsAndCollapsing.
    void anAllDoneCategoryIsChecked()
    {
        QuestSection section({quest(QStringLiteral("a"), true), quest(QStringLiteral("b"), true)}, {}, false);
        QVERIFY(section.findChild<QWidget *>(QStringLiteral("quest_category_done")));
    }

    // One counter serves three cards, so it must read 0, 0 and then 1. The done card is given a
    // working action on purpose: being done has to win over having something to run.
    void doneAndLockedCardsIgnoreTaps()
    {
        int runs = 0;
        // Returns an action for "referral" and an empty one for every other trigger; the empty one
        // is what makes a card locked. The inner lambda refers to the counter itself, not to this
        // function's capture, so the action stays valid after the call that made it.
        const rewards_ui::QuestActionFor actionFor = [&runs](const QString &trigger) -> rewards_ui::QuestAction {
            if (trigger == u"referral")
                return [&runs] { ++runs; };
            return {};
        };
        QuestCard done(quest(QStringLiteral("referral"), true), actionFor(QStringLiteral("referral")), false);
        QCOMPARE(done.endMark(), QuestCard::EndMark::done);
        tapQuest(&done);
        QCOMPARE(runs, 0);
        QuestCard locked(quest(QStringLiteral("friends_3"), false), actionFor(QStringLiteral("friends_3")), false);
        QCOMPARE(locked.endMark(), QuestCard::EndMark::lock);
        tapQuest(&locked);
        QCOMPARE(runs, 0);
        // Same trigger, action and tap as the done card, with only the done flag changed. It also
        // proves that the tap reaches a card, without which the two zeros above would mean little.
        QuestCard open(quest(QStringLiteral("referral"), false), actionFor(QStringLiteral("referral")), false);
        QCOMPARE(open.endMark(), QuestCard::EndMark::chevron);
        tapQuest(&open);
        QCOMPARE(runs, 1);
    }

    // The fill is the clamped current divided by the target: 7 of 5 becomes 5 / 5 = 1.0, and 2 of
    // 5 gives 0.4. In rows that show no bar, the fill and label are placeholders that are not
    // compared.
    void progress_data()
    {
        QTest::addColumn<bool>("done");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<qint64>("target");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<double>("fill");
        QTest::addColumn<QString>("label");
        QTest::newRow("target 1: no bar") << false << qint64(0) << qint64(1) << false << 0.0 << QString();
        QTest::newRow("7 of 5 counts 5 of 5, full") << false << qint64(7) << qint64(5) << true << 1.0 << "5/5 friends";
        QTest::newRow("2 of 5") << false << qint64(2) << qint64(5) << true << 0.4 << "2/5 friends";
        // Repeats the numbers of the row before, so the done flag alone accounts for the missing
        // bar.
        QTest::newRow("done: never a bar") << true << qint64(2) << qint64(5) << false << 0.0 << QString();
    }
    void progress()
    {
        QFETCH(bool, done);
        QFETCH(qint64, current);
        QFETCH(qint64, target);
        QFETCH(bool, shown);
        QFETCH(double, fill);
        QFETCH(QString, label);
        // The trigger selects the "friends" wording and names the child widgets. The 3 in it plays
        // no part in the sums; the target comes from the progress set next.
        Quest q = quest(QStringLiteral("friends_3"), done);
        q.progress = QuestProgress{current, target};
        QuestCard card(q, {}, false);
        auto *bar = card.findChild<rewards_ui::QuestBar *>(QStringLiteral("quest_bar_friends_3"));
        // Comes before the bar is used: a failed comparison leaves the function, so the branch
        // below never dereferences a missing bar.
        QCOMPARE(bar != nullptr, shown);
        if (shown) {
            QCOMPARE(bar->value(), fill);
            QCOMPARE(card.findChild<KitText *>(QStringLiteral("quest_progress_friends_3"))->text(), label);
        }
    }

    // The shared start of a trigger does not settle the key: chess_game and chess_full_house lead
    // to different ones, while streak_30 and anniversary_1y lead to the same. A trigger with no
    // wording of its own falls back to the plain count.
    void progressKeys_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("key");
        QTest::newRow("members") << "server_growth"
                                 << "quest_members_progress";
        QTest::newRow("cities") << "quorin_world_conquests_50"
                                << "quest_cities_progress";
        QTest::newRow("chess games") << "chess_game"
                                     << "quest_games_progress";
        QTest::newRow("watchers") << "chess_full_house"
                                  << "chess_quest_watchers_progress";
        QTest::newRow("a streak") << "streak_30"
                                  << "reward_streak_progress";
        QTest::newRow("the anniversary") << "anniversary_1y"
                                         << "reward_streak_progress";
        QTest::newRow("anything else") << "first_message"
                                       << "quest_count_progress";
    }
    void progressKeys()
    {
        QFETCH(QString, trigger);
        QFETCH(QString, key);
        // Covers the lower end of the clamp, where progress() covers the upper: -3 of 4 has to
        // read as 0 of 4. The expected text goes through the same translation call, so the check
        // holds in any language.
        QCOMPARE(rewards_ui::questProgressLabel(trigger, QuestProgress{-3, 4}),
                 i18n::trArgs(key, {{QStringLiteral("n"), QStringLiteral("0")},
                                    {QStringLiteral("total"), QStringLiteral("4")}}));
    }

    void chips()
    {
        Quest q = quest(QStringLiteral("community_banner"), false);
        q.isCommunity = true;
        q.sparks = 25;
        QuestCard card(q, {}, false);
        QWidget *game = card.findChild<QWidget *>(QStringLiteral("quest_game_chip_community_banner"));
        QWidget *community = card.findChild<QWidget *>(QStringLiteral("quest_community_community_banner"));
        QWidget *name = card.findChild<QWidget *>(QStringLiteral("quest_reward_name"));
        // Has to precede the parent lookup, which dereferences the game chip.
        QVERIFY(game && community && name);
        // The badge stands between the game chip and the reward's name.
        const QList<QWidget *> order = game->parentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // The list holds only direct children of the game chip's parent, so the chip's own index
        // is at least 0. A badge or name under another parent would give -1 and fail, so these two
        // lines also prove that the three are siblings.
        QVERIFY(order.indexOf(game) < order.indexOf(community));
        QVERIFY(order.indexOf(community) < order.indexOf(name));
        QWidget *sparks = card.findChild<QWidget *>(QStringLiteral("quest_sparks_community_banner"));
        QVERIFY(sparks && sparks->sizeHint().width() > 0);

        // Offgrid, the chip still exists but is squeezed to 0 by 0; with 0 sparks it is not
        // created at all. Code that looks the chip up has to expect both cases.
        QuestCard offgrid(q, {}, true);
        QCOMPARE(offgrid.findChild<QWidget *>(QStringLiteral("quest_sparks_community_banner"))->maximumSize(),
                 QSize(0, 0));
        q.sparks = 0;
        QuestCard none(q, {}, false);
        QVERIFY(!none.findChild<QWidget *>(QStringLiteral("quest_sparks_community_banner")));
    }

    void theVoucherIsNamedAndTheOpenTrophyIsGrey()
    {
        const RewardItem voucher =
            RewardItem::made(QStringLiteral("token:banner_choice"), QStringLiteral("token"),
                             QStringLiteral("banner_choice"), QStringLiteral("x"), QStringLiteral("common"));
        // The item was made with "x" where a name goes, so the translated text can only come from
        // recognising the voucher.
        QCOMPARE(QuestCard::rewardName(voucher), i18n::tr(QStringLiteral("banner_voucher_name")));
        // The same item is used twice, so the flag alone decides the grey.
        QVERIFY(rewards_ui::QuestTrophy(voucher, false).grey());
        QVERIFY(!rewards_ui::QuestTrophy(voucher, true).grey());
    }

    // Checks nothing by itself; it renders one quest of each look: open with an action, done, part
    // way at 12 of 30 with sparks, and a community quest with a legendary voucher.
    void screens()
    {
        QList<Quest> quests{quest(QStringLiteral("referral"), false), quest(QStringLiteral("feedback"), true)};
        Quest streak = quest(QStringLiteral("streak_30"), false, QStringLiteral("streaks"));
        streak.progress = QuestProgress{12, 30};
        streak.sparks = 50;
        quests.append(streak);
        Quest community = quest(QStringLiteral("community_banner"), false, QStringLiteral("communities"));
        community.isCommunity = true;
        community.item =
            RewardItem::made(QStringLiteral("token:banner_choice"), QStringLiteral("token"),
                             QStringLiteral("banner_choice"), QStringLiteral("x"), QStringLiteral("legendary"));
        quests.append(community);
        testsupport::saveScreens(
            QStringLiteral("rewards-quests"),
            [quests] {
                // The quests are captured by value and a new section without a parent is returned,
                // so the builder can run any number of times.
                return new QuestSection(
                    quests,
                    [](const QString &trigger) -> rewards_ui::QuestAction {
                        if (trigger == u"referral")
                            return [] {};
                        return {};
                    },
                    false);
            },
            QSize(560, 640));
    }
};

// The .moc include has to stay below the class, because the code generated for a Q_OBJECT class in
// a .cpp file needs the full declaration first.
VEBRIN_TEST(TestQuestSection)
#include "quest_section_test.moc"
