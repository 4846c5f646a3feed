#pragma once
// The song picker's previews: one song at a time plays from a third of its length (or from its
// start when it is short) for at most 20 s. The page hears each change of "a preview plays"
// once: moving from one song to the next tells it nothing.
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "core/activities/tivro_dash.h"

class TimerHandle;
class TimerSource;

namespace bubbles {
class MediaPlayer;
}

namespace activities {

class TivroDashPreviewPlayer
{
public:
    virtual ~TivroDashPreviewPlayer() = default;
    // Completes once playing; throws when the song cannot start.
    virtual QCoro::Task<> play(QString url, qint64 positionMs) = 0;
    virtual void stop() = 0;
    // Called when a song played to its end.
    std::function<void()> onFinished;
};

// A preview player on the program's media player, at volume 0.7.
std::unique_ptr<TivroDashPreviewPlayer> mediaPreviewPlayer(std::unique_ptr<bubbles::MediaPlayer> player);

class TivroDashPreviews : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kLongest{20000};
    using MakePlayer = std::function<std::unique_ptr<TivroDashPreviewPlayer>()>;

    TivroDashPreviews(TimerSource &timers, MakePlayer makePlayer, std::function<void(bool on)> onPreviewing,
                      QObject *parent = nullptr);
    // Stops what plays; the page hears that nothing does.
    ~TivroDashPreviews() override;

    // A tap on a song's cover: stops it when it is the one previewing, else starts it.
    void toggle(const TivroDashLibraryTrack &track);
    // Stops the preview; `handingOver` keeps the page from hearing it (another one starts).
    void stop(bool handingOver = false);

    const std::optional<QString> &previewing() const { return m_previewing; }
    bool starting() const { return m_starting; }
    // Where a song's preview starts.
    static qint64 startOf(const TivroDashLibraryTrack &track);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> start(TivroDashLibraryTrack track);
    void tell(bool on);

    TimerSource &m_timers;
    MakePlayer m_makePlayer;
    std::function<void(bool)> m_onPreviewing;
    std::unique_ptr<TivroDashPreviewPlayer> m_player;
    std::optional<QString> m_previewing;
    bool m_starting = false;
    bool m_told = false;
    bool m_closing = false; // the previews are being destroyed
    std::shared_ptr<TimerHandle> m_timer;
};

} // namespace activities
