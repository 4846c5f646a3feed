/*
 * Translates between slider units and a player's time or a volume, in both directions. User input
 * arrives through the slider's own signals, while `showSeekPosition()` uses `setValue()`, which
 * triggers none of the connected handlers, so showing a position never causes a seek.
 */
#include "features/bubbles/seek_bar.h"

#include <QSlider>

#include <algorithm>
#include <cmath>

#include "core/bubbles/media_player.h"
#include "core/bubbles/media_watch.h"
#include "core/services/voice_volumes.h"

namespace bubbles {
namespace {

const char kSeekHold[] = "seek"; // the hold of a seek bar drag

} // namespace

void connectSeekBar(QSlider *seek, AutoHideState *controls, InlineVideo *video, QObject *context,
                    std::function<void()> refresh)
{
    // The player is looked up on each use, as there may be none yet. With 80,000 ms and the slider
    // at 250 of 1000, the seek goes to 20,000 ms.
    const auto seekFromBar = [seek, video, refresh = std::move(refresh)] {
        MediaPlayer *player = video->player();
        if (!player || player->durationMs() <= 0)
            return;
        player->seek(qint64(std::llround(double(seek->sliderPosition()) / kSeekSteps * double(player->durationMs()))));
        refresh();
    };
    QObject::connect(seek, &QSlider::sliderPressed, context, [controls] { controls->setHold(kSeekHold, true); });
    QObject::connect(seek, &QSlider::sliderReleased, context, [controls] { controls->setHold(kSeekHold, false); });
    QObject::connect(seek, &QSlider::sliderMoved, context, seekFromBar);
    // Qt emits this once `sliderPosition()` has moved but before `value()` follows, hence the use
    // of the position. Drags are left to `sliderMoved`.
    QObject::connect(seek, &QSlider::actionTriggered, context, [seekFromBar](int action) {
        if (action != QAbstractSlider::SliderMove)
            seekFromBar();
    });
}

void showSeekPosition(QSlider *seek, qint64 positionMs, qint64 durationMs)
{
    seek->setEnabled(durationMs > 0);
    // 30,000 of 120,000 ms shows as 250. The clamp keeps a position past the end at 1000.
    if (!seek->isSliderDown())
        seek->setValue(durationMs > 0 ? int(std::lround(std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0) *
                                                        kSeekSteps))
                                      : 0);
}

void connectVolumeSlider(QSlider *slider, MediaVolume *volume, QObject *context, std::function<void()> refresh)
{
    QObject::connect(slider, &QSlider::sliderMoved, context, [volume](int v) { volume->preview(v / 100.0); });
    QObject::connect(slider, &QSlider::sliderReleased, context,
                     [slider, volume] { volume->save(slider->sliderPosition() / 100.0); });
    QObject::connect(slider, &QSlider::actionTriggered, context, [slider, volume](int action) {
        if (action != QAbstractSlider::SliderMove)
            volume->save(slider->sliderPosition() / 100.0);
    });
    volume->volume().listen(context, [refresh = std::move(refresh)](const double &) { refresh(); });
}

} // namespace bubbles
