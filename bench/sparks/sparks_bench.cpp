// Paints top-tier Sparks strikes at 1920x1080 and 60 frames a second, as the strike window does:
// the backdrop, then the lightning. Every figure is processor time of all threads. With "view" it
// plays the program's own strike window instead: built as the strike host builds it, stepped on its
// frame ticker and rendered frame by frame, from its creation on.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "core/base/clock.h"
#include "core/sparks/sparks_credits.h"
#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "core/theme/theme_palette.h"
#include "features/sparks/sparks_strike_view.h"
#include "features/sparks/strike_painter.h"
#include "kit/cosmetics/lightning_stroke.h"

namespace {

constexpr QSize kWindow(1920, 1080);
// The step of show time between frames. Nothing sleeps for it: frames are painted back to back and
// only the moment they show moves on by 16.67 ms.
constexpr double kFrameMs = 1000.0 / 60;

// User and system time added up over the whole process, so work moved to helper threads still
// counts in full and waiting costs nothing. Only the difference of two calls means anything; 2 s
// and 500000 µs read as 2500 ms.
double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval &t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The strike window's frame ticker, stepped by hand: one frame when told.
class SteppedTimers final : public TimerSource
{
public:
    // Holds one callback at a time: a second start replaces the first, and the owner and the
    // interval are ignored. The caller owns the handle; only a weak pointer stays here, so
    // dropping the handle stops the ticker just as cancelling it does.
    std::shared_ptr<TimerHandle> start(QObject *, std::chrono::milliseconds, std::function<void()> fn) override
    {
        m_next = std::move(fn);
        auto handle = std::make_shared<Handle>();
        m_handle = handle;
        return handle;
    }
    // Runs the pending callback once and returns true; false when none is pending, or its handle
    // was cancelled or dropped. Another frame needs another start, which the callback itself may
    // make.
    bool fire()
    {
        const auto handle = m_handle.lock();
        if (!handle || handle->cancelled || !m_next)
            return false;
        handle->cancelled = true;
        // Taken out before the call because the callback may start the next tick, which fills
        // m_next again; clearing it afterwards would lose that tick. The explicit null is needed
        // since a moved-from std::function has an unspecified state.
        auto fn = std::move(m_next);
        m_next = nullptr;
        fn();
        return true;
    }

private:
    struct Handle final : TimerHandle
    {
        bool cancelled = false;
        void cancel() override { cancelled = true; }
        bool isActive() const override { return !cancelled; }
    };
    std::function<void()> m_next;
    std::weak_ptr<Handle> m_handle;
};

// Needs at least one frame, as it indexes the sorted list and reads its last element. Both lists
// are copies, so sorting leaves the caller's order alone.
void report(std::vector<double> frames, std::vector<std::pair<double, double>> worst)
{
    std::sort(frames.begin(), frames.end());
    // The 95th percentile rounds its index down: of 100 frames, 99 * 0.95 = 94.05 picks index 94,
    // the 95th smallest.
    std::printf("frame p50 %.2f ms, p95 %.2f ms (target <= 8), max %.2f ms\n", frames[frames.size() / 2],
                frames[size_t(double(frames.size() - 1) * 0.95)], frames.back());
    // Pairs compare by cost first, so the slowest frames lead; among equal costs the later moment
    // comes first.
    std::sort(worst.begin(), worst.end(), std::greater<>());
    std::printf("slowest frames:");
    for (size_t i = 0; i < std::min<size_t>(8, worst.size()); ++i)
        std::printf(" %.1f ms at %.0f;", worst[i].first, worst[i].second);
    std::printf("\n");
}

// The strike window of a top-tier credit, as the host shows it, for `shows` strikes from a cold
// painter each: the time from its creation to its first frame, and every frame after; with
// `saveAt` >= 0 the first frame at or past that moment goes to `saveTo`.
int playViews(int shows, double saveAt, const QString &saveTo)
{
    SparksCredit credit;
    credit.id = QStringLiteral("bench");
    credit.sparks = 500;
    credit.source = QStringLiteral("quest");
    const SparksStrikeTier &tier = sparks::strike::tierFor(credit);
    const sparks::scene::Scene scene = sparks::scene::build(tier);
    // The view's time, moved by hand. It stays a double so that the thirds of a millisecond are
    // not lost: the clock, which truncates, reads 1000016, 1000033, then 1000050.
    double now = 1'000'000;
    const Clock clock([&now] { return qint64(now); });
    // Declared before the views, which are handed the ticker and the clock, so both outlive every
    // view.
    SteppedTimers timers;
    QImage window(kWindow, QImage::Format_ARGB32_Premultiplied);
    std::vector<double> frames;
    std::vector<std::pair<double, double>> worst;
    double firstMs = 0;
    for (int show = 0; show < shows; ++show) {
        sparks::StrikePainter painter;
        const double created = cpuMs();
        SparksStrikeView view(credit, scene, painter, timers, clock, false, true, {});
        view.setGeometry(QRect(QPoint(0, 0), kWindow));
        view.show();
        view.render(&window);
        // Covers the view's construction, its showing and its first picture; the worst of all
        // shows is kept.
        firstMs = std::max(firstMs, cpuMs() - created);
        while (!view.finished()) {
            const double start = cpuMs();
            // Time moves before the tick, so a tick that reads the clock sees the new frame's
            // moment.
            now += kFrameMs;
            // With no tick pending the view can't advance, and waiting for it to finish would loop
            // forever.
            if (!timers.fire())
                break;
            view.render(&window);
            frames.push_back(cpuMs() - start);
            worst.emplace_back(frames.back(), view.elapsedMs());
            // Saved after the frame's cost is taken, so writing the picture isn't measured.
            // Resetting the moment to -1 means one picture for the whole run, not one per show.
            if (saveAt >= 0 && view.elapsedMs() >= saveAt) {
                saveAt = -1;
                if (!window.save(saveTo)) {
                    std::fprintf(stderr, "could not write %s\n", qPrintable(saveTo));
                    return 1;
                }
            }
        }
    }
    std::printf("the strike window, tier %d at %dx%d, %d shows, %zu frames\n", tier.index, kWindow.width(),
                kWindow.height(), shows, frames.size());
    std::printf("creation to the first frame: at most %.1f ms of processor time\n", firstMs);
    report(frames, worst);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Arguments are view, shows, moment and path. A picture is saved only when both moment and
    // path are given; a show count that isn't a number becomes 1.
    if (argc > 1 && qstrcmp(argv[1], "view") == 0)
        return playViews(argc > 2 ? std::max(1, atoi(argv[2])) : 3, argc > 4 ? atof(argv[3]) : -1,
                         argc > 4 ? QString::fromLocal8Bit(argv[4]) : QString());
    const int shows = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    const SparksStrikeTier &tier = sparks::strike::tier(3);
    const auto timeline = sparks::strike::timeline(tier, false);
    // A light palette when asked after a frame's picture: bench_sparks 1 <ms> frame.png light
    const bool light = argc > 4 && qstrcmp(argv[4], "light") == 0;
    const ThemePalette palette = paletteFor(AppThemeType::black, light);
    const sparks::StrikeColors colors = sparks::strikeColors(palette, tier);

    // The scene's build, best of a few (it is made once per process).
    double sceneMs = 1e9;
    // Wall time, unlike the frame figures; the least of five leaves out builds that the machine
    // held up.
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const sparks::scene::Scene built = sparks::scene::build(tier);
        sceneMs = std::min(sceneMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        (void)built;
    }
    const sparks::scene::Scene scene = sparks::scene::build(tier);

    QImage window(kWindow, QImage::Format_ARGB32_Premultiplied);
    if (argc > 2) {
        // One frame, painted over and over: a profiler's view of the moment named.
        sparks::StrikePainter painter;
        // Prepared ahead of the timed loop, so the average holds painting alone.
        painter.prepare(kWindow, scene, tier, colors);
        const double at = atof(argv[2]);
        constexpr int kRepeats = 200;
        const double start = cpuMs();
        for (int i = 0; i < kRepeats; ++i) {
            QPainter p(&window);
            // Source mode replaces the pixels, alpha included. Blending the translucent backdrop
            // instead would pile it onto the previous frame.
            p.setCompositionMode(QPainter::CompositionMode_Source);
            QColor dim = palette.deepBackground;
            // The backdrop fades with the show: a dim of 0.6 at a presence of 0.5 gives an alpha
            // of 0.3.
            dim.setAlphaF(float(timeline.dim(at) * timeline.presence(at)));
            cosmetics::fillBanded(p, QRectF(window.rect()), dim);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            // Shifted only after the backdrop is filled, so the shake moves the lightning and
            // never bares the window's edge.
            p.translate(timeline.shake(at));
            painter.paint(p, kWindow, scene, tier, at, timeline.presence(at), colors);
        }
        std::printf("the frame at %.0f ms: %.2f ms of processor time\n", at, (cpuMs() - start) / kRepeats);
        if (argc > 3 && !window.save(QString::fromLocal8Bit(argv[3]))) {
            std::fprintf(stderr, "could not write %s\n", argv[3]);
            return 1;
        }
        return 0;
    }
    std::vector<double> frames;
    std::vector<std::pair<double, double>> worst; // (processor ms, show ms)
    double showCpu = 0;
    double prepareMs = 0;
    for (int show = 0; show < shows; ++show) {
        sparks::StrikePainter painter; // each show from cold
        const double before = cpuMs();
        painter.prepare(kWindow, scene, tier, colors);
        prepareMs = cpuMs() - before;
        const double showStart = cpuMs();
        // Both ends count: a show of 1010 ms has 61 frames, at 0 to about 1000 ms.
        for (double ms = 0; ms <= timeline.totalMs(); ms += kFrameMs) {
            const double start = cpuMs();
            QPainter p(&window);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            QColor dim = palette.deepBackground;
            dim.setAlphaF(float(timeline.dim(ms) * timeline.presence(ms)));
            cosmetics::fillBanded(p, QRectF(window.rect()), dim);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.translate(timeline.shake(ms));
            painter.paint(p, kWindow, scene, tier, ms, timeline.presence(ms), colors);
            // Ended before the clock is read, so the painter's closing work falls within this
            // frame's cost.
            p.end();
            frames.push_back(cpuMs() - start);
            worst.emplace_back(frames.back(), ms);
        }
        // Leaves out the preparation, which is reported by itself from the last show.
        showCpu += cpuMs() - showStart;
        // Asked while the last show's painter still exists and has painted every frame; it is gone
        // when this pass ends.
        if (show == shows - 1) {
            int most = 0;
            for (const QColor &c : {colors.pack, colors.core, QColor::fromRgba(sparks::kSparksGold)})
                for (int kind = 0; kind <= sparks::scene::Particle::Gold; ++kind)
                    most = std::max(most, painter.glyphSprites(kind, c));
            std::printf("sprites per kind and colour: at most %d (target <= 9)\n", most);
        }
    }
    const std::vector<double> unsorted = frames;
    std::sort(frames.begin(), frames.end());
    const double p95 = frames[size_t(double(frames.size() - 1) * 0.95)];
    // Processor time per show against the show's length: 1800 ms over 3 shows of 2000 ms is 30 %.
    // Work on several threads can take it past 100.
    const double share = showCpu / shows / timeline.totalMs() * 100;
    std::printf("tier 3 at %dx%d, %d shows of %d ms, %zu frames\n", kWindow.width(), kWindow.height(), shows,
                timeline.totalMs(), frames.size());
    std::printf("scene build: %.3f ms (target < 5)\n", sceneMs);
    std::printf("pictures made before the first frame: %.1f ms of processor time\n", prepareMs);
    report(unsorted, worst);
    std::printf("whole show: %.1f %% of one core at 60 fps (target <= 40)\n", share);
    benchsupport::figure("strike_scene_build_ms", sceneMs, "ms", "<5");
    benchsupport::figure("strike_frame_p95_ms", p95, "ms", "<=8");
    benchsupport::figure("strike_show_core_share", share, "%", "<=40");
    return 0;
}
