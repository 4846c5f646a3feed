// Discovery facets, offgrid server info, hosting status and subscription records.
#include <QtTest>

#include "await.h"
#include "core/api/api_client.h"
#include "core/api/api_errors.h"
#include "core/models/discovery_facets.h"
#include "core/models/hosting_status.h"
#include "core/models/offgrid_server_info.h"
#include "core/models/record_rules.h"
#include "core/models/subscription_info.h"
#include "core/services/hosting_service.h"
#include "records_check.h"
#include "session_fixture.h"
#include "test_context.h"
#include "test_peer.h"
#include "test_registry.h"

using recordcheck::parse;

// Checks how discovery facets, offgrid server info, hosting status and subscription records are
// parsed, and which states they derive from the parsed fields. Table rows either expect a
// RecordParseError or compare accessors and predicates, while single tests cover lists, full
// records and time zones. The last test goes one level up and fetches a subscription through an
// ApiClient from a local test peer, to show which failures become an empty result and which reach
// the caller as exceptions.
class TestDiscoveryHostingRecords : public QObject
{
    Q_OBJECT
private slots:
    void facets_data();
    void facets();
    void facetLists();
    void offgridInfo_data();
    void offgridInfo();
    void offgridInfoFields();
    void hostingStatus();
    void hostingStates_data();
    void hostingStates();
    void subscription_data();
    void subscription();
    void subscriptionTimes();
    void fetchSubscription();
};

// The failing rows each break one field, so a row that stops failing points at the check that was
// lost.
void TestDiscoveryHostingRecords::facets_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("fails");
    QTest::newRow("empty") << QByteArray("{}") << false;
    QTest::newRow("totals integers") << QByteArray(R"({"online_total":3,"total":9,"official_total":2})") << false;
    QTest::newRow("total text") << QByteArray(R"({"total":"9"})") << true;
    QTest::newRow("online total real") << QByteArray(R"({"online_total":3.5})") << true;
    // 2.0 is rejected although its value is whole: the totals must be JSON integers, just like the
    // tag counts below.
    QTest::newRow("official total real") << QByteArray(R"({"official_total":2.0})") << true;
    QTest::newRow("categories not array") << QByteArray(R"({"categories":{}})") << true;
    // One bad element fails the whole record. The valid first element is not kept as a partial
    // list.
    QTest::newRow("category element not object") << QByteArray(R"({"categories":[{"slug":"a"},"b"]})") << true;
    QTest::newRow("category slug number") << QByteArray(R"({"categories":[{"slug":1}]})") << true;
    QTest::newRow("tag count real") << QByteArray(R"({"top_tags":[{"tag":"a","count":1.5}]})") << true;
}

void TestDiscoveryHostingRecords::facets()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, fails);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordParseError, DiscoveryFacets::fromJson(parse(input)));
        // A failing row has no record to inspect, so the accessor checks below are for the good
        // rows only.
        return;
    }
    const auto f = DiscoveryFacets::fromJson(parse(input));
    // No good row carries a list, so this shows that missing lists read as empty instead of
    // failing.
    QVERIFY(f.categories().isEmpty());
    QVERIFY(f.topTags().isEmpty());
}

void TestDiscoveryHostingRecords::facetLists()
{
    // The second category has no count and must read as 0. Indexing the results also fixes their
    // order to that of the input.
    const auto f = DiscoveryFacets::fromJson(
        parse(R"({"official_total":4,"categories":[{"slug":"gaming","count":12},{"slug":"art"}],)"
              R"("top_tags":[{"tag":"chill","count":3}]})"));
    QCOMPARE(f.officialTotal(), 4);
    QCOMPARE(f.categories().size(), 2);
    QCOMPARE(f.categories()[0].slug(), QStringLiteral("gaming"));
    QCOMPARE(f.categories()[0].count(), 12);
    QCOMPARE(f.categories()[1].count(), 0);
    QCOMPARE(f.topTags().size(), 1);
    QCOMPARE(f.topTags()[0].tag(), QStringLiteral("chill"));
    QCOMPARE(f.topTags()[0].count(), 3);
}

// The display name falls back from the given name to the host of the url, and from there to the
// url text itself. The mode falls back to "invite".
void TestDiscoveryHostingRecords::offgridInfo_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("open") << "https://den.example" << QByteArray(R"({"name":"Den","registration_mode":"open"})")
                          << "open"
                          << "Den";
    QTest::newRow("closed") << "https://den.example" << QByteArray(R"({"registration_mode":"closed"})") << "closed"
                            << "den.example";
    // Three rules in one row: an unknown mode word becomes "invite", an empty name counts as
    // missing, and the fallback name is the host without port 8443 or the path.
    QTest::newRow("other word") << "https://den.example:8443/api/v1"
                                << QByteArray(R"({"name":"","registration_mode":"members"})") << "invite"
                                << "den.example";
    QTest::newRow("missing mode") << "http://10.0.0.5:3000" << QByteArray(R"({})") << "invite"
                                  << "10.0.0.5";
    // The bracket opens an IPv6 host that is never closed, so QUrl finds no host and the text is
    // shown as it was given.
    QTest::newRow("url does not parse") << "http://[bad" << QByteArray(R"({})") << "invite"
                                        << "http://[bad";
    // Without a scheme QUrl takes "den.local" as a path. The host is empty, so the whole text is
    // used again.
    QTest::newRow("url without host") << "den.local" << QByteArray(R"({})") << "invite"
                                      << "den.local";
}

void TestDiscoveryHostingRecords::offgridInfo()
{
    QFETCH(QString, url);
    QFETCH(QByteArray, input);
    QFETCH(QString, mode);
    QFETCH(QString, displayName);
    const auto info = OffgridServerInfo::fromJson(url, parse(input));
    QCOMPARE(info.registrationMode(), mode);
    // The two predicates follow from the mode and cannot both hold. For "open" both are false.
    QCOMPARE(info.needsInvite(), mode == QLatin1String("invite"));
    QCOMPARE(info.isClosed(), mode == QLatin1String("closed"));
    QCOMPARE(info.displayName(), displayName);
    // The url is kept exactly as passed in, including the port and path that the display name
    // drops.
    QCOMPARE(info.url(), url);
}

void TestDiscoveryHostingRecords::offgridInfoFields()
{
    const auto info = OffgridServerInfo::fromJson(
        QStringLiteral("https://den.example"),
        parse(R"({"server_id":"s1","offgrid":true,"name":"Den","icon_url":"/i.png","owner_id":"u1",)"
              R"("claim_available":true,"member_count":12,"livekit_url":"wss://media.den.example"})"));
    QCOMPARE(info.serverId(), QStringLiteral("s1"));
    QVERIFY(info.offgrid());
    QCOMPARE(info.iconUrl(), QStringLiteral("/i.png"));
    QCOMPARE(info.ownerId(), QStringLiteral("u1"));
    QVERIFY(info.claimAvailable());
    QCOMPARE(info.memberCount(), 12);
    QCOMPARE(info.livekitUrl(), QStringLiteral("wss://media.den.example"));

    // A missing member count is nullopt and not 0, so an unknown count can be told from an empty
    // server. The text "true" is no boolean: offgrid reads as false, without a failure.
    const auto bare = OffgridServerInfo::fromJson(QString(), parse(R"({"offgrid":"true"})"));
    QCOMPARE(bare.memberCount(), std::nullopt);
    QVERIFY(!bare.offgrid());
    // Numbers and texts are stricter than the boolean above: a real count, or a number where text
    // belongs, fails the parse.
    QVERIFY_THROWS_EXCEPTION(RecordParseError, OffgridServerInfo::fromJson({}, parse(R"({"member_count":3.0})")));
    QVERIFY_THROWS_EXCEPTION(RecordParseError, OffgridServerInfo::fromJson({}, parse(R"({"registration_mode":1})")));
    QVERIFY_THROWS_EXCEPTION(RecordParseError, OffgridServerInfo::fromJson({}, parse(R"({"server_id":5})")));
}

void TestDiscoveryHostingRecords::hostingStatus()
{
    // A full record in one go. It mixes good times with a numeric and an empty one, because times
    // in this record are optional and an unusable value must not cost the other fields.
    const auto s = HostingStatus::fromJson(
        parse(R"({"server_id":"s1","subdomain":"den","size":"small","status":"running","url":"https://den.x",)"
              R"("error":"","done":true,"resuming":false,"suspended_at":42,"delete_after":12,)"
              R"("reserved_until":"2025-03-01T12:00:00Z","phase":"dns_synced","phase_at":"",)"
              R"("started_at":"2025-03-01T11:00:00+01:00","reachable":false})"));
    QCOMPARE(s.serverId(), QStringLiteral("s1"));
    QCOMPARE(s.subdomain(), QStringLiteral("den"));
    QCOMPARE(s.size(), QStringLiteral("small"));
    QCOMPARE(s.phase(), QStringLiteral("dns_synced"));
    QCOMPARE(s.deleteAfter(), std::nullopt); // a number: no time, no failure
    QCOMPARE(s.phaseAt(), std::nullopt);     // empty text
    QVERIFY(s.reservedUntil().has_value());
    // Times are handed out in local time. The checks below convert to UTC first, so they hold in
    // whatever zone the machine runs.
    QCOMPARE(s.reservedUntil()->timeSpec(), Qt::LocalTime);
    QCOMPARE(s.reservedUntil()->toUTC(), QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC));
    // 11:00 at offset +01:00 is 10:00 UTC, so the offset in the text must be applied and not
    // dropped.
    QCOMPARE(s.startedAt()->toUTC(), QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
    QVERIFY(s.isRunning());
    // Starting up means running with a start time but not reachable yet. The state table below
    // takes these conditions away one at a time.
    QVERIFY(s.isStartingUp());
    QVERIFY(!s.settled()); // done, but still starting up

    QVERIFY_THROWS_EXCEPTION(RecordParseError, HostingStatus::fromJson(parse(R"({"status":3})")));
    // As with offgrid above, text in place of a boolean reads as false, whereas a number as status
    // fails.
    QVERIFY(!HostingStatus::fromJson(parse(R"({"done":"true"})")).done());
}

void TestDiscoveryHostingRecords::hostingStates_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("state"); // the one is* that holds, or "" for none
    QTest::addColumn<bool>("startingUp");
    QTest::addColumn<bool>("settled");
    QTest::newRow("provisioning") << QByteArray(R"({"status":"provisioning"})") << "provisioning" << false << false;
    // The start time is present, but reachable is true, so the start-up phase is over and done is
    // enough to be settled.
    QTest::newRow("running reachable done")
        << QByteArray(R"({"status":"running","reachable":true,"started_at":"2025-01-01T00:00:00Z","done":true})")
        << "running" << false << true;
    // Without a start time the server does not count as starting up, even though nothing says it
    // is reachable.
    QTest::newRow("running without start time")
        << QByteArray(R"({"status":"running","done":true})") << "running" << false << true;
    // Empty text is no start time, so this row must give the same result as the one before it.
    QTest::newRow("running empty start time")
        << QByteArray(R"({"status":"running","done":true,"started_at":""})") << "running" << false << true;
    // done is true, yet resuming keeps the record unsettled. A caller that waits for settled() has
    // to go on waiting here.
    QTest::newRow("resuming") << QByteArray(R"({"status":"suspended","done":true,"resuming":true})") << "suspended"
                              << false << false;
    QTest::newRow("failed") << QByteArray(R"({"status":"failed","done":true})") << "failed" << false << true;
    QTest::newRow("awaiting payment") << QByteArray(R"({"status":"awaiting_payment"})") << "awaiting_payment" << false
                                      << false;
    // An unknown status is accepted and matches none of the predicates, but settled still follows
    // done.
    QTest::newRow("unknown") << QByteArray(R"({"status":"weird","done":true})") << "" << false << true;
}

void TestDiscoveryHostingRecords::hostingStates()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, state);
    QFETCH(bool, startingUp);
    QFETCH(bool, settled);
    const auto s = HostingStatus::fromJson(parse(input));
    // The five predicates are compared on each row, so a row also proves that the other four are
    // false.
    QCOMPARE(s.isProvisioning(), state == QLatin1String("provisioning"));
    QCOMPARE(s.isRunning(), state == QLatin1String("running"));
    QCOMPARE(s.isFailed(), state == QLatin1String("failed"));
    QCOMPARE(s.isSuspended(), state == QLatin1String("suspended"));
    QCOMPARE(s.isAwaitingPayment(), state == QLatin1String("awaiting_payment"));
    QCOMPARE(s.isStartingUp(), startingUp);
    QCOMPARE(s.settled(), settled);
}

// On rows that fail, the last three columns are never compared; they are false only because each
// row must fill its columns.
void TestDiscoveryHostingRecords::subscription_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("canceled");
    QTest::addColumn<bool>("canceling");
    QTest::addColumn<bool>("pastDue");
    QTest::newRow("active") << QByteArray(R"({"server_id":"s","interval":"monthly","status":"active",)"
                                          R"("current_period_end":"2025-04-01T00:00:00Z"})")
                            << false << false << false << false;
    // A cancel time on a subscription that is still active means it is canceling: it has an end
    // but has not ended.
    QTest::newRow("cancelling") << QByteArray(R"({"status":"active","current_period_end":"2025-04-01",)"
                                              R"("cancel_at":"2025-04-01T00:00:00Z"})")
                                << false << false << true << false;
    // Once the status is "canceled" the cancel time no longer counts, so canceled and canceling
    // are not true together.
    QTest::newRow("cancelled") << QByteArray(R"({"status":"canceled","current_period_end":"2025-04-01",)"
                                             R"("cancel_at":"2025-04-01"})")
                               << false << true << false << false;
    QTest::newRow("past due") << QByteArray(R"({"status":"past_due","current_period_end":"2025-04-01"})") << false
                              << false << false << true;
    // Null equals a missing cancel time. The status is missing too, which is no failure and sets
    // none of the three states.
    QTest::newRow("cancel at null") << QByteArray(R"({"current_period_end":"2025-04-01","cancel_at":null})") << false
                                    << false << false << false;
    // The period end is the one required field: missing, null, not a date or a number all fail.
    // This differs from the hosting times, where a number simply gives no time.
    QTest::newRow("no period end") << QByteArray(R"({"status":"active"})") << true << false << false << false;
    QTest::newRow("period end null") << QByteArray(R"({"current_period_end":null})") << true << false << false << false;
    QTest::newRow("period end not a date")
        << QByteArray(R"({"current_period_end":"soon"})") << true << false << false << false;
    QTest::newRow("period end number") << QByteArray(R"({"current_period_end":1700000000})") << true << false << false
                                       << false;
    // cancel_at may be missing or null, but text that is present has to be a date.
    QTest::newRow("cancel at not a date")
        << QByteArray(R"({"current_period_end":"2025-04-01","cancel_at":"later"})") << true << false << false << false;
    QTest::newRow("server id number") << QByteArray(R"({"server_id":1,"current_period_end":"2025-04-01"})") << true
                                      << false << false << false;
    QTest::newRow("status number") << QByteArray(R"({"status":1,"current_period_end":"2025-04-01"})") << true << false
                                   << false << false;
}

void TestDiscoveryHostingRecords::subscription()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, fails);
    QFETCH(bool, canceled);
    QFETCH(bool, canceling);
    QFETCH(bool, pastDue);
    if (fails) {
        QVERIFY_THROWS_EXCEPTION(RecordParseError, SubscriptionInfo::fromJson(parse(input)));
        return;
    }
    const auto s = SubscriptionInfo::fromJson(parse(input));
    QCOMPARE(s.isCanceled(), canceled);
    QCOMPARE(s.isCanceling(), canceling);
    QCOMPARE(s.isPastDue(), pastDue);
    QVERIFY(s.currentPeriodEnd().isValid());
    QCOMPARE(s.currentPeriodEnd().timeSpec(), Qt::LocalTime);
}

void TestDiscoveryHostingRecords::subscriptionTimes()
{
    const auto s = SubscriptionInfo::fromJson(
        parse(R"({"interval":"yearly","current_period_end":"2025-04-01T10:00:00+02:00","cancel_at":"2025-05-01"})"));
    QCOMPARE(s.interval(), QStringLiteral("yearly"));
    // 10:00 at offset +02:00 is 08:00 UTC.
    QCOMPARE(s.currentPeriodEnd().toUTC(), QDateTime(QDate(2025, 4, 1), QTime(8, 0), Qt::UTC));
    // A date without a time is read as midnight in the local zone, not in UTC, so the instant
    // depends on where the program runs.
    QCOMPARE(s.cancelAt(), QDateTime(QDate(2025, 5, 1), QTime(0, 0), Qt::LocalTime));
}

void TestDiscoveryHostingRecords::fetchSubscription()
{
    // Declared first and therefore destroyed last, after the peer and this function's reference to
    // the client are gone.
    testsupport::SessionFixture session;
    testpeer::TestPeer peer;
    QVERIFY(peer.listen());
    const auto core = std::make_shared<ApiClient>(testsupport::app().tokens(), peer.baseUrl());
    using testpeer::Reply;

    peer.route("GET", QStringLiteral("/billing/subscription/s1"),
               Reply::json(200, R"({"server_id":"s1","interval":"monthly","status":"past_due",)"
                                R"("current_period_end":"2025-04-01T00:00:00Z"})"));
    const auto found = testsupport::await(getSubscription(core, QStringLiteral("s1")));
    // QVERIFY leaves the function when it fails, so the optional is not dereferenced empty on the
    // next line.
    QVERIFY(found.has_value());
    QVERIFY(found->isPastDue());

    // A server without a subscription.
    peer.route("GET", QStringLiteral("/billing/subscription/s2"), Reply::json(404, R"({"error":"not found"})"));
    // A 404 is an answer here, not an error: it becomes an empty optional and nothing is thrown.
    QCOMPARE(testsupport::await(getSubscription(core, QStringLiteral("s2"))).has_value(), false);

    // The id stays one path segment.
    peer.route("GET", QStringLiteral("/billing/subscription/a%2F..%2Fadmin%3Fx"),
               Reply::json(404, R"({"error":"not found"})"));
    // The slashes must be sent as %2F and the question mark as %3F. Sent raw, they would add path
    // segments and start a query, and the request would name another resource.
    QCOMPARE(testsupport::await(getSubscription(core, QStringLiteral("a/../admin?x"))).has_value(), false);
    // An empty result does not show which path was asked for. The count does: exactly one request
    // arrived under the encoded path.
    QCOMPARE(peer.count("GET", QStringLiteral("/billing/subscription/a%2F..%2Fadmin%3Fx")), 1);

    // Other failures and replies that do not parse reach the caller.
    peer.route("GET", QStringLiteral("/billing/subscription/s3"), Reply::json(403, R"({"error":"forbidden"})"));
    // Only the 404 is turned into an empty result. A 403 must throw, or a refused request would
    // look like a server without a subscription.
    QVERIFY_THROWS_EXCEPTION(ApiException, testsupport::await(getSubscription(core, QStringLiteral("s3"))));
    peer.route("GET", QStringLiteral("/billing/subscription/s4"), Reply::json(200, R"({"status":"active"})"));
    // The reply is a 200 but lacks the required period end, so the parse error passes through the
    // fetch to the caller.
    QVERIFY_THROWS_EXCEPTION(RecordParseError, testsupport::await(getSubscription(core, QStringLiteral("s4"))));
}

VEBRIN_TEST(TestDiscoveryHostingRecords)
#include "discovery_hosting_records_test.moc"
