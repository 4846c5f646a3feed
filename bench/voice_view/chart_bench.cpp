// The bubble chart's processor budget, shown in a window of its own (offscreen), 1280 x 720,
// everyone speaking (levels moving every 50 ms) and a swing every 250 ms: the processor time of
// every thread per second as a share of one core, at the rate the chart runs (60 frames a second
// up to 8 speaking members, 30 above), with the frames drawn and the worst frame's wall time; then
// a silent room and a hidden chart, which draw no frame.
// Targets: 8 members at most 8 % of a core, 25 at most 15 %, the worst frame at 25 within 16 ms, a
// silent room and a hidden chart no frame in 5 s. Run it idle and beside a busy neighbour on the
// same two cores (taskset -c 0,1) and compare: the busy figure within 1.2 times the idle one.
//   QT_QPA_PLATFORM=offscreen build-bench/bench/voice_view/bench_voice_view_chart [seconds=5]
#include <QApplication>
#include <QElapsedTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../support/build_kind.h"
#include "budget.h"
#include "core/context/app_context.h"
#include "core/voice_view/bubble_chart.h"
#include "features/voice/voice_bubble_chart.h"
#include "rooms.h"

namespace {

benchsupport::Budget run(AppContext &app, int members, double seconds, bool speaking, bool hidden, double warm = 1.0)
{
    benchsupport::FrameHost host;
    auto *view = new VoiceBubbleChart(app, nullptr);
    host.hold(view);
    host.resize(1280, 720);
    const QList<BubbleMember> list = benchsupport::bubbleRoomOf(members, speaking);
    view->setWeaponOf(benchsupport::weaponOf);
    view->setMembers(list);
    host.show();
    if (hidden)
        view->hide();
    QElapsedTimer clock;
    clock.start();
    qint64 nextLevels = 0, nextSwing = 0;
    int swings = 0;
    const auto each = [&] {
        if (!speaking)
            return;
        const qint64 now = clock.elapsed();
        if (now >= nextLevels) { // levels that move as speech does
            nextLevels = now + 50;
            QList<voice_view::BubbleParticipant> people;
            for (int i = 0; i < members; ++i)
                people.append({list[i].identity, i == 0, true, 0.4 + 0.3 * std::sin(now / 1000.0 * (3 + i % 5) + i)});
            view->chart().setParticipants(people);
        }
        if (now >= nextSwing && members > 1) {
            nextSwing = now + 250;
            const int who = swings % members;
            const int at = (who + 1 + swings / members) % members;
            view->chart().startAttack(list[who].identity, list[at == who ? (at + 1) % members : at].identity, {},
                                      1 + swings % 3);
            ++swings;
        }
    };
    return benchsupport::measureBudget(host, warm, seconds, each);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    benchsupport::printBuildKind();
    const double seconds = argc > 1 ? std::max(1.0, atof(argv[1])) : 5.0;
    AppContext app;
    const benchsupport::Budget eight = run(app, 8, seconds, true, false);
    benchsupport::printBudget("8 members speaking, swings", eight);
    const benchsupport::Budget many = run(app, 25, seconds, true, false);
    benchsupport::printBudget("25 members speaking, swings", many);
    // A silent room once the bubbles settled (they spread out for a few seconds first, longer
    // on busy processors): measured from the first second without a frame, after 30 s at most.
    const benchsupport::Budget silent = run(app, 8, seconds, false, false, -30.0);
    benchsupport::printBudget("8 members, silent", silent);
    const benchsupport::Budget hidden = run(app, 8, seconds, true, true);
    benchsupport::printBudget("8 members speaking, chart hidden", hidden);
    const bool held = benchsupport::budgetHeld(eight, many, silent, hidden, "hidden chart: no frame");
    return held && benchsupport::releaseBuild() ? 0 : 1;
}
