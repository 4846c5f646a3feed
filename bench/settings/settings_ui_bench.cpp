// Figures for the user settings window, offscreen, with nothing answering (no server, no media
// half), so only the window's own work is timed:
//   tab opened        a page shown for the first time until its frame is painted, every tab;
//   1,000 bots        a "/bots/mine" answer of 1,000 bots taken and the list painted;
//   theme switch      a new theme reaching every open window (the settings with every tab built,
//                     and two windows more) until all are painted again;
//   language switch   the same for a change of language;
//   background shrink a 4000 x 3000 picture made a stored background while the UI thread's
//                     longest gap between 1 ms ticks is measured.
// Median and worst of N runs, against the targets; figures are printed, nothing is judged.
// Run: ./bench/settings/bench_settings_ui [--runs N]
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/l10n/translations.h"
#include "core/settings/settings_tabs.h"
#include "core/settings/video_values.h"
#include "core/theme/theme_state.h"
#include "features/settings/bots_tab.h"
#include "features/settings/settings_window.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"

namespace {

struct Figures
{
    std::vector<double> ms;
    void add(qint64 ns) { ms.push_back(double(ns) / 1e6); }
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v[v.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

// The calling thread's processor time.
qint64 threadCpuNs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void print(const QString &name, const std::string &key, const Figures &f, double budget)
{
    std::printf("%-32s median %7.2f ms  worst %7.2f ms  target < %.0f ms  %s\n", qPrintable(name), f.median(), f.worst(),
                budget, f.worst() < budget ? "ok" : "OVER");
    benchsupport::figure(key, f.worst(), "ms", "<" + std::to_string(int(budget)));
}

void paintFrame(QWidget *widget)
{
    QApplication::processEvents();
    (void)widget->grab();
}

std::unique_ptr<QWidget> makeRoot()
{
    auto root = std::make_unique<QWidget>();
    root->setProperty(overlay::kHostProperty, true);
    root->setAttribute(Qt::WA_DontShowOnScreen);
    root->resize(1280, 900);
    root->show();
    return root;
}

MyBots thousandBots()
{
    MyBots mine;
    mine.canCreate = true;
    for (int i = 0; i < 1000; ++i)
        mine.bots.append(Json{{"id", "bot-" + std::to_string(i)},
                              {"name", "Helper " + std::to_string(i)},
                              {"description", i % 3 ? "" : "Greets newcomers and answers questions about the rules."},
                              {"is_public", i % 2 == 0},
                              {"server_count", i % 9}});
    return mine;
}

QByteArray bigPicture()
{
    // Noise, so the file is as large as a camera's picture and has to be shrunk.
    QImage image(4000, 3000, QImage::Format_RGB32);
    QRandomGenerator noise(42);
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = 0xFF000000u | (noise.generate() & 0x00FFFFFFu);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int runs = 10;
    const QStringList args = app.arguments();
    if (const qsizetype i = args.indexOf(QStringLiteral("--runs")); i >= 0 && i + 1 < args.size())
        runs = std::max(1, args.at(i + 1).toInt());

    testsupport::SessionFixture fx;
    (new AppearanceHost(fx.app().ui().theme(), &app))->install();
    testsupport::await(fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}), QStringLiteral("refresh")));
    testsupport::await(i18n::ensureLanguageLoaded(QStringLiteral("de")));

    // Every tab, opened for the first time.
    std::map<QString, Figures> tabs;
    QStringList order;
    double coldMs = 0;
    for (int run = 0; run <= runs; ++run) {
        std::unique_ptr<QWidget> root = makeRoot();
        QElapsedTimer clock;
        clock.start();
        SettingsWindow *window = SettingsWindow::openOver(root.get(), fx.session(), {});
        paintFrame(window);
        if (run == 0)
            coldMs = double(clock.nsecsElapsed()) / 1e6;
        for (const QString &key : window->pageKeys()) {
            if (run == 0) {
                window->showPage(key);
                paintFrame(window);
                if (!order.contains(key))
                    order << key;
                continue;
            }
            clock.restart();
            window->showPage(key);
            paintFrame(window);
            tabs[key].add(clock.nsecsElapsed());
        }
        root.reset();
        QApplication::processEvents();
    }

    // 1,000 bots.
    Figures bots;
    const MyBots mine = thousandBots();
    for (int run = 0; run < runs; ++run) {
        std::unique_ptr<QWidget> root = makeRoot();
        auto *screen = new BotsSettingsScreen(fx.session(), root.get());
        screen->resize(900, 800);
        screen->show();
        paintFrame(screen);
        QElapsedTimer clock;
        clock.start();
        screen->take(mine);
        paintFrame(screen);
        bots.add(clock.nsecsElapsed());
    }

    // A theme and a language reaching every open window: the settings with every tab built and
    // two windows more.
    Figures theme;
    Figures language;
    {
        std::unique_ptr<QWidget> root = makeRoot();
        SettingsWindow *window = SettingsWindow::openOver(root.get(), fx.session(), {});
        for (const QString &key : window->pageKeys())
            window->showPage(key);
        paintFrame(window);
        std::unique_ptr<QWidget> second = makeRoot();
        std::unique_ptr<QWidget> third = makeRoot();
        const QList<QWidget *> windows{root.get(), second.get(), third.get()};
        ThemeState &state = fx.app().ui().theme();
        const QStringList themes{QStringLiteral("custom:fff43f5e:ff0abcea"), QStringLiteral("black")};
        for (int run = 0; run < runs * 2; ++run) {
            QElapsedTimer clock;
            clock.start();
            testsupport::await(state.theme().setTheme(AppThemeConfig::decode(themes[run % 2])));
            for (QWidget *w : windows)
                paintFrame(w);
            theme.add(clock.nsecsElapsed());
        }
        const QStringList languages{QStringLiteral("de"), QStringLiteral("en")};
        for (int run = 0; run < runs * 2; ++run) {
            QElapsedTimer clock;
            clock.start();
            testsupport::await(i18n::setLanguage(languages[run % 2]));
            for (QWidget *w : windows)
                paintFrame(w);
            language.add(clock.nsecsElapsed());
        }
    }

    // The background picture, shrunk while the UI thread ticks: the longest gap between ticks on
    // the clock, and the UI thread's own processor time in its longest stretch between ticks (on a
    // shared machine the gap also holds the time other work had the processor; the processor
    // time is what the UI thread itself spent).
    Figures stall;
    Figures stallCpu;
    Figures uiCpu;
    Figures shrink;
    const QByteArray picture = bigPicture();
    for (int run = 0; run < std::max(3, runs / 2); ++run) {
        QElapsedTimer gap;
        qint64 worstGap = 0;
        qint64 worstCpu = 0;
        qint64 cpuAt = threadCpuNs();
        const qint64 cpuStart = cpuAt;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            worstGap = std::max(worstGap, gap.nsecsElapsed());
            gap.restart();
            const qint64 cpu = threadCpuNs();
            worstCpu = std::max(worstCpu, cpu - cpuAt);
            cpuAt = cpu;
        });
        QElapsedTimer clock;
        clock.start();
        gap.start();
        tick.start();
        const std::optional<QString> uri = testsupport::await(user_settings::backgroundImageUri(picture, QStringLiteral("image/png")));
        tick.stop();
        worstGap = std::max(worstGap, gap.nsecsElapsed());
        worstCpu = std::max(worstCpu, threadCpuNs() - cpuAt);
        shrink.add(clock.nsecsElapsed());
        stall.add(worstGap);
        stallCpu.add(worstCpu);
        uiCpu.add(threadCpuNs() - cpuStart);
        if (!uri)
            std::printf("the picture was refused\n");
        else if (run == 0)
            std::printf("background: %lld bytes of PNG stored as %lld characters\n", qlonglong(picture.size()),
                        qlonglong(uri->size()));
    }

    std::printf("user settings, %d runs\n", runs);
    std::printf("%-32s %7.2f ms (not judged)\n", "first window of the process", coldMs);
    for (const QString &key : order)
        print(QStringLiteral("tab opened: ") + key, "tab_opened_" + key.toStdString() + "_worst_ms", tabs[key], 50);
    print(QStringLiteral("1,000 bots listed"), "bots_listed_worst_ms", bots, 100);
    print(QStringLiteral("theme switch, 3 windows"), "theme_switch_worst_ms", theme, 100);
    print(QStringLiteral("language switch, 3 windows"), "language_switch_worst_ms", language, 100);
    print(QStringLiteral("4000x3000 shrink, UI stall"), "shrink_ui_stall_worst_ms", stall, 16);
    print(QStringLiteral("  UI thread's processor time"), "shrink_ui_stall_cpu_worst_ms", stallCpu, 16);
    std::printf("%-32s median %7.2f ms (every tick's work included, not judged)\n", "  UI thread, the whole shrink",
                uiCpu.median());
    std::printf("%-32s median %7.2f ms (on a worker, not judged)\n", "4000x3000 shrink, total", shrink.median());
    return 0;
}
