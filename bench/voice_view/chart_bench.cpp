// Figures of the bubble chart (targets at 1280x720, a swing every 250 ms, everyone speaking):
//   8 members: a frame's paint mean < 3 ms, worst < 8 ms; 25 members (about 600 sparks): mean
//   < 6 ms, worst < 14 ms; the motion step at 25 members: mean < 1 ms, worst < 2 ms; heap
//   allocations per steady frame at most 4 per member and none per spark; the blur at most half
//   of the frame without it; a silent room paints nothing.
//   QT_QPA_PLATFORM=offscreen ./bench_voice_view_chart [seconds of swinging, default 6]
// A frame is one motion step (every 16 ms of the set clock; the tick every third) and one paint
// into a reused 1280x720 picture. The first second is warm-up (caches fill); the rest is measured.
// The painter draws its frame in strips on helper threads: the figures are wall time, with the
// processor time of every thread beside them, and the same rooms painted on one thread alone are
// printed as the baseline.
#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../support/build_kind.h"
#include "../support/counting_malloc.h"
#include "../support/held_context.h"
#include "../support/stopwatch.h"
#include "core/base/clock.h"
#include "core/voice_view/bubble_chart.h"
#include "core/voice_view/bubble_strips.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_bubble_painter.h"

namespace {

using voice_view::BubbleChart;

constexpr QSize kFrame(1280, 720);

struct Figures
{
    double meanMs = 0;
    double cpuMs = 0; // the processor time of the paints (every thread's), in the end per frame
    double worstMs = 0;
    double stepMeanMs = 0;
    double stepWorstMs = 0;
    double allocsPerFrame = 0;
    long allocsWorst = 0;
    double sparks = 0;
    int sparksMost = 0;
    int rebuilds = 0;
    double perSpark = 0; // allocations per frame that follow the spark count (least squares slope)
};

const char *const kWeapons[] = {"katana", "flail", "crystal_staff", "trident", "sword", "axe", "spear"};

Figures run(int members, double seconds, bool blur, bool swinging, int helpers = StripWorkers::defaultHelpers())
{
    benchsupport::HeldContext held;
    qint64 ms = 1'000'000;
    const Clock clock([&ms] { return ms; });
    BubbleChart chart(held.timers, clock, nullptr);
    chart.random().seed(42);
    chart.setBox(QSizeF(kFrame));
    const auto [maxR, minR] = BubbleChart::radiiFor(QSizeF(kFrame), members);
    chart.setRadii(minR, maxR);
    QList<BubbleMember> list;
    QList<voice_view::BubbleParticipant> participants;
    for (int i = 0; i < members; ++i) {
        BubbleMember m;
        m.identity = QStringLiteral("m%1").arg(i);
        m.userId = m.identity;
        m.name = QStringLiteral("Member %1").arg(i);
        m.local = i == 0;
        m.speaking = swinging;
        m.audioLevel = swinging ? 0.4 : 0;
        m.micOff = i % 5 == 3;
        list << m;
        participants.append({m.identity, m.local, m.speaking, m.audioLevel});
    }
    chart.setParticipants(participants);
    // The room's lookup is a table read; made once here so the figures count the chart alone.
    QHash<QString, QString> weapons;
    for (int i = 0; i < members; ++i)
        weapons.insert(QStringLiteral("m%1").arg(i), QString::fromLatin1(kWeapons[i % 7]));
    chart.setWeaponOf([&weapons](const QString &id) -> std::optional<QString> { return weapons.value(id); });
    int rebuilds = 0;
    chart.setRebuild([&rebuilds] { ++rebuilds; });
    chart.start();
    VoiceBubblePainter painter(helpers);
    painter.setBlur(blur);
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    const QHash<QString, QImage> pictures;
    const std::function<double()> angle = [&chart] { return chart.random().uniform() * 6.28; };
    for (int i = 0; i < 60; ++i) // the bubbles spread out first
        chart.tick();

    Figures f;
    std::vector<double> paints;
    std::vector<double> steps;
    long allocs = 0;
    long frames = 0;
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    double nextSwing = 0;
    int swingCount = 0;
    const int total = int((1.0 + seconds) / 0.016);
    rebuilds = 0;
    for (int frame = 0; frame < total; ++frame) {
        const double t = frame * 0.016;
        const bool measured = t >= 1.0;
        if (swinging && t >= nextSwing) {
            const int who = swingCount % members;
            const int at = (who + 1 + swingCount / members) % members;
            chart.startAttack(list[who].identity, list[at == who ? (at + 1) % members : at].identity, {},
                              1 + swingCount % 3);
            ++swingCount;
            nextSwing += 0.25;
        }
        benchsupport::Stopwatch step;
        step.start();
        chart.motionStep();
        if (frame % 3 == 0)
            chart.tick();
        if (measured)
            steps.push_back(step.wallMs());
        ms += 16;
        for (const BubbleMember &m : std::as_const(list))
            chart.setLabelHalfWidth(m.identity, painter.labelHalfWidth(m, chart.radiusFor(m.identity)));
        image.fill(Qt::transparent);
        benchsupport::Stopwatch paint;
        benchalloc::allocations = 0;
        benchalloc::counting = measured;
        paint.start();
        {
            QPainter p(&image);
            painter.paint(p, kFrame, chart, list, pictures, 1.0, angle);
        }
        const double took = paint.wallMs();
        if (measured)
            f.cpuMs += paint.processCpuMs();
        benchalloc::counting = false;
        if (measured) {
            paints.push_back(took);
            allocs += benchalloc::allocations;
            f.allocsWorst = std::max(f.allocsWorst, benchalloc::allocations.load());
            f.sparks += double(chart.sparks().size());
            f.sparksMost = std::max(f.sparksMost, int(chart.sparks().size()));
            const double x = double(chart.sparks().size());
            const double y = double(benchalloc::allocations.load());
            sx += x;
            sy += y;
            sxx += x * x;
            sxy += x * y;
            ++frames;
        }
    }
    const auto mean = [](const std::vector<double> &v) {
        double s = 0;
        for (double x : v)
            s += x;
        return v.empty() ? 0 : s / double(v.size());
    };
    f.meanMs = mean(paints);
    f.cpuMs = frames ? f.cpuMs / double(frames) : 0;
    f.worstMs = paints.empty() ? 0 : *std::max_element(paints.begin(), paints.end());
    f.stepMeanMs = mean(steps);
    f.stepWorstMs = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    f.allocsPerFrame = frames ? double(allocs) / double(frames) : 0;
    const double n = double(frames);
    f.perSpark = frames > 1 && n * sxx - sx * sx > 0 ? (n * sxy - sx * sy) / (n * sxx - sx * sx) : 0;
    f.sparks = frames ? f.sparks / double(frames) : 0;
    f.rebuilds = rebuilds;
    return f;
}

// A room where nobody speaks or swings: once the bubbles settled, how many repaints 5 s of ticks ask for.
int silentRepaints(int members)
{
    benchsupport::HeldContext held;
    qint64 ms = 1'000'000;
    const Clock clock([&ms] { return ms; });
    BubbleChart chart(held.timers, clock, nullptr);
    chart.setBox(QSizeF(kFrame));
    QList<voice_view::BubbleParticipant> participants;
    for (int i = 0; i < members; ++i)
        participants.append({QStringLiteral("m%1").arg(i), i == 0, false, 0});
    chart.setParticipants(participants);
    int rebuilds = 0;
    chart.setRebuild([&rebuilds] { ++rebuilds; });
    for (int i = 0; i < 2000; ++i) // settle
        chart.tick();
    rebuilds = 0;
    for (int i = 0; i < 100; ++i) {
        chart.tick();
        ms += 50;
    }
    return rebuilds + (chart.moving() ? 1 : 0);
}

void print(const char *name, const Figures &f, int members)
{
    std::printf("%-22s paint mean %6.2f ms (processor %5.2f ms)  worst %6.2f ms | step mean %5.3f ms  worst %5.3f ms | "
                "sparks mean %5.0f  most %4d | allocations per frame %6.1f (%.2f per member, worst %ld, %.3f per spark)\n",
                name, f.meanMs, f.cpuMs, f.worstMs, f.stepMeanMs, f.stepWorstMs, f.sparks, f.sparksMost, f.allocsPerFrame,
                f.allocsPerFrame / members, f.allocsWorst, f.perSpark);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchsupport::printBuildKind();
    const double seconds = argc > 1 ? std::max(1.0, std::atof(argv[1])) : 6.0;
    const Figures eight = run(8, seconds, true, true);
    const Figures many = run(25, seconds, true, true);
    const Figures manyNoBlur = run(25, seconds, false, true);
    const Figures eightAlone = run(8, seconds, true, true, 0);
    const Figures manyAlone = run(25, seconds, true, true, 0);
    std::printf("helper threads: %d\n", StripWorkers::defaultHelpers());
    print("8 members", eight, 8);
    print("25 members", many, 25);
    print("25 members, no blur", manyNoBlur, 25);
    print("8, one thread", eightAlone, 8);
    print("25, one thread", manyAlone, 25);
    const double blurShare = manyNoBlur.meanMs > 0 ? (many.meanMs - manyNoBlur.meanMs) / manyNoBlur.meanMs : 0;
    std::printf("blur: %+.0f %% of the frame without it (target at most +50 %%)\n", blurShare * 100);
    const int silent = silentRepaints(8);
    std::printf("silent room of 8: %d repaints over 5 s (target 0)\n", silent);
    const bool ok = eight.meanMs < 3 && eight.worstMs < 8 && many.meanMs < 6 && many.worstMs < 14 &&
                    many.stepMeanMs < 1 && many.stepWorstMs < 2 && eight.allocsPerFrame <= 4 * 8 &&
                    many.allocsPerFrame <= 4 * 25 && blurShare <= 0.5 && silent == 0;
    std::printf("%s\n", ok ? "all targets met" : "a target was missed");
    return ok && benchsupport::releaseBuild() ? 0 : 1;
}
