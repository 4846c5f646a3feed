// Pictures of the voice room views for a look by eye: the wave view (1920 x 400) and the bubble
// chart (1280 x 720) in rooms of 2, 8 and 25 members, everyone speaking, on the dark and the light
// palette, written as PNG files into the folder given.
//   QT_QPA_PLATFORM=offscreen build-bench/bench/voice_view/bench_voice_view_pictures <folder>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdio>

#include "../support/held_context.h"
#include "core/base/clock.h"
#include "core/theme/app_colors.h"
#include "core/theme/theme_palette.h"
#include "core/voice_view/bubble_chart.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_bubble_painter.h"
#include "features/voice/voice_wave_view.h"
#include "rooms.h"

namespace {

// Every member speaking, each on its own beat, at a set time.
class SetTaps final : public voice_levels::VoiceLevelTaps
{
public:
    // Keeps the pointer and reads it afresh at each call, so moving the caller's time moves every
    // level. The double must outlive this object.
    explicit SetTaps(const double *t) : m_t(t) {}
    void sync(const QList<voice_levels::TapTrack> &) override {}
    std::optional<double> levelOf(const QString &identity, double) override
    {
        // The number after the first dash sets the beat: 9 gives 9 % 7 = 2, so k is about 0.29.
        // Text that is no number counts as 0, numbers equal modulo 7 share a beat, and the level
        // stays within 0.15 to 0.95.
        const double k = double(identity.section(QLatin1Char('-'), 1).toInt() % 7) / 7.0;
        return 0.55 + 0.4 * std::sin(*m_t * (3 + 2 * k) + 7 * k);
    }
    std::optional<double> pitchOf(const QString &identity) const override
    {
        const double k = double(identity.section(QLatin1Char('-'), 1).toInt() % 5) / 5.0;
        return 0.5 + 0.3 * std::sin(*m_t * 1.7 + 5 * k);
    }
    void dispose() override {}

private:
    const double *m_t;
};

QImage wavePicture(AppContext &app, int members)
{
    // Declared before the view, so it is destroyed after the taps that point to it.
    double t = 0;
    VoiceWaveView view(app, std::make_unique<SetTaps>(&t));
    view.resize(1920, 400);
    view.setInputs(benchsupport::waveRoomOf(members));
    view.show();
    QApplication::processEvents();
    // From here time is stepped by hand: `t` and the engine advance by the same 16 ms, 90 times,
    // so the picture stands at 1.44 s.
    view.engine().setActive(false);
    for (int step = 0; step < 90; ++step) {
        t += 0.016;
        view.engine().tick(0.016);
    }
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(AppColors::background());
    // DrawChildren alone leaves out the widget's own window background, so the fill above stays
    // behind the waves.
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage bubblePicture(int members)
{
    constexpr QSize kFrame(1280, 720);
    benchsupport::HeldContext held;
    // The chart's clock reads this variable by reference. It stands still through the 60 ticks
    // below and moves only in the swing loop.
    qint64 ms = 1'000'000;
    const Clock clock([&ms] { return ms; });
    voice_view::BubbleChart chart(held.timers, clock, nullptr);
    // A fixed seed, because the painter's callback below draws from this same generator.
    chart.random().seed(42);
    chart.setBox(QSizeF(kFrame));
    // The pair arrives with the maximum first, while setRadii is given the minimum first.
    const auto [maxR, minR] = voice_view::BubbleChart::radiiFor(QSizeF(kFrame), members);
    chart.setRadii(minR, maxR);
    const QList<BubbleMember> list = benchsupport::bubbleRoomOf(members, true);
    QList<voice_view::BubbleParticipant> participants;
    for (const BubbleMember &m : list)
        participants.append({m.identity, m.local, m.speaking, m.audioLevel});
    chart.setParticipants(participants);
    chart.setWeaponOf(benchsupport::weaponOf);
    chart.start();
    VoiceBubblePainter painter;
    for (int i = 0; i < 60; ++i)
        chart.tick();
    // A swing every 250 ms for a second, then the frame.
    for (int frame = 0; frame < 70; ++frame) {
        // Frames 0, 16, 32, 48 and 64 start swings, 256 ms apart; the last began 96 ms before the
        // picture. With one member both indices would be 0, a swing at oneself.
        if (frame % 16 == 0 && members > 1)
            chart.startAttack(list[(frame / 16) % members].identity, list[(frame / 16 + 1) % members].identity, {},
                              1 + frame % 3);
        chart.motionStep();
        if (frame % 3 == 0)
            chart.tick();
        ms += 16;
    }
    // Measured after the last step, since the label's width depends on the radius the chart gives
    // at that point.
    for (const BubbleMember &m : std::as_const(list))
        chart.setLabelHalfWidth(m.identity, painter.labelHalfWidth(m, chart.radiusFor(m.identity)));
    QImage image(kFrame, QImage::Format_ARGB32_Premultiplied);
    image.fill(AppColors::background());
    QPainter p(&image);
    painter.paint(p, kFrame, chart, list, {}, 1.0, [&chart] { return chart.random().uniform() * 6.28; });
    return image;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication qapp(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    benchsupport::HeldContext held;
    for (const bool light : {false, true}) {
        // Set before drawing, as both picture functions read the palette through AppColors.
        AppColors::setPalette(paletteFor(AppThemeType::black, light));
        const char *theme = light ? "light" : "dark";
        for (const int members : {2, 8, 25}) {
            const QString w = QStringLiteral("%1/waves_%2_%3.png").arg(folder).arg(members).arg(QLatin1String(theme));
            const QString b = QStringLiteral("%1/bubbles_%2_%3.png").arg(folder).arg(members).arg(QLatin1String(theme));
            wavePicture(*held.context, members).save(w);
            bubblePicture(members).save(b);
            std::printf("%s\n%s\n", qPrintable(w), qPrintable(b));
        }
    }
    return 0;
}
