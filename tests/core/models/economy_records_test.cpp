// Rewards, reward catalogue items, grants, rules, quest progress and community quests.
#include <QtTest>

#include "core/models/rewards.h"
#include "test_registry.h"

namespace {
// Fixtures are written with single quotes (moc misreads JSON inside raw string literals).
Json parsedEconomyRecords(QByteArray text)
{
    return Json::parse(text.replace('\'', '"').toStdString());
}

QStringList itemIds(const QList<RewardGrant> &grants)
{
    QStringList out;
    for (const RewardGrant &g : grants)
        out << g.itemId();
    return out;
}
} // namespace

class TestEconomyRecords : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults()
    {
        const Rewards r = Rewards::fromJson(Json::object());
        QVERIFY(r.items().isEmpty() && r.owned().isEmpty() && r.rules().isEmpty());
        QVERIFY(!r.wornHatId() && !r.wornWeaponId() && !r.wornBannerId() && !r.wornVehicleId());
        QCOMPARE(r.streakDays(), 0);
        QVERIFY(r.collectionPublic());
        QCOMPARE(r.unseenCount(), 0);
        QVERIFY(r.onboarded());
        QVERIFY(r.progress().isEmpty());
        QVERIFY(!r.inQuorinKingdom());
        QVERIFY(!r.kingsSwordVariantFromCatalog());
    }

    void rules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL, or a probe of the parsed record (see rules())
        QTest::newRow("vehicle prefix removed")
            << QByteArray("{'worn_vehicle_id':'vehicle:jetski'}") << "vehicle=jetski";
        QTest::newRow("bare vehicle kept") << QByteArray("{'worn_vehicle_id':'buggy'}") << "vehicle=buggy";
        QTest::newRow("empty vehicle none") << QByteArray("{'worn_vehicle_id':''}") << "vehicle=-";
        QTest::newRow("numeric vehicle none") << QByteArray("{'worn_vehicle_id':5}") << "vehicle=-";
        QTest::newRow("hat number fails") << QByteArray("{'worn_hat_id':5}") << "FAIL";
        QTest::newRow("streak real fails") << QByteArray("{'streak_days':3.0}") << "FAIL";
        QTest::newRow("unseen text fails") << QByteArray("{'unseen_count':'2'}") << "FAIL";
        QTest::newRow("public missing") << QByteArray("{}") << "public=1";
        QTest::newRow("public null") << QByteArray("{'collection_public':null}") << "public=1";
        QTest::newRow("public false") << QByteArray("{'collection_public':false}") << "public=0";
        QTest::newRow("public text") << QByteArray("{'collection_public':'false'}") << "public=1";
        QTest::newRow("onboarded false") << QByteArray("{'onboarded':false}") << "onboarded=0";
        QTest::newRow("owned text skipped") << QByteArray("{'owned':['x',{'item_id':'i1'}]}") << "owned=1";
        QTest::newRow("owned object skipped") << QByteArray("{'owned':{'item_id':'i1'}}") << "owned=0";
        QTest::newRow("granted_at number fails") << QByteArray("{'owned':[{'item_id':'i','granted_at':5}]}") << "FAIL";
        QTest::newRow("rule sparks cut") << QByteArray("{'rules':[{'sparks':2.7,'is_enabled':null}]}") << "sparks=2";
        QTest::newRow("rule sparks text fails") << QByteArray("{'rules':[{'sparks':'2'}]}") << "FAIL";
        QTest::newRow("item sort real fails") << QByteArray("{'items':[{'sort_order':1.5}]}") << "FAIL";
        QTest::newRow("item description number fails") << QByteArray("{'items':[{'description':1}]}") << "FAIL";
        QTest::newRow("progress members")
            << QByteArray("{'progress':{'q1':{'current':2,'target':5},'q2':7}}") << "progress=q1:2/5";
        QTest::newRow("progress not object") << QByteArray("{'progress':[1]}") << "progress=";
        QTest::newRow("progress text fails") << QByteArray("{'progress':{'q':{'current':'2'}}}") << "FAIL";
    }
    void rules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, Rewards::fromJson(parsedEconomyRecords(input)));
            return;
        }
        const Rewards r = Rewards::fromJson(parsedEconomyRecords(input));
        const QString probe = outcome.section(u'=', 0, 0);
        QString got;
        if (probe == u"vehicle")
            got = r.wornVehicleId().value_or(QStringLiteral("-"));
        else if (probe == u"public")
            got = QString::number(r.collectionPublic());
        else if (probe == u"onboarded")
            got = QString::number(r.onboarded());
        else if (probe == u"owned")
            got = QString::number(r.owned().size());
        else if (probe == u"sparks") {
            got = QString::number(r.rules().at(0).sparks());
            QVERIFY(r.rules().at(0).isEnabled());
        } else if (probe == u"progress") {
            QStringList parts;
            for (auto it = r.progress().cbegin(); it != r.progress().cend(); ++it)
                parts << QStringLiteral("%1:%2/%3").arg(it.key()).arg(it->current).arg(it->target);
            got = parts.join(u',');
        }
        QCOMPARE(probe + u'=' + got, outcome);
    }

    void catalogueAndOwnership()
    {
        const Rewards r = Rewards::fromJson(parsedEconomyRecords(
            "{'items':[{'id':'i1','kind':'hat','ref':'fedora','name':'Fedora','sort_order':2,'price_sparks':99.9},"
            "{'id':'i2','kind':'weapon','ref':'kings_sword','metadata':{'variant':'big'}},"
            "{'id':'i3','kind':'hat','ref':'crown','metadata':[1]},{'id':'i4','kind':'hat','ref':'fedora'},"
            "{'id':'i5','kind':'vehicle','ref':'jetski'}],"
            "'owned':[{'item_id':'i1','kind':'hat','ref':'fedora','is_new':true},"
            "{'item_id':'i2','kind':'weapon','ref':'kings_sword','source':'quorin_kingdom'},"
            "{'item_id':'i9','kind':'hat','ref':'santa','is_new':true,'note':'gift'},"
            "{'item_id':'i1','kind':'hat','ref':'fedora','name':'again'}]}"));
        const RewardItem &fedora = r.items().at(0);
        QCOMPARE(fedora.rarity(), QStringLiteral("common"));
        QCOMPARE(fedora.sortOrder(), 2);
        QCOMPARE(fedora.priceSparks(), std::optional<qint64>(99));
        QVERIFY(r.items().at(2).metadata().is_object() && r.items().at(2).metadata().empty());
        QVERIFY(!r.items().at(2).variant());
        QCOMPARE(r.kingsSwordVariantFromCatalog(), std::optional<QString>(QStringLiteral("big")));

        // Catalogue order; a ref the catalogue has twice is listed twice; owned refs missing from it are not.
        QCOMPARE(r.ownedHatRefs(), (QStringList{QStringLiteral("fedora"), QStringLiteral("fedora")}));
        QCOMPARE(r.ownedWeaponRefs(), QStringList{QStringLiteral("kings_sword")});
        QVERIFY(r.ownedVehicleRefs().isEmpty());
        QCOMPARE(r.ownedByItemId().value(QStringLiteral("i1")).name(), QStringLiteral("again"));
        QCOMPARE(r.ownedByItemId().size(), 3);
        QCOMPARE(itemIds(r.unseen()), (QStringList{QStringLiteral("i9"), QStringLiteral("i1")}));
        QCOMPARE(r.unseen().at(0).note(), std::optional<QString>(QStringLiteral("gift")));
        QVERIFY(r.inQuorinKingdom());

        const Rewards plain =
            Rewards::fromJson(parsedEconomyRecords("{'items':[{'ref':'kings_sword','metadata':{'variant':''}}]}"));
        QVERIFY(!plain.kingsSwordVariantFromCatalog());
    }

    void communityQuests_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("outcome"); // FAIL or "item|done|progress"
        QTest::newRow("camel key wins") << QByteArray("{'itemId':'a','item_id':'b','done':true}") << "a|1|-";
        QTest::newRow("null camel key") << QByteArray("{'itemId':null,'item_id':'b'}") << "b|0|-";
        QTest::newRow("progress object") << QByteArray("{'progress':{'current':1.9,'target':3}}") << "|0|1/3";
        QTest::newRow("progress not object") << QByteArray("{'progress':5,'done':'true'}") << "|0|-";
        QTest::newRow("item id number fails") << QByteArray("{'item_id':5}") << "FAIL";
        QTest::newRow("trigger flag fails") << QByteArray("{'trigger':true}") << "FAIL";
    }
    void communityQuests()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, outcome);
        if (outcome == u"FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, CommunityQuest::fromJson(parsedEconomyRecords(input)));
            return;
        }
        const CommunityQuest q = CommunityQuest::fromJson(parsedEconomyRecords(input));
        const QString progress = q.progress()
                                     ? QStringLiteral("%1/%2").arg(q.progress()->current).arg(q.progress()->target)
                                     : QStringLiteral("-");
        QCOMPARE(QStringLiteral("%1|%2|%3").arg(q.itemId()).arg(int(q.done())).arg(progress), outcome);
    }

    void rewardRules()
    {
        const RewardRule rule = RewardRule::fromJson(parsedEconomyRecords(
            "{'trigger':'first_message','item_id':'i1','is_enabled':false,'category':'','game':'chess'}"));
        QVERIFY(!rule.isEnabled());
        QVERIFY(!rule.category());
        QCOMPARE(rule.game(), std::optional<QString>(QStringLiteral("chess")));
        QCOMPARE(rule.trigger(), QStringLiteral("first_message"));
    }
};
VEBRIN_TEST(TestEconomyRecords)

#include "economy_records_test.moc"
