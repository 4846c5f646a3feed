// User and birthday records, and the worn cosmetics a parsed profile leaves in the registry.
#include <QtTest>

#include "core/models/user.h"
#include "core/services/cosmetics/cosmetics_catalog.h"
#include "core/services/cosmetics/worn_cosmetics.h"
#include "session_fixture.h"
#include "test_registry.h"

namespace {

// Fixtures are written with single quotes (moc misreads JSON inside raw string literals).
Json parsedUserRecord(QByteArray text)
{
    return Json::parse(text.replace('\'', '"').toStdString());
}
QString shownUserRecord(const Json &j)
{
    return json::dumpText(j);
}

// toJson() of {} beside the empty id and username.
const char *kEmptyUserJson =
    "{'display_name':null,'avatar_url':null,'bio':null,'status':'offline',"
    "'status_message':null,'activity_name':null,'activity_icon':null,'activity_kind':null,"
    "'activity_updated_at':null,'activity_details':null,'activity_state':null,'activity_started_at':null,"
    "'activity_join_id':null,'activity_join_visibility':null,'music_name':null,'music_icon':null,"
    "'music_updated_at':null,'voice_deafened':false,'is_guest':false,'last_seen':null,'created_at':null,"
    "'worn_hat_id':null,'worn_hat_source':null,'worn_weapon_id':null,'worn_weapon_source':null,"
    "'clan_tag':null,'clan_server_id':null,'clan_server_name':null}";

} // namespace

class TestUserRecord : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::SessionFixture> m_fx;

private Q_SLOTS:
    // A fresh context per case: what records remember of worn cosmetics lives in its session.
    void init() { m_fx = std::make_unique<testsupport::SessionFixture>(); }
    void cleanup() { m_fx.reset(); }

    void parse_data()
    {
        QTest::addColumn<QByteArray>("input");
        // Members of toJson() that must match; "FAIL" when the parse must fail.
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("empty object gives defaults") << QByteArray("{}") << QByteArray(kEmptyUserJson);
        QTest::newRow("username as number fails") << QByteArray("{'id':'u','username':5}") << QByteArray("FAIL");
        QTest::newRow("display name as flag fails") << QByteArray("{'display_name':true}") << QByteArray("FAIL");
        QTest::newRow("is_guest text is false") << QByteArray("{'is_guest':'true','voice_deafened':1}")
                                                << QByteArray("{'is_guest':false,'voice_deafened':false}");
        QTest::newRow("birthday_public text fails") << QByteArray("{'birthday_public':'true'}") << QByteArray("FAIL");
        QTest::newRow("birthday_public false kept")
            << QByteArray("{'birthday_public':false}") << QByteArray("{'birthday_public':false}");
        QTest::newRow("leap day") << QByteArray("{'birthday':{'month':2,'day':29}}")
                                  << QByteArray("{'birthday':{'month':2,'day':29}}");
        QTest::newRow("reals cut toward zero")
            << QByteArray("{'birthday':{'month':4.9,'day':30.2}}") << QByteArray("{'birthday':{'month':4,'day':30}}");
        // An invalid birthday is simply absent, never a failure.
        for (const char *bad : {"{'month':2,'day':30}", "{'month':13,'day':1}", "{'month':0,'day':5}",
                                "{'month':'2','day':1}", "{'month':4,'day':31}", "'02-01'"})
            QTest::newRow(bad) << (QByteArray("{'birthday':") + bad + "}") << QByteArray("{'birthday':'<absent>'}");
        QTest::newRow("optional keys only when set")
            << QByteArray("{'tag':'0001','email':'a@b.c','clan_banner_hidden':true,'birthday_today':true}")
            << QByteArray("{'tag':'0001','email':'a@b.c','clan_banner_hidden':true,'birthday_today':true,"
                          "'accent_color':'<absent>'}");
        QTest::newRow("flags false are left out")
            << QByteArray("{'clan_banner_hidden':false,'birthday_today':false}")
            << QByteArray("{'clan_banner_hidden':'<absent>','birthday_today':'<absent>','tag':'<absent>'}");
    }
    void parse()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, expected);
        if (expected == "FAIL") {
            QVERIFY_THROWS_EXCEPTION(RecordParseError, User::fromJson(parsedUserRecord(input)));
            return;
        }
        const Json out = User::fromJson(parsedUserRecord(input)).toJson();
        const Json want = parsedUserRecord(expected);
        for (auto it = want.begin(); it != want.end(); ++it) {
            const bool absent = it.value() == Json("<absent>");
            QVERIFY2(absent != out.contains(it.key()), it.key().c_str());
            if (!absent)
                QCOMPARE(shownUserRecord(out[it.key()]), shownUserRecord(it.value()));
        }
    }

    void roundTripKeepsEveryWrittenField()
    {
        const Json full = parsedUserRecord(
            "{'id':'u1','username':'ada','tag':'0420','email':'ada@example.org','display_name':'Ada',"
            "'avatar_url':'cdn.test/cdn/a.png','bio':'hi','status':'online','status_message':'busy',"
            "'activity_name':'Chess','activity_icon':'i','activity_kind':'game',"
            "'activity_updated_at':'2024-01-01T10:00:00Z','activity_details':'d','activity_state':'s',"
            "'activity_started_at':'2024-01-01T09:00:00Z','activity_join_id':'j','activity_join_visibility':'friends',"
            "'music_name':'Song','music_icon':'m','music_updated_at':'2024-01-01T08:00:00Z','voice_deafened':true,"
            "'is_guest':true,'last_seen':'2024-01-02T00:00:00Z','created_at':'2020-01-01T00:00:00Z',"
            "'worn_hat_id':'fedora','worn_hat_source':'shop','worn_weapon_id':'axe','worn_weapon_source':'reward',"
            "'accent_color':'#112233','accent_secondary':'#445566','clan_tag':'ABC','clan_server_id':'s1',"
            "'clan_server_name':'Den','clan_banner_hidden':true,'birthday':{'month':12,'day':31},"
            "'birthday_public':true,'birthday_today':true}");
        const User user = User::fromJson(full);
        QCOMPARE(shownUserRecord(user.toJson()), shownUserRecord(full));
        const User again = User::fromJson(user.toJson());
        QCOMPARE(shownUserRecord(again.toJson()), shownUserRecord(full));
        QCOMPARE(again, user);
        QCOMPARE(qHash(again), qHash(user));
        QCOMPARE(again.birthday(), std::optional<ProfileBirthday>(ProfileBirthday(12, 31)));
        QCOMPARE(again.lastSeen()->time()->toUTC(), QDateTime(QDate(2024, 1, 2), QTime(0, 0), Qt::UTC));
        QCOMPARE(user.toString(), QStringLiteral("User(id: u1, username: ada)"));
        QCOMPARE(ProfileBirthday(2, 29).toString(), QStringLiteral("ProfileBirthday(2/29)"));
    }

    void equalityGoesByIdOnly()
    {
        const User a = User::fromJson(parsedUserRecord("{'id':'u1','username':'a'}"));
        const User b = User::fromJson(parsedUserRecord("{'id':'u1','username':'b','status':'online'}"));
        QCOMPARE(a, b);
        QVERIFY(!(a == User::fromJson(parsedUserRecord("{'id':'u2','username':'a'}"))));
        const User empty = User::fromJson(Json::object());
        QVERIFY(empty.id().isEmpty());
        QVERIFY(empty.username().isEmpty());
        QVERIFY(empty.toJson().contains("id"));
        QVERIFY(empty.toJson().contains("username"));
    }

    // Parsing records nothing; what a parse saw reaches a store only when it is handed over.
    void parsingAloneTouchesNoStore()
    {
        const User user = User::fromJson(parsedUserRecord("{'id':'u1','worn_weapon_id':'axe','accent_color':'#112233',"
                                                "'avatar_url':'cdn.test/cdn/u1.png','clan_tag':'ABC',"
                                                "'avatar_animated_until':'2030-01-01T00:00:00Z'}"));
        auto &worn = m_fx->session().cosmetics();
        QVERIFY(!worn.weaponOf(QStringLiteral("u1")));
        QVERIFY(!worn.storedHatTint(QStringLiteral("u1")));
        QVERIFY(!worn.avatarOwnerOf(QStringLiteral("cdn.test/cdn/u1.png")));
        QVERIFY(!worn.clanOf(QStringLiteral("u1")));
        worn.remember(user.worn());
        QCOMPARE(worn.weaponOf(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("axe")));
        QCOMPARE(worn.avatarOwnerOf(QStringLiteral("cdn.test/cdn/u1.png")),
                 std::optional<QString>(QStringLiteral("u1")));
        QVERIFY(worn.storedHatTint(QStringLiteral("u1")));
        QVERIFY(worn.avatarAnimatedUntil(QStringLiteral("u1")));
        QCOMPARE(worn.clanOf(QStringLiteral("u1")).value_or(ClanTag{}).tag, QStringLiteral("ABC"));
    }

    void emptyIdChangesNoCosmetics()
    {
        auto &worn = m_fx->session().cosmetics();
        worn.remember(
            User::fromJson(parsedUserRecord("{'avatar_url':'cdn.test/cdn/x.png','worn_weapon_id':'axe','clan_tag':'ABC'}"))
                .worn());
        QVERIFY(!worn.avatarOwnerOf(QStringLiteral("cdn.test/cdn/x.png")));
        QVERIFY(!worn.weaponOf(QString()));
        QVERIFY(!worn.clanOf(QString()));
    }

    void presentKeysReplaceMissingKeysKeep()
    {
        auto &worn = m_fx->session().cosmetics();
        const auto take = [&worn](const char *profile) { worn.remember(User::fromJson(parsedUserRecord(profile)).worn()); };
        take("{'id':'u1','worn_weapon_id':'axe','worn_vehicle_id':'vehicle:jetski',"
             "'worn_banner_id':'red','clan_tag':'ABC','clan_server_id':'s1',"
             "'avatar_url':'cdn.test/cdn/u1.gif','avatar_animated_until':'2030-01-01T00:00:00Z'}");
        QCOMPARE(worn.weaponOf(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("axe")));
        QCOMPARE(worn.vehicleOf(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("jetski")));
        QCOMPARE(worn.bannerOf(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("red")));
        QCOMPARE(worn.clanOf(QStringLiteral("u1")),
                 std::optional<ClanTag>(ClanTag{QStringLiteral("ABC"), QStringLiteral("s1"), QString()}));
        QCOMPARE(worn.avatarOwnerOf(QStringLiteral("cdn.test/cdn/u1.gif")),
                 std::optional<QString>(QStringLiteral("u1")));
        QCOMPARE(worn.avatarAnimatedUntil(QStringLiteral("u1")),
                 std::optional<QDateTime>(QDateTime(QDate(2030, 1, 1), QTime(0, 0), Qt::UTC)));

        // A record without the keys leaves everything alone.
        take("{'id':'u1'}");
        QCOMPARE(worn.weaponOf(QStringLiteral("u1")), std::optional<QString>(QStringLiteral("axe")));
        QVERIFY(worn.clanOf(QStringLiteral("u1")));

        // Present nulls, unknown ids and malformed values clear.
        take("{'id':'u1','worn_weapon_id':null,'worn_vehicle_id':'vehicle:rocket',"
             "'worn_banner_id':'nope','clan_tag':'abc','avatar_animated_until':'soon'}");
        QVERIFY(!worn.weaponOf(QStringLiteral("u1")));
        QVERIFY(!worn.vehicleOf(QStringLiteral("u1")));
        QVERIFY(!worn.bannerOf(QStringLiteral("u1")));
        QVERIFY(worn.bannerKnown(QStringLiteral("u1")));
        QVERIFY(!worn.clanOf(QStringLiteral("u1")));
        QVERIFY(!worn.avatarAnimatedUntil(QStringLiteral("u1")));
        QVERIFY(!worn.bannerKnown(QStringLiteral("stranger")));
    }

    void accentColoursSetAndClearTheHatTint()
    {
        auto &worn = m_fx->session().cosmetics();
        const auto take = [&worn](const Json &profile) { worn.remember(User::fromJson(profile).worn()); };
        const QString id = QStringLiteral("u1");
        take(parsedUserRecord("{'id':'u1','accent_color':'#aBcDeF'}"));
        QCOMPARE(worn.storedHatTint(id),
                 std::optional<HatTint>(HatTint{QColor(0xAB, 0xCD, 0xEF), QColor(0xAB, 0xCD, 0xEF)}));
        take(parsedUserRecord("{'id':'u1','accent_color':'#000000','accent_secondary':'#FF0000'}"));
        QCOMPARE(worn.storedHatTint(id)->secondary, QColor(0xFF, 0, 0));
        // A user written back from a cache without accent colours leaves the tint alone.
        const Json cached = User::fromJson(parsedUserRecord("{'id':'u1'}")).toJson();
        QVERIFY(!cached.contains("accent_color"));
        take(cached);
        QVERIFY(worn.storedHatTint(id));
        for (const char *bad : {"{'id':'u1','accent_color':'123456'}", "{'id':'u1','accent_color':'#12345'}",
                                "{'id':'u1','accent_color':null}"}) {
            take(parsedUserRecord("{'id':'u1','accent_color':'#000000'}"));
            take(parsedUserRecord(bad));
            QVERIFY2(!worn.storedHatTint(id), bad);
        }
    }

    void failedParseLeavesTheRegistryAlone()
    {
        QVERIFY_THROWS_EXCEPTION(RecordParseError,
                                 User::fromJson(parsedUserRecord("{'id':'u9','worn_weapon_id':'axe','username':1}")));
        QVERIFY(!m_fx->session().cosmetics().weaponOf(QStringLiteral("u9")));
    }

    void bannerChangesAreNoticedOncePerBatch()
    {
        auto &worn = m_fx->session().cosmetics();
        QObject owner;
        int notices = 0;
        worn.bannerChanges().listen(&owner, [&](quint64) { ++notices; });
        const QStringList banners = cosmetics::catalogIds(cosmetics::CatalogKind::banner);
        for (int i = 0; i < 50; ++i)
            worn.rememberBanner(QStringLiteral("user%1").arg(i), Json(banners.at(i % banners.size()).toStdString()));
        QCOMPARE(notices, 0); // delivered after the batch, not inside it
        QTRY_COMPARE(notices, 1);
        QTest::qWait(20); // room for a second notice, which must not come
        QCOMPARE(notices, 1);
        // The same banner again is no change.
        worn.rememberBanner(QStringLiteral("user0"), Json(banners.at(0).toStdString()));
        QTest::qWait(20); // room for a notice, which must not come
        QCOMPARE(notices, 1);
        worn.rememberBanner(QStringLiteral("user0"), Json(nullptr));
        QTRY_COMPARE(notices, 2);
    }

    void catalogueLookups_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("expected"); // empty: none
        QTest::newRow("weapon") << "weapon" << QByteArray("'kings_sword'") << "kings_sword";
        QTest::newRow("weapon unknown") << "weapon" << QByteArray("'stick'") << "";
        QTest::newRow("weapon number") << "weapon" << QByteArray("3") << "";
        QTest::newRow("vehicle bare") << "vehicle" << QByteArray("'jetski'") << "jetski";
        QTest::newRow("vehicle prefixed") << "vehicle" << QByteArray("'vehicle:jetski'") << "jetski";
        QTest::newRow("vehicle prefix alone") << "vehicle" << QByteArray("'vehicle:'") << "";
        QTest::newRow("vehicle empty") << "vehicle" << QByteArray("''") << "";
        QTest::newRow("banner") << "banner" << QByteArray("'storm'") << "storm";
        QTest::newRow("banner case matters") << "banner" << QByteArray("'Storm'") << "";
        QTest::newRow("hat") << "hat" << QByteArray("'fedora'") << "fedora";
        QTest::newRow("hat null") << "hat" << QByteArray("null") << "";
    }
    void catalogueLookups()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        const Json v = parsedUserRecord(value);
        const auto got = kind == u"weapon"    ? cosmetics::resolveWeapon(v)
                         : kind == u"vehicle" ? cosmetics::resolveVehicle(v)
                         : kind == u"banner"  ? cosmetics::resolveBanner(v)
                                              : cosmetics::resolveGlobalHat(v);
        QCOMPARE(got.value_or(QString()), expected);
    }

    void catalogueSizes()
    {
        QCOMPARE(cosmetics::catalogIds(cosmetics::CatalogKind::hat).size(), 34);
        QCOMPARE(cosmetics::catalogIds(cosmetics::CatalogKind::weapon).size(), 14);
        QCOMPARE(cosmetics::catalogIds(cosmetics::CatalogKind::vehicle).size(), 8);
        QCOMPARE(cosmetics::catalogIds(cosmetics::CatalogKind::banner).size(), 21);
    }
};
VEBRIN_TEST(TestUserRecord)

#include "user_record_test.moc"
