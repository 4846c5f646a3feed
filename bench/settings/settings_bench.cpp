// Figures for one settings write (SettingsService::setVoiceOutputVolume) into a preferences file
// of 300 entries: the time the calling (UI) thread spends on the write itself and on handing the
// snapshot to the writer when the write interval ends, and the time the worker then takes to
// write the file. Best, median and worst of many rounds.
//   ./bench_settings
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"
#include "../../tests/support/test_context.h"

#include "../support/figure.h"
#include "../support/held_timers.h"
#include "core/context/app_context.h"
#include "core/services/settings_service.h"

namespace {

constexpr int kEntries = 300;
constexpr int kRounds = 200;

// Writes the file the preferences start from. It must run before Preferences is given the path.
void writeStartingFile(const QString &path)
{
    Json data = Json::object();
    data[SettingsService::kImportedPreference] = true;
    // One fewer than kEntries because the mark set above is an entry too: 1 + 299 = 300. Each
    // value is 48 copies of one letter, starting again at 'a' with key 26.
    for (int i = 0; i < kEntries - 1; ++i)
        data["setting.key_" + std::to_string(i)] = std::string(48, char('a' + i % 26));
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(json::dump(data));
        // QSaveFile writes to a temporary file, and the target path only gets the content on
        // commit.
        file.commit();
    }
}

// Only asks whether the task has already completed; it neither waits nor runs the event loop.
bool finished(const QCoro::Task<bool> &task)
{
    return task.isReady();
}

// Parallel vectors: index i is the same round in all three, which the sum of write and hand-over
// in main depends on.
struct Figures
{
    std::vector<double> setMs;
    std::vector<double> handOverMs;
    std::vector<double> fileMs;
};

// Value at quantile q, by nearest rank: 0 is the best, 1 the worst, and 0.5 of 200 rounds gives
// index 100. Takes a copy, so sorting leaves the caller's round order alone. v must not be empty,
// as size() - 1 would wrap around.
double at(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));
    writeStartingFile(path);

    // Declared before the options and the context so that it is destroyed after them; the
    // preferences keep a pointer to it.
    benchsupport::HeldTimers timers;
    AppContext::Options options;
    options.preferences = std::make_shared<Preferences>(path, &timers);
    options.blobDirectory = dir.filePath(QStringLiteral("device_settings"));
    AppContext context(options);
    testsupport::setApp(&context);
    Preferences &prefs = context.preferences();

    Figures f;
    int notDone = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Read before the write is made, so the wait below cannot miss a worker that finishes
        // quickly.
        const int writesBefore = prefs.writeCount();
        QElapsedTimer t;
        t.start();
        // The volume differs every round, from 0.5 up to 0.699, so no round sets the value already
        // stored.
        auto task = context.settings().setVoiceOutputVolume(0.5 + round * 0.001);
        const double setMs = double(t.nsecsElapsed()) / 1e6;
        if (!finished(task))
            ++notDone; // the write must finish without waiting for anything
        t.restart();
        timers.fire(); // the write interval ends: the snapshot goes to the writer
        const double handOverMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        // Polls about every 50 microseconds, so the file time can come out too long by roughly one
        // sleep.
        while (prefs.writeCount() == writesBefore)
            QThread::usleep(50);
        f.setMs.push_back(setMs);
        f.handOverMs.push_back(handOverMs);
        f.fileMs.push_back(double(t.nsecsElapsed()) / 1e6);
    }

    // Added round by round before any quantile is taken, because the worst write and the worst
    // hand-over may fall in different rounds.
    std::vector<double> ui(f.setMs.size());
    for (size_t i = 0; i < ui.size(); ++i)
        ui[i] = f.setMs[i] + f.handOverMs[i];
    std::printf("settings: one write into a preferences file of %d entries (%d rounds)\n", kEntries, kRounds);
    std::printf("  UI thread, write + hand-over: best %.3f ms, median %.3f ms, worst %.3f ms (limit 5 ms)\n", at(ui, 0),
                at(ui, 0.5), at(ui, 1));
    benchsupport::figure("write_ui_thread_median_ms", at(ui, 0.5), "ms", "<5");
    benchsupport::figure("write_ui_thread_worst_ms", at(ui, 1), "ms", "<5");
    std::printf("    the write itself: median %.4f ms; snapshot hand-over: median %.3f ms\n", at(f.setMs, 0.5),
                at(f.handOverMs, 0.5));
    std::printf("  worker, file written: median %.3f ms, worst %.3f ms (%lld bytes)\n", at(f.fileMs, 0.5),
                at(f.fileMs, 1), qlonglong(QFileInfo(path).size()));
    benchsupport::figure("file_written_median_ms", at(f.fileMs, 0.5), "ms");
    if (notDone)
        std::printf("  %d writes did not finish at once\n", notDone);
    // Cleared while the context is still alive, so the global pointer does not outlast it when
    // main returns.
    testsupport::setApp(nullptr);
    return 0;
}
