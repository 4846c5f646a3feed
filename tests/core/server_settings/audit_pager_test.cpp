// The audit log's pager: a reload drops an older answer, older pages follow the cursor, a failed
// one waits for its retry, opened rows stay open, and the names of former members are fetched
// once per page.
#include <QtTest>

#include "await.h"
#include "core/api/community_target.h"
#include "core/base/json.h"
#include "core/l10n/translations.h"
#include "core/server_settings/audit_pager.h"
#include "peer_session.h"
#include "test_peer.h"
#include "test_registry.h"

using testpeer::Reply;
using testsupport::await;
using namespace server_settings;

namespace {
// A page of entries "<prefix>0".."<prefix>n-1" by `actor`, then the cursor (none: "").
QByteArray page(const char *prefix, int n, const char *next, const char *actor = "ada")
{
    // Starts as an explicit array, so a page of zero entries is sent as [] and not as null.
    Json entries = Json::array();
    for (int i = 0; i < n; ++i)
        entries.push_back(Json{{"id", std::string(prefix) + std::to_string(i)},
                               {"actor_id", actor},
                               {"action", "member_kick"},
                               {"target_type", "member"},
                               {"target_id", "gone"}});
    // The cursor key is left out altogether when next is "", so the last page of a log carries no
    // next_before. Otherwise page("a", 2, "p0") gives entries a0 and a1 and the cursor p0.
    Json body{{"entries", entries}};
    if (*next)
        body["next_before"] = next;
    return QByteArray::fromStdString(body.dump());
}

// Reads the ids in the order the pager holds them, so a comparison checks the order of pages and
// rows as well as their presence.
QStringList auditIdsOf(const AuditPager &pager)
{
    QStringList ids;
    for (const AuditEntry &e : pager.entries())
        ids << e.id();
    return ids;
}
} // namespace

// Each test gets a fresh peer and a pager for the community s1 on it. A test sets the peer's
// routes first, then drives the pager, then reads the pager's state and the requests the peer
// recorded.
class TestAuditPager : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<AuditPager> pager;

    // Gives the whole query string of each audit log request, in the peer's order, so a test sees
    // the page size and the cursor together and also notices a request too many.
    QStringList befores() const
    {
        QStringList out;
        for (const testpeer::Request &r : peer->requests("GET", "/audit-log"))
            out << r.query;
        return out;
    }

private Q_SLOTS:
    void init()
    {
        // QVERIFY returns from init() on failure, so the lines below run only with a started
        // session and peer.
        QVERIFY(startPeerSession());
        // The pager takes its audit log from the running session and its address from the peer, so
        // both have to exist before it is built.
        pager = std::make_unique<AuditPager>(fx->session().auditLog(), CommunityTarget::atUrl(peer->baseUrl(), "s1"));
        // The entries of page() name "gone" and "ada", neither of them a known member here, so a
        // loaded page may ask for profiles. This gives such a request an empty answer unless a
        // test routes its own.
        peer->route("POST", "/profiles/batch", Reply::json(200, R"({"profiles":[]})"));
    }
    void cleanup()
    {
        // The pager was built on the session's audit log, so it goes before the session does.
        pager.reset();
        stopPeerSession();
    }

    void pagesFollowTheCursorToTheEnd()
    {
        // The answer depends on the cursor asked for: none gives the a page and p0, p0 gives the b
        // page and p1, and p1 gives the c page without a cursor, which ends the log.
        peer->routeHandler("GET", "/audit-log", [](const testpeer::Request &r) {
            if (r.query.contains(QLatin1String("before=p1")))
                return Reply::json(200, page("c", 2, ""));
            if (r.query.contains(QLatin1String("before=p0")))
                return Reply::json(200, page("b", 2, "p1"));
            return Reply::json(200, page("a", 2, "p0"));
        });
        // The pager counts as loading from its construction, before the first reload() is called,
        // so an untouched pager can be told from an empty log.
        QVERIFY(pager->isLoading());
        await(pager->reload());
        QVERIFY(!pager->isLoading() && pager->hasMore());
        await(pager->loadMore());
        await(pager->loadMore());
        QVERIFY(!pager->hasMore());
        await(pager->loadMore()); // at the end: nothing asked
        QCOMPARE(auditIdsOf(*pager), (QStringList{"a0", "a1", "b0", "b1", "c0", "c1"}));
        // Four calls were made but three requests went out: the first without a cursor, then one
        // for each cursor received.
        QCOMPARE(befores(), (QStringList{"limit=50", "limit=50&before=p0", "limit=50&before=p1"}));
    }

    void aReloadDropsTheOlderAnswer()
    {
        // The gate holds the first answer back until the second reload has finished, which fixes
        // the order in which the two answers come.
        auto gate = std::make_shared<testpeer::Gate>();
        peer->routeOnce("GET", "/audit-log", Reply::json(200, page("old", 1, "o")).heldBy(gate));
        auto first = pager->reload();
        // The first request must have reached the peer and taken the held reply before the second
        // reload starts. Otherwise the second could take it instead, and the await below would
        // wait on a closed gate.
        QVERIFY(peer->waitForRequests("GET", "/audit-log", 1));
        peer->route("GET", "/audit-log", Reply::json(200, page("new", 2, "n")));
        await(pager->reload());
        gate->open();
        // The older reload has to run to its end before the check; only then has it had its chance
        // to overwrite the list.
        await(std::move(first));
        QCOMPARE(auditIdsOf(*pager), (QStringList{"new0", "new1"}));
        // Both reloads count, the dropped one too, so the generation stands at 2 and not at 1.
        QCOMPARE(pager->generation(), quint64(2));
    }

    void aReloadDropsAnOlderPageOnItsWay()
    {
        peer->route("GET", "/audit-log", Reply::json(200, page("a", 1, "p0")));
        await(pager->reload());
        auto gate = std::make_shared<testpeer::Gate>();
        // Only the next request gets the held answer; the reload further down is served by the
        // route set after it.
        peer->routeOnce("GET", "/audit-log", Reply::json(200, page("stale", 1, "s")).heldBy(gate));
        auto more = pager->loadMore();
        // The count includes the first reload, so the older page is request number 2.
        QVERIFY(peer->waitForRequests("GET", "/audit-log", 2));
        QVERIFY(pager->isLoadingMore());
        peer->route("GET", "/audit-log", Reply::json(200, page("fresh", 1, "f0")));
        await(pager->reload());
        gate->open();
        await(std::move(more));
        QCOMPARE(auditIdsOf(*pager), QStringList{"fresh0"});
        // The dropped page must not leave its loading flag behind, or the next loadMore() could be
        // taken for one already running.
        QVERIFY(!pager->isLoadingMore());
        peer->route("GET", "/audit-log", Reply::json(200, page("next", 1, "")));
        await(pager->loadMore());
        // The next page is asked for with f0, the cursor of the newest reload. Neither p0 from the
        // first list nor s from the dropped page may survive.
        QCOMPARE(befores().last(), QStringLiteral("limit=50&before=f0"));
    }

    void aFailedOlderPageWaitsForItsRetry()
    {
        peer->route("GET", "/audit-log", Reply::json(200, page("a", 1, "p0")));
        await(pager->reload());
        peer->route("GET", "/audit-log", Reply::json(500, R"({"error":"down"})"));
        await(pager->loadMore());
        QVERIFY(pager->loadMoreFailed());
        // The failure costs nothing already shown: a0 stays in the list.
        QCOMPARE(auditIdsOf(*pager), QStringList{"a0"});
        await(pager->loadMore()); // scrolling does not retry by itself
        // Two requests are the reload and the failed page. The second loadMore() added none,
        // because the failure blocks it until retryMore() is called.
        QCOMPARE(peer->count("GET", "/audit-log"), 2);
        peer->route("GET", "/audit-log", Reply::json(200, page("b", 1, "")));
        await(pager->retryMore());
        QVERIFY(!pager->loadMoreFailed());
        QCOMPARE(auditIdsOf(*pager), (QStringList{"a0", "b0"}));
    }

    // The two columns pair an HTTP status with the failure the pager should report; the enum
    // travels as an int so that the column needs no registered type of its own.
    void failures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("failure");
        QTest::newRow("404: the server needs an update") << 404 << int(AuditLogFailure::needsUpdate);
        QTest::newRow("403: forbidden") << 403 << int(AuditLogFailure::forbidden);
        QTest::newRow("500: failed") << 500 << int(AuditLogFailure::failed);
    }
    void failures()
    {
        QFETCH(int, status);
        QFETCH(int, failure);
        peer->route("GET", "/audit-log", Reply::json(status, R"({"error":"x"})"));
        await(pager->reload());
        // Has to come before the next line, which dereferences the optional.
        QVERIFY(pager->failure());
        QCOMPARE(int(*pager->failure()), failure);
        QVERIFY(!pager->isLoading());
        peer->route("GET", "/audit-log", Reply::json(200, page("a", 1, "")));
        await(pager->reload());
        // A reload that succeeds clears the failure of the one before, so an old error does not
        // stay beside a fresh list.
        QVERIFY(!pager->failure());
    }

    void openedRowsStayOpenAcrossAReload()
    {
        peer->route("GET", "/audit-log", Reply::json(200, page("a", 2, "")));
        await(pager->reload());
        // The open state is kept by entry id. The reload brings a1 back under the same id, so the
        // row is found open again.
        pager->toggleExpanded(QStringLiteral("a1"));
        await(pager->reload());
        QVERIFY(pager->isExpanded(QStringLiteral("a1")));
        QVERIFY(!pager->isExpanded(QStringLiteral("a0")));
        pager->toggleExpanded(QStringLiteral("a1"));
        QVERIFY(!pager->isExpanded(QStringLiteral("a1")));
    }

    // Day, year and clock time look alike in the three languages; only the name of the month
    // changes, which shows that it comes from the chosen language.
    void theFullTimeFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        QTest::newRow("English") << "en" << "4 March 2026, 09:05";
        QTest::newRow("German") << "de" << "4 März 2026, 09:05";
        QTest::newRow("French") << "fr" << "4 mars 2026, 09:05";
    }
    void theFullTimeFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, shown);
        testsupport::await(i18n::setLanguage(language));
        // Without a time zone argument QDateTime takes local time, so the expected 09:05 does not
        // depend on the zone of the machine.
        const QDateTime at(QDate(2026, 3, 4), QTime(9, 5));
        QCOMPARE(auditFullTime(at), shown);
        i18n::resetForTesting();
    }

    void namesOfFormerMembersComeInOneBatch()
    {
        // Makes ada a known member with a nickname, which leaves "gone" as the only id on the page
        // without a name.
        pager->setMembers({Member::fromJson(Json{{"user_id", "ada"}, {"nickname", "Ada L"}})});
        peer->route("POST", "/profiles/batch",
                    Reply::json(200, R"({"profiles":[{"id":"gone","username":"gone_user","display_name":"Gone"}]})"));
        peer->route("GET", "/audit-log", Reply::json(200, page("a", 3, "")));
        await(pager->reload());
        // Polls, since the names may arrive after the reload itself is done.
        QTRY_COMPARE(pager->nameOf(QStringLiteral("gone")), std::optional<QString>(QStringLiteral("Gone")));
        QCOMPARE(pager->nameOf(QStringLiteral("ada")), std::optional<QString>(QStringLiteral("Ada L")));
        // An id that is neither a member nor fetched gives no name at all, not an empty one.
        QCOMPARE(pager->nameOf(QStringLiteral("nobody")), std::optional<QString>());
        const QList<testpeer::Request> asked = peer->requests("POST", "/profiles/batch");
        QCOMPARE(asked.size(), 1);
        // Three entries name "gone" three times, yet it is asked for once. The actor ada is not
        // asked for, since the member list already names her.
        QCOMPARE(Json::parse(asked.first().body.toStdString())["user_ids"], Json::array({"gone"}));
    }
};

VEBRIN_TEST(TestAuditPager)
#include "audit_pager_test.moc"
