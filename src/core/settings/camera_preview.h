#pragma once
// What the video settings know of the camera: an own preview track (opened, retargeted, stopped
// and disposed), the frames it shows, and the background effects the media plug-in draws into it.
// The program's source is the media plug-in's; tests give their own.
#include <QImage>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "core/voice/camera_controls.h"

namespace media {
class MediaPlugin;
} // namespace media

namespace user_settings {

// One camera track the preview shows; its frames arrive as pictures.
class PreviewTrack : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString trackId() const = 0;
    // The options the track was opened (or last retargeted) with.
    virtual voice::CameraCapture capture() const = 0;
    // The newest frame; null before the first.
    virtual QImage frame() const = 0;
    // Ends the capture; then dispose() releases what is left. Either may throw.
    virtual QCoro::Task<> stop() = 0;
    virtual QCoro::Task<> dispose() = 0;

Q_SIGNALS:
    void frameChanged();
};

class CameraSource
{
public:
    virtual ~CameraSource() = default;
    // A new own track with `capture`; throws when the camera cannot open.
    virtual QCoro::Task<std::shared_ptr<PreviewTrack>> open(voice::CameraCapture capture) = 0;
    // A view of a track that exists already (the live call's camera, `trackId`); none when this
    // source cannot show it.
    virtual std::shared_ptr<PreviewTrack> view(const QString &trackId) = 0;
    // Restarts `track`'s capture on `deviceId` (none: the camera at `position`); throws on failure.
    virtual QCoro::Task<> retarget(std::shared_ptr<PreviewTrack> track, std::optional<QString> deviceId,
                                   voice::CameraPosition position) = 0;
    // Whether background effects can be drawn; false when the plug-in is missing or fails.
    virtual QCoro::Task<bool> effectsSupported() = 0;
    // Whether `effect` was applied to the track.
    virtual QCoro::Task<bool> applyEffect(QString trackId, voice::BackgroundEffect effect) = 0;
};

// The program's: the media plug-in's camera (`plugin` outlives it).
std::shared_ptr<CameraSource> pluginCameraSource(media::MediaPlugin &plugin);

// What a preview opens: the front camera, `deviceId` (none when empty), 1280x720 at 30 fps, at
// most 1.7 Mbit/s.
voice::CameraCapture previewCapture(const QString &deviceId);

} // namespace user_settings
