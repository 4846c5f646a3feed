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
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cstdio>

#include "app/images/network_image_cache.h"
#include "app/theme/appearance_host.h"
#include "await.h"
#include "core/api/api_config.h"
#include "core/base/json.h"
#include "core/context/session_context.h"
#include "core/emoji/unicode_emoji.h"
#include "core/services/app_mode.h"
#include "core/services/env.h"
#include "features/emoji/emoji_glyph_cache.h"
#include "features/emoji/emoji_picker_dialog.h"
#include "features/emoji/emoji_picker_grid.h"
#include "features/emoji/picker_custom_art.h"
#include "session_fixture.h"
#include "test_peer.h"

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

struct Open
{
    double firstFrame = 0;  // made, shown and painted
    double loadedFrame = 0; // until the frame with the 800 custom emoji
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    AppearanceHost host;
    host.install();

    testsupport::SessionFixture fx;
    AppModeController::resetForTesting();
    QTemporaryDir images;
    NetworkImageCache::setInstance(std::make_unique<NetworkImageCache>(images.path()));

    testpeer::TestPeer peer;
    if (!peer.listen())
        return 1;
    EnvFile::setForTesting({{QStringLiteral("CORE_SERVER_URL"), peer.baseUrl()}});
    testsupport::await(ApiConfig::initApiClients());
    testsupport::await(fx.tokens().setTokens(testsupport::jwtExpiringIn(3600, Json{{"sub", "me"}}),
                                             QStringLiteral("refresh")));
    testsupport::await(ApiConfig::setCurrentCommunityBaseUrl(peer.baseUrl()));

    // One peer plays the central service and the open server; no personal emoji, one server.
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
    peer.route("GET", "/me/servers",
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

    // The Unicode table is read on first use: counted into the first open.
    const auto openOnce = [&](CustomEmojiPickerDialog **out) {
        Open o;
        QElapsedTimer t;
        t.start();
        auto *picker = new CustomEmojiPickerDialog(fx.session(), {}, &window);
        picker->setGeometry(QRect(QPoint(0, 0), kPanel));
        picker->show();
        picker->repaint();
        o.firstFrame = ms(t);
        QTest::qWaitFor([&] { return !picker->state().isLoading(); }, 10000);
        // Pictures in view arrive (first open) or are in memory (later opens).
        QTest::qWaitFor(
            [&] {
                return picker->art().pictureCount() >= 45;
            },
            10000);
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
    std::printf("first open: first frame %.1f ms; frame with the custom emoji and their pictures %.1f ms\n",
                first.firstFrame, first.loadedFrame);

    // Scrolling, top to bottom, one repaint per step.
    const auto scrollPass = [&](double *worst, double *mean, int *steps) {
        EmojiPickerGrid *grid = picker->grid();
        QScrollBar *bar = grid->verticalScrollBar();
        bar->setValue(0);
        grid->viewport()->repaint();
        std::vector<double> frames;
        for (int y = kScrollStep; y <= bar->maximum() + kScrollStep; y += kScrollStep) {
            QElapsedTimer t;
            t.start();
            bar->setValue(std::min(y, bar->maximum()));
            grid->viewport()->repaint();
            frames.push_back(ms(t));
        }
        *worst = *std::max_element(frames.begin(), frames.end());
        double sum = 0;
        for (double f : frames)
            sum += f;
        *mean = sum / double(frames.size());
        *steps = int(frames.size());
    };
    double worstCold = 0, meanCold = 0, worstWarm = 0, meanWarm = 0;
    int steps = 0;
    scrollPass(&worstCold, &meanCold, &steps);
    // Pictures that came in during the first pass are now in memory.
    QTest::qWait(200);
    scrollPass(&worstWarm, &meanWarm, &steps);
    std::printf("scrolling %d steps of %d px (content %d px): worst frame %.2f ms (first pass, glyphs drawn "
                "for the first time), %.2f ms (second pass); mean %.2f / %.2f ms\n",
                steps, kScrollStep, picker->grid()->contentHeight(), worstCold, worstWarm, meanCold, meanWarm);

    // Search keystrokes: "smil", one key at a time, each to its painted result.
    picker->grid()->verticalScrollBar()->setValue(0);
    std::vector<double> keys;
    for (const QChar c : QStringLiteral("smil")) {
        QElapsedTimer t;
        t.start();
        QTest::keyClick(picker->searchField(), c.toLatin1());
        picker->grid()->viewport()->repaint();
        keys.push_back(ms(t));
    }
    const double worstKey = *std::max_element(keys.begin(), keys.end());
    // Clearing the search (every section back) is a keystroke too.
    QElapsedTimer clearTimer;
    clearTimer.start();
    picker->searchField()->clear();
    picker->grid()->viewport()->repaint();
    const double clearMs = ms(clearTimer);
    std::printf("search \"smil\": keystrokes %.2f / %.2f / %.2f / %.2f ms (worst %.2f); clearing %.2f ms\n", keys[0],
                keys[1], keys[2], keys[3], worstKey, clearMs);

    // 20 more opens with warm caches.
    delete picker;
    std::vector<double> firsts, loaded;
    for (int i = 0; i < kOpens; ++i) {
        CustomEmojiPickerDialog *p = nullptr;
        const Open o = openOnce(&p);
        firsts.push_back(o.firstFrame);
        loaded.push_back(o.loadedFrame);
        delete p;
        QCoreApplication::processEvents();
    }
    std::printf("%d opens: first frame median %.1f ms (worst %.1f); frame with the custom emoji median %.1f ms "
                "(worst %.1f)\n",
                kOpens, median(firsts), *std::max_element(firsts.begin(), firsts.end()), median(loaded),
                *std::max_element(loaded.begin(), loaded.end()));
    std::printf("glyph cache: %d pixmaps, %d drawn\n", EmojiGlyphCache::instance().size(),
                EmojiGlyphCache::instance().renders());
    NetworkImageCache::setInstance(nullptr);
    EnvFile::unload();
    return 0;
}
