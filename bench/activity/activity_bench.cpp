// Figures for one process scan: every running process's name read from /proc (argv[0], or the
// kernel's short name), kernel threads left out. Prints the processes seen, the median time of a
// whole scan over the rounds and the time per process (target: under 25 us).
//   ./bench_activity [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <vector>

#include "../support/figure.h"
#include "core/services/activity/activity_native.h"

namespace {
// Every numbered entry of /proc, kernel threads included: what the scan has to look at.
int procEntries()
{
    int n = 0;
    if (DIR *dir = ::opendir("/proc")) {
        while (const dirent *e = ::readdir(dir))
            n += (e->d_name[0] >= '1' && e->d_name[0] <= '9') ? 1 : 0;
        ::closedir(dir);
    }
    return n;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    activity::proc::runningProcessNames(); // warm the dentry cache as a running program has
    std::vector<double> micros;
    qsizetype names = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        names = activity::proc::runningProcessNames().size();
        micros.push_back(double(t.nsecsElapsed()) / 1000.0);
    }
    std::sort(micros.begin(), micros.end());
    const double median = micros[micros.size() / 2];
    const int entries = procEntries();
    std::printf("process scan: %d /proc entries, %lld named processes (kernel threads left out)\n", entries,
                static_cast<long long>(names));
    std::printf("median of %d scans: %.1f us per scan, %.2f us per process (target < 25 us)\n", rounds, median,
                entries ? median / entries : 0.0);
    benchsupport::figure("scan_per_process_us", entries ? median / entries : benchsupport::kMissing, "us", "<25");
    return 0;
}
