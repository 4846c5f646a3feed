// Sign-in benchmark, in one process with the local service: the sign-in screen's first paint, and
// a password sign-in from the button press until the home placeholder is painted, with the time
// the service spent answering beside it (the program's share is the difference). The service
// checks the password with Argon2id, which is most of its time.
// Run: ./bench/startup/bench_sign_in [--runs N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>

#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/local_service_bench.h"
#include "app/root/auth_gate.h"
#include "core/context/app_context.h"
#include "features/auth/login_screen.h"
#include "features/home/home_screen.h"
#include "kit/controls/buttons/gamified_buttons.h"
#include "kit/controls/forms/form_field.h"
#include "kit/navigation/navigator.h"

using namespace benchsupport;

namespace {

// Resident memory now, in MiB (from /proc/self/status).
double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    // A line such as "VmRSS:   204800 kB" loses its first 6 characters and its padding, and the
    // number before the space, divided by 1024, gives 200 MiB.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    preferOffscreen();
    QApplication app(argc, argv);
    const int runs = runsOf(app.arguments(), 10);

    // Needs the application object, because its constructor spins the event loop. It has already
    // printed the reason when `started` is false.
    LocalBench bench;
    if (!bench.started)
        return 1;
    localsvc::LocalService &service = *bench.service;
    // One confirmed account.
    bench.registerAccount();
    // Registering only sends requests to the service and hands the program no tokens, so the first
    // round still starts signed out.
    const QString email = QString::fromLatin1(LocalBench::kEmail);
    const QString password = QString::fromLatin1(LocalBench::kPassword);

    std::vector<double> firstPaintMs, signInMs, serviceMs;
    double screenMib = 0;
    // Runs through all rounds without a restart: both paint watches and the readings below use it,
    // so their times can be subtracted from one another.
    QElapsedTimer clock;
    clock.start();
    for (int run = 0; run < runs; ++run) {
        Navigator nav;
        nav.resize(1100, 720);
        // Installed before the screen exists, so its first paint cannot slip by. A paint of a
        // child widget of the screen counts too.
        PaintWatch loginPaint(clock, isOrIn<LoginScreen>);
        // Read before `built` is taken, so going through /proc does not count as time to build the
        // screen.
        const double rssBefore = residentMib();
        const qint64 built = clock.nsecsElapsed();
        nav.push({QStringLiteral("auth"), [] { return new AuthGate(testsupport::app()); }, RouteTransition::none});
        auto *gate = qobject_cast<AuthGate *>(nav.current());
        auto *login = gate ? qobject_cast<LoginScreen *>(gate->content()) : nullptr;
        if (!login) {
            std::fprintf(stderr, "no sign-in screen\n");
            return 1;
        }
        nav.show();
        spinUntil([&] { return loginPaint.paintedAtNs >= 0; });
        firstPaintMs.push_back((loginPaint.paintedAtNs - built) / 1e6);
        // Only the first round is used, as later ones can reuse memory the process already holds.
        if (run == 0)
            screenMib = residentMib() - rssBefore;

        // The button may be enabled some turns after the first paint. The wait and the filling in
        // of the fields come before `pressed`, so neither is timed.
        spinUntil([login] { return login->primaryButton()->isEnabled(); });
        login->emailField()->setText(email);
        login->passwordField()->setText(password);
        // The service's time is a running total, so the round's share is the difference between
        // this reading and the one after the home paint.
        const qint64 serviceBefore = service.handlingNs();
        PaintWatch homePaint(clock, isOrIn<HomeScreen>);
        const qint64 pressed = clock.nsecsElapsed();
        login->primaryButton()->click();
        spinUntil([&] { return homePaint.paintedAtNs >= 0; });
        // Still -1 when spinUntil ran out of its 20 seconds. The program then ends without
        // printing a figure, rather than mixing a false time into the median.
        if (homePaint.paintedAtNs < 0) {
            std::fprintf(stderr, "the home placeholder was not painted\n");
            return 1;
        }
        signInMs.push_back((homePaint.paintedAtNs - pressed) / 1e6);
        serviceMs.push_back((service.handlingNs() - serviceBefore) / 1e6);

        // Sign out for the next round and let the sockets settle.
        await(testsupport::app().tokens().clearTokens(QStringLiteral("benchmark round")));
        // The next round expects the sign-in screen as soon as its gate is pushed and ends the
        // program otherwise, so this one waits until the gate has gone back to it.
        spinUntil([gate] { return qobject_cast<LoginScreen *>(gate->content()) != nullptr; });
    }

    // With an even number of rounds this is the upper of the two middle values: index 5 of 10.
    const double total = median(signInMs);
    const double svc = median(serviceMs);
    std::printf("sign-in benchmark, median of %d runs (%s)\n", runs, qPrintable(QGuiApplication::platformName()));
    std::printf("  sign-in screen, build to first paint    %8.1f ms\n", median(firstPaintMs));
    benchsupport::figure("sign_in_screen_first_paint_ms", median(firstPaintMs), "ms");
    std::printf("  memory the first sign-in screen added   %8.1f MiB\n", screenMib);
    benchsupport::figure("sign_in_screen_memory_mib", screenMib, "MiB");
    std::printf("  Sign in pressed to home placeholder     %8.1f ms\n", total);
    benchsupport::figure("sign_in_to_home_ms", total, "ms");
    std::printf("    of which the local service answering %8.1f ms\n", svc);
    // A difference of two medians, which may come from different rounds: 180 ms in all with 140 ms
    // in the service leaves 40 ms, under the target.
    std::printf("    the program's share                  %8.1f ms   (target: under 50)\n", total - svc);
    benchsupport::figure("sign_in_program_share_ms", total - svc, "ms", "<50");
    return 0;
}
