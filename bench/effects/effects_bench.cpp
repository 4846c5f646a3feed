// Figures of the camera's background effects, printed one per line as "name value" (goal: at
// most 8 ms each):
//   background_blur_frame_ms        a drawn person over a checkerboard, blur radius 10
//   background_heavy_blur_frame_ms  the same at radius 20
//   background_image_frame_ms       the same with a picture behind
// Each is the median over the runs of the mean time per 640x360 frame over 240 frames (a look
// for the face every few frames included).   build/bench/bench_effects [runs=5]
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../support/figure.h"
#include "face_scene.h"

using media::gst::FaceMaskEffect;
using namespace facescene;

namespace {

constexpr int kFrames = 240;

double meanFrameMs(FaceMaskEffect::Mode mode, double radius, const QImage &picture, const Frame &original)
{
    FaceMaskEffect effect;
    effect.configure(mode, radius, picture);
    Frame frame = original;
    qint64 totalNs = 0;
    for (int i = 0; i < kFrames; ++i) {
        std::copy(original.bytes.cbegin(), original.bytes.cend(), frame.bytes.begin());
        QElapsedTimer t;
        t.start();
        if (frame.through(effect) != FaceMaskEffect::Outcome::drawn)
            return -1; // the face was lost: no figure
        totalNs += t.nsecsElapsed();
    }
    return double(totalNs) / kFrames / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    if (FaceMaskEffect::cascadeFile().isEmpty()) {
        std::fprintf(stderr, "OpenCV's face model is not installed (opencv-data)\n");
        return 1;
    }
    const Frame original = Frame::of(scene(true));
    QImage picture(1280, 720, QImage::Format_RGB888);
    picture.fill(QColor(30, 120, 200));
    struct Figure
    {
        const char *name;
        FaceMaskEffect::Mode mode;
        double radius;
    };
    for (const Figure &f : {Figure{"background_blur_frame_ms", FaceMaskEffect::Mode::blur, 10.0},
                            Figure{"background_heavy_blur_frame_ms", FaceMaskEffect::Mode::blur, 20.0},
                            Figure{"background_image_frame_ms", FaceMaskEffect::Mode::image, 10.0}}) {
        std::vector<double> samples;
        for (int i = 0; i < runs; ++i)
            samples.push_back(meanFrameMs(f.mode, f.radius, picture, original));
        std::sort(samples.begin(), samples.end());
        std::printf("%s %.2f\n", f.name, samples[samples.size() / 2]);
        benchsupport::figure(f.name, samples[samples.size() / 2], "ms");
    }
    return 0;
}
