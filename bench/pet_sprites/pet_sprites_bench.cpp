// The pet's sprites, as a user pays for them (processor time of the whole process):
// - a coat's four sheets decoded and their cells cut (target 40 ms);
// - one frame of a trick or of the egg painted at 150 px, cells cached (targets: mean 1 ms, worst
//   4 ms);
// - the playing egg's frame changes a second (target 12 ± 1) and its share of a core (1 %);
// - wake-ups in 5 s while hidden, minimised or under reduced motion (target 0).
//   QT_QPA_PLATFORM=offscreen ./bench_pet_sprites
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "../../tests/support/test_context.h"
#include "../support/figure.h"
#include "../support/stopwatch.h"
#include "core/context/app_context.h"
#include "core/pets/pet_tricks.h"
#include "kit/desktop/reduced_motion.h"
#include "kit/pets/pet_sheet_cache.h"
#include "kit/pets/pet_sprite.h"

namespace {

constexpr int kFramePx = 150;
constexpr int kFrameRounds = 50; // the 8 frames of each of 13 tricks, this many times

// Runs the event loop for `ms` of wall time.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    AppContext &app = testsupport::app();
    std::shared_ptr<PetSheetCache> cache = installPetPictures(app);
    using benchsupport::figure;

    // A coat's sheets (the image plug-in loaded before, by an egg sheet: once a process).
    {
        PetSheetCache warm;
        warm.cell(PetCoat::ginger, PetCell::egg(PetEggStage::egg, 0), kFramePx, PetLook::plain);
        PetSheetCache fresh;
        benchsupport::Stopwatch watch;
        watch.start();
        for (const PetSheets::Layout &layout : PetSheets::coatSheets())
            fresh.cell(PetCoat::grey, {layout.sheet, 0, 0}, kFramePx, PetLook::plain);
        const double ms = watch.processCpuMs();
        std::printf("a coat's four sheets decoded: %.1f ms (%d decodes)\n", ms, fresh.sheetDecodes());
        figure("pet_coat_sheets_decode", ms, "ms", "<=40");
    }

    // Frames painted, the cells cached after the first round.
    {
        QImage target(kFramePx, kFramePx, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> times;
        for (int round = 0; round < kFrameRounds; ++round)
            for (int row = 0; row < 13; ++row)
                for (int frame = 0; frame < 8; ++frame) {
                    const QString trick = petTricks().at(row).id;
                    benchsupport::Stopwatch watch;
                    watch.start();
                    target.fill(Qt::transparent);
                    QPainter p(&target);
                    paintPetCell(&p, QRectF(0, 0, kFramePx, kFramePx), *cache, PetCoat::ginger,
                                 PetCell::trick(trick, frame));
                    p.end();
                    if (round > 0)
                        times.push_back(watch.processCpuMs());
                }
        double sum = 0, worst = 0;
        for (double t : times) {
            sum += t;
            worst = std::max(worst, t);
        }
        std::printf("a trick frame painted: mean %.3f ms, worst %.3f ms (%zu frames)\n", sum / times.size(), worst,
                    times.size());
        figure("pet_frame_mean", sum / times.size(), "ms", "<=1");
        figure("pet_frame_worst", worst, "ms", "<=4");
    }

    // The egg playing in a window, then kept still.
    QWidget window;
    window.resize(300, 300);
    auto *egg = new PetEggImage(app, PetEggStage::wobble, kFramePx, false, true, {}, &window);
    int changes = 0;
    QObject::connect(&egg->clock(), &PetFrameClock::frameChanged, [&changes] { ++changes; });
    window.show();
    QApplication::processEvents();
    {
        changes = 0;
        benchsupport::Stopwatch watch;
        watch.start();
        runFor(3000);
        const double perSecond = changes / (watch.wallMs() / 1000);
        const double core = watch.processCpuMs() / watch.wallMs() * 100;
        std::printf("the egg playing: %.1f frame changes a second, %.2f %% of a core\n", perSecond, core);
        figure("pet_egg_wakeups_per_s", perSecond, "1/s", ">=11");
        figure("pet_egg_core_share", core, "%", "<=1");
    }
    const auto stillFor5s = [&](const char *name, const char *label) {
        changes = 0;
        runFor(5000);
        std::printf("%s: %d frame changes in 5 s, timer armed: %s\n", label, changes,
                    egg->clock().armed() ? "yes" : "no");
        figure(name, changes + (egg->clock().armed() ? 1 : 0), "wakeups", "=0");
    };
    egg->hide();
    stillFor5s("pet_egg_hidden_wakeups", "hidden");
    egg->show();
    window.showMinimized();
    QApplication::processEvents();
    stillFor5s("pet_egg_minimised_wakeups", "minimised");
    window.showNormal();
    desktop::setReducedMotionForTesting(true);
    egg->setState(PetEggStage::wobble, false, true);
    stillFor5s("pet_egg_reduced_motion_wakeups", "reduced motion");
    return 0;
}
