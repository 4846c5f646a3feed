#pragma once
// Playback behind a small interface (a fake in tests, the media library in the program), the
// live-player bound of inline videos and the zoom of the image viewer. No widgets here.
//
// Inline videos: at most kMaxLivePlayers views hold a player at a time. A view that starts
// playing (or sets up its first-frame still) becomes the most recent; beyond the bound the least
// recent gives its player back and shows its placeholder again, unless it is playing: a playing
// view keeps its player and only stops being counted. At most one inline video plays: starting
// one pauses the other.
#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QUrl>

#include <functional>
#include <list>
#include <memory>
#include <optional>

namespace reactive {
template <typename T> class ValueNotifier;
} // namespace reactive

namespace bubbles {

class MediaPlayer : public QObject
{
    Q_OBJECT

public:
    enum class Status { idle, opening, ready, failed };

    using QObject::QObject;
    ~MediaPlayer() override = default;

    // Opens an address (http, https or a local file); ends in ready or failed.
    virtual void open(const QUrl &url) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 positionMs) = 0;
    // 0..1; the program passes its media volume.
    virtual void setVolume(double volume) = 0;

    virtual Status status() const = 0;
    virtual bool isPlaying() const = 0;
    virtual qint64 positionMs() const = 0;
    virtual qint64 durationMs() const = 0;
    virtual QSize videoSize() const = 0;
    // The latest decoded frame (null without video or before the first frame).
    virtual QImage frame() const = 0;
    virtual QString errorText() const = 0;

signals:
    // Status, position, playing flag or frame changed.
    void changed();
};

using MediaPlayerFactory = std::function<std::unique_ptr<MediaPlayer>()>;

// The players of `factory`, each starting at `volume` and following it for as long as it lives
// (one shared playback volume for every video and audio). `volume` outlives the players.
MediaPlayerFactory followingVolume(MediaPlayerFactory factory, reactive::ValueNotifier<double> &volume);

class InlineVideo;

inline constexpr int kMaxLivePlayers = 2;

// The live views of one process (or one test).
class LivePlayers
{
public:
    void registerLive(InlineVideo *video);
    void unregisterLive(InlineVideo *video);
    // The view whose player was started last, while it plays.
    InlineVideo *playing() const { return m_playing; }
    void setPlaying(InlineVideo *video);
    int liveCount() const { return int(m_order.size()); }

private:
    std::list<QPointer<InlineVideo>> m_order; // least recent first
    QPointer<InlineVideo> m_playing;
};

// The state of one inline video of a bubble: a placeholder until activated, then a player.
class InlineVideo : public QObject
{
    Q_OBJECT

public:
    InlineVideo(QUrl url, LivePlayers &live, MediaPlayerFactory factory, QObject *parent = nullptr);
    ~InlineVideo() override;

    // A tap on the placeholder or the paused player: sets the player up when needed, then plays.
    void activate();
    // The pause/play control (only with a ready player).
    void togglePlay();
    // Sets up the player only to show the first frame (no poster).
    void showFirstFrame();
    // Gives the player back and shows the placeholder.
    void evict();

    MediaPlayer *player() const { return m_player.get(); }
    bool hasPlayer() const { return bool(m_player); }
    bool isPlaying() const { return m_playing; }
    bool failed() const { return m_failed; }
    const QUrl &url() const { return m_url; }
    // A volume of this view's own (unset: the player keeps the one it has).
    void setVolume(double volume) { m_volume = volume; }

signals:
    void changed();

private:
    bool ensurePlayer();
    void startPlayback();
    void pauseHere();
    void onPlayerChanged();

    QUrl m_url;
    LivePlayers &m_live;
    MediaPlayerFactory m_factory;
    std::unique_ptr<MediaPlayer> m_player;
    bool m_playing = false;
    bool m_failed = false;
    bool m_playWhenReady = false;
    std::optional<double> m_volume;
};

// ---- image viewer zoom ----------------------------------------------------------------------------

inline constexpr double kViewerMinScale = 0.5;
inline constexpr double kViewerMaxScale = 5.0;
inline constexpr double kViewerDoubleTapScale = 2.5;
inline constexpr double kViewerZoomedAbove = 1.1;
inline constexpr double kViewerWheelDivisor = 200; // px of wheel per factor e

// The viewer's transform: a scale and a pan (the image's top-left corner moves by `pan`).
struct ViewerZoom
{
    double scale = 1;
    QPointF pan;

    // A double click: back to scale 1 and no pan when zoomed above 1.1, else 2.5 around the
    // view's top-left corner.
    void doubleTap();
    // A wheel scroll of `pixels` (positive away from the user) around `at`.
    void wheel(double pixels, QPointF at);
    // A pinch that multiplies the scale by `factor` around `at`.
    void pinch(double factor, QPointF at);
    void panBy(QPointF delta) { pan += delta; }

private:
    void scaleAround(double newScale, QPointF at);
};

} // namespace bubbles
