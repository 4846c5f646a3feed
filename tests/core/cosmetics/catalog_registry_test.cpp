// The catalogue records and what the registry takes in: references by kind and id, hat bonuses,
// collection weapons, vehicle reward ids, the "banners_changed" frame, bot clan answers and the
// king's sword variant.
#include <QtTest>

#include "core/base/json.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "test_registry.h"

using namespace cosmetics;

namespace {
// Checks the fixed cosmetics tables and the registry that remembers what users wear. The first
// class looks records up by id and compares them with known values, including what unknown or
// missing ids yield. The second feeds a WornCosmetics with single values, frames and bot answers,
// then reads the result back through its getters. Each of those tests builds its own registry, so
// nothing carries over between them. The JSON helper turns literal text into the input for frames
// and answers.
Json jsonOf(const char *text)
{
    // Text that does not parse becomes a null Json, so a typo in a literal shows up as an ignored
    // frame rather than as a parse error.
    return json::parse(QByteArray(text)).value_or(Json());
}
} // namespace

// Covers the lookups over the constant tables. Ids such as "unicorn" stand for an item that no
// table holds.
class TestCosmeticsCatalog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void records()
    {
        // The counts are exact, so adding or removing a record means changing them here. The
        // banner count of 21 is also used as a divisor in manyBannersOneNotice.
        QCOMPARE(hatCatalog().size(), size_t(34));
        QCOMPARE(weaponCatalog().size(), size_t(14));
        QCOMPARE(vehicleCatalog().size(), size_t(8));
        QCOMPARE(bannerCatalog().size(), size_t(21));
        QCOMPARE(hatCatalog().front().id, QStringLiteral("fedora"));
        QCOMPARE(hatById(QStringLiteral("halo"))->seat.fit, HatFit::hover);
        QVERIFY(hatById(QStringLiteral("pumpkin"))->lowGrip);
        QVERIFY(hatById(QStringLiteral("beanie"))->tinted);
        QCOMPARE(weaponById(QStringLiteral("spear"))->baseScale, 1.12);
        // The fallback 0 differs from the expected colour, so a missing second colour fails the
        // comparison instead of reading an empty optional.
        QCOMPARE(bannerById(QStringLiteral("storm"))->colour2.value_or(0), QRgb(0xFFCFE3FF));
        QVERIFY(!bannerById(QStringLiteral("red"))->colour2);
        QVERIFY(bannerIsPlain(QStringLiteral("white")) && !bannerIsPlain(QStringLiteral("stripes")));
        QCOMPARE(vehicleById(QStringLiteral("jetski"))->image(), QStringLiteral("assets/vehicles/jetski.png"));
        QCOMPARE(textOf(HatRarity::legendary), QStringLiteral("HatRarity.legendary"));
        QCOMPARE(rarityColour(HatRarity::rare), QRgb(0xFF4C85FF));
        // A missing id and an unknown id both give no record, so callers can pass on an optional
        // id without checking it first.
        QVERIFY(!hatById(std::nullopt) && !weaponById(QStringLiteral("unicorn")));
    }

    void gearRefOf_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");    // "-" for none
        QTest::addColumn<QString>("rarity"); // "-" for none
        // Kinds are matched by exact case: "Hat" yields no reference although "hat" with the same
        // id does.
        QTest::newRow("capital kind") << "Hat"
                                      << "fedora"
                                      << "-"
                                      << "-";
        QTest::newRow("banners are no gear") << "banner"
                                             << "red"
                                             << "-"
                                             << "-";
        QTest::newRow("unknown hat") << "hat"
                                     << "unicorn"
                                     << "-"
                                     << "-";
        // A vehicle has a valid reference but no rarity, which sets it apart from the rows above,
        // where the reference itself is missing.
        QTest::newRow("vehicle") << "vehicle"
                                 << "cruiser"
                                 << "vehicle:cruiser"
                                 << "-";
        QTest::newRow("hat") << "hat"
                             << "fedora"
                             << "hat:fedora"
                             << "common";
        QTest::newRow("weapon") << "weapon"
                                << "katana"
                                << "weapon:katana"
                                << "rare";
    }
    void gearRefOf()
    {
        QFETCH(QString, kind);
        QFETCH(QString, id);
        QFETCH(QString, key);
        QFETCH(QString, rarity);
        const auto ref = GearRef::of(kind, id);
        QCOMPARE(ref ? ref->key() : QStringLiteral("-"), key);
        // Two things can be absent here, the reference and its rarity. Both are shown as "-", and
        // the key column tells which one it was.
        QCOMPARE(ref && ref->rarity() ? nameOf(*ref->rarity()) : QStringLiteral("-"), rarity);
        // Building a GearRef directly skips the catalogue check that GearRef::of makes. The name
        // of such an item falls back to its id.
        QCOMPARE((GearRef{GearKind::hat, QStringLiteral("unicorn")}).name(), QStringLiteral("unicorn"));
        QCOMPARE(GearRef::of(QStringLiteral("weapon"), QStringLiteral("katana")),
                 GearRef::of(QStringLiteral("weapon"), QStringLiteral("katana")));
    }

    void hatBonuses()
    {
        // An unknown hat gives an empty set of bonuses, not an error.
        QCOMPARE(hatStatsOf(QStringLiteral("unicorn")).toString(), QStringLiteral("HatStats()"));
        QVERIFY(hatStatsOf(QStringLiteral("unicorn")).entries().empty());
        const HatStats halo = hatStatsOf(QStringLiteral("halo"));
        QCOMPARE(halo.toString(), QStringLiteral("HatStats(health: 0.75, regen: 3.0)"));
        QCOMPARE(halo.entries().size(), size_t(2));
        // The order of the entries counts: health comes before regen, both here and in the text
        // form.
        QCOMPARE(halo.entries()[0].first, HatStatKind::health);
        QCOMPARE(hatStatsOf(QStringLiteral("fedora")).of(HatStatKind::armor), 0.75);
        // Equal values must hash alike, or a QHash or QSet would miss a key that is in it.
        QCOMPARE(qHash(halo), qHash(hatStatsOf(QStringLiteral("halo"))));
        QVERIFY(halo != hatStatsOf(QStringLiteral("fedora")));
    }

    void collectionAndIds()
    {
        // The sword enters the collection only with the flag set, the katana does without it, and
        // an unknown id stays out even with it.
        QVERIFY(!weaponInCollection(QStringLiteral("sword"), false));
        QVERIFY(weaponInCollection(QStringLiteral("katana"), false));
        QVERIFY(weaponInCollection(QStringLiteral("sword"), true));
        QVERIFY(!weaponInCollection(QStringLiteral("unicorn"), true));
        // The "vehicle:" prefix is taken off, and what remains must be a vehicle in the catalogue.
        QCOMPARE(resolveVehicle(Json("vehicle:jetski")).value_or(QString()), QStringLiteral("jetski"));
        QVERIFY(!resolveVehicle(Json("vehicle:unicorn")));
        QVERIFY(!resolveVehicle(Json("")));
        QCOMPARE(hatDisplayName(*hatById(QStringLiteral("top_hat"))), QStringLiteral("Top Hat"));
    }
};

// Covers what the registry keeps, replaces, clears or ignores. An unset value and an unknown one
// are told apart: bannerOf gives nothing for both, and bannerKnown separates them.
class TestWornRegistry : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Avatar addresses keep their owner until the map is full; then the oldest address goes.
    void avatarOwnersBounded()
    {
        WornCosmetics worn;
        const auto url = [](int i) { return QStringLiteral("https://cdn.example/a/%1.png").arg(i); };
        // The loop stores one address more than the limit, since it runs up to and including it.
        // Exactly one entry, that of u0, has to go.
        for (int i = 0; i <= WornCosmetics::kMaxAvatarOwners; ++i)
            worn.rememberAvatarUrl(QStringLiteral("u%1").arg(i), url(i));
        QVERIFY(!worn.avatarOwnerOf(url(0)));
        QCOMPARE(worn.avatarOwnerOf(url(1)), QStringLiteral("u1"));
        worn.rememberAvatarUrl(QStringLiteral("again"), url(1)); // a known address changes owner only
        QCOMPARE(worn.avatarOwnerOf(url(1)), QStringLiteral("again"));
        QCOMPARE(worn.avatarOwnerOf(url(WornCosmetics::kMaxAvatarOwners)),
                 QStringLiteral("u%1").arg(WornCosmetics::kMaxAvatarOwners));
        // An address without an owner is not stored. The index must lie beyond those used in the
        // loop, so this holds for a limit below 5000.
        worn.rememberAvatarUrl(QString(), url(5000));
        QVERIFY(!worn.avatarOwnerOf(url(5000)));
    }

    void bannersChangedFrame()
    {
        WornCosmetics worn;
        // u2 gets a banner first, so that the null in the frame has something to clear. Afterwards
        // u2 is known to wear none, which differs from never having been heard of.
        worn.rememberBanner(QStringLiteral("u2"), Json("blue"));
        worn.applyBannersChanged(jsonOf(R"({"type":"banners_changed","banners":{"u1":"red","u2":null}})"));
        QCOMPARE(worn.bannerOf(QStringLiteral("u1")).value_or(QString()), QStringLiteral("red"));
        QVERIFY(!worn.bannerOf(QStringLiteral("u2")));
        QVERIFY(worn.bannerKnown(QStringLiteral("u2")));

        // A missing list, an array and a string are not usable as banners; such a frame must leave
        // the earlier state as it was.
        for (const char *frame : {R"({"type":"banners_changed"})", R"({"banners":["u1"]})", R"({"banners":"x"})"}) {
            worn.applyBannersChanged(jsonOf(frame));
            QCOMPARE(worn.bannerOf(QStringLiteral("u1")).value_or(QString()), QStringLiteral("red"));
        }
    }

    void manyBannersOneNotice()
    {
        WornCosmetics worn;
        const quint64 before = worn.bannerChanges().value();
        Json banners = Json::object();
        // The remainder walks round the 21 catalogue records, so user 21 starts again at index 0
        // and user 49 gets index 7. The divisor must not exceed the catalogue size.
        for (int i = 0; i < 50; ++i)
            banners[QStringLiteral("u%1").arg(i).toStdString()] = bannerCatalog()[size_t(i % 21)].id.toStdString();
        worn.applyBannersChanged(Json{{"banners", banners}});
        QCOMPARE(worn.bannerChanges().value(), before); // delivered after the frame's work
        // QTRY_COMPARE runs the event loop until the counter has moved. The extra processEvents
        // after it gives a second, unwanted notice the chance to arrive before the count is
        // checked again.
        QTRY_COMPARE(worn.bannerChanges().value(), before + 1);
        QCoreApplication::processEvents();
        QCOMPARE(worn.bannerChanges().value(), before + 1);
        worn.applyBannersChanged(Json{{"banners", banners}}); // nothing new
        QCoreApplication::processEvents();
        QCOMPARE(worn.bannerChanges().value(), before + 1);
    }

    void botClans()
    {
        // The empty id in the middle shows that it is passed over without stopping b2 from being
        // handled. The last check of this test confirms that nothing was stored for it.
        const QStringList bots{QStringLiteral("b1"), QString(), QStringLiteral("b2")};
        WornCosmetics worn;
        worn.applyBotClans(bots,
                           jsonOf(R"({"b1":{"clan_tag":"NOX","worn_banner_id":"storm"},"b2":{"clan_tag":"abc"}})"));
        QCOMPARE(worn.clanOf(QStringLiteral("b1")).value_or(ClanTag{}).tag, QStringLiteral("NOX"));
        QCOMPARE(worn.bannerOf(QStringLiteral("b1")).value_or(QString()), QStringLiteral("storm"));
        // The tag "abc" in the answer is not accepted, so b2 ends up without a clan while "NOX" is
        // taken as it stands.
        QVERIFY(!worn.clanOf(QStringLiteral("b2")));

        // A broken answer keeps what is known.
        for (const char *clans : {"[]", "null", R"("clans")", "7"}) {
            worn.applyBotClans(bots, jsonOf(clans));
            QCOMPARE(worn.clanOf(QStringLiteral("b1")).value_or(ClanTag{}).tag, QStringLiteral("NOX"));
            QCOMPARE(worn.bannerOf(QStringLiteral("b1")).value_or(QString()), QStringLiteral("storm"));
        }
        // An object without the bot clears it.
        worn.applyBotClans(bots, Json::object());
        QVERIFY(!worn.clanOf(QStringLiteral("b1")));
        QVERIFY(!worn.bannerOf(QStringLiteral("b1")));
        // Clearing leaves the bot known, now as wearing no banner.
        QVERIFY(worn.bannerKnown(QStringLiteral("b1")));
        QVERIFY(!worn.bannerKnown(QString()));
    }

    void kingsSwordAndForge()
    {
        WornCosmetics worn;
        // Before anything is remembered, the variant is "regal".
        QCOMPARE(worn.kingsSwordVariant(), QStringLiteral("regal"));
        worn.rememberKingsSwordVariant(QStringLiteral("  big "));
        QCOMPARE(worn.kingsSwordVariant(), QStringLiteral("big"));
        // A blank text and a missing value both keep the last variant; they do not bring back the
        // default.
        worn.rememberKingsSwordVariant(QStringLiteral("  "));
        worn.rememberKingsSwordVariant(std::nullopt);
        QCOMPARE(worn.kingsSwordVariant(), QStringLiteral("big"));
        worn.rememberKingsSwordVariant(QStringLiteral("golden"));
        QCOMPARE(worn.kingsSwordVariant(), QStringLiteral("golden"));

        // An entry without a number does not count as a forge item, even though its key is in the
        // list.
        worn.rememberForgeItems({{QStringLiteral("weapon:katana"), 120}, {QStringLiteral("hat:halo"), std::nullopt}});
        QVERIFY(worn.isForgeItem(QStringLiteral("weapon:katana")));
        QVERIFY(!worn.isForgeItem(QStringLiteral("hat:halo")));
        QVERIFY(!worn.isForgeItem(std::nullopt));
        // Each call replaces the whole list, so an empty one removes the katana.
        worn.rememberForgeItems({});
        QVERIFY(!worn.isForgeItem(QStringLiteral("weapon:katana")));
    }
};

VEBRIN_TEST(TestCosmeticsCatalog)
VEBRIN_TEST(TestWornRegistry)
#include "catalog_registry_test.moc"
