/*
 * Plays song previews on a media player and keeps track of which one is on. toggle() ends the
 * current preview and starts the next; start() marks the song, waits for the player to open it,
 * then sets the timer that ends it. Another tap, a stop or destruction can come during that wait,
 * so the state is checked again after it. Any end, by tap, timer or the song's own finish, goes
 * through stop(), and tell() passes on real changes only.
 */
#include "core/activities/tivro_dash_preview.h"

#include <QUrl>

#include "core/base/async.h"
#include "core/base/clock.h"
#include "core/bubbles/media_player.h"

namespace activities {

namespace {

// Turns the media player's change signal into a play() that can be awaited and an onFinished call.
class MediaPreviewPlayer final : public QObject, public TivroDashPreviewPlayer
{
public:
    explicit MediaPreviewPlayer(std::unique_ptr<bubbles::MediaPlayer> player) : m_player(std::move(player))
    {
        connect(m_player.get(), &bubbles::MediaPlayer::changed, this, [this] { watch(); });
    }

    QCoro::Task<> play(QString url, qint64 positionMs) override
    {
        QPointer<MediaPreviewPlayer> self(this);
        // Cleared so that changes while the new song opens are not taken for the end of the last
        // one.
        m_played = false;
        // A song still opening gives way to this one.
        if (m_ready)
            m_ready->complete();
        const auto ready = std::make_shared<Opening>();
        m_ready = ready;
        m_player->setVolume(0.7);
        m_player->open(QUrl(url));
        // Waits only while the outcome is open: if open() has already settled, no further change
        // may come to end the wait.
        if (m_player->status() == bubbles::MediaPlayer::Status::opening ||
            m_player->status() == bubbles::MediaPlayer::Status::idle)
            co_await ready->wait();
        // Must come before any member is used, since the player may have been destroyed during the
        // wait.
        if (!self || ready->gone)
            co_return;
        // A later play() has put its own signal in `m_ready`; this call gives up and leaves the
        // media player to it.
        if (m_ready != ready)
            throw std::runtime_error("another preview started");
        m_ready.reset();
        if (m_player->status() != bubbles::MediaPlayer::Status::ready)
            throw std::runtime_error("the preview did not open: " + m_player->errorText().toStdString());
        if (positionMs > 0)
            m_player->seek(positionMs);
        m_player->play();
        m_played = true;
    }
    // A song still opening is let go: its wait ends, and nothing of the player is touched after.
    ~MediaPreviewPlayer() override
    {
        if (const std::shared_ptr<Opening> ready = std::exchange(m_ready, nullptr)) {
            // Set before complete(), so that the waiting play() sees it however soon it resumes.
            ready->gone = true;
            ready->complete();
        }
    }
    void stop() override
    {
        // Cleared before the pause: otherwise pausing a 30000 ms song at 29900 would look like its
        // end.
        m_played = false;
        m_player->pause();
    }

private:
    void watch()
    {
        const auto status = m_player->status();
        // A failure ends the wait too; play() then reads the status and throws.
        if (m_ready &&
            (status == bubbles::MediaPlayer::Status::ready || status == bubbles::MediaPlayer::Status::failed))
            m_ready->complete();
        // The end of the song: it stopped playing at its length.
        if (m_played && !m_player->isPlaying() && m_player->durationMs() > 0 &&
            m_player->positionMs() >= m_player->durationMs() - 200) {
            // Cleared first, so later changes at the same position do not report the end twice.
            // The 200 ms margin lets a 180000 ms song count as finished from 179800.
            m_played = false;
            if (onFinished)
                onFinished();
        }
    }

    std::unique_ptr<bubbles::MediaPlayer> m_player;
    // What a song still opening waits on; `gone` once the player went.
    struct Opening : async::CompletionSignal
    {
        bool gone = false;
    };
    std::shared_ptr<Opening> m_ready;
    bool m_played = false;
};

} // namespace

std::unique_ptr<TivroDashPreviewPlayer> mediaPreviewPlayer(std::unique_ptr<bubbles::MediaPlayer> player)
{
    return std::make_unique<MediaPreviewPlayer>(std::move(player));
}

TivroDashPreviews::TivroDashPreviews(TimerSource &timers, MakePlayer makePlayer,
                                     std::function<void(bool on)> onPreviewing, QObject *parent)
    : QObject(parent), m_timers(timers), m_makePlayer(std::move(makePlayer)), m_onPreviewing(std::move(onPreviewing))
{}

TivroDashPreviews::~TivroDashPreviews()
{
    if (m_timer)
        m_timer->cancel();
    if (m_player)
        m_player->stop();
    tell(false);
    // A preview still opening ends here, while the previews are whole: it touches nothing after.
    m_closing = true;
    m_player.reset();
}

qint64 TivroDashPreviews::startOf(const TivroDashLibraryTrack &track)
{
    // A 180000 ms song starts at 60000; one of exactly 60000 ms, or of unknown length, starts at
    // 0.
    return track.durationMs && *track.durationMs > 60000 ? *track.durationMs / 3 : 0;
}

void TivroDashPreviews::toggle(const TivroDashLibraryTrack &track)
{
    // Compared before stop() clears `m_previewing`. A different song is a handover, so the page
    // does not hear off and then on.
    const bool same = m_previewing == track.id;
    stop(!same);
    if (same)
        return;
    async::detach(this, start(track), "tivro dash preview");
}

// The track is a copy, as the caller's may be gone before the song has opened.
QCoro::Task<> TivroDashPreviews::start(TivroDashLibraryTrack track)
{
    async::OwnerGuard guard(this);
    m_previewing = track.id;
    m_starting = true;
    tell(true);
    Q_EMIT changed();
    if (!m_player) {
        // Made at the first preview and reused afterwards. A missing player is handled as a failed
        // start.
        m_player = m_makePlayer ? m_makePlayer() : nullptr;
        if (m_player)
            m_player->onFinished = [this] { stop(); };
    }
    bool failed = !m_player;
    if (m_player) {
        try {
            co_await m_player->play(track.url, startOf(track));
        } catch (...) {
            failed = true;
        }
    }
    // The guard is tested first, because `m_closing` can be read only while the owner still
    // exists.
    if (!guard || m_closing)
        co_return;
    if (failed) {
        // If song B was tapped while A was opening, A's failure arrives here with B previewing,
        // and B's state must stay as it is.
        if (m_previewing == track.id) {
            m_previewing.reset();
            m_starting = false;
            tell(false);
            Q_EMIT changed();
        }
        co_return;
    }
    // After a stop the song may have begun to play all the same, so it is stopped again. After a
    // move to another song the player belongs to that one and is left alone.
    if (m_previewing != track.id) {
        // Stopped (or moved on) while it was starting.
        if (!m_previewing && m_player)
            m_player->stop();
        co_return;
    }
    m_starting = false;
    // Started once the song plays, so time spent opening does not shorten the preview.
    m_timer = m_timers.start(this, kLongest, [this] { stop(); });
    Q_EMIT changed();
}

void TivroDashPreviews::stop(bool handingOver)
{
    if (m_timer) {
        m_timer->cancel();
        m_timer.reset();
    }
    // Noted before the reset, so that a stop with nothing previewing emits no signal.
    const bool was = m_previewing.has_value();
    m_previewing.reset();
    m_starting = false;
    if (!handingOver)
        tell(false);
    if (m_player)
        m_player->stop();
    if (was)
        Q_EMIT changed();
}

void TivroDashPreviews::tell(bool on)
{
    if (on == m_told)
        return;
    // Stored before the callback, so a call to tell() from inside it compares with the new state.
    m_told = on;
    if (m_onPreviewing)
        m_onPreviewing(on);
}

} // namespace activities
