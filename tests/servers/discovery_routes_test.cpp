// The local service's discovery as the view reads it: only public servers the listing has not
// banned, searched and filtered, paged within 1-100, the trending row by members, and the facets'
// counts over the same listing; what a real service refuses is refused.
#include <QtTest>

#include "localsvc/localsvc_fixture.h"
#include "test_registry.h"

using namespace svctest;

// Drives a running local service over HTTP and checks statuses and JSON bodies, with no view
// involved. Before a test, init() starts a service, signs up one owner and builds five servers
// through make(), of which three stay listed; the expected names, totals and counts all rest on
// that set. Changes made by a test, such as joins, perks and bans, end with its service. The two
// data-driven tests take their requests from the rows of their _data() functions.
class TestDiscoveryRoutes : public QObject
{
    Q_OBJECT

    std::unique_ptr<ServiceFixture> fx;
    // Owns the five servers, so her token makes and edits them; the tests also read the listing
    // with it. She must be signed up before make() runs.
    Account ada;
    QHash<QString, QString> ids; // name -> id

    // Creates the server first and sends the listing fields in a second request, which is skipped
    // when there are none. An empty api_url is sent; the tests that join read the address back
    // from the service.
    void make(const char *name, bool isPublic, const Json &listing)
    {
        const Raw r = request("POST", fx->base() + QStringLiteral("/servers"),
                              Json{{"name", name}, {"api_url", ""}, {"is_public", isPublic}}, ada.access);
        const QString id = json::text(r.body["server"]["id"]).value_or(QString());
        // QHash::insert replaces the value of a key it already has, so the ids of the previous
        // test's service are overwritten when init() makes the same names again.
        ids.insert(QString::fromLatin1(name), id);
        if (!listing.empty())
            QCOMPARE(request("PATCH", fx->base() + QStringLiteral("/servers/") + id, listing, ada.access).status, 200);
    }
    // Keeps the order of the answer, so comparing the result checks sorting as well as membership.
    // An answer without "servers" gives an empty list.
    QStringList namesOf(const Raw &r) const
    {
        QStringList out;
        for (const Json &s : r.body.value("servers", Json::array()))
            out << json::text(s.value("name", Json())).value_or(QString());
        return out;
    }

private Q_SLOTS:
    // Qt Test calls this before each test function and again before each data row, so a ban in one
    // row cannot change the listing another row sees.
    void init()
    {
        fx = std::make_unique<ServiceFixture>();
        QVERIFY(fx->started);
        ada = fx->signUp(QStringLiteral("ada"));
        // The tag "music" is on two listed servers and on both unlisted ones, so a hidden or
        // banned server leaking into a result would raise its count above 2.
        make("Lofi Beats", true, Json{{"tags", Json::array({"music", "study"})}, {"category", "music"}});
        make("Pixel Art", true, Json{{"tags", Json::array({"art", "music"})}, {"category", "art"},
                                     {"description", "Drawing together"}});
        make("Chess Club", true, Json{{"tags", Json::array({"games"})}, {"category", "gaming"}});
        make("Hidden Den", false, Json{{"tags", Json::array({"music"})}});
        make("Banned Hall", true, Json{{"tags", Json::array({"music"})}});
        // The ban goes by id, so it has to follow the make() call that recorded it.
        fx->service->banFromPublicListing(ids.value(QStringLiteral("Banned Hall")), QStringLiteral("spam"));
    }
    void cleanup() { fx.reset(); }

    // In the 400 rows, names and total are only placeholders: discover() returns after comparing
    // the status.
    void discover_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("total");
        // With no sort given, the servers are expected in the order init() made them.
        QTest::newRow("all listed") << "" << 200 << QStringList{"Lofi Beats", "Pixel Art", "Chess Club"} << 3;
        QTest::newRow("search in the description") << "q=drawing" << 200 << QStringList{"Pixel Art"} << 1;
        // Part of a tag is enough for the search: "stud" finds "study".
        QTest::newRow("search in tags") << "q=stud" << 200 << QStringList{"Lofi Beats"} << 1;
        QTest::newRow("a tag") << "tags=music" << 200 << QStringList{"Lofi Beats", "Pixel Art"} << 2;
        QTest::newRow("two tags: both") << "tags=music,art" << 200 << QStringList{"Pixel Art"} << 1;
        QTest::newRow("category") << "category=gaming" << 200 << QStringList{"Chess Club"} << 1;
        QTest::newRow("official only: none") << "official=true" << 200 << QStringList{} << 0;
        // The offset skips Lofi Beats and the limit stops after Pixel Art; the total stays 3
        // because it counts the matches before paging.
        QTest::newRow("a page") << "limit=1&offset=1" << 200 << QStringList{"Pixel Art"} << 3;
        // An offset beyond the three matches is a valid request that gets an empty page, unlike a
        // negative one.
        QTest::newRow("past the end") << "offset=9" << 200 << QStringList{} << 3;
        QTest::newRow("limit 100") << "limit=100" << 200 << QStringList{"Lofi Beats", "Pixel Art", "Chess Club"} << 3;
        QTest::newRow("limit over 100") << "limit=101" << 400 << QStringList{} << 0;
        QTest::newRow("limit 0") << "limit=0" << 400 << QStringList{} << 0;
        QTest::newRow("negative offset") << "offset=-1" << 400 << QStringList{} << 0;
        QTest::newRow("not a number") << "limit=ten" << 400 << QStringList{} << 0;
        QTest::newRow("unknown sort") << "sort=random" << 400 << QStringList{} << 0;
    }
    void discover()
    {
        QFETCH(QString, query);
        QFETCH(int, status);
        QFETCH(QStringList, names);
        QFETCH(int, total);
        // The row's text is appended as it stands, so a new row must already be URL-encoded.
        const Raw r = request("GET", fx->base() + QStringLiteral("/servers/discover?") + query, std::nullopt, ada.access);
        QCOMPARE(r.status, status);
        if (status != 200)
            return;
        QCOMPARE(namesOf(r), names);
        // The fallback of -1 makes a missing total fail even in the rows that expect 0.
        QCOMPARE(r.body.value("total", qint64(-1)), qint64(total));
    }

    // Signed out, discovery is refused; the trending row and the facets count the same listing.
    void trendingAndFacets()
    {
        QCOMPARE(request("GET", fx->base() + QStringLiteral("/servers/discover")).status, 401);
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const Raw chess = request("GET", fx->base() + QStringLiteral("/servers/") + ids.value("Chess Club"),
                                  std::nullopt, ada.access);
        const QString api = json::text(chess.body.value("api_url", Json())).value_or(QString());
        // Bob's join gives Chess Club two members, while the other listed servers have their owner
        // alone.
        QCOMPARE(request("POST", api + QStringLiteral("/members/join"), Json{{"code", ""}}, bob.access).status, 200);
        const Raw trending =
            request("GET", fx->base() + QStringLiteral("/servers/discover/trending?limit=2"), std::nullopt, ada.access);
        QCOMPARE(trending.status, 200);
        // Chess Club leads with two members. Lofi Beats and Pixel Art tie at one, and the earlier
        // made takes the last of the two places.
        QCOMPARE(namesOf(trending), (QStringList{"Chess Club", "Lofi Beats"}));
        const Raw facets = request("GET", fx->base() + QStringLiteral("/servers/categories"), std::nullopt, ada.access);
        QCOMPARE(facets.status, 200);
        QCOMPARE(facets.body["official_total"].get<qint64>(), qint64(0));
        // One each for music, art and gaming, the categories of the three listed servers.
        QCOMPARE(facets.body["categories"].size(), std::size_t(3));
        const Json &top = facets.body["top_tags"];
        QCOMPARE(json::text(top[0]["tag"]).value_or(QString()), QStringLiteral("music"));
        QCOMPARE(top[0]["count"].get<qint64>(), qint64(2)); // neither the hidden nor the banned one
    }

    // What only the service grants shows on the listing: the official mark (and its filter and
    // count), the Brazle perk, and a member cap that refuses the join past it with the limit.
    void listingPerks()
    {
        // The arguments after the id are the official mark, the Brazle perk and the member cap.
        fx->service->setListingPerks(ids.value("Chess Club"), true, true, 1);
        const Raw official =
            request("GET", fx->base() + QStringLiteral("/servers/discover?official=true"), std::nullopt, ada.access);
        QCOMPARE(namesOf(official), QStringList{"Chess Club"});
        // A reference into official.body, which must stay alive until the api_url is read from it
        // below.
        const Json &chess = official.body["servers"][0];
        QCOMPARE(chess.value("is_official", false), true);
        QCOMPARE(chess.value("brazled", false), true);
        QCOMPARE(chess.value("join_member_cap", qint64(0)), qint64(1));
        const Raw plain = request("GET", fx->base() + QStringLiteral("/servers/discover?q=lofi"), std::nullopt, ada.access);
        // The fallback is the opposite of the expected value, so a missing field fails the check
        // instead of passing as false.
        QCOMPARE(plain.body["servers"][0].value("brazled", true), false);
        // No cap is sent as null, which keeps it distinct from a cap of 0.
        QVERIFY(plain.body["servers"][0]["join_member_cap"].is_null());
        const Raw facets = request("GET", fx->base() + QStringLiteral("/servers/categories"), std::nullopt, ada.access);
        QCOMPARE(facets.body["official_total"].get<qint64>(), qint64(1));
        // The owner is the one member the cap allows.
        const Account bob = fx->signUp(QStringLiteral("bob"));
        const QString api = json::text(chess.value("api_url", Json())).value_or(QString());
        const Raw full = request("POST", api + QStringLiteral("/members/join"), Json{{"code", ""}}, bob.access);
        QCOMPARE(full.status, 403);
        QCOMPARE(full.body.value("limit", qint64(0)), qint64(1));
        // An owner cannot grant the perks through the record.
        request("PATCH", fx->base() + QStringLiteral("/servers/") + ids.value("Lofi Beats"),
                Json{{"brazled", true}, {"is_official", true}, {"join_member_cap", 5}}, ada.access);
        // The listing is read again instead of checking the PATCH status, so the test holds
        // whether the service refuses the request or ignores those fields.
        const Raw after = request("GET", fx->base() + QStringLiteral("/servers/discover?q=lofi"), std::nullopt, ada.access);
        QCOMPARE(after.body["servers"][0].value("brazled", true), false);
        QCOMPARE(after.body["servers"][0].value("is_official", true), false);
    }

    // The staff tools answer staff accounts only; what a real service refuses is refused.
    void staffTools_data()
    {
        QTest::addColumn<bool>("staff");
        QTest::addColumn<QString>("server"); // a name, or an unknown id
        QTest::addColumn<QString>("body");
        QTest::addColumn<int>("status");
        // The body is valid and the server exists, leaving the account as the one reason for the
        // 403.
        QTest::newRow("not staff") << false << "Lofi Beats" << R"({"banned":true})" << 403;
        QTest::newRow("no flag") << true << "Lofi Beats" << R"({"reason":"spam"})" << 400;
        QTest::newRow("flag not boolean") << true << "Lofi Beats" << R"({"banned":"yes"})" << 400;
        QTest::newRow("reason too long") << true << "Lofi Beats"
                                         << QStringLiteral(R"({"banned":true,"reason":"%1"})").arg(QString(501, 'x'))
                                         << 400;
        QTest::newRow("unknown server") << true << "nope" << R"({"banned":true})" << 404;
        QTest::newRow("staff bans") << true << "Lofi Beats" << R"({"banned":true,"reason":"spam"})" << 200;
    }
    void staffTools()
    {
        QFETCH(bool, staff);
        QFETCH(QString, server);
        QFETCH(QString, body);
        QFETCH(int, status);
        const Account eve = fx->signUp(QStringLiteral("eve"));
        if (staff)
            QVERIFY(fx->service->makeStaff(eve.email));
        // Checks the role on its own first, so a grant that did not take effect shows here and not
        // as an unexpected ban status.
        QCOMPARE(request("GET", fx->base() + QStringLiteral("/admin/me"), std::nullopt, eve.access).status,
                 staff ? 200 : 403);
        // A name missing from ids stands for itself, which is how "nope" reaches the service as an
        // unknown id.
        const QString id = ids.value(server, server);
        const Raw r = request("PATCH", fx->base() + QStringLiteral("/admin/servers/") + id + QStringLiteral("/public-listing-ban"),
                              Json::parse(body.toStdString()), eve.access);
        QCOMPARE(r.status, status);
        const QStringList listed =
            namesOf(request("GET", fx->base() + QStringLiteral("/servers/discover"), std::nullopt, ada.access));
        // Lofi Beats must be gone after the 200 row and still listed after every refused one, so a
        // request that is refused yet applied would fail here.
        QCOMPARE(listed.contains(QStringLiteral("Lofi Beats")), status != 200);
        if (status != 200)
            return;
        // The lift lists it again.
        QCOMPARE(request("PATCH", fx->base() + QStringLiteral("/admin/servers/") + id + QStringLiteral("/public-listing-ban"),
                         Json{{"banned", false}}, eve.access)
                     .status,
                 200);
        QVERIFY(namesOf(request("GET", fx->base() + QStringLiteral("/servers/discover"), std::nullopt, ada.access))
                    .contains(QStringLiteral("Lofi Beats")));
    }
};

VEBRIN_TEST(TestDiscoveryRoutes)
#include "discovery_routes_test.moc"
