// Figures for the welcome name-box editor: a box dragged across, then resized by a corner, over a
// 4000 x 3000 picture, each pointer move followed by the repaint it causes. The worst frame
// should stay under 16 ms.
//   QT_QPA_PLATFORM=offscreen ./bench_server_settings_overlay
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QtTest>

#include <algorithm>

#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "features/server_settings/welcome_overlay_editor.h"

namespace {
constexpr int kMoves = 240;
constexpr double kFrameMs = 16;

QImage bigPicture()
{
    QImage image(4000, 3000, QImage::Format_ARGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(0x1d, 0x4e, 0x89));
    g.setColorAt(1, QColor(0xf2, 0xa6, 0x5a));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i)
        p.fillRect(QRect(i * 67, (i * 131) % 3000, 40, 40), QColor(255, 255, 255, 90));
    return image;
}

void send(QWidget *w, QEvent::Type type, QPointF at, Qt::MouseButtons held)
{
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}
} // namespace

class BenchOverlayEditor : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void dragFrames()
    {
        benchsupport::Stopwatch open;
        open.start();
        WelcomeOverlayEditor editor(bigPicture(), std::nullopt, QStringLiteral("Tea House"));
        editor.resize(520, 900);
        editor.show();
        QCoreApplication::processEvents();
        qInfo("open with a 4000 x 3000 picture: %.1f ms", open.wallMs());
        OverlayPreview *preview = editor.preview();
        const QPointF centre = QRectF(preview->rect()).center();
        // Each frame's wall time and this thread's processor time: on a shared machine the second
        // leaves out the time other programs held the processor, and the bound is judged on it.
        struct Frames
        {
            QList<double> wall, cpu;
        };
        // With a folder in BENCH_DUMP, pictures of some frames are kept there (to compare two builds).
        const QString dumpTo = qEnvironmentVariable("BENCH_DUMP");
        int dumped = 0;
        const auto dump = [&] {
            if (dumpTo.isEmpty())
                return;
            QImage shown(preview->size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::black);
            preview->render(&shown);
            shown.save(dumpTo + QStringLiteral("/overlay-%1.png").arg(dumped++));
        };
        const auto frames = [&](QPointF from, QPointF step) {
            Frames ms;
            send(preview, QEvent::MouseButtonPress, from, Qt::LeftButton);
            QPointF at = from;
            for (int i = 0; i < kMoves; ++i) {
                at += (i / 40) % 2 ? -step : step;
                benchsupport::Stopwatch frame;
                frame.start();
                send(preview, QEvent::MouseMove, at, Qt::LeftButton);
                preview->repaint();
                ms.wall << frame.wallMs();
                ms.cpu << frame.cpuMs();
                if (i % 60 == 7)
                    dump();
            }
            send(preview, QEvent::MouseButtonRelease, at, Qt::NoButton);
            dump();
            return ms;
        };
        const auto report = [](const char *what, Frames f) {
            std::sort(f.wall.begin(), f.wall.end());
            std::sort(f.cpu.begin(), f.cpu.end());
            double sum = 0;
            for (double m : f.wall)
                sum += m;
            qInfo("%s: %lld frames, mean %.2f ms, median %.2f ms, worst %.2f ms (processor time: median %.2f ms, "
                  "worst %.2f ms)",
                  what, qlonglong(f.wall.size()), sum / f.wall.size(), f.wall.at(f.wall.size() / 2), f.wall.last(),
                  f.cpu.at(f.cpu.size() / 2), f.cpu.last());
            return f.cpu.last();
        };
        {
            // Where a frame goes: the name alone, with its glow and frame, on a picture of the
            // preview's size.
            QImage canvas(preview->size(), QImage::Format_ARGB32_Premultiplied);
            const auto time = [&](const char *what, const WelcomeOverlay &o, std::optional<QColor> frame) {
                benchsupport::Stopwatch w;
                w.start();
                for (int i = 0; i < 20; ++i) {
                    QPainter p(&canvas);
                    p.setRenderHint(QPainter::Antialiasing);
                    WelcomeNameOnImage::paintName(p, QRectF(canvas.rect()), editor.previewText(), o, frame);
                }
                qInfo("  %s: %.2f ms a frame", what, w.wallMs() / 20);
            };
            const WelcomeOverlay o = editor.overlay();
            time("name with glow and frame", o, QColor(Qt::white));
            WelcomeOverlay::Changes noGlow;
            noGlow.glow = false;
            time("name with glow", o, std::nullopt);
            time("name with frame", o.copyWith(noGlow), QColor(Qt::white));
            time("name alone", o.copyWith(noGlow), std::nullopt);
        }
        const double moveWorst = report("move the box", frames(centre, QPointF(1.5, 0.75)));
        const QRectF box = editor.overlay().boxFor(preview->imageSize().value());
        const QPointF corner(box.right() * preview->width(), box.bottom() * preview->height());
        const double resizeWorst = report("resize by a corner", frames(corner, QPointF(0.8, 0.5)));
        // A figure, never a verdict: the run passes either way.
        qInfo("worst drag frame (processor time) %.2f ms: %s the %.0f ms target", std::max(moveWorst, resizeWorst),
              std::max(moveWorst, resizeWorst) < kFrameMs ? "within" : "over", double(kFrameMs));
        benchsupport::figure("drag_frame_worst_cpu_ms", std::max(moveWorst, resizeWorst), "ms",
                             "<" + std::to_string(int(kFrameMs)));
    }
};

QTEST_MAIN(BenchOverlayEditor)

#include "server_settings_overlay.moc"
