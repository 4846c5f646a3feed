// The wave view's figures, offscreen, everyone speaking (levels and pitches moving every frame):
// the paint pass at 1920 x 400 for 8 and 25 members (mean and worst), heap allocations per steady
// frame per member at 960 and 1920 px, the share of the frame the glow's blur takes, and what a
// silent room paints once it has settled.
// Targets: 8 members mean < 4 ms, worst < 8 ms; 25 members mean < 10 ms, worst < 16 ms; at most 4
// allocations per member and frame, the same at both widths; blur at most half the frame; a silent
// room paints nothing.
// A frame is drawn on the painting thread and the helper threads of the view
// (StripWorkers::defaultHelpers()); the processor time of all threads is printed beside the wall
// time, and the same rooms painted on one thread alone are printed as the baseline.
// Heap allocations are every malloc, calloc and realloc of the program while a frame paints (new
// and Qt's containers end in malloc), counted by the hooks below.
// Build and run: see CMakeLists.txt here (a release build; the first line printed names it).
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../support/build_kind.h"
#include "../support/counting_malloc.h"
#include "../support/stopwatch.h"
#include "core/base/strip_workers.h"
#include "core/context/app_context.h"
#include "features/voice/voice_wave_view.h"

namespace {

// Levels that move as speech does: every member speaking, each on its own beat.
class MovingTaps final : public voice_levels::VoiceLevelTaps
{
public:
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &identity, double) override
    {
        const double k = double(qHash(identity) % 97) / 97.0;
        return 0.55 + 0.4 * std::sin(t * (3 + 2 * k) + 7 * k);
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        const double k = double(qHash(identity) % 89) / 89.0;
        return 0.5 + 0.3 * std::sin(t * 1.7 + 5 * k);
    }
    void dispose() override {}
    double t = 0;
};

class SilentTaps final : public voice_levels::VoiceLevelTaps
{
public:
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &, double) override { return 0.0; }
    std::optional<double> pitchOf(const QString &) const override { return std::nullopt; }
    void dispose() override {}
};

VoiceWaveInputs roomOf(int members)
{
    static const QRgb palette[] = {0xFF4FC3F7, 0xFFFF8A65, 0xFF81C784, 0xFFBA68C8, 0xFFFFD54F,
                                   0xFF4DB6AC, 0xFFF06292, 0xFFAED581, 0xFF7986CB, 0xFFFFB74D};
    VoiceWaveInputs in;
    for (int i = 0; i < members; ++i) {
        VoiceWaveMemberInput m;
        m.identity = QStringLiteral("member-%1").arg(i);
        m.name = QStringLiteral("Member %1").arg(i);
        m.color = QColor::fromRgba(palette[i % 10]);
        in.members.append(m);
    }
    return in;
}

struct Figures
{
    double mean = 0;
    double cpu = 0;     // this thread's processor time per frame (a busy machine adds waits to the wall time)
    double process = 0; // every thread's processor time per frame (the helpers' work included)
    double worst = 0;
    double allocationsPerMember = 0;
};

Figures measure(AppContext &app, int members, int width, int frames, bool blur,
                int helpers = StripWorkers::defaultHelpers())
{
    auto owned = std::make_unique<MovingTaps>();
    MovingTaps *taps = owned.get();
    VoiceWaveView view(app, std::move(owned));
    view.setBlurEnabled(blur);
    view.setPaintHelpers(helpers);
    view.resize(width, 400);
    view.setInputs(roomOf(members));
    view.show();
    view.engine().setActive(false); // the frames are stepped here, not by the ticker
    QApplication::processEvents();
    QImage target(view.size(), QImage::Format_ARGB32_Premultiplied);
    std::vector<double> times;
    double cpu = 0, process = 0;
    long allocations = 0;
    const int warm = 30;
    for (int i = 0; i < warm + frames; ++i) {
        taps->t += 0.016;
        view.engine().tick(0.016);
        target.fill(Qt::black);
        benchsupport::Stopwatch timer;
        if (i >= warm) {
            benchalloc::allocations = 0;
            benchalloc::counting = true;
        }
        timer.start();
        {
            QPainter p(&target);
            view.paintWaves(p, &view);
        }
        const double ms = timer.wallMs();
        benchalloc::counting = false;
        if (i >= warm) {
            times.push_back(ms);
            cpu += timer.cpuMs();
            process += timer.processCpuMs();
            allocations += benchalloc::allocations.load();
        }
    }
    Figures f;
    for (double t : times)
        f.mean += t;
    f.mean /= double(times.size());
    f.cpu = cpu / double(times.size());
    f.process = process / double(times.size());
    f.worst = *std::max_element(times.begin(), times.end());
    f.allocationsPerMember = double(allocations) / double(frames) / double(members);
    return f;
}

int silentRepaints(AppContext &app)
{
    VoiceWaveView view(app, std::make_unique<SilentTaps>());
    view.resize(1920, 400);
    view.setInputs(roomOf(8));
    view.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const int before = view.engine().repaints();
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return view.engine().repaints() - before;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    benchsupport::printBuildKind();
    const int frames = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    AppContext app;
    bool ok = true;
    const auto line = [&](const char *what, double value, double limit, const char *unit) {
        const bool pass = value < limit;
        ok = ok && pass;
        std::printf("%-44s %8.3f %-3s (target < %g) %s\n", what, value, unit, limit, pass ? "ok" : "MISSED");
    };
    const auto times = [](const Figures &f) {
        std::printf("%-44s %8.3f ms (all threads %.3f ms)\n", "  processor time, painting thread", f.cpu, f.process);
    };
    std::printf("helper threads: %d\n", StripWorkers::defaultHelpers());
    const Figures eight = measure(app, 8, 1920, frames, true);
    line("8 members, 1920x400, mean", eight.mean, 4, "ms");
    times(eight);
    line("8 members, 1920x400, worst", eight.worst, 8, "ms");
    const Figures many = measure(app, 25, 1920, frames, true);
    line("25 members, 1920x400, mean", many.mean, 10, "ms");
    times(many);
    line("25 members, 1920x400, worst", many.worst, 16, "ms");
    const Figures narrow = measure(app, 8, 960, frames, true);
    line("allocations per member and frame, 1920 px", eight.allocationsPerMember, 4.0001, "");
    line("allocations per member and frame, 960 px", narrow.allocationsPerMember, 4.0001, "");
    std::printf("%-44s %s\n", "allocations the same at 960 and 1920 px",
                std::abs(eight.allocationsPerMember - narrow.allocationsPerMember) < 0.01 ? "ok" : "MISSED");
    ok = ok && std::abs(eight.allocationsPerMember - narrow.allocationsPerMember) < 0.01;
    const Figures plain = measure(app, 8, 1920, frames, false);
    const double share = std::max(0.0, eight.mean - plain.mean) / eight.mean;
    line("blur's share of the frame, 8 members", share, 0.5001, "");
    // The baseline: the same rooms on the painting thread alone (printed, not a target).
    const Figures eightAlone = measure(app, 8, 1920, frames, true, 0);
    const Figures manyAlone = measure(app, 25, 1920, frames, true, 0);
    std::printf("%-44s %8.3f ms (worst %.3f ms)\n", "8 members, one thread, mean", eightAlone.mean, eightAlone.worst);
    std::printf("%-44s %8.3f ms (worst %.3f ms)\n", "25 members, one thread, mean", manyAlone.mean, manyAlone.worst);
    const int silent = silentRepaints(app);
    line("repaints of a silent room over 1 s", double(silent), 0.5, "");
    return ok && benchsupport::releaseBuild() ? 0 : 1;
}
