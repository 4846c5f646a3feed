// The wave view's processor budget, shown in a window of its own (offscreen), 1920 x 400,
// everyone speaking (levels and pitches moving with the wall clock): the processor time of every
// thread per second as a share of one core, at the rate the view runs (60 frames a second up to 8
// loud members, 30 above), with the frames drawn and the worst frame's wall time; then a silent
// room and a hidden view, which draw no frame; beside them a room of eight where one speaks, in a
// view of 1920 x 900.
// Targets: 8 members at most 8 % of a core, 25 members at most 15 %, the worst frame at 25 within
// 16 ms, a silent room and a hidden view no frame in 5 s. Run it idle and beside a busy neighbour
// on the same two cores (taskset -c 0,1) and compare: the busy figure within 1.2 times the idle one.
// Build and run: see CMakeLists.txt here (a release build; the first line printed names it).
//   QT_QPA_PLATFORM=offscreen build-bench/bench/voice_view/bench_voice_view_waves [seconds=5]
#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../support/build_kind.h"
#include "budget.h"
#include "core/context/app_context.h"
#include "features/voice/voice_wave_view.h"
#include "rooms.h"

namespace {

// Levels that move as speech does: every member speaking, each on its own beat.
class MovingTaps final : public voice_levels::VoiceLevelTaps
{
public:
    // Everyone speaking, or the first `speakers` of them (the others silent).
    explicit MovingTaps(bool silent, int speakers = -1) : m_silent(silent), m_speakers(speakers) { m_clock.start(); }
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &identity, double) override
    {
        if (m_silent || (m_speakers >= 0 && identity.section(QLatin1Char('-'), 1).toInt() >= m_speakers))
            return 0.0;
        const double t = m_clock.elapsed() / 1000.0;
        const double k = double(qHash(identity) % 97) / 97.0;
        return 0.55 + 0.4 * std::sin(t * (3 + 2 * k) + 7 * k);
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        if (m_silent)
            return std::nullopt;
        const double t = m_clock.elapsed() / 1000.0;
        const double k = double(qHash(identity) % 89) / 89.0;
        return 0.5 + 0.3 * std::sin(t * 1.7 + 5 * k);
    }
    void dispose() override {}

private:
    bool m_silent;
    int m_speakers;
    QElapsedTimer m_clock;
};

benchsupport::Budget run(AppContext &app, int members, double seconds, bool silent, bool hidden, int speakers = -1,
                         QSize size = QSize(1920, 400))
{
    benchsupport::FrameHost host;
    auto *view = new VoiceWaveView(app, std::make_unique<MovingTaps>(silent, speakers));
    host.hold(view);
    host.resize(size);
    view->setInputs(benchsupport::waveRoomOf(members));
    host.show();
    if (hidden)
        view->hide();
    return benchsupport::measureBudget(host, 1.0, seconds);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    benchsupport::printBuildKind();
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;
    AppContext app;
    const benchsupport::Budget eight = run(app, 8, seconds, false, false);
    benchsupport::printBudget("8 members speaking, 1920x400", eight);
    const benchsupport::Budget many = run(app, 25, seconds, false, false);
    benchsupport::printBudget("25 members speaking, 1920x400", many);
    // As a room mostly sounds: one of eight speaking, the others' waves flat, in a view about as
    // large as a room's in a window filling the screen.
    const benchsupport::Budget one = run(app, 8, seconds, false, false, 1, QSize(1920, 900));
    benchsupport::printBudget("8 members, one speaking, 1920x900", one);
    const benchsupport::Budget silent = run(app, 8, seconds, true, false);
    benchsupport::printBudget("8 members, silent", silent);
    const benchsupport::Budget hidden = run(app, 8, seconds, false, true);
    benchsupport::printBudget("8 members speaking, view hidden", hidden);
    const bool held = benchsupport::budgetHeld(eight, many, silent, hidden, "hidden view: no frame");
    return held && benchsupport::releaseBuild() ? 0 : 1;
}
