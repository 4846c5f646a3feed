#pragma once
// The seek bar of a video's controls, shared by the inline view and the full-screen viewer.
#include <QtGlobal>

#include <functional>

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

} // namespace bubbles
