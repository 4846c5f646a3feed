// Figures for the emoji picker with the full Unicode set and 800 custom emoji of the open server
// (served with their pictures by a scripted server on the loopback):
// - first frame: from making the picker to its first painted frame (the first open, cold, and the
//   median of 20 opens), and to the first frame that shows the 800 custom emoji;
// - scrolling the grid from top to bottom in wheel-sized steps: the worst frame (first pass with
//   every glyph drawn for the first time, and a second pass);
// - one search keystroke: from the key to the painted result.
// Targets: first frame under 100 ms, worst scroll frame under 16 ms, a keystroke under 16 ms.
//   xvfb-run -a ./bench/emoji/bench_emoji_picker
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/emoji/unicode_emoji.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "core/theme/theme_state.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_picker_grid.h"
#include "features/emoji/picker_custom_art.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/images/emoji_glyph_cache.h"
#include "kit/images/network_image_cache.h"
#include "kit/theme/appearance_host.h"
#include "session_fixture.h"
#include "test_peer.h"
#include "theme_store.h"
#include "ui_caches.h"

using testpeer::Reply;

namespace {

constexpr int kCustomCount = 800;
constexpr int kOpens = 20;
constexpr int kScrollStep = 120; // px, one wheel notch of three lines
constexpr QSize kPanel(440, 520);

QByteArray picture(int i)
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor::fromHsv((i * 37) % 360, 160, 230));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRectF(4, 4, 56, 56));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double ms(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// CPU time of this thread: the machine the figures come from is shared, and a frame's wall time
// also counts the time the thread waited for a processor.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Open
{
    double firstFrame = 0;  // made, shown and painted
    double firstFrameCpu = 0;
    double loadedFrame = 0; // until the frame with the 800 custom emoji
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    testsupport::SessionFixture fx;
    ThemeState theme(testsupport::themeStore(fx.app()));
    AppearanceHost host(theme);
    host.install();

    QTemporaryDir images;
    testsupport::useImageCache(fx.app(), std::make_shared<NetworkImageCache>(images.path()));
    EmojiGlyphCache &glyphs = testsupport::glyphCache(fx.app());

    testpeer::TestPeer core;
    testpeer::TestPeer peer; // the open community server
    if (!core.listen() || !peer.listen())
        return 1;
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), core.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients(testsupport::app()));
    testsupport::await(fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}),
                                             QStringLiteral("refresh")));
    testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(testsupport::app().session(), peer.baseUrl()));

    // The central service: no personal emoji, one joined server.
    Json emojis = Json::array();
    for (int i = 0; i < kCustomCount; ++i) {
        const std::string id = "0f9c2d4e-" + std::to_string(1000 + i);
        emojis.push_back(Json{{"id", id},
                              {"name", "emoji_" + std::to_string(i)},
                              {"url", "/img/" + std::to_string(i) + ".png"},
                              {"animated", false}});
        Reply r;
        r.body = picture(i);
        r.header("Content-Type", "image/png");
        peer.route("GET", QStringLiteral("/img/%1.png").arg(i), r);
    }
    peer.route("GET", "/emojis", Reply::json(200, json::dump(Json{{"emojis", emojis}})));
    peer.route("GET", "/settings", Reply::json(200, R"({"allow_external_emojis":true,"allow_personal_emojis":true})"));
    peer.route("GET", "/info", Reply::json(200, R"({"server_id":"1a2b3c4d"})"));
    core.route("GET", "/emojis", Reply::json(200, R"({"emojis":[]})"));
    core.route("GET", "/me/servers",
               Reply::json(200, json::dump(Json{{"servers", Json::array({Json{
                                                               {"server", Json{{"id", "1a2b3c4d"},
                                                                               {"name", "Bench Server"},
                                                                               {"api_url", peer.baseUrl().toStdString()}}},
                                                               {"position", 0}}})}})));

    QWidget window;
    window.resize(kPanel);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::printf("window not exposed (offscreen?)\n");

    // What the program's shell has drawn before anyone opens the picker: text in the UI font, a
    // text field, a button with an icon. The truly cold figure (nothing drawn before) is printed
    // when BENCH_COLD is set.
    if (!qEnvironmentVariableIsSet("BENCH_COLD")) {
        QWidget shell(&window);
        auto *field = new QLineEdit(QStringLiteral("text"), &shell);
        auto *button = new QPushButton(QStringLiteral("Button"), &shell);
        button->move(0, 40);
        QPixmap icon(24, 24);
        icon.fill(Qt::transparent);
        {
            QPainter p(&icon);
            glyph::paint(&p, QRectF(0, 0, 24, 24), Glyph{0xe8b6}, 20, Qt::black);
        }
        button->setIcon(QIcon(icon));
        shell.resize(300, 100);
        shell.show();
        shell.repaint();
        Q_UNUSED(field);
    }
    // The Unicode table is read on first use: counted into the first open.
    const auto openOnce = [&](CustomEmojiPickerDialog **out) {
        Open o;
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        auto *picker = new CustomEmojiPickerDialog(fx.session(), {}, &window);
        const double made = ms(t);
        picker->setGeometry(QRect(QPoint(0, 0), kPanel));
        picker->show();
        const double shown = ms(t);
        picker->repaint();
        o.firstFrame = ms(t);
        o.firstFrameCpu = threadCpuMs() - cpu0;
        if (qEnvironmentVariableIsSet("BENCH_DETAIL"))
            std::printf("  made %.1f, shown %.1f, painted %.1f ms\n", made, shown, o.firstFrame);
        (void)QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 10000);
        // Pictures in view arrive (first open) or are in memory (later opens).
        (void)QTest::qWaitFor([&] { return picker->art().pictureCount() >= 45; }, 10000);
        picker->grid()->viewport()->repaint();
        o.loadedFrame = ms(t);
        *out = picker;
        return o;
    };

    CustomEmojiPickerDialog *picker = nullptr;
    const Open first = openOnce(&picker);
    const int sections = int(picker->state().sections().size());
    int customShown = 0;
    for (const auto &s : picker->state().sections())
        customShown += int(s.customEmojis.size());
    std::printf("picker: %d Unicode emoji, %d custom emoji in %d sections, panel %dx%d, platform %s\n",
                unicode_emoji::totalCount(), customShown, sections, kPanel.width(), kPanel.height(),
                qPrintable(QGuiApplication::platformName()));
    std::printf("first open: first frame %.1f ms (UI thread CPU %.1f ms); frame with the custom emoji and their "
                "pictures %.1f ms (network included)\n",
                first.firstFrame, first.firstFrameCpu, first.loadedFrame);
    benchsupport::figure("first_open_first_frame_ms", first.firstFrame, "ms", "<100");
    // Glyphs come from the worker: the Unicode section in view, then the whole set.
    {
        picker->grid()->scrollToSection(QStringLiteral("unicode_smileys"), false);
        QElapsedTimer t;
        t.start();
        picker->grid()->viewport()->repaint();
        while (picker->grid()->lastMissingGlyphs() > 0 && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            picker->grid()->viewport()->repaint();
        }
        std::printf("glyphs of the Smileys rows in view ready after %.1f ms (drawn on the worker)\n", ms(t));
    }
    double coldWorst = 0, coldMean = 0;
    int coldSteps = 0, coldMissingFrames = 0;

    // Scrolling, top to bottom, one repaint per step.
    std::vector<double> cpuFrames;
    bool stripOnly = false; // repaint only what scrolling uncovered, as the event loop does
    const auto scrollPass = [&](double *worst, double *mean, int *steps, int *missingFrames) {
        cpuFrames.clear();
        EmojiPickerGrid *grid = picker->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        bar->setValue(0);
        grid->viewport()->repaint();
        std::vector<double> frames;
        for (int y = kScrollStep; y <= bar->maximum() + kScrollStep; y += kScrollStep) {
            QElapsedTimer t;
            t.start();
            const double cpu0 = threadCpuMs();
            const int before = bar->value();
            bar->setValue(std::min(y, bar->maximum()));
            const int moved = bar->value() - before;
            const QRect all = grid->viewport()->rect();
            if (stripOnly)
                grid->viewport()->repaint(QRect(0, all.height() - moved, all.width(), moved));
            else
                grid->viewport()->repaint();
            frames.push_back(ms(t));
            cpuFrames.push_back(threadCpuMs() - cpu0);
            if (qEnvironmentVariableIsSet("BENCH_DETAIL") && frames.back() > 16)
                std::printf("  slow frame %.1f ms at %d\n", frames.back(), bar->value());
            if (grid->lastMissingGlyphs() > 0)
                ++*missingFrames;
            // Results of the worker are taken between frames, as the event loop would.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
        *worst = *std::max_element(frames.begin(), frames.end());
        double sum = 0;
        for (double f : frames)
            sum += f;
        *mean = sum / double(frames.size());
        *steps = int(frames.size());
    };
    // First pass at once, while the worker still draws the set; the second with every glyph and
    // every picture in view ready.
    scrollPass(&coldWorst, &coldMean, &coldSteps, &coldMissingFrames);
    const double coldCpuWorst = *std::max_element(cpuFrames.begin(), cpuFrames.end());
    {
        QElapsedTimer t;
        t.start();
        glyphs.waitIdle(60000);
        std::printf("whole glyph set ready %.1f ms after the first scroll pass\n", ms(t));
    }
    QTest::qWait(300);
    double worstWarm = 0, meanWarm = 0;
    int steps = 0, warmMissing = 0;
    scrollPass(&worstWarm, &meanWarm, &steps, &warmMissing);
    const double warmCpuWorst = *std::max_element(cpuFrames.begin(), cpuFrames.end());
    std::printf("scrolling %d steps of %d px (content %d px), a full repaint of the grid per step: worst frame "
                "%.2f ms with glyphs still arriving (%d frames drew some cells empty), %.2f ms with all ready; "
                "mean %.2f / %.2f ms\n",
                steps, kScrollStep, picker->grid()->contentHeight(), coldWorst, coldMissingFrames, worstWarm,
                coldMean, meanWarm);
    benchsupport::figure("scroll_worst_frame_glyphs_arriving_ms", coldWorst, "ms", "<16");
    benchsupport::figure("scroll_worst_frame_ms", worstWarm, "ms", "<16");
    std::printf("scrolling, UI thread CPU per frame: worst %.2f ms (first pass), %.2f ms (second pass)\n", coldCpuWorst,
                warmCpuWorst);
    stripOnly = true;
    double stripWorst = 0, stripMean = 0;
    int stripSteps = 0, stripMissing = 0;
    scrollPass(&stripWorst, &stripMean, &stripSteps, &stripMissing);
    std::printf("scrolling, repainting only the uncovered strip: worst frame %.2f ms (UI thread CPU %.2f ms), mean %.2f ms\n",
                stripWorst, *std::max_element(cpuFrames.begin(), cpuFrames.end()), stripMean);

    // Search keystrokes: "smil", one key at a time, each to its painted result.
    picker->grid()->verticalScrollBar()->setValue(0);
    std::vector<double> keys, keyCpu;
    for (const QChar c : QStringLiteral("smil")) {
        QElapsedTimer t;
        t.start();
        const double cpu0 = threadCpuMs();
        QTest::keyClick(picker->searchField(), c.toLatin1());
        picker->grid()->viewport()->repaint();
        keys.push_back(ms(t));
        keyCpu.push_back(threadCpuMs() - cpu0);
    }
    const double worstKey = *std::max_element(keys.begin(), keys.end());
    // Clearing the search (every section back) is a keystroke too.
    QElapsedTimer clearTimer;
    clearTimer.start();
    picker->searchField()->clear();
    picker->grid()->viewport()->repaint();
    const double clearMs = ms(clearTimer);
    std::printf("search \"smil\": keystrokes %.2f / %.2f / %.2f / %.2f ms (worst %.2f; UI thread CPU worst %.2f); "
                "clearing %.2f ms\n",
                keys[0], keys[1], keys[2], keys[3], worstKey, *std::max_element(keyCpu.begin(), keyCpu.end()), clearMs);
    benchsupport::figure("search_keystroke_worst_ms", worstKey, "ms", "<16");

    // 20 more opens with warm caches.
    delete picker;
    std::vector<double> firsts, loaded, firstCpus;
    for (int i = 0; i < kOpens; ++i) {
        CustomEmojiPickerDialog *p = nullptr;
        const Open o = openOnce(&p);
        firsts.push_back(o.firstFrame);
        firstCpus.push_back(o.firstFrameCpu);
        loaded.push_back(o.loadedFrame);
        delete p;
        QCoreApplication::processEvents();
    }
    std::printf("%d opens: first frame median %.1f ms (worst %.1f; UI thread CPU median %.1f); frame with the custom "
                "emoji median %.1f ms (worst %.1f)\n",
                kOpens, median(firsts), *std::max_element(firsts.begin(), firsts.end()), median(firstCpus), median(loaded),
                *std::max_element(loaded.begin(), loaded.end()));
    benchsupport::figure("open_first_frame_median_ms", median(firsts), "ms", "<100");
    std::printf("glyph cache: %d pixmaps, %d drawn\n", glyphs.size(), glyphs.renders());
    glyphs.stop();
    EnvFile::unload();
    return 0;
}
