// The discovery view's state on scripted pages and manual timers: the query each filter sends,
// the 300 ms search wait, answers of older generations dropped, short pages chained until the grid
// can scroll, repeated ids kept once, the trending row's servers kept out of the grid while it
// shows, a failed page told apart from an empty one, and the outcome of joins.
#include <QCoreApplication>
#include <QtTest>

#include <memory>

#include "core/api/api_client.h"
#include "core/servers/discovery_state.h"
#include "manual_timers.h"
#include "await.h"
#include "core/base/async.h"
#include "servers_metatypes.h"
#include "test_registry.h"

using discovery::DiscoveryState;

namespace {

// The id serves as the name too. The default address is https because join() sends nothing to a
// plain http address.
Server serverOf(const QString &id, const QString &apiUrl = QStringLiteral("https://c.example"))
{
    return Server::fromJson(Json{{"id", id}, {"name", id}, {"api_url", apiUrl}});
}

// Ids run from "s" plus the first number, so overlapping ranges give repeated servers:
// serversOf(0, 4) and serversOf(2, 4) share s2 and s3.
QList<Server> serversOf(int from, int count)
{
    QList<Server> out;
    for (int i = from; i < from + count; ++i)
        out.append(serverOf(QStringLiteral("s%1").arg(i)));
    return out;
}

// The pages asked for, each answered when the test says so.
struct PageScript
{
    // One request with its query, its signal and its later answer. It is held by shared pointer
    // because the script and the waiting coroutine both use it.
    struct Asked
    {
        DiscoverQuery query;
        std::shared_ptr<async::CompletionSignal> answered = std::make_shared<async::CompletionSignal>();
        DiscoverPage page;
    };
    // Kept in the order of asking, so an index in a test means "the n-th page requested since
    // init()".
    QList<std::shared_ptr<Asked>> asked;
    QList<Server> trending;
    JoinResult joinResult = JoinResult::ok();
    QStringList joins;

    // The index must belong to a page already asked for. The page is stored before the signal
    // completes, because the coroutine reads it as soon as it resumes.
    void answer(int index, DiscoverPage page)
    {
        asked[index]->page = std::move(page);
        asked[index]->answered->complete();
        // The waiting page resumes from the event loop.
        QCoreApplication::processEvents();
    }
};

// The pointer is taken by value so that the coroutine's own frame keeps the request alive while it
// waits.
QCoro::Task<DiscoverPage> pageOf(std::shared_ptr<PageScript::Asked> asked)
{
    auto waiting = asked->answered->wait();
    co_await std::move(waiting);
    co_return asked->page;
}

// Replaces the service calls with the script. Only discover waits for the test; the other three
// steps finish at once.
discovery::Steps discoveryStepsOf(std::shared_ptr<PageScript> script)
{
    discovery::Steps steps;
    // A plain function that hands over to pageOf(), not a coroutine itself. A coroutine lambda
    // finds its captures in the lambda object, which may be gone by the time a waiting page
    // resumes.
    steps.discover = [script](DiscoverQuery query) {
        auto asked = std::make_shared<PageScript::Asked>();
        asked->query = query;
        script->asked.append(asked);
        return pageOf(asked);
    };
    steps.trending = [script]() -> QCoro::Task<QList<Server>> { co_return script->trending; };
    steps.facets = []() -> QCoro::Task<DiscoveryFacets> { co_return DiscoveryFacets(); };
    steps.joinPublic = [script](QString apiUrl, QString id) -> QCoro::Task<JoinResult> {
        // Address and id are logged before the result is returned, so a test can tell a refused
        // join from one that was never sent.
        script->joins << apiUrl + QLatin1Char('|') + id;
        co_return script->joinResult;
    };
    return steps;
}

// Joins the parameters without sorting them, so the key order is part of what is compared.
QString keysOf(const DiscoverQuery &query)
{
    QStringList out;
    for (const auto &[key, value] : discoverQueryParams(query))
        out << key + QLatin1Char('=') + value;
    return out.join(QLatin1Char('&'));
}

} // namespace

class TestDiscoveryState : public QObject
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> m_timers;
    // The script and the caches are shared and outlive a single state, so a test can start a
    // second view on what the first one left behind.
    std::shared_ptr<PageScript> m_script;
    std::shared_ptr<discovery::Caches> m_caches;
    std::unique_ptr<DiscoveryState> m_state;

    // Calling this again replaces the view but keeps the script, caches and timers. The state
    // refers to the timers without owning them, so they must exist before it and be destroyed
    // after it.
    void startState()
    {
        m_state = std::make_unique<DiscoveryState>(discoveryStepsOf(m_script), m_caches, *m_timers);
        m_state->start();
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so no request, cached page or timer
    // carries over.
    void init()
    {
        m_timers = std::make_unique<testsupport::ManualTimers>();
        m_script = std::make_shared<PageScript>();
        m_caches = std::make_shared<discovery::Caches>();
    }
    void cleanup()
    {
        // The state goes first, while its timers still exist and before the open pages are
        // released, so those answers find no view to change.
        m_state.reset();
        // A page still asked for is answered now, as a request always ends: its wait lets go.
        for (const auto &asked : m_script->asked)
            asked->answered->complete();
        // The released coroutines resume from the event loop, so it has to run once more for them
        // to finish.
        QCoreApplication::processEvents();
        m_timers.reset();
    }

    // What each change sends, in the service's fixed key order.
    void queryKeys_data()
    {
        // A small script of changes, split at commas, each a name with an optional argument after
        // a colon. An argument therefore cannot contain a comma.
        QTest::addColumn<QString>("changes");
        QTest::addColumn<QString>("keys");
        QTest::newRow("default") << "" << "limit=30&offset=0";
        // Spaces around the text are trimmed while the one inside stays. In the next row, text of
        // spaces alone counts as no search.
        QTest::newRow("typed with spaces") << "type:  lofi beats  " << "limit=30&offset=0&q=lofi beats";
        QTest::newRow("typed then emptied") << "type:lofi,type:   " << "limit=30&offset=0";
        QTest::newRow("two tags in order") << "tag:music,tag:art" << "limit=30&offset=0&tags=music,art";
        // Picking a tag again removes it and leaves the others in place: music, art, music ends as
        // art.
        QTest::newRow("a tag picked again goes") << "tag:music,tag:art,tag:music" << "limit=30&offset=0&tags=art";
        QTest::newRow("category") << "category:gaming" << "limit=30&offset=0&category=gaming";
        QTest::newRow("the same category again clears it") << "category:gaming,category:gaming" << "limit=30&offset=0";
        QTest::newRow("popular") << "sort:popular" << "limit=30&offset=0&sort=popular";
        QTest::newRow("relevant sends no sort") << "sort:popular,sort:relevant" << "limit=30&offset=0";
        QTest::newRow("official") << "official" << "limit=30&offset=0&official=true";
        // Sets all five kinds of filter first, so one that was not cleared would leave its key in
        // the query.
        QTest::newRow("clear filters") << "type:x,tag:a,category:c,official,sort:new,clear" << "limit=30&offset=0";
    }
    void queryKeys()
    {
        QFETCH(QString, changes);
        QFETCH(QString, keys);
        startState();
        for (const QString &change : changes.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            // Takes all that follows the first colon, spaces included; a change without a colon
            // gets an empty argument.
            const QString arg = change.section(QLatin1Char(':'), 1);
            if (change.startsWith(QLatin1String("type:"))) {
                m_state->setSearchText(arg);
                // Firing the wait by hand sends the search now. The check also proves that typing
                // did start a wait.
                QVERIFY(m_timers->fire(discovery::kSearchWait));
            } else if (change.startsWith(QLatin1String("tag:"))) {
                m_state->toggleTag(arg);
            } else if (change.startsWith(QLatin1String("category:"))) {
                m_state->selectCategory(arg);
            } else if (change.startsWith(QLatin1String("sort:"))) {
                m_state->setSort(arg);
            } else if (change == QLatin1String("official")) {
                // The word "official" flips the current setting, so naming it twice would switch
                // it off again.
                m_state->setOfficialOnly(!m_state->filters().officialOnly);
            } else if (change == QLatin1String("clear")) {
                m_state->clearFilters();
            }
        }
        // Only the last request counts, since it carries the sum of the changes; the pages
        // themselves are never answered.
        QCOMPARE(keysOf(m_script->asked.last()->query), keys);
    }

    // Typing waits 300 ms after the last key; the "all" chip with nothing picked loads nothing.
    void searchWaitsAndAllChipIdles()
    {
        startState();
        // Starting the view asks for the first page at once, without a wait.
        QCOMPARE(m_script->asked.size(), 1);
        m_state->setSearchText(QStringLiteral("lo"));
        m_state->setSearchText(QStringLiteral("lofi"));
        // The second text restarts the wait and does not add another, so "lo" is never sent.
        QCOMPARE(m_timers->activeCount(discovery::kSearchWait), 1);
        QCOMPARE(m_script->asked.size(), 1);
        QVERIFY(m_timers->fire(discovery::kSearchWait));
        QCOMPARE(m_script->asked.size(), 2);
        QCOMPARE(m_script->asked.last()->query.query, QStringLiteral("lofi"));
        m_state->clearFacets();
        QCOMPARE(m_script->asked.size(), 2);
    }

    // A first page of an older generation is dropped; so is a next page asked before a change.
    void olderAnswersAreDropped()
    {
        // Request 0 comes from the start and request 1 from the tag. They are answered in reverse,
        // so the older page arrives last and must not replace the newer one.
        startState();
        m_state->toggleTag(QStringLiteral("art"));
        // Two servers out of a total of 40 leave more to load, which loadMore() needs below.
        m_script->answer(1, DiscoverPage{serversOf(0, 2), 40, std::nullopt});
        m_script->answer(0, DiscoverPage{serversOf(100, 5), 5, std::nullopt});
        QCOMPARE(m_state->servers().size(), 2);
        QCOMPARE(m_state->total(), qint64(40));
        m_state->loadMore();
        QVERIFY(m_state->isLoadingMore());
        // The next page starts after the two servers already loaded.
        QCOMPARE(m_script->asked.last()->query.offset, 2);
        // Removing the tag asks for request 3 while the next page, request 2, is still open, and
        // that makes request 2 outdated.
        m_state->toggleTag(QStringLiteral("art"));
        m_script->answer(2, DiscoverPage{serversOf(2, 30), 40, std::nullopt});
        QCOMPARE(m_state->servers().size(), 2); // dropped
        // The two old servers stay on view until this page replaces them.
        m_script->answer(3, DiscoverPage{serversOf(50, 3), 3, std::nullopt});
        QCOMPARE(m_state->servers().first().id(), QStringLiteral("s50"));
        // The dropped next page must not leave the loading flag set, or later pages could be held
        // back.
        QVERIFY(!m_state->isLoadingMore());
    }

    // Short pages chain while the grid cannot scroll more than 300 px; repeated ids are kept once
    // and the next page's total replaces the old.
    void fillViewportChains()
    {
        startState();
        // Four of nine are loaded, so there is still something to ask for.
        m_script->answer(0, DiscoverPage{serversOf(0, 4), 9, std::nullopt});
        m_state->fillViewport(120);
        QCOMPARE(m_script->asked.size(), 2);
        // The offset equals the number of servers held so far.
        QCOMPARE(m_script->asked[1]->query.offset, 4);
        m_state->fillViewport(120); // one next page at a time
        QCOMPARE(m_script->asked.size(), 2);
        QList<Server> page = serversOf(2, 4); // s2, s3 again
        // Of s2 to s5 only s4 and s5 are new, so four servers become six, and the total drops from
        // 9 to 7.
        m_script->answer(1, DiscoverPage{page, 7, std::nullopt});
        QCOMPARE(m_state->servers().size(), 6);
        QCOMPARE(m_state->total(), qint64(7));
        m_state->fillViewport(301);
        QCOMPARE(m_script->asked.size(), 2); // the grid scrolls now
        // Scrolling asks for the next page where fillViewport() with the same 301 did not.
        m_state->onScroll(10, 301);
        QCOMPARE(m_script->asked.size(), 3);
        // The last server, s6, makes seven of seven, so even a grid that cannot scroll asks for
        // nothing more.
        m_script->answer(2, DiscoverPage{serversOf(6, 1), 7, std::nullopt});
        m_state->fillViewport(0);
        QCOMPARE(m_script->asked.size(), 3); // all loaded
    }

    // While the trending row shows, its servers stay out of the grid; a filter brings them back.
    void trendingExclusion()
    {
        // Set before the start, because the view loads the trending row as it starts.
        m_script->trending = serversOf(0, 2);
        startState();
        m_script->answer(0, DiscoverPage{serversOf(0, 5), 5, std::nullopt});
        QVERIFY(m_state->showTrending());
        // The page holds s0 to s4. Without the trending s0 and s1 three are left, and the grid
        // begins at s2.
        QCOMPARE(m_state->gridServers().size(), 3);
        QCOMPARE(m_state->gridServers().first().id(), QStringLiteral("s2"));
        m_state->setSort(QStringLiteral("popular")); // the sort keeps the row
        QVERIFY(m_state->showTrending());
        m_state->toggleTag(QStringLiteral("art"));
        QVERIFY(!m_state->showTrending());
        // Index 2 is the tag's request: 0 came from the start and 1 from the sort, which stays
        // unanswered until cleanup().
        m_script->answer(2, DiscoverPage{serversOf(0, 5), 5, std::nullopt});
        QCOMPARE(m_state->gridServers().size(), 5);
    }

    // A failed page is not an empty one; Retry loads it again; a failure is never cached.
    void failureIsNotEmpty()
    {
        startState();
        RequestFailure failure;
        failure.kind = RequestFailure::Kind::unreachable;
        // The same empty list and zero total as a page without results; only the failure sets it
        // apart.
        m_script->answer(0, DiscoverPage{{}, 0, failure});
        QVERIFY(m_state->failure());
        QVERIFY(!m_caches->defaultPage);
        m_state->retry();
        m_script->answer(1, DiscoverPage{serversOf(0, 1), 1, std::nullopt});
        QVERIFY(!m_state->failure());
        QVERIFY(m_caches->defaultPage);
        // A new view starts from the cached default page.
        startState();
        QVERIFY(!m_script->asked.isEmpty());
        // The one server comes from the cache, as the test has answered nothing for this second
        // view.
        QCOMPARE(m_state->servers().size(), 1);
    }

    // Each row gives the scripted result and the address, then what must follow: the notice, the
    // two badges and whether the server opens.
    void joins_data()
    {
        QTest::addColumn<JoinResult>("result");
        QTest::addColumn<QString>("apiUrl");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<bool>("full");
        QTest::addColumn<bool>("banned");
        QTest::addColumn<bool>("opened");
        QTest::newRow("ok") << JoinResult::ok() << "https://c.example" << "" << false << false << true;
        // The limit of 50 travels as the notice's argument and is checked in the slot of joins().
        QTest::newRow("full, limit 50") << JoinResult::full(50) << "https://c.example" << "server_full_limit" << true
                                        << false << false;
        QTest::newRow("banned: the badge alone") << JoinResult::of(JoinResult::Kind::banned) << "https://c.example"
                                                 << "" << false << true << false;
        QTest::newRow("failed") << JoinResult::failed() << "https://c.example" << "error_prefix" << false << false
                                << false;
        // The scripted result is ok, so the failure can only come from the address being turned
        // down before the step runs.
        QTest::newRow("plain http elsewhere: nothing sent") << JoinResult::ok() << "http://c.example" << "join_failed"
                                                            << false << false << false;
        QTest::newRow("no server address: nothing happens") << JoinResult::ok() << "" << "" << false << false << false;
    }
    void joins()
    {
        QFETCH(JoinResult, result);
        QFETCH(QString, apiUrl);
        QFETCH(QString, notice);
        QFETCH(bool, full);
        QFETCH(bool, banned);
        QFETCH(bool, opened);
        m_script->joinResult = result;
        startState();
        QStringList notices;
        QStringList joined;
        // Connected after the state exists and before the join, so no signal is missed. A notice
        // that carries arguments must have the limit of 50 first.
        connect(m_state.get(), &DiscoveryState::notice, this,
                [&](const QString &key, const i18n::Args &args) {
                    notices << key;
                    if (!args.empty())
                        QCOMPARE(args.front().second, QStringLiteral("50"));
                });
        connect(m_state.get(), &DiscoveryState::joined, this, [&](const QString &id) { joined << id; });
        // The join has to finish before the lists and flags are compared.
        testsupport::await(m_state->join(serverOf(QStringLiteral("s1"), apiUrl)));
        QCOMPARE(notices, notice.isEmpty() ? QStringList{} : QStringList{notice});
        QCOMPARE(m_state->isFull(QStringLiteral("s1")), full);
        QCOMPARE(m_state->isBanned(QStringLiteral("s1")), banned);
        QCOMPARE(joined, opened ? QStringList{QStringLiteral("s1")} : QStringList{});
        // The joining mark must be lifted after each outcome, including the joins that were never
        // sent.
        QVERIFY(!m_state->isJoining(QStringLiteral("s1")));
        // Worked out from the address alone: a join reaches the step only over https, whatever its
        // result is then.
        const bool sent = !apiUrl.isEmpty() && apiUrl.startsWith(QLatin1String("https"));
        QCOMPARE(m_script->joins.size(), sent ? 1 : 0);
    }
};


VEBRIN_TEST(TestDiscoveryState)
#include "discovery_state_test.moc"
