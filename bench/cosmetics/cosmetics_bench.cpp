// What people wear, as a user pays for it (processor time of the whole process, every thread),
// each animation shown in its real view for 5 s with its own ticker:
// - a moving 300 × 60 banner (the storm, waving): p95 paint 2 ms, 10 % of a core;
// - the lightning strike over a 1920 × 1080 window, struck again as each ends: p95 paint 4 ms,
//   25 % of a core;
// - the season's snow with 700 flakes at its 42 ms tick: p95 tick and paint 5 ms, 10 % of a core;
//   no ticks while hidden, asleep or under reduced motion;
// - a 240-frame 256 px animation baked into a GIF on a worker: 6 s of processor time, the UI
//   thread never held longer than 16 ms.
//   QT_QPA_PLATFORM=offscreen ./bench_cosmetics [banner|lightning|snow|bake]
#include <QApplication>
#include <QElapsedTimer>
#include <QMap>
#include <QFutureWatcher>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/base/clock.h"
#include "core/boot_support/winter_snow.h"
#include "core/context/app_context.h"
#include "core/cosmetics/avatar_bake.h"
#include "kit/cosmetics/banner_views.h"
#include "kit/cosmetics/chat_snow.h"
#include "kit/cosmetics/lightning_strike.h"
#include "kit/desktop/reduced_motion.h"

using benchsupport::figure;

namespace {

constexpr int kShowMs = 5000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Times every paint event delivered while `timing` is set (each is one widget's frame).
class BenchApp : public QApplication
{
public:
    using QApplication::QApplication;
    bool timing = false;
    std::vector<double> paints;
    std::vector<double> timers; // timer events: the tickers' steps
    // BENCH_PAINTS=1: processor time of the paints by the painted widget's class.
    std::unique_ptr<QMap<QString, double>> byClass =
        qEnvironmentVariableIsSet("BENCH_PAINTS") ? std::make_unique<QMap<QString, double>>() : nullptr;
    bool notify(QObject *receiver, QEvent *event) override
    {
        const bool paint = event->type() == QEvent::Paint;
        if (!timing || (!paint && event->type() != QEvent::Timer))
            return QApplication::notify(receiver, event);
        const double start = threadCpuMs();
        const bool done = QApplication::notify(receiver, event);
        const double ms = threadCpuMs() - start;
        (paint ? paints : timers).push_back(ms);
        if (paint && byClass)
            (*byClass)[QString::fromLatin1(receiver->metaObject()->className())] += ms;
        return done;
    }
};

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return benchsupport::kMissing;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

struct Shown
{
    double p95Ms;
    double p95TimerMs;
    double coreShare; // % of one core
    size_t frames;
};

// Shows for 5 s what `setUp` started, with every paint timed; `during` runs every 16 ms.
Shown show(BenchApp &app, const std::function<void()> &during = {})
{
    app.paints.clear();
    app.timers.clear();
    QTimer extra;
    if (during) {
        QObject::connect(&extra, &QTimer::timeout, during);
        extra.start(16);
    }
    benchsupport::Stopwatch watch;
    app.timing = true;
    watch.start();
    runFor(kShowMs);
    const double cpu = watch.processCpuMs();
    const double wall = watch.wallMs();
    app.timing = false;
    if (app.byClass) {
        for (auto it = app.byClass->cbegin(); it != app.byClass->cend(); ++it)
            std::printf("  paints of %s: %.1f ms\n", qPrintable(it.key()), it.value());
        app.byClass->clear();
    }
    return {percentile(app.paints, 0.95), percentile(app.timers, 0.95), cpu / wall * 100, app.paints.size()};
}

QImage movingFrame(int i, int side)
{
    QImage frame(side, side, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&frame);
    QLinearGradient g(0, 0, side, side);
    g.setColorAt(0, QColor::fromHsv((i * 3) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((i * 3 + 140) % 360, 200, 120));
    p.fillRect(frame.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF2C94C));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(side / 2 + side / 3 * std::cos(i * 0.08), side / 2 + side / 3 * std::sin(i * 0.08)),
                  side / 6.0, side / 6.0);
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    BenchApp qapp(argc, argv);
    AppContext &app = testsupport::app();
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto runs = [&only](const char *part) { return only.isEmpty() || only == QLatin1String(part); };

    // The moving banner.
    if (runs("banner")) {
        QWidget window;
        window.resize(300, 60);
        auto *banner = new cosmetics::BannerView(app.timers(), app.clock(), QStringLiteral("storm"), true, 1, &window);
        banner->setGeometry(0, 0, 300, 60);
        window.show();
        runFor(200);
        const Shown s = show(qapp);
        std::printf("moving 300x60 banner: p95 paint %.3f ms, %.1f %% of a core (%zu frames in 5 s)\n", s.p95Ms,
                    s.coreShare, s.frames);
        figure("cosmetics_banner_p95", s.p95Ms, "ms", "<=2");
        figure("cosmetics_banner_core", s.coreShare, "%", "<=10");
    }

    // The lightning strike over a full-screen window, struck again whenever it rests.
    if (runs("lightning")) {
        QWidget window;
        window.resize(1920, 1080);
        auto *avatar = new QWidget;
        avatar->setFixedSize(72, 72);
        auto *strike = new cosmetics::LightningStrike(avatar, 72, 0, app.timers(), app.clock(), &window);
        strike->move(924, 800);
        window.show();
        runFor(200);
        int trigger = 0;
        strike->setTrigger(++trigger);
        const Shown s = show(qapp, [&] {
            if (!strike->playing())
                strike->setTrigger(++trigger);
        });
        std::printf("lightning over 1920x1080: p95 paint %.3f ms, %.1f %% of a core (%zu paints, %d strikes)\n",
                    s.p95Ms, s.coreShare, s.frames, trigger);
        figure("cosmetics_lightning_p95", s.p95Ms, "ms", "<=4");
        figure("cosmetics_lightning_core", s.coreShare, "%", "<=25");
    }

    // The season's snow: an area of 4000 x 3000 holds the most flakes, 700.
    if (runs("snow")) {
        Clock december([] { return QDateTime(QDate(2026, 12, 10), QTime(12, 0)).toMSecsSinceEpoch(); });
        WinterSnow season(december);
        QWidget window;
        window.resize(4000, 3000);
        auto *column = new QWidget(&window);
        column->setGeometry(window.rect());
        auto *box = new QPlainTextEdit(column);
        box->setGeometry(40, 2900, 3920, 60);
        auto *snow = new cosmetics::ChatSnow(season, app.preferences(), app.timers(), column);
        snow->setTextBox(box);
        window.show();
        runFor(300);
        std::printf("snow: %zu flakes, showing %s\n", size_t(snow->sim().flakes().size()),
                    snow->showing() ? "yes" : "no");
        // A tick's work is its step and its paint: both timed (the paint through the event).
        const Shown s = show(qapp);
        // A tick is its step (a timer event) and its paint.
        std::printf("snow with 700 flakes: p95 step %.3f ms + p95 paint %.3f ms, %.1f %% of a core (%zu paints)\n",
                    s.p95TimerMs, s.p95Ms, s.coreShare, s.frames);
        figure("cosmetics_snow_p95", s.p95TimerMs + s.p95Ms, "ms", "<=5");
        figure("cosmetics_snow_core", s.coreShare, "%", "<=10");

        const auto idle = [&](const char *name, const char *label) {
            const double before = snow->sim().time();
            benchsupport::Stopwatch watch;
            watch.start();
            runFor(kShowMs);
            const int ticks = int(std::lround((snow->sim().time() - before) / 0.042));
            std::printf("snow %s: %d ticks in 5 s, %.2f %% of a core\n", label, ticks,
                        watch.processCpuMs() / watch.wallMs() * 100);
            figure(name, ticks + (snow->ticking() ? 1 : 0), "ticks", "=0");
        };
        snow->hide();
        idle("cosmetics_snow_hidden_ticks", "hidden");
        snow->show();
        runFor(100);
        // 60 s without a key or pointer event, as the timer would count them.
        for (int i = 0; i < 60000 / 42 + 1 && !snow->asleep(); ++i)
            snow->tick();
        idle("cosmetics_snow_asleep_ticks", "asleep");
        desktop::setReducedMotionForTesting(true);
        snow->hide();
        snow->show();
        idle("cosmetics_snow_reduced_ticks", "reduced motion");
        desktop::setReducedMotionForTesting(std::nullopt);
    }

    // The GIF bake of a 240-frame 256 px animation, on a worker, with the UI thread watched.
    if (runs("bake")) {
        QList<cosmetics::GifFrame> frames;
        for (int i = 0; i < 240; ++i)
            frames.append(cosmetics::GifFrame{movingFrame(i, 256), 40});
        const QByteArray source = cosmetics::encodeGif(frames);
        const cosmetics::AvatarPlacement placement{QPointF(0.05, 0), 1.2, 0.3, true};
        const auto bake = [&] {
            return QtConcurrent::run([source, placement] { return cosmetics::bakeAnimatedAvatar(source, placement); });
        };
        // First with the UI thread idle in its event loop: the processor time is the bake's.
        benchsupport::Stopwatch watch;
        watch.start();
        auto future = bake();
        {
            QEventLoop loop;
            QFutureWatcher<std::optional<QByteArray>> done;
            QObject::connect(&done, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
            done.setFuture(future);
            if (!future.isFinished())
                loop.exec();
        }
        const double cpuS = watch.processCpuMs() / 1000;
        const double wallS = watch.wallMs() / 1000;
        const std::optional<QByteArray> gif = future.result();
        // Then again with a 1 ms beat on the UI thread: the longest gap between beats is the
        // longest the UI thread was held.
        QElapsedTimer gap;
        double longest = 0;
        QTimer beat;
        QObject::connect(&beat, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed() / 1e6);
            gap.restart();
        });
        gap.start();
        beat.start(1);
        auto watched = bake();
        while (!watched.isFinished())
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        beat.stop();
        std::printf("240-frame 256 px bake: %.2f s of processor time (%.2f s wall), %lld bytes, UI thread held "
                    "at most %.1f ms\n",
                    cpuS, wallS, gif ? qlonglong(gif->size()) : -1LL, longest);
        figure("cosmetics_bake_cpu", gif ? cpuS : benchsupport::kMissing, "s", "<=6");
        figure("cosmetics_bake_ui_blocked", longest, "ms", "<=16");
    }
    return 0;
}
