// Who pays for a pet's pack and which packs are on offer: the member's balance against the
// cheapest pack, the server wallet's hosting reserve, a hosting refusal, loads still running or
// failed. Where the pet may be called to (candidates and permission bits), the voice counts, and
// the texts of a refused visit.
#include <QtTest>

#include "core/api/api_errors.h"
#include "core/l10n/translations.h"
#include "core/pets/pet_feed_rules.h"
#include "core/pets/pet_summon_rules.h"
#include "test_registry.h"

// Checks the rules that decide who pays for a pet's food and where the pet may be called, without
// a server or a window. Small builders make wallets, feed inputs and channels; petFeedChoice()
// then turns one set of inputs into a payer, a selected pack and the flags the tables compare. The
// summon tests follow a channel list through two filters, first petSummonCandidates() and then
// petSummonPlaces() with one permission value per candidate. The visit refusals are compared
// through their translation keys, so most rows do not repeat the wording.
Q_DECLARE_METATYPE(PetFeedInputs)

namespace {

// With a plan, the wallet must keep 7 days at 10 Sparks plus the debt of 0, which is 70. Several
// rows below rest on that number. Without a plan nothing is held back.
ServerWallet walletOf(qint64 balance, bool plan)
{
    ServerWallet wallet;
    wallet.balance = balance;
    if (plan) {
        SparksPlan p;
        p.state = QStringLiteral("active");
        p.dailyCost = 10;
        p.debt = 0;
        wallet.plan = p;
        wallet.minStartDays = 7;
    }
    return wallet;
}

// An empty `mine` or `wallet` means that the amount is not known yet, which the rules treat
// differently from a balance of 0. The payer, the pack and the refusal keep their defaults until a
// row sets them.
PetFeedInputs inputs(std::optional<qint64> mine, bool right, std::optional<ServerWallet> wallet = std::nullopt)
{
    PetFeedInputs in;
    in.packs = PetPack::defaults();
    in.mine = mine;
    in.canFeedServer = right;
    in.wallet = std::move(wallet);
    return in;
}

// Asks packEnabled() about each pack and joins the accepted ids in list order, so one string such
// as "snack,meal" shows both what is on offer and what is not.
QString enabledPacks(const PetFeedInputs &in, const PetFeedChoice &choice)
{
    QStringList out;
    for (const PetPack &pack : in.packs)
        if (choice.packEnabled(in, pack))
            out << pack.id;
    return out.join(QLatin1Char(','));
}

// Builds the channel through its JSON reader. `access` has three states: true, false, and absent,
// where the key is left out altogether. The last one lets candidatesAndPlaces() show that a
// channel without the key is still a candidate.
Channel channelOf(const char *id, const char *type, bool thread = false, std::optional<bool> access = std::nullopt)
{
    Json object{{"id", id}, {"name", id}, {"type", type}};
    if (thread)
        object["parent_channel_id"] = "root";
    if (access)
        object["has_access"] = *access;
    return Channel::fromJson(object);
}

} // namespace

class TestPetFeedRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void reserve_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<qint64>("reserve");
        // Seven days at 10 plus the debt of 5 makes 75. Grace and cancelled plans hold back the
        // same amount, while a lapsed one holds back nothing, not even the debt.
        QTest::newRow("active") << "active" << qint64(75);
        QTest::newRow("grace") << "grace" << qint64(75);
        QTest::newRow("cancelled") << "cancelled" << qint64(75);
        QTest::newRow("lapsed") << "lapsed" << qint64(0);
    }
    void reserve()
    {
        QFETCH(QString, state);
        QFETCH(qint64, reserve);
        // The balance is 0 and the expected reserve still 75: the reserve says what must stay in
        // the wallet, not what is there.
        ServerWallet wallet = walletOf(0, true);
        wallet.plan->state = state;
        wallet.plan->debt = 5;
        QCOMPARE(petWalletReserve(wallet), reserve);
        QCOMPARE(petWalletReserve(walletOf(100, false)), qint64(0));
    }

    // A server's answer may carry any whole amount: a reserve past the largest one is the largest
    // (the wallet never covers a price out of it), one below nothing is nothing, and a price taken
    // from a balance far below nothing does not wrap round into one that covers it.
    void reserveOutOfRange()
    {
        constexpr qint64 kMost = std::numeric_limits<qint64>::max();
        ServerWallet wallet = walletOf(kMost, true);
        // Seven times half the largest qint64 does not fit, and signed overflow is undefined in
        // C++, so the product has to be capped before it is used.
        wallet.plan->dailyCost = kMost / 2;
        QCOMPARE(petWalletReserve(wallet), kMost);
        PetFeedInputs in = inputs(0, true, wallet);
        // The balance equals the capped reserve, so nothing is left and even a price of 1 is not
        // covered.
        QVERIFY(!petServerCovers(in, 1));
        QVERIFY(petServerRefuses(in, 1));
        wallet.plan->dailyCost = 1;
        // Seven days at 1 plus this debt is far below zero. A negative reserve would add to what
        // the wallet may spend, so it must come out as 0.
        wallet.plan->debt = -kMost;
        QCOMPARE(petWalletReserve(wallet), qint64(0));
        wallet.plan->debt = 0;
        // The balance is about -4.6e18 and the price about 9.2e18, so their difference lies below
        // the smallest qint64. A plain subtraction could wrap round to a large positive rest.
        wallet.balance = -(kMost / 2);
        in = inputs(0, true, wallet);
        QVERIFY(!petServerCovers(in, kMost));
        QVERIFY(petServerRefuses(in, kMost));
    }

    void choice_data()
    {
        // A whole set of inputs travels as one column, which is why the type is declared as a
        // metatype above.
        QTest::addColumn<PetFeedInputs>("in");
        QTest::addColumn<QString>("enabled");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<bool>("payerServer");
        QTest::addColumn<bool>("nobodyPays");
        QTest::addColumn<bool>("refused");

        // Own Sparks of 7: only the snack; the default meal falls back to it.
        QTest::newRow("balance 7") << inputs(7, false) << "snack"
                                   << "snack" << false << false << false;
        // 3 without the right: nobody pays, nothing on offer.
        QTest::newRow("balance 3, no right") << inputs(3, false) << ""
                                             << "" << false << true << false;
        // Still loading the balance: nothing for own Sparks.
        QTest::newRow("balance loading") << inputs(std::nullopt, false) << ""
                                         << "" << false << false << false;
        // A failed load and a running one both leave the balance empty; mineFailed tells them
        // apart. After a failure every pack stays on offer, whereas the loading row offers none.
        PetFeedInputs failed = inputs(std::nullopt, false);
        failed.mineFailed = true;
        QTest::newRow("balance failed: may try") << failed << "snack,meal,feast"
                                                 << "meal" << false << false << false;
        // The wallet of 120 keeps 70: the feast leaves 95.
        PetFeedInputs w120 = inputs(3, true, walletOf(120, true));
        // Of 120 Sparks 70 stay, so 50 can be spent and every pack fits. The member's own 3 do not
        // buy even the snack, so the server becomes the payer although nobody tapped its row.
        QTest::newRow("wallet 120") << w120 << "snack,meal,feast"
                                    << "meal" << true << false << false;
        // Of 90 Sparks 20 can be spent. The feast takes 25, as the step from 120 to 95 above
        // shows, so the requested feast gives way to the meal.
        PetFeedInputs w90 = inputs(3, true, walletOf(90, true));
        w90.pack = QStringLiteral("feast");
        QTest::newRow("wallet 90: no feast") << w90 << "snack,meal"
                                             << "meal" << true << false << false;
        // 72 leaves less than 70 even after the snack: refused, own Sparks pay.
        QTest::newRow("wallet 72") << inputs(30, true, walletOf(72, true)) << "snack,meal,feast"
                                   << "meal" << false << false << true;
        // The server tapped while it cannot pay: back to own Sparks.
        PetFeedInputs tapped = inputs(30, true, walletOf(72, true));
        // The tap is a wish, not a decision: only 2 of the 72 Sparks are free, so the choice goes
        // back to the member and still reports the refusal.
        tapped.payer = PetFeedPayer::server;
        QTest::newRow("server tapped while dimmed") << tapped << "snack,meal,feast"
                                                    << "meal" << false << false << true;
        // The right, the wallet still loading: not nobody.
        QTest::newRow("wallet pending") << inputs(3, true) << ""
                                        << "" << false << false << false;
        // With no plan there is no reserve, and 500 would cover every pack. The refusal already
        // received outweighs that sum, so the member's own 8 Sparks pay, and they reach only the
        // snack.
        PetFeedInputs hosting = inputs(8, true, walletOf(500, false));
        hosting.refused = PetFeedRefusal{std::nullopt, std::optional<qint64>(40)};
        QTest::newRow("hosting refusal") << hosting << "snack"
                                         << "snack" << false << false << true;
    }
    void choice()
    {
        QFETCH(PetFeedInputs, in);
        QFETCH(QString, enabled);
        QFETCH(QString, selected);
        QFETCH(bool, payerServer);
        QFETCH(bool, nobodyPays);
        QFETCH(bool, refused);
        // The choice is worked out from the inputs alone, so a changed input needs a new call, as
        // bothPayThenRowsTap() does after setting the payer.
        const PetFeedChoice c = petFeedChoice(in);
        QCOMPARE(enabledPacks(in, c), enabled);
        // An empty column stands for no selected pack, which the rows with nothing on offer
        // expect.
        QCOMPARE(c.selected ? c.selected->id : QString(), selected);
        QCOMPARE(c.payer == PetFeedPayer::server, payerServer);
        QCOMPARE(c.nobodyPays, nobodyPays);
        QCOMPARE(c.refused, refused);
        // The cheapest pack is known even when none can be paid for. Reading it without a check
        // relies on the pack list not being empty, which holds for the default packs.
        QCOMPARE(c.cheapest->id, QStringLiteral("snack"));
    }

    void bothPayThenRowsTap()
    {
        // Both sides can pay here: 50 own Sparks, and 300 less the reserve of 70 in the wallet.
        // With both able, the member's row is the selected one until the payer is set to the
        // server.
        PetFeedInputs in = inputs(50, true, walletOf(300, true));
        PetFeedChoice c = petFeedChoice(in);
        QVERIFY(c.mineRowTappable());
        QVERIFY(c.mineRowSelected());
        in.payer = PetFeedPayer::server;
        c = petFeedChoice(in);
        QVERIFY(c.serverRowSelected() && !c.mineRowSelected());
        // Equal prices: the first is the cheapest and the first of the dearest.
        in.packs = {PetPack{"a", 5, 1}, PetPack{"b", 5, 2}};
        // No pack has this id, so the selection must fall back instead of staying empty. Both
        // packs cost 5, which the wallet covers, and the tie is settled by list order.
        in.pack = QStringLiteral("none");
        c = petFeedChoice(in);
        QCOMPARE(c.cheapest->id, QStringLiteral("a"));
        QCOMPARE(c.selected->id, QStringLiteral("a"));
    }
};

// The rules work on plain channels and permission numbers. A permission value may be missing
// because its lookup failed, and that must not remove a channel from the list.
class TestPetSummonRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void mayCallTo_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("bits");
        QTest::addColumn<bool>("kept");
        // The rows show the bits: 0x1 is view and 0x2 is send, so 0x3 holds both. In the voice
        // rows 0x81 is view plus connect at 0x80, and 0x40 is administrator.
        QTest::newRow("text view+send") << "text" << qint64(0x3) << true;
        QTest::newRow("text view only") << "text" << qint64(0x1) << false;
        QTest::newRow("text send only") << "text" << qint64(0x2) << false;
        QTest::newRow("voice view+connect") << "voice" << qint64(0x81) << true;
        // Send does not stand in for connect: 0x3 is enough for a text channel and not for a voice
        // channel.
        QTest::newRow("voice view+send, no connect") << "voice" << qint64(0x3) << false;
        // The administrator bit is enough alone, without the view bit, for both channel types.
        QTest::newRow("voice administrator") << "voice" << qint64(0x40) << true;
        QTest::newRow("text administrator") << "text" << qint64(0x40) << true;
        QTest::newRow("nothing") << "voice" << qint64(0) << false;
    }
    void mayCallTo()
    {
        QFETCH(QString, type);
        QFETCH(qint64, bits);
        QFETCH(bool, kept);
        // The temporary byte array lives until the end of this full statement, so the pointer
        // stays valid while channelOf() reads it. Keeping the pointer in a variable for later
        // would leave it dangling.
        const Channel channel = channelOf("c", type.toLatin1().constData());
        QCOMPARE(petMayCallTo(channel, bits), kept);
        QVERIFY(petMayCallTo(channel, std::nullopt)); // a failed lookup keeps it
    }

    void candidatesAndPlaces()
    {
        // Two of the five must go: "th" because it is a thread and "shut" because its access is
        // false. The others stay in their order.
        const QList<Channel> all = {channelOf("t1", "text"), channelOf("th", "text", true),
                                    channelOf("shut", "voice", false, false), channelOf("v1", "voice"),
                                    channelOf("open", "text", false, true)};
        const QList<Channel> candidates = petSummonCandidates(all);
        QStringList ids;
        for (const Channel &c : candidates)
            ids << c.id();
        QCOMPARE(ids, (QStringList{"t1", "v1", "open"}));
        // Values are matched to candidates by position: t1 gets 0x1, view without send, and is
        // dropped; v1 has no value and stays; open gets 0x3 and stays. Values lined up with the
        // unfiltered list would be applied to the wrong channels.
        const QList<Channel> places = petSummonPlaces(candidates, {qint64(0x1), std::nullopt, qint64(0x3)});
        ids.clear();
        for (const Channel &c : places)
            ids << c.id();
        QCOMPARE(ids, (QStringList{"v1", "open"}));
    }

    void voiceCounts()
    {
        QHash<QString, QList<Json>> presence;
        presence.insert("v1", {Json{{"user_id", "a"}}, Json{{"user_id", "b"}}});
        // A voice channel with nobody in it gets no entry, rather than an entry of 0.
        presence.insert("v2", {});
        presence.insert("v3", {Json{{"user_id", "c"}}});
        const QHash<QString, int> counts = petVoiceCounts(presence);
        QCOMPARE(counts.value("v1"), 2);
        // Tested with contains(), because value() returns 0 for a missing key as well and could
        // not tell the two apart.
        QVERIFY(!counts.contains("v2"));
        QCOMPARE(counts.value("v3"), 1);
        // A count of 1 must pick the singular wording, even though it is passed as text.
        QCOMPARE(i18n::trArgs(QStringLiteral("pet_summon_talking"), {{QStringLiteral("count"), QStringLiteral("1")}}),
                 QStringLiteral("1 person talking"));
    }

    void visitRefusals_data()
    {
        QTest::addColumn<qint64>("status");
        QTest::addColumn<QString>("error");
        // The expected translation key; an empty one means that petVisitRefusal() has no text of
        // its own for the failure.
        QTest::addColumn<QString>("key");
        QTest::newRow("busy") << qint64(409) << "busy"
                              << "pet_visit_busy";
        QTest::newRow("same server") << qint64(409) << "same_server"
                                     << "pet_visit_same_server";
        QTest::newRow("closed") << qint64(409) << "visits_closed"
                                << "pet_visit_closed";
        QTest::newRow("not asked") << qint64(409) << "not_asked"
                                   << "pet_visit_request_gone";
        QTest::newRow("not yours") << qint64(409) << "not_yours"
                                   << "pet_visit_not_yours";
        // Any error text will do with a 403, while a 409 needs a code the rules know; the next row
        // shows an unknown one giving nothing.
        QTest::newRow("other 403") << qint64(403) << "Missing permission"
                                   << "pet_visit_forbidden";
        QTest::newRow("other 409") << qint64(409) << "whatever"
                                   << "";
        QTest::newRow("500") << qint64(500) << "boom"
                             << "";
    }
    void visitRefusals()
    {
        QFETCH(qint64, status);
        QFETCH(QString, error);
        QFETCH(QString, key);
        const QString text =
            petVisitRefusal(std::make_exception_ptr(ApiException(status, error)), QStringLiteral("Miso"));
        QCOMPARE(text,
                 key.isEmpty() ? QString() : i18n::trArgs(key, {{QStringLiteral("name"), QStringLiteral("Miso")}}));
        // The comparison above takes its expected text from the same translation table. If a
        // missing entry came back as its own key, both sides would agree, so the text is also
        // required to differ from the key.
        if (!key.isEmpty())
            QVERIFY(!text.isEmpty() && text != key);
        // Not a server's refusal: nothing.
        QVERIFY(petVisitRefusal(std::make_exception_ptr(NetworkException("down")), "Miso").isEmpty());
    }
};

VEBRIN_TEST(TestPetFeedRules)
VEBRIN_TEST(TestPetSummonRules)
#include "pet_feed_rules_test.moc"
