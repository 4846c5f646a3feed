// Figures for preference writes: 1000 changes in a burst on a store of realistic size. Prints
// the time the calling (UI) thread spends (the changes plus handing the snapshot to the writer),
// the number of file writes, and the same burst written synchronously, one QSaveFile write per
// change, as the store did before writes were gathered.
//   ./bench_prefs
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <functional>

#include "core/base/clock.h"
#include "core/base/json.h"
#include "core/base/preferences.h"

#include "../support/figure.h"
#include "../support/held_timers.h"

namespace {

constexpr int kChanges = 1000;
constexpr int kStoredKeys = 60; // about what a signed-in desktop profile holds
constexpr int kRounds = 5;

Json storedValues()
{
    Json data = Json::object();
    for (int i = 0; i < kStoredKeys; ++i)
        data["setting.key_" + std::to_string(i)] = std::string(80, char('a' + i % 26));
    data["offgrid_servers"] = Json::array();
    for (int i = 0; i < 10; ++i)
        data["offgrid_servers"].push_back(
            Json{{"url", "https://server" + std::to_string(i) + ".example"}, {"name", "n"}});
    return data;
}

void writeFile(const QString &path, const Json &data)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(json::dump(data));
        file.commit();
    }
}

// The synchronous path: copy, change, write the whole file for every change.
double synchronousMs(const QString &path)
{
    Json data = storedValues();
    writeFile(path, data);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kChanges; ++i) {
        Json next = data;
        next["draft@channel"] = "text " + std::to_string(i);
        writeFile(path, next);
        data = std::move(next);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

struct Gathered
{
    double uiMs = 0;
    double changesMs = 0; // of uiMs, the changes themselves; the rest is the hand-over
    int writes = 0;
};

Gathered gatheredRun(const QString &path)
{
    writeFile(path, storedValues());
    benchsupport::HeldTimers timers;
    Preferences prefs(path, &timers);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kChanges; ++i)
        (void)prefs.setValue(QStringLiteral("draft@channel"), "text " + std::to_string(i));
    const double changesMs = double(t.nsecsElapsed()) / 1e6;
    timers.fire(); // the interval ends: the snapshot goes to the writer
    const double uiMs = double(t.nsecsElapsed()) / 1e6;
    while (prefs.writeCount() < 1)
        QThread::msleep(1);
    return {uiMs, changesMs, prefs.writeCount()};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("preferences.json"));

    double bestSync = 1e12;
    Gathered best{1e12, 0, 0};
    for (int round = 0; round < kRounds; ++round) {
        bestSync = std::min(bestSync, synchronousMs(path));
        const Gathered g = gatheredRun(path);
        if (g.uiMs < best.uiMs)
            best = g;
    }
    std::printf("preferences: %d changes in a burst, %d stored keys (best of %d)\n", kChanges, kStoredKeys, kRounds);
    std::printf(
        "  gathered: %.3f ms on the UI thread (changes %.3f ms, snapshot hand-over %.3f ms), %d file write(s)\n",
        best.uiMs, best.changesMs, best.uiMs - best.changesMs, best.writes);
    std::printf("  write per change (synchronous): %.1f ms on the UI thread, %d file writes\n", bestSync, kChanges);
    std::printf("  ratio: %.0fx less UI-thread time\n", bestSync / best.uiMs);
    benchsupport::figure("burst_ui_thread_ms", best.uiMs, "ms");
    benchsupport::figure("burst_file_writes", best.writes, "writes");
    benchsupport::figure("ui_time_saved_ratio", bestSync / best.uiMs, "x");
    return 0;
}
