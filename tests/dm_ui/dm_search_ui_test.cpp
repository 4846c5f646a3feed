// The direct-message search panel offscreen: typing finds a word three pages back through the
// conversation's own pages, a tapped result brings that message into the conversation's list, a
// page that fails is noted, the snippet's highlighted runs, and pictures in dark and light.
#include <QAbstractItemView>
#include <QLineEdit>
#include <QUrlQuery>
#include <QtTest>

#include "core/context/state_services.h"
#include "core/dm/dm_chat_state.h"
#include "core/dm/dm_jump.h"
#include "core/l10n/translations.h"
#include "features/dm/dm_search_panel.h"
#include "peer_session.h"
#include "screens.h"
#include "test_registry.h"

using namespace dm;
using testpeer::Reply;
using testsupport::await;

namespace {

// Rows are numbered from 0, oldest first, so by hundreds the newest page is m300 to m399 and the
// third older page is m0 to m99.
constexpr int kMessages = 400;        // four pages of the service's 100
const qint64 kBaseMs = 1767225600000; // 2026-01-01
const QString kPath = QStringLiteral("/dm/conversations/c1/messages");

// Rows lie one minute apart. The text is in UTC with a fixed width, so comparing two of these
// strings as text orders them by time, which servePages() relies on. at(42) is
// 2026-01-01T00:42:00.000Z.
QString at(int i)
{
    return QDateTime::fromMSecsSinceEpoch(kBaseMs + qint64(i) * 60000, Qt::UTC).toString(Qt::ISODateWithMs);
}

// Odd rows come from u2 and even ones from me, the two participants of c1. Exactly two rows hold
// the searched word, and their places decide the page counts the tests expect.
Json message(int i)
{
    QString content = QStringLiteral("message number %1").arg(i);
    // In the page m0 to m99, so a search meets it only after three older pages. The capital letter
    // checks that case is ignored.
    if (i == 42)
        content = QStringLiteral("the Needle is here, far back");
    // In the newest page, which the chat state already holds, so this hit needs no further page.
    if (i == 350)
        content = QStringLiteral("another needle, recent");
    return Json{{"id", QStringLiteral("m%1").arg(i)},
                {"conversation_id", "c1"},
                {"sender_id", i % 2 ? "u2" : "me"},
                {"content", content},
                {"created_at", at(i)}};
}

using Runs = QList<std::pair<QString, bool>>;

} // namespace

class TestDmSearchPanel : public QObject, private testsupport::PeerSession
{
    Q_OBJECT

    std::unique_ptr<testsupport::ManualTimers> timers;
    // Built on the session's services, so cleanup() drops it before the session stops.
    std::unique_ptr<DmChatState> state;
    // Compared for equality with a count that starts at 1: only that one request fails, and -1
    // matches none.
    int failFromPage = -1; // the n-th older page answers 500
    int olderPages = 0;

    // Pages of 100, oldest first, older than the cursor.
    void servePages()
    {
        // A request without a cursor gets the newest page. One with a cursor gets the rows
        // strictly older than it, whether the panel or the chat state asks.
        peer->routeHandler("GET", kPath, [this](const testpeer::Request &r) {
            const QString cursor = QUrlQuery(r.query).queryItemValue(QStringLiteral("cursor"));
            // The cursor is tested first, so the opening load of init() never counts as an older
            // page.
            if (!cursor.isEmpty() && ++olderPages == failFromPage)
                return Reply::json(500, "{}");
            int end = kMessages;
            // Steps back over rows at or after the cursor. With the cursor at(300), end stops at
            // 300 and the page is m200 to m299.
            while (!cursor.isEmpty() && end > 0 && at(end - 1) >= cursor)
                --end;
            // The lower bound keeps the oldest page from starting below row 0. has_more then turns
            // false exactly when begin is 0.
            const int begin = std::max(0, end - DMService::kPageLimit);
            Json list = Json::array();
            for (int i = begin; i < end; ++i)
                list.push_back(message(i));
            return Reply::json(200,
                               QByteArray::fromStdString(Json{{"messages", list}, {"has_more", begin > 0}}.dump()));
        });
    }

    // The select hook writes through the chosen pointer, so the string must outlive the panel; the
    // tests declare it before the panel for that reason.
    DmSearchInputs inputsFor(DmChatState &chat, QString *chosen)
    {
        DmSearchInputs in;
        in.messages = chat.messages();
        in.hasMore = chat.hasMore();
        const QPointer<DMService> service(&fx->session().dms());
        // Pages go through the session's real service to the scripted peer, so each one the panel
        // asks for raises olderPages.
        in.loadPage = [service](QString cursor) {
            return service->loadMessages(QStringLiteral("c1"), false, false, false, false, QStringLiteral("u2"),
                                         cursor);
        };
        in.nameOf = [](const DmMessage &m) {
            return m.senderId() == u"me" ? QStringLiteral("Ann") : QStringLiteral("Bob");
        };
        in.onSelect = [chosen](const DmMessage &m) { *chosen = m.id(); };
        in.me = QStringLiteral("me");
        return in;
    }

    // Types key by key, then fires the debounce by hand instead of waiting for it. A failed check
    // here returns only from this helper, not from the test that called it.
    void type(DmSearchPanel &panel, const QString &text)
    {
        QTest::keyClicks(panel.field(), text);
        QVERIFY(timers->fire(DmSearchPanel::kDebounce));
        QCOMPARE(timers->activeCount(DmSearchPanel::kDebounce), 0); // one search for the whole word
    }

private Q_SLOTS:
    // The routes and the token must be in place before open(), which asks for the first page. The
    // test starts once that page of rows has arrived.
    void init()
    {
        QVERIFY(startPeerSession());
        timers = std::make_unique<testsupport::ManualTimers>();
        failFromPage = -1;
        olderPages = 0;
        // The token's subject is the id that message() gives the user's own rows.
        await(fx->tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("r")));
        peer->route("PUT", "/dm/conversations/c1/read", Reply::json(200, "{}"));
        servePages();
        state = std::make_unique<DmChatState>(
            chatServicesOf(fx->session()),
            Conversation::fromJson(
                Json{{"id", "c1"}, {"participants", Json::array({Json{{"user_id", "me"}}, Json{{"user_id", "u2"}}})}}));
        state->open();
        QTRY_COMPARE(state->messages().size(), DMService::kPageLimit);
    }
    void cleanup()
    {
        state.reset();
        timers.reset();
        stopPeerSession();
    }

    // "needle" (any case) is found in the page shown and three pages back, newest first; tapping the
    // older hit loads the conversation back to it.
    void hitThreePagesBackOpensAtIt()
    {
        QString chosen;
        DmSearchPanel panel(*timers, inputsFor(*state, &chosen));
        panel.resize(360, 480);
        type(panel, QStringLiteral("NEEDLE"));
        QTRY_VERIFY(!panel.scanning());
        // The three are m200 to m299, m100 to m199 and m0 to m99; the page the panel was given at
        // the start is not counted.
        QCOMPARE(panel.pagesLoaded(), 3);
        QCOMPARE(panel.results().size(), 2);
        QCOMPARE(panel.results().at(0).id(), QStringLiteral("m350"));
        QCOMPARE(panel.results().at(1).id(), QStringLiteral("m42"));
        QCOMPARE(panel.headingText(), i18n::trArgs(QStringLiteral("search_results"), {{"count", "2"}}).toUpper());

        // The row's rectangle is asked for only after the panel is shown and its pending events
        // have run, so that the list is laid out.
        panel.show();
        QApplication::processEvents();
        const std::optional<QRect> row = panel.resultRect(QStringLiteral("m42"));
        QVERIFY(row);
        QTest::mouseClick(panel.resultsView()->viewport(), Qt::LeftButton, {}, row->center());
        QCOMPARE(chosen, QStringLiteral("m42"));
        // The panel has read the page with m42, but its pages do not enter the conversation's own
        // list. That is why the jump has to load them again.
        QCOMPARE(state->indexOf(chosen), -1);
        const int index = await(loadUntilShown(*state, chosen));
        QVERIFY(index >= 0);
        QCOMPARE(state->messages().at(index).id(), QStringLiteral("m42"));
        // The conversation's first message, now the top row, is shown without a further page.
        QCOMPARE(await(loadUntilShown(*state, QStringLiteral("m0"))), 0);
    }

    // A page that fails ends the scan: what was found stays and the panel says older messages were
    // not searched. Clearing the field shows the idle placeholder.
    void failedPageIsNoted()
    {
        // The first older page loads and the second is refused, so the scan never gets to m42 and
        // only m350 is found.
        failFromPage = 2;
        QString chosen;
        DmSearchPanel panel(*timers, inputsFor(*state, &chosen));
        type(panel, QStringLiteral("needle"));
        QTRY_VERIFY(!panel.scanning());
        QVERIFY(panel.pageFailed());
        QCOMPARE(panel.results().size(), 1);
        // The panel is never shown in this test, so visibility is asked relative to the panel;
        // isVisible() would be false.
        QVERIFY(panel.findChild<QWidget *>(QStringLiteral("dm-search-page-failed"))->isVisibleTo(&panel));
        // Clearing the field goes through the debounce too, so it is fired before the results are
        // read.
        panel.field()->clear();
        timers->fire(DmSearchPanel::kDebounce);
        QCOMPARE(panel.results().size(), 0);
        QCOMPARE(panel.headingText(), i18n::tr(QStringLiteral("search_messages")));
    }

    // Each run pairs a piece of text with whether it is highlighted. Joined in order, the runs
    // give back the whole text with its own letter case.
    void snippet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<Runs>("runs");
        QTest::newRow("middle, any case") << "say Hello world"
                                          << "hello" << Runs{{"say ", false}, {"Hello", true}, {" world", false}};
        QTest::newRow("every occurrence")
            << "aXaxa"
            << "x" << Runs{{"a", false}, {"X", true}, {"a", false}, {"x", true}, {"a", false}};
        // A match that fills the text gives one run, with no empty runs beside it.
        QTest::newRow("whole text") << "abc"
                                    << "ABC" << Runs{{"abc", true}};
        // A query of blanks counts as empty and highlights nothing.
        QTest::newRow("empty query") << "abc"
                                     << "  " << Runs{{"abc", false}};
        QTest::newRow("lower case grows: no highlight")
            << QStringLiteral("\u0130stanbul") << "stan" << Runs{{QStringLiteral("\u0130stanbul"), false}};
    }
    void snippet()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(Runs, runs);
        QCOMPARE(DmSearchPanel::snippetRuns(text, query), runs);
    }

    void pictures()
    {
        QString chosen;
        // Gives back a factory that builds a fresh panel at each call. The query is captured by
        // value because the parameter is gone once make returns; the rest lives as long as the
        // test.
        const auto make = [&](const QString &query) {
            return [&, query] {
                DmSearchInputs in = inputsFor(*state, &chosen);
                // Keeps the search within the rows already held, so no picture depends on a page
                // still loading.
                in.hasMore = false;
                auto *panel = new DmSearchPanel(*timers, std::move(in));
                if (!query.isEmpty()) {
                    QTest::keyClicks(panel->field(), query);
                    timers->fire(DmSearchPanel::kDebounce);
                }
                return panel;
            };
        };
        // Matches the held rows m300 to m399 except m350, whose text is different: 99 results.
        testsupport::saveScreens(QStringLiteral("dm-search-results"), make(QStringLiteral("number 3")),
                                 QSize(360, 480));
        testsupport::saveScreens(QStringLiteral("dm-search-none"), make(QStringLiteral("zebra")), QSize(360, 480));
        const testsupport::ThemedShots idle =
            testsupport::saveScreens(QStringLiteral("dm-search-idle"), make(QString()), QSize(360, 480));
        // Different pictures show that the theme reaches the panel; the null check keeps two
        // failed shots from being compared.
        QVERIFY(!idle.dark.isNull() && idle.dark != idle.light);
    }
};

VEBRIN_TEST(TestDmSearchPanel)
#include "dm_search_ui_test.moc"
