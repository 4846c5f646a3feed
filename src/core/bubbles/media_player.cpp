/*
 * Controls inline video playback, limits how many videos stay registered with a player, and
 * computes the viewer's zoom. An InlineVideo creates its player on demand, follows it through its
 * changed signal and reports to a shared LivePlayers, which must outlive it because the destructor
 * still calls it. LivePlayers keeps the videos in order of last registration, remembers the
 * playing one and evicts old idle ones. ViewerZoom stands apart and only updates its scale and
 * pan.
 */
#include "core/bubbles/media_player.h"

#include <algorithm>
#include <cmath>

#include "core/base/log.h"
#include "core/base/reactive.h"
#include "core/bubbles/media_safety.h"

namespace bubbles {

// The returned factory keeps a reference to `volume`, which must outlive it. A missing factory, or
// one that yields nothing, gives null.
MediaPlayerFactory followingVolume(MediaPlayerFactory factory, reactive::ValueNotifier<double> &volume)
{
    return [factory = std::move(factory), &volume]() -> std::unique_ptr<MediaPlayer> {
        std::unique_ptr<MediaPlayer> player = factory ? factory() : nullptr;
        if (!player)
            return player;
        player->setVolume(volume.value());
        MediaPlayer *raw = player.get();
        // The player owns the listener: it ends with the player.
        volume.listen(raw, [raw](const double &v) { raw->setVolume(v); });
        return player;
    };
}

// Registering again moves the video to the back, so the front is the one registered longest ago.
// Entries of destroyed videos go at the same time.
void LivePlayers::registerLive(InlineVideo *video)
{
    m_order.remove_if([video](const QPointer<InlineVideo> &v) { return v.isNull() || v == video; });
    m_order.emplace_back(video);
    while (int(m_order.size()) > kMaxLivePlayers) {
        QPointer<InlineVideo> oldest = m_order.front();
        // The entry is removed before evict(), which calls unregisterLive() and changes this same
        // list. A playing video leaves the list but keeps its player.
        m_order.pop_front();
        if (oldest && !oldest->isPlaying())
            oldest->evict();
    }
}

void LivePlayers::unregisterLive(InlineVideo *video)
{
    m_order.remove_if([video](const QPointer<InlineVideo> &v) { return v.isNull() || v == video; });
    if (m_playing == video)
        m_playing = nullptr;
}

void LivePlayers::setPlaying(InlineVideo *video)
{
    m_playing = video;
}

InlineVideo::InlineVideo(QUrl url, LivePlayers &live, MediaPlayerFactory factory, QObject *parent)
    : QObject(parent), m_url(std::move(url)), m_live(live), m_factory(std::move(factory))
{}

InlineVideo::~InlineVideo()
{
    m_live.unregisterLive(this);
}

bool InlineVideo::ensurePlayer()
{
    if (m_failed)
        return false;
    if (m_player)
        return true;
    m_player = m_factory ? m_factory() : nullptr;
    if (!m_player) {
        m_failed = true;
        emit changed();
        return false;
    }
    // Connected before open(), so that a failure during opening is noticed. onPlayerChanged() then
    // clears m_player, and for that reason callers test it again.
    connect(m_player.get(), &MediaPlayer::changed, this, &InlineVideo::onPlayerChanged);
    m_player->open(m_url);
    return bool(m_player); // a player that failed at once is already given back
}

void InlineVideo::onPlayerChanged()
{
    if (!m_player)
        return;
    if (m_player->status() == MediaPlayer::Status::failed) {
        qCInfo(lcAttachments).noquote() << "[video] could not play" << urlForLog(m_url.toString());
        m_failed = true;
        m_playing = false;
        m_playWhenReady = false;
        m_live.unregisterLive(this);
        // The player is inside its own signal: it goes once that has returned.
        disconnect(m_player.get(), nullptr, this, nullptr);
        m_player.release()->deleteLater();
    } else if (m_player->status() == MediaPlayer::Status::ready && m_playWhenReady) {
        // Cleared first, so that a further ready signal does not start playback twice.
        // startPlayback() emits changed itself, hence the return.
        m_playWhenReady = false;
        startPlayback();
        return;
    }
    emit changed();
}

// Plays at once when the player is ready; otherwise the wish is kept in m_playWhenReady until
// onPlayerChanged() sees it ready.
void InlineVideo::activate()
{
    if (m_failed)
        return;
    if (!ensurePlayer() || !m_player)
        return;
    if (m_player->status() == MediaPlayer::Status::ready)
        startPlayback();
    else
        m_playWhenReady = true;
}

// Opens the player without asking for playback. An existing player is left alone and its place in
// the eviction order does not change.
void InlineVideo::showFirstFrame()
{
    if (m_player || !ensurePlayer() || !m_player)
        return;
    m_live.registerLive(this);
}

void InlineVideo::startPlayback()
{
    if (!m_player || m_player->status() != MediaPlayer::Status::ready)
        return;
    // Only one video plays at a time, so the other is paused before this one takes its place.
    if (InlineVideo *other = m_live.playing(); other && other != this)
        other->pauseHere();
    m_live.setPlaying(this);
    m_live.registerLive(this);
    if (!m_player) // evicted meanwhile (cannot happen to a view that is about to play)
        return;
    // A video that has reached its end starts over: position 10000 of 10000 ms goes back to 0. An
    // unknown duration of 0 skips this.
    if (m_player->durationMs() > 0 && m_player->positionMs() >= m_player->durationMs())
        m_player->seek(0);
    if (m_volume)
        m_player->setVolume(*m_volume);
    m_player->play();
    m_playing = true;
    emit changed();
}

void InlineVideo::pauseHere()
{
    if (m_player)
        m_player->pause();
    m_playing = false;
    if (m_live.playing() == this)
        m_live.setPlaying(nullptr);
    emit changed();
}

void InlineVideo::togglePlay()
{
    if (!m_player || m_player->status() != MediaPlayer::Status::ready)
        return;
    if (m_playing)
        pauseHere();
    else
        startPlayback();
}

// Gives the player back but leaves m_failed alone, so a later activate() can create a new one.
void InlineVideo::evict()
{
    m_live.unregisterLive(this);
    m_playing = false;
    m_playWhenReady = false;
    m_player.reset();
    emit changed();
}

void ViewerZoom::doubleTap()
{
    if (scale > kViewerZoomedAbove) {
        scale = 1;
        pan = {};
    } else {
        scale = kViewerDoubleTapScale;
        pan = {};
    }
}

// The limit is applied first so that pan matches the scale really used. From scale 1 and no pan,
// zooming to 2 at (100, 50), if allowed, gives a pan of (-100, -50), and image point (100, 50)
// stays put.
void ViewerZoom::scaleAround(double newScale, QPointF at)
{
    newScale = std::clamp(newScale, kViewerMinScale, kViewerMaxScale);
    // The image point under `at` stays under it.
    const QPointF imagePoint = (at - pan) / scale;
    scale = newScale;
    pan = at - imagePoint * scale;
}

void ViewerZoom::wheel(double pixels, QPointF at)
{
    // The exponential makes equal scrolls in opposite directions cancel out, unless a limit is
    // hit. Positive pixels zoom out, given a positive divisor.
    scaleAround(scale * std::exp(-pixels / kViewerWheelDivisor), at);
}

void ViewerZoom::pinch(double factor, QPointF at)
{
    scaleAround(scale * factor, at);
}

} // namespace bubbles
