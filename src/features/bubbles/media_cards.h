#pragma once
// The live cards of attachments that the list lays over their rows while those show: the audio
// player (play/pause, position and duration, seek, the shared volume, download) and the file card
// (icon, name, kind and size, a download with progress and a failure text).
//
// Saving asks the installed save dialog (media::askSaveLocation) for a place under a safe base
// name, then streams the address there through the program's HTTP client (FileDownload).
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

#include "core/bubbles/attachment_files.h"
#include "core/bubbles/media_player.h"
#include "core/bubbles/media_watch.h"

class TimerSource;

class MediaVolume;
class QLabel;
class QNetworkAccessManager;
class QProgressBar;
class QSlider;
class QToolButton;

namespace bubbles {

inline constexpr int kAudioCardHeight = 56;     // px, the row the list leaves for it
inline constexpr int kFileCardHeight = 64;      // px
inline constexpr qint64 kRestartWithinMs = 100; // play this close to the end starts again

// Asks for a place, then downloads `url` there. One at a time.
class AttachmentSaver : public QObject
{
    Q_OBJECT

public:
    AttachmentSaver(QNetworkAccessManager *client, QObject *parent = nullptr);
    void save(const QUrl &url, const QString &safeName);
    bool busy() const { return m_busy; }

signals:
    void started();
    void progress(qint64 received, qint64 total);
    // `ok` false also for a cancelled dialog.
    void finished(bool ok);

private:
    QCoro::Task<> run(QUrl url, QString name);

    QPointer<QNetworkAccessManager> m_client;
    FileDownload *m_download;
    bool m_busy = false;
};

class AudioCard : public QWidget
{
    Q_OBJECT

public:
    // The player is made on the first press of play (a list of voice notes holds no decoder for
    // those nobody plays); `volume` may be null (no volume control).
    AudioCard(QUrl url, QString fileName, MediaPlayerFactory players, MediaVolume *volume,
              QNetworkAccessManager *client, QWidget *parent = nullptr);
    ~AudioCard() override;

    void togglePlay();
    // A place on the bar, 0..1.
    void seekTo(double fraction);

    MediaPlayer *player() const { return m_player.get(); }
    bool failed() const { return m_failed; }
    QToolButton *playButton() const { return m_play; }
    QSlider *seekBar() const { return m_seek; }
    QLabel *positionLabel() const { return m_position; }
    QLabel *durationLabel() const { return m_duration; }
    QToolButton *volumeButton() const { return m_volumeButton; }
    QSlider *volumeSlider() const { return m_volumeSlider; }
    QToolButton *downloadButton() const { return m_download; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void startPlaying();
    void onPlayerChanged();

    QUrl m_url;
    QString m_fileName;
    MediaPlayerFactory m_players;
    MediaVolume *m_volume;
    std::unique_ptr<MediaPlayer> m_player;
    bool m_failed = false;
    bool m_playWhenReady = false;
    QToolButton *m_play;
    QSlider *m_seek;
    QLabel *m_position;
    QLabel *m_duration;
    QToolButton *m_volumeButton;
    QWidget *m_volumeRow;
    QSlider *m_volumeSlider;
    QToolButton *m_download;
    AttachmentSaver *m_saver;
};

class FileCard : public QWidget
{
    Q_OBJECT

public:
    FileCard(QString url, QString fileName, std::optional<qint64> size, QNetworkAccessManager *client,
             QWidget *parent = nullptr);

    void download();

    const QString &name() const { return m_name; }
    const QString &subtitle() const { return m_subtitle; }
    FileIcon icon() const { return m_icon; }
    // The failure text shown in place of the subtitle (empty: none).
    const QString &failure() const { return m_failure; }
    QToolButton *downloadButton() const { return m_download; }
    QProgressBar *progressBar() const { return m_progress; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_url;
    QString m_name;
    QString m_subtitle;
    FileIcon m_icon;
    QString m_failure;
    QToolButton *m_download;
    QProgressBar *m_progress;
    AttachmentSaver *m_saver;
};

} // namespace bubbles

namespace bubbles {

// A video attachment played in place, over the row's video box: the row paints the still and its
// play mark until the player has a frame. A click plays (setting the player up first) or pauses.
// Once it has a player, a bottom bar shows the position, a seek bar, the duration and the
// full-screen button (which pauses and opens the video over the window); while it plays the bar
// hides 2500 ms after the pointer rested (AutoHideState), unless the pointer is on it or the
// seek bar is dragged. The view's InlineVideo
// counts against the process's live players (the third one set up evicts the least recent idle
// one; a playing one is never evicted).
class InlineVideoView : public QWidget
{
    Q_OBJECT

public:
    InlineVideoView(QUrl url, LivePlayers &live, MediaPlayerFactory players, MediaVolume *volume, TimerSource &timers,
                    QWidget *parent = nullptr);

    InlineVideo &video() { return *m_video; }
    QToolButton *fullscreenButton() const { return m_fullscreen; }
    QWidget *controlsBar() const { return m_bar; }
    QSlider *seekBar() const { return m_seek; }
    QLabel *positionLabel() const { return m_position; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();

    QUrl m_url;
    LivePlayers &m_live;
    MediaPlayerFactory m_players;
    MediaVolume *m_volume;
    TimerSource &m_timers;
    InlineVideo *m_video;
    AutoHideState *m_controls;
    QWidget *m_bar;
    QLabel *m_position;
    QSlider *m_seek;
    QLabel *m_duration;
    QToolButton *m_fullscreen;
};

} // namespace bubbles

class AnimatedImagePlayer;
class ImageCodec;
class RemoteImages;
class TimerHandle;

namespace bubbles {

// A GIF of a bubble, animated over the row's still picture (cover fit, rounded corners) through
// AnimatedImagePlayer, and watched: every 2 s a GifStallWatch tick (the app's paused state from
// AppFocus, so time in the background never counts) reloads a GIF whose frames stopped for 5 s,
// at most twice. Mouse events pass through to the list.
class AnimatedPictureView : public QWidget
{
    Q_OBJECT

public:
    // Decodes the bytes into a codec (tests give their own; none: the standard reader).
    using CodecMaker = std::function<std::shared_ptr<ImageCodec>(const QByteArray &bytes, QSize target)>;

    // `timers` and `clock` run the stall watch; `backgrounded` tells whether the program is in the
    // background (that time does not count as a stall).
    AnimatedPictureView(QUrl url, std::shared_ptr<RemoteImages> images, TimerSource &timers, const Clock &clock,
                        std::function<bool()> backgrounded, CodecMaker codecs = {}, QWidget *parent = nullptr);
    ~AnimatedPictureView() override;

    const GifStallWatch &watch() const { return m_watch; }
    bool watching() const { return bool(m_tick); }
    AnimatedImagePlayer *player() const { return m_player; }
    // Reloads done by the watch (each decodes the bytes afresh).
    int reloads() const { return m_watch.restarts(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void play();
    void armWatch();

    QUrl m_url;
    std::shared_ptr<RemoteImages> m_images;
    TimerSource &m_timers;
    std::function<bool()> m_backgrounded;
    CodecMaker m_codecs;
    QByteArray m_bytes;
    AnimatedImagePlayer *m_player = nullptr;
    QImage m_frame;
    GifStallWatch m_watch;
    std::shared_ptr<TimerHandle> m_tick;
};

} // namespace bubbles
