// The wallet's rules without widgets: the offered plan and the hero's goal, the chip-in amounts,
// the give dialog's presets, a pack's days, the plan notice (grace days, the week after a move),
// the dismissal memory, request ids, history rows, and the session's wallet cache on its clock.
#include <QtTest>

#include <limits>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/wallet/plan_wallets.h"
#include "core/wallet/wallet_rules.h"
#include "test_context.h"
#include "test_registry.h"

using testsupport::await;

namespace {

// Seven start days at the hosting plan's 10 a day make a week of 70, the figure behind the goals,
// shortfalls and segments tested below. Change either number and those expectations move with it.
ServerWallet walletWith(qint64 balance, std::optional<SparksPlan> plan = std::nullopt)
{
    ServerWallet w;
    w.balance = balance;
    w.plan = std::move(plan);
    // The boost entry comes first on purpose for the lookups: an offer that simply took the first
    // plan would return the wrong one. The hosting entry must stay last, because offer() drops it
    // with removeLast().
    w.plans = {SparksPlanDef{QStringLiteral("boost"), QStringLiteral("boost"), 3},
               SparksPlanDef{QStringLiteral("hosting_small"), QStringLiteral("hosting"), 10}};
    w.minStartDays = 7;
    return w;
}

// The plan name matches the hosting entry of walletWith. graceStartedAt stays unset, so a test
// that wants a grace notice has to set it, and movedNotice() relies on it being absent.
SparksPlan planIn(const QString &state, qint64 debt = 0)
{
    SparksPlan p;
    p.plan = QStringLiteral("hosting_small");
    p.dailyCost = 10;
    p.state = state;
    p.debt = debt;
    return p;
}

// A fixed UTC moment keeps the notice tests independent of the machine's clock and time zone.
const QDateTime kNow = QDateTime(QDate(2026, 5, 10), QTime(12, 0), QTimeZone::utc());

// Holds a coroutine at a chosen point: the coroutine awaits released() and goes on only once the
// test calls release(). A release before anyone waits is lost, since a signal is not remembered.
class Gate : public QObject
{
    Q_OBJECT
public:
    void release() { emit released(); }
signals:
    void released();
};

} // namespace

class TestWalletRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void offer()
    {
        const ServerWallet w = walletWith(0);
        QCOMPARE(wallet::offerFor(w, QStringLiteral("free"))->name, QStringLiteral("hosting_small"));
        // A session in the "hosted" state gets no offer, even though the wallet still lists a
        // hosting plan.
        QVERIFY(!wallet::offerFor(w, QStringLiteral("hosted")));
        ServerWallet none = w;
        // Only the boost entry is left, and it is not offered in place of a hosting plan.
        none.plans.removeLast();
        QVERIFY(!wallet::offerFor(none, QStringLiteral("free")));
    }

    // The bar has seven segments and a segment counts only when it is full, so the result is have
    // * 7 / goal rounded down and kept within 0 to 7. With 40 of 70 that is 280 / 70 = 4; with 9
    // of 70 it is 63 / 70, which is still 0.
    void segments_data()
    {
        QTest::addColumn<qint64>("have");
        QTest::addColumn<qint64>("goal");
        QTest::addColumn<int>("filled");
        QTest::newRow("40 of 70") << qint64(40) << qint64(70) << 4;
        QTest::newRow("none") << qint64(0) << qint64(70) << 0;
        QTest::newRow("reached") << qint64(70) << qint64(70) << 7;
        QTest::newRow("beyond") << qint64(500) << qint64(70) << 7;
        // A goal of zero counts as reached and fills the bar, so it must be handled before any
        // division by the goal.
        QTest::newRow("goal 0") << qint64(0) << qint64(0) << 7;
        QTest::newRow("just under a segment") << qint64(9) << qint64(70) << 0;
    }
    void segments()
    {
        QFETCH(qint64, have);
        QFETCH(qint64, goal);
        QFETCH(int, filled);
        QCOMPARE(wallet::filledSegments(have, goal), filled);
    }

    // The hero's kind follows from the plan and the offer together: no plan or a lapsed one leads
    // to a goal, a plan in grace is still live, and with neither plan nor offer the hero is plain.
    void hero()
    {
        const auto offer = wallet::offerFor(walletWith(0), QStringLiteral("free"));
        const wallet::Hero goal = wallet::heroFor(walletWith(40), offer);
        QCOMPARE(goal.kind, wallet::HeroKind::goal);
        // The goal is 7 days * 10 = 70, and a balance of 40 leaves 30 to go. A balance equal to
        // the goal already counts as reached.
        QCOMPARE(goal.goal, 70);
        QCOMPARE(goal.toGo, 30);
        QVERIFY(!goal.reached);
        QVERIFY(wallet::heroFor(walletWith(70), offer).reached);
        // A lapsed plan's debt is added to the week's cost: 70 + 25 = 95. The balance of 10 is not
        // taken off the goal itself.
        const wallet::Hero lapsed = wallet::heroFor(walletWith(10, planIn(QStringLiteral("lapsed"), 25)), offer);
        QVERIFY(lapsed.lapsed);
        QCOMPARE(lapsed.goal, 95);
        QCOMPARE(wallet::heroFor(walletWith(10, planIn(QStringLiteral("grace"))), offer).kind, wallet::HeroKind::live);
        // The wallet still lists plans here, but heroFor goes by the offer it is handed and
        // doesn't look one up itself.
        QCOMPARE(wallet::heroFor(walletWith(10), std::nullopt).kind, wallet::HeroKind::plain);
    }

    // The shortfall is the week's 70 less the wallet's balance, never below zero: a balance of 40
    // leaves 30, a balance of 80 leaves 0. The user's own balance decides only whether that
    // shortfall can be covered.
    void chipIn_data()
    {
        QTest::addColumn<qint64>("walletBalance");
        QTest::addColumn<qint64>("mine");
        QTest::addColumn<qint64>("shortfall");
        QTest::addColumn<bool>("enough");
        QTest::newRow("shortfall 30, balance 45: offers 30") << qint64(40) << qint64(45) << qint64(30) << true;
        QTest::newRow("shortfall 30, balance 20") << qint64(40) << qint64(20) << qint64(30) << false;
        // With nothing missing, enough is false although 45 covers 0. It means there is a
        // shortfall and the user can pay it, so it can't be read as "the goal is met".
        QTest::newRow("goal met") << qint64(80) << qint64(45) << qint64(0) << false;
    }
    void chipIn()
    {
        QFETCH(qint64, walletBalance);
        QFETCH(qint64, mine);
        QFETCH(qint64, shortfall);
        QFETCH(bool, enough);
        const ServerWallet w = walletWith(walletBalance);
        const wallet::ChipIn c = wallet::chipInFor(w, wallet::offerFor(w, QStringLiteral("free")), mine);
        QCOMPARE(c.shortfall, shortfall);
        QCOMPARE(c.enough, enough);
        QCOMPARE(c.dailyCost, 10);
    }

    // While a plan is active its own daily cost counts, not the offer's: 4 here against 10 in the
    // plan list. The two differ so that a mix-up would show. The empty wallet has no shortfall
    // either, because a running plan has no starting goal to fill, so even 500 Sparks leave enough
    // false.
    void liveChipInUsesThePlansCost()
    {
        SparksPlan p = planIn(QStringLiteral("active"));
        p.dailyCost = 4;
        const ServerWallet w = walletWith(0, p);
        const wallet::ChipIn c = wallet::chipInFor(w, wallet::offerFor(w, QStringLiteral("free")), 500);
        QCOMPARE(c.shortfall, 0);
        QVERIFY(!c.enough);
        QCOMPARE(c.dailyCost, 4);
    }

    // The chips are those of 10, 25 and 50 that lie below the balance, followed by the balance
    // itself. A balance of 30 gives 10, 25, 30; a balance of 50 gives 50 once, not twice.
    void giveChoices_data()
    {
        QTest::addColumn<qint64>("balance");
        QTest::addColumn<qint64>("initial"); // 0: none
        QTest::addColumn<qint64>("selection");
        QTest::addColumn<QList<qint64>>("presets");
        QTest::addColumn<bool>("slider");
        // With one Spark there is a single possible amount, so a slider would have nothing to
        // slide over.
        QTest::newRow("balance 1: one chip, no slider")
            << qint64(1) << qint64(0) << qint64(1) << QList<qint64>{1} << false;
        QTest::newRow("balance 30: 10, 25, 30")
            << qint64(30) << qint64(0) << qint64(30) << QList<qint64>{10, 25, 30} << true;
        QTest::newRow("balance 50: no repeat")
            << qint64(50) << qint64(0) << qint64(50) << QList<qint64>{10, 25, 50} << true;
        // Without a suggestion the selection is 50 or the whole balance, whichever is smaller: 50
        // of 200, but 30 of 30.
        QTest::newRow("balance 200 starts on 50")
            << qint64(200) << qint64(0) << qint64(50) << QList<qint64>{10, 25, 50, 200} << true;
        // A suggested amount becomes the selection without joining the chips, so the selection
        // need not match any of them: 30 is chosen while the chips read 10, 25, 45.
        QTest::newRow("suggested 30 of 45")
            << qint64(45) << qint64(30) << qint64(30) << QList<qint64>{10, 25, 45} << true;
        // A suggestion of 90 is cut down to the 20 the user has, so the dialog can't start on an
        // amount above the balance.
        QTest::newRow("suggested above the balance")
            << qint64(20) << qint64(90) << qint64(20) << QList<qint64>{10, 20} << true;
    }
    void giveChoices()
    {
        QFETCH(qint64, balance);
        QFETCH(qint64, initial);
        QFETCH(qint64, selection);
        QFETCH(QList<qint64>, presets);
        QFETCH(bool, slider);
        const wallet::GiveChoices g =
            wallet::giveChoicesFor(balance, initial > 0 ? std::optional(initial) : std::nullopt);
        QCOMPARE(g.selection, selection);
        QCOMPARE(g.presets, presets);
        QCOMPARE(g.slider, slider);
    }

    // Only whole days count: 100 / 30 gives 3, and the remaining 10 Sparks are dropped. A daily
    // cost of zero gives no answer instead of a division by zero.
    void packDays()
    {
        QCOMPARE(wallet::packDays(100, 30), std::optional<qint64>(3));
        QCOMPARE(wallet::packDays(100, 0), std::nullopt);
    }

    // The id starts with the time in milliseconds followed by three more digits, then a dash. Two
    // ids made in the same millisecond must still differ, so the part after the dash can't be
    // derived from the time alone. The whole id may not exceed 64 characters.
    void requestIds()
    {
        const QString a = wallet::newSparksRequestId(1'700'000'000'123);
        const QString b = wallet::newSparksRequestId(1'700'000'000'123);
        QVERIFY(a.startsWith(QStringLiteral("1700000000123000-")));
        QVERIFY(a != b);
        QVERIFY(a.size() <= 64);
    }

    // Numbers at the ends of the range stop there: a goal never wraps round to one already met,
    // and a grace of more days than a clock can count still has days left.
    void hugeNumbersStopAtTheEnds()
    {
        constexpr qint64 kMax = std::numeric_limits<qint64>::max();
        // The debt alone is already the largest value, so adding any week to it would overflow.
        ServerWallet w = walletWith(5, planIn(QStringLiteral("lapsed"), kMax));
        // Seven days at 2^62 would be far past the largest qint64, 2^63 - 1. The week has to stop
        // at kMax, and so does the goal when the debt is added to it.
        w.plans = {SparksPlanDef{QStringLiteral("hosting_small"), QStringLiteral("hosting"), qint64(1) << 62}};
        const auto offer = wallet::offerFor(w, QStringLiteral("free"));
        const wallet::Hero hero = wallet::heroFor(w, offer);
        QCOMPARE(hero.week, kMax);
        QCOMPARE(hero.goal, kMax);
        QVERIFY(!hero.reached);
        QCOMPARE(hero.toGo, kMax - 5);
        // One short of the goal is six full segments, not seven. Multiplying kMax - 1 by 7 first
        // would overflow, so the plain formula doesn't work at this size.
        QCOMPARE(wallet::filledSegments(kMax - 1, kMax), 6);
        const wallet::ChipIn chip = wallet::chipInFor(w, offer, kMax);
        QCOMPARE(chip.shortfall, kMax - 5);
        QVERIFY(chip.enough);
        // Goal minus the smallest balance is larger than a qint64 can hold, so the distance stops
        // at kMax too.
        w.balance = std::numeric_limits<qint64>::min();
        QCOMPARE(wallet::heroFor(w, offer).toGo, kMax);
        w.minStartDays = -7; // a week of no days costs nothing
        w.plan.reset();
        QCOMPARE(wallet::heroFor(w, offer).week, 0);

        SparksPlan grace = planIn(QStringLiteral("grace"));
        grace.graceStartedAt = kNow;
        w.plan = grace;
        // This many days after kNow lies beyond any date that milliseconds in a qint64 can
        // express. The notice must still appear, with the days that graceDaysLeft gives for the
        // largest count of minutes.
        w.graceDays = kMax / 1000;
        const auto notice = wallet::planNoticeFor(w, kNow);
        QVERIFY(notice);
        QCOMPARE(notice->text,
                 i18n::trArgs(QStringLiteral("plan_notice_grace"),
                              {{QStringLiteral("plan"), i18n::tr(QStringLiteral("sparks_plan_hosting_small"))},
                               {QStringLiteral("days"), QString::number(wallet::graceDaysLeft(kMax))}}));
        // graceDaysLeft takes minutes and rounds up to days of 1440. kMax is odd and so no
        // multiple of 1440, which gives the extra day. Rounding up by adding 1439 before dividing
        // would overflow here.
        QCOMPARE(wallet::graceDaysLeft(kMax), kMax / 1440 + 1);
    }

    // Minutes left are rounded up to whole days: 1440 is one day, 1441 is two, and a single minute
    // still reads as one day. From zero down the text changes to the ended one instead of showing
    // 0 or a negative number.
    void graceNotice_data()
    {
        QTest::addColumn<qint64>("minutesLeft");
        QTest::addColumn<QString>("days"); // "" : ended
        QTest::newRow("1440 min: 1 day") << qint64(1440) << "1";
        QTest::newRow("1441 min: 2 days") << qint64(1441) << "2";
        QTest::newRow("one minute") << qint64(1) << "1";
        QTest::newRow("ended") << qint64(0) << "";
        QTest::newRow("long over") << qint64(-3000) << "";
    }
    void graceNotice()
    {
        QFETCH(qint64, minutesLeft);
        QFETCH(QString, days);
        SparksPlan p = planIn(QStringLiteral("grace"));
        ServerWallet w = walletWith(0);
        w.graceDays = 3;
        // The end lies minutesLeft from now.
        p.graceStartedAt = kNow.addSecs(minutesLeft * 60 - 3 * 86400);
        w.plan = p;
        const auto notice = wallet::planNoticeFor(w, kNow);
        QVERIFY(notice);
        QCOMPARE(notice->state, QStringLiteral("grace"));
        // The key joins the state with the moment the grace began, so a grace that starts at
        // another time has another key and an earlier dismissal doesn't match it. The key stays
        // the same when the text moves from days left to ended.
        QCOMPARE(notice->key, QStringLiteral("grace:") + wallet::noticeMoment(*p.graceStartedAt));
        const QString plan = i18n::tr(QStringLiteral("sparks_plan_hosting_small"));
        const QString expected =
            days.isEmpty() ? i18n::trArgs(QStringLiteral("plan_notice_grace_ended"), {{QStringLiteral("plan"), plan}})
                           : i18n::trArgs(QStringLiteral("plan_notice_grace"),
                                          {{QStringLiteral("plan"), plan}, {QStringLiteral("days"), days}});
        QCOMPARE(notice->text, expected);
    }

    // The notice lasts for less than seven days, so exactly 7 * 86400 seconds ago is already too
    // old. A move that lies in the future, as a server clock running ahead would give, still shows
    // it.
    void movedNotice_data()
    {
        QTest::addColumn<qint64>("secsAgo");
        QTest::addColumn<bool>("shown");
        QTest::newRow("7 days ago: none") << qint64(7 * 86400) << false;
        QTest::newRow("6 d 23 h: shown") << qint64(6 * 86400 + 23 * 3600) << true;
        QTest::newRow("in the future") << qint64(-3600) << true;
    }
    void movedNotice()
    {
        QFETCH(qint64, secsAgo);
        QFETCH(bool, shown);
        ServerWallet w = walletWith(0);
        w.movedToFreeAt = kNow.addSecs(-secsAgo);
        const auto notice = wallet::planNoticeFor(w, kNow);
        QCOMPARE(notice.has_value(), shown);
        if (shown)
            QCOMPARE(notice->key, QStringLiteral("moved:") + wallet::noticeMoment(*w.movedToFreeAt));
        // A grace plan without its start falls through to the move.
        w.plan = planIn(QStringLiteral("grace"));
        // The result must equal the one without a plan in each row, including the row where the
        // week is over and no notice is due at all.
        QCOMPARE(wallet::planNoticeFor(w, kNow).has_value(), shown);
    }

    // The moment is converted to UTC and written with three digits of milliseconds: 03:04:05.060
    // at one hour ahead of UTC becomes 02:04:05.060Z. Keys built from it therefore agree whatever
    // zone the time came in.
    void noticeMoment()
    {
        const QDateTime local(QDate(2026, 1, 2), QTime(3, 4, 5, 60), QTimeZone(3600));
        QCOMPARE(wallet::noticeMoment(local), QStringLiteral("2026-01-02T02:04:05.060Z"));
    }

    // The memory is a list in order of arrival, capped at 40 entries. Entries s0 to s39 fill it
    // without dropping any.
    void dismissals()
    {
        QStringList list;
        for (int i = 0; i < wallet::kMaxDismissed; ++i)
            list = wallet::withDismissal(list, QStringLiteral("s%1:grace:x").arg(i));
        QCOMPARE(list.size(), 40);
        // Dismissing a known key changes nothing: it is neither added twice nor moved to the end,
        // so it keeps its age.
        QCOMPARE(wallet::withDismissal(list, QStringLiteral("s5:grace:x")), list);
        // A 41st key pushes out the oldest, s0, which leaves s1 in front and the new key at the
        // end.
        const QStringList after = wallet::withDismissal(list, QStringLiteral("new"));
        QCOMPARE(after.size(), 40);
        QCOMPARE(after.first(), QStringLiteral("s1:grace:x"));
        QCOMPARE(after.last(), QStringLiteral("new"));
    }

    // The stored memory reads its texts in order and nothing else.
    void storedDismissals()
    {
        // Both a missing value and JSON of the wrong shape read as an empty memory, not as an
        // error.
        QCOMPARE(wallet::dismissalsFrom(std::nullopt), QStringList());
        QCOMPARE(wallet::dismissalsFrom(Json::object()), QStringList());
        // The number, the null and the nested array are skipped, and the "b" inside the array is
        // not pulled out. The texts around them survive in their order.
        QCOMPARE(wallet::dismissalsFrom(Json::array({"a:grace:x", 7, nullptr, Json::array({"b"}), "c:moved:y"})),
                 (QStringList{QStringLiteral("a:grace:x"), QStringLiteral("c:moved:y")}));
    }

    void historyRows_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("icon");
        QTest::addColumn<QString>("labelKey");
        QTest::newRow("gift") << "gift"
                              << "card_giftcard"
                              << "sparks_history_gift";
        // Gifts given and received share one label and differ only in the icon.
        QTest::newRow("gift_out") << "gift_out"
                                  << "volunteer_activism"
                                  << "sparks_history_gift";
        QTest::newRow("topup") << "topup"
                               << "add_card"
                               << "sparks_history_topup";
        QTest::newRow("brazle") << "brazle"
                                << "rocket_launch"
                                << "sparks_history_brazle";
        QTest::newRow("quest") << "quest"
                               << "flag"
                               << "sparks_history_quest";
        QTest::newRow("quorin_world_win") << "quorin_world_win"
                                          << "emoji_events"
                                          << "sparks_history_quorin_win";
        QTest::newRow("purchase") << "purchase"
                                  << "storefront"
                                  << "sparks_history_purchase";
        QTest::newRow("refund") << "refund"
                                << "undo"
                                << "sparks_history_refund";
        QTest::newRow("chargeback") << "chargeback"
                                    << "gavel"
                                    << "sparks_history_chargeback";
        QTest::newRow("dispute_won") << "dispute_won"
                                     << "verified"
                                     << "sparks_history_dispute_won";
        QTest::newRow("admin") << "admin"
                               << "support_agent"
                               << "sparks_history_admin";
        QTest::newRow("starter") << "starter"
                                 << "celebration"
                                 << "sparks_history_starter";
        // A type the client doesn't know gets a general icon and label, so a new kind of entry
        // from the server still makes a readable row.
        QTest::newRow("unknown") << "mystery"
                                 << "tune"
                                 << "sparks_history_other";
    }
    void historyRows()
    {
        QFETCH(QString, type);
        QFETCH(QString, icon);
        QFETCH(QString, labelKey);
        SparksHistorySource s;
        s.type = type;
        // The plan is set for every type, yet only the brazle label names it. The other labels
        // must come out as their plain text.
        s.plan = QStringLiteral("hosting_small");
        QCOMPARE(wallet::historyIconFor(type), icon);
        const QString label =
            type == u"brazle"
                ? i18n::trArgs(labelKey,
                               {{QStringLiteral("plan"), i18n::tr(QStringLiteral("sparks_plan_hosting_small"))}})
                : i18n::tr(labelKey);
        QCOMPARE(wallet::historyLabelFor(s), label);
        QVERIFY(!label.isEmpty() && label != labelKey); // every key has its English text
    }

    // The flag passed to historyRowFor tells whose history is shown: false for the server's, true
    // for the user's own. The same gift reads differently in each.
    void historyRowText()
    {
        SparksHistoryItem gift;
        gift.id = 7;
        gift.delta = 40;
        gift.source.type = QStringLiteral("gift");
        const wallet::HistoryRow server = wallet::historyRowFor(gift, false, QStringLiteral("today"));
        // The gift names no giver, so the server's row falls back to "a supporter" as its title
        // and moves the label into the subtitle before the date. In the user's own history the
        // label is the title and the date stands alone.
        QCOMPARE(server.title, i18n::tr(QStringLiteral("sparks_history_a_supporter")));
        QCOMPARE(server.subtitle, i18n::tr(QStringLiteral("sparks_history_gift")) + QStringLiteral(" · today"));
        QCOMPARE(server.amount, QStringLiteral("+40"));
        QCOMPARE(server.tone, wallet::Tone::positive);
        const wallet::HistoryRow mine = wallet::historyRowFor(gift, true, QStringLiteral("today"));
        QCOMPARE(mine.title, i18n::tr(QStringLiteral("sparks_history_gift")));
        QCOMPARE(mine.subtitle, QStringLiteral("today"));

        SparksHistoryItem out;
        out.delta = -25;
        out.source.type = QStringLiteral("gift_out");
        const wallet::HistoryRow gone = wallet::historyRowFor(out, true, QStringLiteral("now"));
        // A gift to a server whose name is not known gets the server-gone title.
        QCOMPARE(gone.title, i18n::tr(QStringLiteral("sparks_history_server_gone")));
        // The minus is the sign U+2212, not the ASCII hyphen that QString::number would write, so
        // the text can't be compared with a plainly formatted number.
        QCOMPARE(gone.amount, QString(QChar(0x2212)) + QStringLiteral("25"));
        QCOMPARE(gone.tone, wallet::Tone::negative);

        SparksHistorySource bought;
        bought.type = QStringLiteral("purchase");
        // A purchase with an item name uses a different key from the bare purchase label tested
        // above.
        bought.itemName = QStringLiteral("Banner");
        QCOMPARE(wallet::historyLabelFor(bought), i18n::trArgs(QStringLiteral("sparks_history_purchase_item"),
                                                               {{QStringLiteral("item"), QStringLiteral("Banner")}}));
        SparksHistorySource unknownPlan;
        unknownPlan.type = QStringLiteral("brazle");
        unknownPlan.plan = QStringLiteral("mystery_plan");
        unknownPlan.debt = true;
        // A plan without a translation appears under its raw name instead of leaving a gap in the
        // label.
        QVERIFY(wallet::historyLabelFor(unknownPlan).contains(QStringLiteral("mystery_plan")));
    }

    void zeroDeltaIsNeutral()
    {
        QCOMPARE(wallet::historyAmount(0), QStringLiteral("0"));
        QCOMPARE(wallet::historyTone(0), wallet::Tone::zero);
        // The smallest qint64 has no positive counterpart, so taking its absolute value would
        // overflow. The first character is cut from both texts because the two minus signs differ;
        // the digits must match.
        QCOMPARE(wallet::historyAmount(std::numeric_limits<qint64>::min()).mid(1),
                 QString::number(std::numeric_limits<qint64>::min()).mid(1));
    }

    void cacheOnTheClock()
    {
        qint64 nowMs = 1'000'000;
        // The clock reads nowMs by reference, so the test moves time just by adding to it, without
        // waiting.
        Clock clock([&nowMs] { return nowMs; });
        int asked = 0;
        bool fail = true;
        PlanWallets wallets(clock, [&](QString) -> QCoro::Task<ServerWallet> {
            ++asked;
            // A throwing fetch must reach the caller as an empty result, not as an exception. The
            // flag is read at each fetch, so clearing it later affects only the next one.
            if (fail)
                throw std::runtime_error("down");
            co_return walletWith(5);
        });
        QVERIFY(!await(wallets.wallet(QStringLiteral("s1"))));
        fail = false;
        nowMs += 599'000;
        QVERIFY(!await(wallets.wallet(QStringLiteral("s1")))); // the failure is held too
        QCOMPARE(asked, 1);
        // Together with the 599 s this makes exactly 600 s, the age at which an entry, failed or
        // not, is no longer used.
        nowMs += 1'000;
        QCOMPARE(await(wallets.wallet(QStringLiteral("s1")))->balance, 5); // 600 s: fetched
        QCOMPARE(asked, 2);
        QVERIFY(await(wallets.wallet(QStringLiteral("s1"))));
        QCOMPARE(asked, 2);
        // The second argument forces a fetch although the entry is fresh.
        QVERIFY(await(wallets.wallet(QStringLiteral("s1"), true)));
        QCOMPARE(asked, 3);
        // Entries are kept by session id, so s2 gets its own fetch while s1 is still cached.
        QVERIFY(await(wallets.wallet(QStringLiteral("s2"))));
        QCOMPARE(asked, 4);
    }

    // A fetch that answers after its session's cache went stores nothing and still answers.
    void answerAfterTheCacheWent()
    {
        Clock clock([] { return qint64(1'000); });
        Gate gate;
        auto wallets = std::make_unique<PlanWallets>(clock, [&gate](QString) -> QCoro::Task<ServerWallet> {
            co_await qCoro(&gate, &Gate::released);
            // Nothing captured is used after the wait, so the body doesn't depend on the lambda
            // still existing when it resumes.
            co_return walletWith(9);
        });
        // A QCoro task starts running when it is called, so the fetch is already waiting at the
        // gate when this returns.
        auto pending = wallets->wallet(QStringLiteral("s1"));
        // The cache must go before the gate opens. The other way round the answer would arrive
        // while the cache still exists, and the case would not be tested.
        wallets.reset();
        gate.release();
        QCOMPARE(await(std::move(pending))->balance, 9);
    }
};

VEBRIN_TEST(TestWalletRules)
#include "wallet_rules_test.moc"
