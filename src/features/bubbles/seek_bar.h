#pragma once
// The seek bar of a video's controls and the volume slider of the media views, shared by the
// inline view, the audio card and the full-screen viewer.
#include <QtGlobal>

#include <functional>

class MediaVolume;
class QObject;
class QSlider;

namespace bubbles {

class AutoHideState;
class InlineVideo;

// Slider units of a whole seek bar.
inline constexpr int kSeekSteps = 1000;

// A drag of `seek` holds `controls` shown and seeks `video`'s player as it moves; a click or a key
// on the bar seeks at once. `refresh` runs after each seek. The connections live as long as
// `context`.
void connectSeekBar(QSlider *seek, AutoHideState *controls, InlineVideo *video, QObject *context,
                    std::function<void()> refresh);

// Shows `positionMs` of `durationMs` on `seek`, unless it is being dragged; without a known
// length the bar cannot be dragged.
void showSeekPosition(QSlider *seek, qint64 positionMs, qint64 durationMs);

// Dragging `slider` (0-100) previews the shared `volume`; releasing it, a click or a key keeps
// it. `refresh` runs when the volume changes. The connections live as long as `context`.
void connectVolumeSlider(QSlider *slider, MediaVolume *volume, QObject *context, std::function<void()> refresh);

} // namespace bubbles
