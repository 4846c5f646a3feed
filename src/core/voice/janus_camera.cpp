/*
 * Captures one camera and publishes, moves or withdraws it on a connection that already exists.
 * Switching on opens a stream, adds its track to the links and waits for a new offer to be
 * answered; switching off removes the track, stops the stream and offers again. A non-null
 * m_stream is what marks the camera as published, and m_device and m_capture describe it. The
 * owner may disappear during a wait, so it is tested before members are used again.
 */
#include "core/voice/janus_camera.h"

#include <stdexcept>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/base/log.h"
#include "core/media/plugin/media_plugin.h"
#include "core/media/room/plugin_peer_links.h"
#include "core/media/room/room.h"

namespace voice {

JanusCamera::JanusCamera(QObject &owner, media::MediaPlugin &media, TimerSource &timers,
                         media::room::PluginPeerLinks &links, media::room::Room &room)
    : m_owner(&owner), m_media(media), m_timers(timers), m_links(links), m_room(room)
{}

Json JanusCamera::constraintsOf(const CameraCapture &capture)
{
    Json video{{"width", capture.width}, {"height", capture.height}, {"frameRate", capture.fps}};
    // A device id and a facing mode exclude each other: when a device is named, the position is
    // ignored.
    if (capture.deviceId)
        video["deviceId"] = capture.deviceId->toStdString();
    else
        video["facingMode"] = capture.position == CameraPosition::back ? "environment" : "user";
    return Json{{"audio", false}, {"video", video}};
}

std::optional<CameraTrack> JanusCamera::published() const
{
    if (!m_stream || m_stream->videoTracks().isEmpty())
        return std::nullopt;
    return CameraTrack{m_stream->videoTracks().first()->id(), m_device};
}

void JanusCamera::stop(const media::StreamPtr &stream)
{
    // Accepting null lets callers pass whatever they hold. Being static and detached from any
    // owner, this also works for a stream that arrives after the camera object is gone.
    if (!stream)
        return;
    for (const media::TrackPtr &track : stream->videoTracks())
        async::detach(track->stop(), "voice camera stop");
    async::detach(stream->dispose(), "voice camera dispose");
}

void JanusCamera::release()
{
    // The member is emptied before the stream is stopped, so published() reports none at once and
    // a second release does nothing.
    stop(std::exchange(m_stream, nullptr));
    m_device.clear();
}

QCoro::Task<media::StreamPtr> JanusCamera::open(CameraCapture capture)
{
    // The pointer is copied into the frame because `this` may be gone on resuming. A stream that
    // arrives too late must still be stopped, or the device would stay in use.
    QPointer<QObject> owner = m_owner;
    auto opening = m_media.mediaDevices().getUserMedia(constraintsOf(capture));
    media::StreamPtr stream = co_await std::move(opening);
    if (!owner) {
        stop(stream);
        throw std::runtime_error("the room is gone");
    }
    if (!stream || stream->videoTracks().isEmpty()) {
        stop(stream);
        throw std::runtime_error("NotReadableError: the camera gave no video");
    }
    co_return stream;
}

QCoro::Task<> JanusCamera::offerAgain(bool video)
{
    QPointer<QObject> owner = m_owner;
    // The answer may come after this coroutine has given up, so the callback shares ownership of
    // both objects. The text starts as the timeout message and is overwritten by the answer, where
    // empty means success. If nothing arrives within 10 seconds, the timer ends the wait and the
    // initial text is thrown.
    auto answered = std::make_shared<async::CompletionSignal>();
    auto error = std::make_shared<QString>(QStringLiteral("the media server did not answer the new offer"));
    m_room.renegotiate(true, video, [answered, error](const QString &why) {
        *error = why;
        answered->complete();
    });
    const auto late = m_timers.start(m_owner.data(), kAnswerWait, [weak = std::weak_ptr(answered)] {
        if (const auto waiting = weak.lock())
            waiting->complete();
    });
    co_await answered->wait();
    late->cancel();
    if (!owner)
        throw std::runtime_error("the room is gone");
    if (!error->isEmpty())
        throw std::runtime_error(error->toStdString());
}

QCoro::Task<> JanusCamera::setEnabled(bool enabled, std::optional<CameraCapture> capture)
{
    QPointer<QObject> owner = m_owner;
    if (enabled) {
        // A different capture passed while the camera is on is ignored; retarget is the way to
        // change it.
        if (m_stream)
            co_return; // already sent
        const CameraCapture wanted = capture.value_or(CameraCapture{});
        auto opening = open(wanted);
        media::StreamPtr stream = co_await std::move(opening);
        const media::TrackPtr track = stream->videoTracks().first();
        auto adding = m_links.addLocalTrack(track, stream, wanted.maxBitrate);
        const bool added = co_await std::move(adding);
        // The stream is not in m_stream yet, so release() could not reach it and it has to be
        // stopped here.
        if (!owner || !added) {
            stop(stream);
            if (!owner)
                co_return;
            throw std::runtime_error("NotSupportedError: nothing is published to add the camera to");
        }
        // Stored before the offer, so that a release() during that wait finds the camera and stops
        // it.
        m_stream = stream;
        m_device = wanted.deviceId.value_or(QString());
        m_capture = wanted;
        try {
            auto offering = offerAgain(true);
            co_await std::move(offering);
        } catch (...) {
            if (!owner)
                throw;
            // Not sent: the camera comes off the connection again.
            const QString id = track->id();
            release();
            // C++ does not allow co_await inside a catch handler, so the removal runs detached.
            // The lambda takes its values as parameters, which are kept in the coroutine frame,
            // whereas captures would die with the temporary closure.
            async::detach(
                m_owner.data(),
                [](media::room::PluginPeerLinks &links, QString trackId) -> QCoro::Task<> {
                    auto removing = links.removeLocalTrack(std::move(trackId));
                    co_await std::move(removing);
                }(m_links, id),
                "voice camera take-back");
            throw;
        }
        qCInfo(lcVoice) << "[VoiceMixin] camera published" << track->id();
        co_return;
    }
    if (!m_stream)
        co_return;
    // Taking the stream out first makes published() report none during the removal, and a second
    // switch-off returns at once.
    const media::StreamPtr stream = std::exchange(m_stream, nullptr);
    m_device.clear();
    const QString id = stream->videoTracks().isEmpty() ? QString() : stream->videoTracks().first()->id();
    auto removing = m_links.removeLocalTrack(id);
    const bool removed = co_await std::move(removing);
    // Stopped before the owner test, so the device is freed even when the room has gone.
    stop(stream);
    if (!owner)
        co_return;
    if (removed) {
        auto offering = offerAgain(false);
        co_await std::move(offering);
    }
}

QCoro::Task<> JanusCamera::retarget(QString trackId, std::optional<QString> deviceId, CameraPosition position)
{
    QPointer<QObject> owner = m_owner;
    const auto current = published();
    if (!current || current->trackId != trackId)
        throw std::runtime_error("NotFoundError: the camera is not published");
    // Starting from the previous capture keeps its size, frame rate and bitrate; only the device
    // and position change.
    CameraCapture wanted = m_capture;
    wanted.deviceId = deviceId;
    wanted.position = position;
    auto opening = open(wanted);
    media::StreamPtr stream = co_await std::move(opening);
    auto replacing = m_links.replaceLocalVideo(stream->videoTracks().first());
    const bool replaced = co_await std::move(replacing);
    if (!owner || !replaced) {
        stop(stream);
        if (!owner)
            co_return;
        throw std::runtime_error("NotSupportedError: no camera is sent");
    }
    // The old camera is stopped only once the new track is in its place. If opening or replacing
    // fails, the members are untouched and the old one goes on being sent.
    stop(std::exchange(m_stream, stream));
    m_device = deviceId.value_or(QString());
    m_capture = wanted;
}

} // namespace voice
