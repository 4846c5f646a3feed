#pragma once
// The camera of a Janus voice room. Switched on, a camera track is captured, added to the
// publisher's connection and offered again ("configure" with the new offer); switched off, it is
// taken off the connection, offered again, and released. Moving it to another device captures
// anew and sends the new track in the old one's place, without a new offer.
#include <QObject>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

#include "core/media/plugin/media_stream.h"
#include "core/voice/camera_controls.h"

class TimerSource;

namespace media {
class MediaPlugin;
}
namespace media::room {
class PluginPeerLinks;
class Room;
} // namespace media::room

namespace voice {

class JanusCamera
{
public:
    // How long the server may take to answer a new offer.
    static constexpr std::chrono::seconds kAnswerWait{10};

    // All of these outlive the camera; `owner` guards the waits.
    JanusCamera(QObject &owner, media::MediaPlugin &media, TimerSource &timers, media::room::PluginPeerLinks &links,
                media::room::Room &room);

    std::optional<CameraTrack> published() const;
    // Throws the reason when it cannot (the capture's own error names "Overconstrained").
    QCoro::Task<> setEnabled(bool enabled, std::optional<CameraCapture> capture);
    QCoro::Task<> retarget(QString trackId, std::optional<QString> deviceId, CameraPosition position);
    // The camera's media released at once (the room is left).
    void release();

    // The capture constraints of `capture` (also of a retarget: the same size and rate).
    static Json constraintsOf(const CameraCapture &capture);

private:
    QCoro::Task<media::StreamPtr> open(CameraCapture capture);
    QCoro::Task<> offerAgain(bool video);
    static void stop(const media::StreamPtr &stream);

    QPointer<QObject> m_owner;
    media::MediaPlugin &m_media;
    TimerSource &m_timers;
    media::room::PluginPeerLinks &m_links;
    media::room::Room &m_room;
    media::StreamPtr m_stream; // the published camera
    QString m_device;          // its capture device ("" for the default)
    CameraCapture m_capture;   // what it was opened with
};

} // namespace voice
