// Figures of discovery, offscreen (targets in brackets; figures only, nothing gates):
//   scroll      the grid of 300 servers (30 brazled, every icon playing a new frame each step)
//               scrolled 40 px a frame from top to bottom: mean (< 4 ms) and worst (< 16 ms);
//   ring tick   one tick of the Brazle rings with 12 brazled cards on screen (< 1 ms), and the
//               share of the viewport it repaints (ring pixels only);
//   cached page a view whose default page is cached: state start, layout and first paint (< 50 ms);
//   preview     a join preview's answer (held at the local service, then let go) to its painted
//               card (< 30 ms);
//   premiere    one frame of the show at 1920x1080, curtains half closed and the marquee in (< 16 ms).
//   QT_QPA_PLATFORM=offscreen bench_discovery [--runs N]
// BENCH_DUMP=<folder> keeps pictures of some frames there (to compare two builds pixel for pixel);
// BENCH_RING_ONLY=1 leaves the scroll out (to profile the ring tick alone).
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "../support/stopwatch.h"
#include "core/servers/discovery_state.h"
#include "features/servers/discovery_grid.h"
#include "features/servers/discovery_pictures.h"
#include "features/servers/join_preview_screen.h"
#include "features/servers/server_premiere.h"
#include "kit/desktop/reduced_motion.h"

namespace {

constexpr int kServers = 300;
constexpr int kBrazled = 30;
constexpr int kIdleBetweenFramesMs = 4;

// Goes through Server::fromJson, so a card gets its data the way parsed JSON gives it. The icon
// address is relative to api_url; the scroll section puts its pictures in under the joined
// address, so a change to either pattern must be made there too. For i = 17 voice_count is 2 and
// is_official is true, as for every multiple of 17.
Server listed(int i, bool brazled)
{
    const std::string n = std::to_string(i);
    return Server::fromJson(Json{{"id", "srv-" + n},
                                 {"name", "Server number " + n},
                                 {"description", "A friendly place to talk about everything under the sun, number " + n},
                                 {"api_url", "https://c" + n + ".example"},
                                 {"icon_url", "/icons/" + n + ".gif"},
                                 {"category", "gaming"},
                                 {"tags", {"games", "chat", "friends", "voice", "fun"}},
                                 {"online", true},
                                 {"online_count", 12 + i},
                                 {"voice_count", i % 3},
                                 {"member_count", 100 + i},
                                 {"brazled", brazled},
                                 {"is_official", i % 17 == 0}});
}

// Pages of the 300 servers, answered at once.
discovery::Steps stepsOf(std::function<bool(int)> brazledAt)
{
    // brazledAt picks by index which servers are brazled, so each section sets its own mix. None
    // of these coroutines awaits anything, so each runs straight to its co_return.
    discovery::Steps steps;
    steps.discover = [brazledAt](DiscoverQuery q) -> QCoro::Task<DiscoverPage> {
        DiscoverPage page;
        // The upper end is capped at kServers: offset 280 with limit 50 gives servers 280 to 299,
        // and an offset of 300 gives an empty page. The total stays 300 whatever the page.
        for (int i = q.offset; i < std::min(kServers, q.offset + q.limit); ++i)
            page.servers.append(listed(i, brazledAt(i)));
        page.total = kServers;
        co_return page;
    };
    steps.trending = []() -> QCoro::Task<QList<Server>> { co_return QList<Server>{}; };
    steps.facets = []() -> QCoro::Task<DiscoveryFacets> { co_return DiscoveryFacets{}; };
    steps.joinPublic = [](QString, QString) -> QCoro::Task<JoinResult> { co_return JoinResult::failed(); };
    return steps;
}

struct Figures
{
    double mean = 0;
    double worst = 0;
};

Figures summarise(const std::vector<double> &ms)
{
    // With no samples the sum is divided by 1 and worst stays 0, so empty input gives two zeros
    // and no division by zero.
    Figures f;
    for (double v : ms)
        f.mean += v;
    f.mean /= std::max<size_t>(1, ms.size());
    f.worst = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
    return f;
}

void paintNow(QWidget *w)
{
    w->repaint();
}

QImage grabOf(QWidget *w)
{
    // The black fill below is needed because a new QImage holds uninitialised pixels. render()
    // gets DrawWindowBackground without DrawChildren, so child widgets of w are not in the
    // picture.
    QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    w->render(&image, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    return image;
}

// Four pictures that differ in hue (0, 80, 160, 240) and in the place of the white square, so
// replacing one by the next changes real pixels. The last square ends at 90, inside the 96 px
// edge.
QList<QImage> iconFrames()
{
    QList<QImage> frames;
    for (int f = 0; f < 4; ++f) {
        QImage image(96, 96, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor::fromHsv(f * 80, 200, 220));
        QPainter p(&image);
        p.fillRect(QRect(f * 20, f * 20, 30, 30), Qt::white);
        frames << image;
    }
    return frames;
}

} // namespace

int main(int argc, char **argv)
{
    benchsupport::preferOffscreen();
    QApplication qtApp(argc, argv);
    const int runs = benchsupport::runsOf(qtApp.arguments(), 5);
    std::printf("bench_discovery (%s build)\n", VEBRIN_BENCH_BUILD_TYPE);
    benchsupport::LocalBench bench;
    if (!bench.started)
        return 1;
    desktop::setReducedMotionForTesting(false);
    AppContext &app = testsupport::app();
    SessionContext &session = app.session();
    const QList<QImage> frames = iconFrames();
    const QString dumpTo = qEnvironmentVariable("BENCH_DUMP");

    // ---- scrolling the grid of 300, every icon playing
    {
        std::vector<double> steps;
        std::vector<double> stepsCpu;
        for (int run = 0; run < (qEnvironmentVariableIsSet("BENCH_RING_ONLY") ? 0 : runs); ++run) {
            auto caches = std::make_shared<discovery::Caches>();
            discovery::DiscoveryState state(stepsOf([](int i) { return i % (kServers / kBrazled) == 0; }), caches,
                                            app.timers());
            discovery_ui::DiscoveryGrid grid(app, session, state);
            grid.setAttribute(Qt::WA_DontShowOnScreen);
            grid.resize(1280, 800);
            grid.show();
            state.start();
            benchsupport::spinUntil([&] { return !state.isLoading(); });
            // All pages must be in before the scroll, or maxScroll() would cover just the servers
            // loaded so far. Each loadMore() is waited for before hasMore() is asked again.
            while (state.hasMore()) {
                state.loadMore();
                benchsupport::spinUntil([&] { return !state.isLoadingMore(); });
            }
            grid.relayout();
            for (int i = 0; i < kServers; ++i)
                grid.pictures().setFrameForTesting(QStringLiteral("https://c%1.example/icons/%1.gif").arg(i), frames[0]);
            paintNow(grid.viewport());
            int frame = 0;
            // Each step gives pictures to a quarter of the icons, those with i % 4 equal to frame
            // % 4, so a given icon is set every fourth step. At frame 5 these are icons 1, 5, 9
            // and so on, which get frames[1], from (5 / 4) % 4.
            for (int y = 0; y <= grid.maxScroll(); y += 40) {
                // Every icon on screen moves on a frame, as playing pictures do.
                for (int i = 0; i < kServers; ++i)
                    if (i % 4 == frame % 4)
                        grid.pictures().setFrameForTesting(QStringLiteral("https://c%1.example/icons/%1.gif").arg(i),
                                                           frames[(frame / 4) % frames.size()]);
                ++frame;
                // The loop's idle time between two frames of a 60 Hz scroll (a frame takes a few
                // ms of its 16): what the grid does while idle runs here, outside the frame.
                QElapsedTimer idle;
                idle.start();
                while (idle.elapsed() < kIdleBetweenFramesMs)
                    QCoreApplication::processEvents();
                // Setting the scroll position and painting are timed; handing over the new
                // pictures and the idle time above are not. Wall time carries the targets, and
                // processor time is kept beside it to tell work from waiting.
                benchsupport::Stopwatch t;
                t.start();
                grid.verticalScrollBar()->setValue(y);
                paintNow(grid.viewport());
                steps.push_back(t.wallMs());
                stepsCpu.push_back(t.cpuMs());
                // Comes after the readings are stored, so saving the picture is in no frame's
                // time. y moves by 40, so every 25th step of the first run is saved.
                if (run == 0 && !dumpTo.isEmpty() && y % 1000 == 0)
                    grabOf(grid.viewport()).save(dumpTo + QStringLiteral("/scroll-%1.png").arg(y));
            }
        }
        const Figures f = summarise(steps);
        const Figures c = summarise(stepsCpu);
        std::printf("scroll 300 servers (30 brazled, icons playing), %zu frames: mean %.2f ms (< 4), worst %.2f ms (< 16);"
                    " processor time mean %.2f ms, worst %.2f ms\n",
                    steps.size(), f.mean, f.worst, c.mean, c.worst);
        benchsupport::figure("scroll_frame_mean_ms", f.mean, "ms", "<4");
        benchsupport::figure("scroll_frame_worst_ms", f.worst, "ms", "<16");
    }

    // ---- one ring tick with 12 brazled cards on screen
    {
        std::vector<double> ticks;
        double share = 0;
        auto caches = std::make_shared<discovery::Caches>();
        // Servers 0 to 11 are brazled, which puts the rings at the start of the first page.
        // start() loads that page and no more are fetched here.
        discovery::DiscoveryState state(stepsOf([](int i) { return i < 12; }), caches, app.timers());
        discovery_ui::DiscoveryGrid grid(app, session, state);
        grid.setAttribute(Qt::WA_DontShowOnScreen);
        grid.resize(1280, 800);
        grid.show();
        state.start();
        benchsupport::spinUntil([&] { return !state.isLoading(); });
        grid.relayout();
        paintNow(grid.viewport());
        int rings = 0;
        // Counts cards whose box meets the viewport and whose number is under 12, the same bound
        // as in stepsOf above. The number is what follows the first 12 + 4 characters of the id,
        // four being the length of "srv-" in listed(). The count is only printed.
        for (const QString &id : grid.accessibleIds())
            if (const auto box = grid.boxOf(id); box && box->intersects(grid.viewport()->rect()) && id.mid(12).mid(4).toInt() < 12)
                ++rings;
        std::vector<double> ticksCpu;
        if (!dumpTo.isEmpty()) {
            // What the ticks leave on screen, painted ring by ring over a first full paint.
            QImage shown = grabOf(grid.viewport());
            for (int i = 0; i < 37; ++i) {
                grid.tickRings(16);
                // render() puts the region's bounding corner at the given offset, so the offset
                // has to be that same corner for the rings to land in place on the first picture.
                grid.viewport()->render(&shown, grid.ringRegion().boundingRect().topLeft(), grid.ringRegion(),
                                        QWidget::DrawWindowBackground);
            }
            shown.save(dumpTo + QStringLiteral("/ring-ticked.png"));
            // A full paint of the same ring state: a difference between the two pictures points to
            // pixels that painting by region did not bring up to date.
            grabOf(grid.viewport()).save(dumpTo + QStringLiteral("/ring-full.png"));
        }
        for (int i = 0; i < 200 * runs; ++i) {
            benchsupport::Stopwatch t;
            t.start();
            grid.tickRings(16);
            // Repaints the ring region alone and at once, so the reading covers the step and its
            // paint but not a whole viewport. With 5 runs there are 1,000 ticks.
            grid.viewport()->repaint(grid.ringRegion());
            ticks.push_back(t.wallMs());
            ticksCpu.push_back(t.cpuMs());
        }
        qint64 area = 0;
        // The rectangles of a QRegion do not overlap, so their areas add up without counting a
        // pixel twice. In a 1280 x 800 viewport, 40,960 ring pixels would be a share of 0.04,
        // printed as 4.0 %.
        for (const QRect &r : grid.ringRegion())
            area += qint64(r.width()) * r.height();
        share = double(area) / (grid.viewport()->width() * grid.viewport()->height());
        const Figures f = summarise(ticks);
        const Figures c = summarise(ticksCpu);
        std::printf("ring tick, %d rings on screen: mean %.3f ms (< 1), worst %.3f ms; processor time mean %.3f ms;"
                    " repaints %.1f %% of the viewport\n",
                    rings, f.mean, f.worst, c.mean, share * 100);
        benchsupport::figure("ring_tick_mean_ms", f.mean, "ms", "<1");
    }

    // ---- a cached default page to its first paint
    {
        std::vector<double> times;
        auto caches = std::make_shared<discovery::Caches>();
        {
            DiscoverPage page;
            for (int i = 0; i < discovery::kPageSize; ++i)
                page.servers.append(listed(i, i % 10 == 0));
            page.total = kServers;
            caches->defaultPage = page;
        }
        // The service never answers here: what shows is the cached page.
        discovery::Steps waiting = stepsOf([](int) { return false; });
        waiting.discover = [](DiscoverQuery) -> QCoro::Task<DiscoverPage> {
            // Nothing completes this signal, so the coroutine stays at co_await and no answer
            // replaces the cached page. The coroutine's frame holds the shared pointer, which
            // keeps the signal alive while it is waited on.
            auto never = std::make_shared<async::CompletionSignal>();
            auto w = never->wait();
            co_await std::move(w);
            co_return DiscoverPage{};
        };
        for (int run = 0; run < runs * 4; ++run) {
            QElapsedTimer t;
            // The clock covers building the state and the grid as well as layout and paint. The
            // loop calls no event processing of its own in between, so relayout() and the repaint
            // are asked for directly.
            t.start();
            auto *state = new discovery::DiscoveryState(waiting, caches, app.timers());
            state->start();
            auto *grid = new discovery_ui::DiscoveryGrid(app, session, *state);
            grid->setAttribute(Qt::WA_DontShowOnScreen);
            grid->resize(1280, 800);
            grid->show();
            grid->relayout();
            paintNow(grid->viewport());
            times.push_back(t.nsecsElapsed() / 1e6);
            // The grid was built on *state, so it goes first.
            delete grid;
            delete state;
        }
        // Sorted so the median can be read by position: with 5 runs there are 20 times, and index
        // 10 is the upper of the two middle ones.
        std::sort(times.begin(), times.end());
        std::printf("cached page to paint: median %.2f ms (< 50), worst %.2f ms\n", times[times.size() / 2], times.back());
        benchsupport::figure("cached_page_to_paint_median_ms", times[times.size() / 2], "ms", "<50");
    }

    // ---- a join preview's reply to its paint
    {
        bench.signIn();
        bench.startSession();
        // A second account, which will own the server. The order matters: register, fetch the
        // newest entry of the service's outbox, then log in, since the calls that create and patch
        // the server pass the token from that login.
        benchsupport::call("POST", bench.base() + QStringLiteral("/auth/register"),
                           Json{{"email", "owner@example.test"},
                                {"username", "owner"},
                                {"password", "correct horse owner"},
                                {"terms_accepted", true}});
        benchsupport::call("GET", bench.service->outbox().last());
        const auto login = benchsupport::call("POST", bench.base() + QStringLiteral("/auth/login"),
                                              Json{{"email", "owner@example.test"}, {"password", "correct horse owner"}});
        const QString owner = benchsupport::text(login.body.value("access_token", Json()));
        const auto made = benchsupport::call("POST", bench.base() + QStringLiteral("/servers"),
                                             Json{{"name", "Tea Room"}, {"api_url", ""}, {"is_public", true}}, owner);
        const QString id = benchsupport::text(made.body["server"].value("id", Json()));
        benchsupport::call("PATCH", bench.base() + QStringLiteral("/servers/") + id,
                           Json{{"slug", "tea-room"}, {"description", "Tea and talk"}}, owner);
        std::vector<double> times;
        for (int run = 0; run < runs * 4; ++run) {
            // The hold has to be in place before the screen is built, so that its request under
            // /j/ is caught.
            bench.service->holdRequests([](const localsvc::HttpRequest &r) { return r.path.startsWith("/j/"); });
            auto *preview =
                new JoinPreviewScreen(app, {QStringLiteral("tea-room"), std::nullopt, std::nullopt, std::nullopt});
            preview->setAttribute(Qt::WA_DontShowOnScreen);
            preview->resize(520, 900);
            preview->show();
            // Waits until a request is held at the service, so building the screen and sending are
            // left out. The span runs from letting the answer go to the end of the paint.
            benchsupport::spinUntil([&] { return bench.service->heldRequests() > 0; });
            QElapsedTimer t;
            t.start();
            bench.service->releaseHeld();
            benchsupport::spinUntil([&] { return !preview->isLoading(); });
            paintNow(preview);
            times.push_back(t.nsecsElapsed() / 1e6);
            delete preview;
        }
        std::sort(times.begin(), times.end());
        std::printf("preview reply to paint: median %.2f ms (< 30), worst %.2f ms\n", times[times.size() / 2],
                    times.back());
        benchsupport::figure("preview_reply_to_paint_median_ms", times[times.size() / 2], "ms", "<30");
    }

    // ---- a premiere frame at 1920x1080
    {
        QWidget host;
        host.setAttribute(Qt::WA_DontShowOnScreen);
        host.resize(1920, 1080);
        host.show();
        auto *show = new ServerPremiere(QStringLiteral("The Midnight Tea Room"), &host);
        show->show();
        show->enter();
        // Waits for the showing phase first, so the way in is not part of the frame times.
        benchsupport::spinUntil([&] { return show->phase() == ServerPremiere::Phase::showing; }, 3000);
        std::vector<double> frames;
        for (int i = 0; i < 100 * runs; ++i) {
            QElapsedTimer t;
            t.start();
            // The stage goes 0, 1, 2, 0 and so on, so each frame is painted for another stage than
            // the one before.
            show->setStage(i % 3);
            show->repaint();
            frames.push_back(t.nsecsElapsed() / 1e6);
        }
        const Figures f = summarise(frames);
        std::printf("premiere frame 1920x1080: mean %.2f ms (< 16), worst %.2f ms\n", f.mean, f.worst);
        benchsupport::figure("premiere_frame_mean_ms", f.mean, "ms", "<16");
    }
    return 0;
}
