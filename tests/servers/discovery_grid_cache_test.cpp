// The grid's kept card pictures: the bodies of the rows just off screen are made while the loop
// is idle, so scrolling to them draws none; a full store lets go of old bodies, never of those on
// screen; the store itself drops its least recently used half; and a ring tick's repaint, made
// of those pictures, matches a full paint.
#include <QScrollBar>
#include <QtTest>

#include <memory>

#include "core/base/json.h"
#include "core/servers/discovery_state.h"
#include "features/servers/discovery_grid.h"
#include "features/servers/kept_pictures.h"
#include "kit/desktop/reduced_motion.h"
#include "test_context.h"
#include "test_registry.h"

namespace {

constexpr int kGridServers = 300;

Server gridServer(int i)
{
    const std::string n = std::to_string(i);
    return Server::fromJson(Json{{"id", "srv-" + n},
                                 {"name", "Server number " + n},
                                 {"description", "A place to talk, number " + n},
                                 {"api_url", "https://c" + n + ".example"},
                                 {"category", "gaming"},
                                 {"tags", {"games", "chat"}},
                                 {"online", true},
                                 {"member_count", 100 + i},
                                 {"brazled", i % 5 < 2}}); // two columns: their glows reach into each other
}

discovery::Steps allAtOnce()
{
    discovery::Steps steps;
    steps.discover = [](DiscoverQuery q) -> QCoro::Task<DiscoverPage> {
        DiscoverPage page;
        for (int i = q.offset; i < std::min(kGridServers, q.offset + q.limit); ++i)
            page.servers.append(gridServer(i));
        page.total = kGridServers;
        co_return page;
    };
    steps.trending = []() -> QCoro::Task<QList<Server>> { co_return QList<Server>{}; };
    steps.facets = []() -> QCoro::Task<DiscoveryFacets> { co_return DiscoveryFacets{}; };
    steps.joinPublic = [](QString, QString) -> QCoro::Task<JoinResult> { co_return JoinResult::failed(); };
    return steps;
}

} // namespace

class TestDiscoveryGridCache : public QObject
{
    Q_OBJECT

    std::unique_ptr<discovery::DiscoveryState> state;
    std::unique_ptr<discovery_ui::DiscoveryGrid> grid;

    void paint() { grid->viewport()->repaint(); }
    // The viewport drawn into a picture: all of it, or `region` over `onto`.
    QImage rendered(const QRegion &region = QRegion(), QImage onto = QImage())
    {
        if (onto.isNull()) {
            onto = QImage(grid->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
            onto.fill(Qt::black);
        }
        grid->viewport()->render(&onto, region.boundingRect().topLeft(), region);
        return onto;
    }
    // Lets the idle slices run until they stop making bodies. A slice runs on each turn of the
    // event loop, so turns without a body made are their end: turns, never time, which a busy
    // machine stretches.
    void idle()
    {
        constexpr int kQuietTurns = 10;
        constexpr int kMostTurns = 100000;
        for (int quiet = 0, turns = 0; quiet < kQuietTurns && turns < kMostTurns; ++turns) {
            const int made = grid->madeBodies();
            QCoreApplication::processEvents();
            quiet = grid->madeBodies() == made ? quiet + 1 : 0;
        }
    }

private Q_SLOTS:
    void init()
    {
        AppContext &app = testsupport::app();
        state = std::make_unique<discovery::DiscoveryState>(allAtOnce(), std::make_shared<discovery::Caches>(),
                                                            app.timers());
        grid = std::make_unique<discovery_ui::DiscoveryGrid>(app, app.session(), *state);
        grid->setAttribute(Qt::WA_DontShowOnScreen);
        grid->resize(1280, 800);
        grid->show();
        state->start();
        QTRY_VERIFY(!state->isLoading());
        while (state->hasMore()) {
            state->loadMore();
            QTRY_VERIFY(!state->isLoadingMore());
        }
        grid->relayout();
        QVERIFY(grid->maxScroll() > 10 * grid->viewport()->height());
    }
    void cleanup()
    {
        desktop::setReducedMotionForTesting(std::nullopt);
        grid.reset();
        state.reset();
    }

    // After a paint and a moment of idle, the next rows are ready: half a screen's scroll, up or
    // down, draws no body.
    void rowsAheadAreMadeWhileIdle()
    {
        grid->verticalScrollBar()->setValue(3000);
        paint();
        const int shown = grid->madeBodies();
        QVERIFY(shown > 0);
        idle();
        QVERIFY2(grid->madeBodies() > shown, "no body was made ahead");
        for (const int to : {3000 + grid->viewport()->height() / 2 - 10, 3000 - grid->viewport()->height() / 2 + 10}) {
            const int before = grid->madeBodies();
            grid->verticalScrollBar()->setValue(to);
            paint();
            QCOMPARE(grid->madeBodies(), before);
            grid->verticalScrollBar()->setValue(3000);
            paint();
        }
    }

    // Scrolling through more cards than are kept: the store stays bounded and, whenever it let go
    // of bodies, the cards on screen kept theirs (a second paint draws none).
    void aFullStoreKeepsWhatShows()
    {
        const int step = grid->viewport()->height() / 3;
        for (int y = 0; y < grid->maxScroll() + step; y += step) {
            grid->verticalScrollBar()->setValue(std::min(y, grid->maxScroll()));
            paint();
            QVERIFY(grid->keptBodies() <= 160);
            const int made = grid->madeBodies();
            paint();
            QCOMPARE(grid->madeBodies(), made);
        }
        QVERIFY2(grid->madeBodies() >= kGridServers, qPrintable(QString::number(grid->madeBodies())));
    }

    // A tick repaints the rings' pixels alone, a rectangle at a time (with the neighbours' glows
    // and bodies under them): what it leaves is what a full paint at that turn draws.
    void aRingTickLeavesWhatAFullPaintDraws()
    {
        desktop::setReducedMotionForTesting(false);
        grid->verticalScrollBar()->setValue(100);
        const QImage first = rendered();
        QImage ticked = first;
        for (int i = 0; i < 9; ++i) {
            grid->tickRings(110);
            const QRegion ring = grid->ringRegion();
            QVERIFY(ring.rectCount() > 8);
            ticked = rendered(ring, ticked);
        }
        QVERIFY(ticked != first);
        QVERIFY(ticked == rendered());
    }

    // The store drops the least recently used half, never what the current paint used.
    void storeDropsItsOldestHalf()
    {
        discovery_ui::KeptPictures<int, int> kept(4);
        for (int i = 0; i < 4; ++i) {
            kept.nextPaint();
            kept.insert(i, i * 10);
        }
        kept.nextPaint();
        QCOMPARE(*kept.find(0), 0); // used again: now the newest
        kept.insert(4, 40);
        QVERIFY(kept.contains(0));
        QVERIFY(kept.contains(3));
        QVERIFY(kept.contains(4));
        QVERIFY(!kept.contains(1));
        QVERIFY(kept.size() <= 4);
        // Replacing a kept key never drops anything.
        const int size = kept.size();
        kept.insert(4, 41);
        QCOMPARE(kept.size(), size);
        QCOMPARE(*kept.find(4), 41);
        // All used by one paint: the store still takes a new one.
        discovery_ui::KeptPictures<int, int> busy(2);
        busy.insert(1, 1);
        busy.insert(2, 2);
        busy.insert(3, 3);
        QVERIFY(busy.contains(3));
        QVERIFY(busy.size() <= 2);
    }
};

VEBRIN_TEST(TestDiscoveryGridCache)
#include "discovery_grid_cache_test.moc"
