#pragma once
// A video over its session's root (the window outside of one): the player's frames fitted on a
// black barrier with a play/pause button in the centre and a bottom bar (position, seek bar,
// duration, the shared volume). While the video plays and nothing holds them, the controls and the
// pointer hide 2500 ms after the last pointer movement (AutoHideState); the pointer over a
// control, a drag of the seek bar or an open volume slider keep them. A click on the video shows
// them, one around it closes the viewer, as do Escape and the close button; Space plays or
// pauses. Playback goes through InlineVideo, so it counts against the live players of the process
// like an inline view.
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "core/bubbles/media_player.h"
#include "core/bubbles/media_watch.h"

class MediaVolume;
class QLabel;
class QSlider;
class QToolButton;

namespace bubbles {

class VideoViewer : public QWidget
{
    Q_OBJECT

public:
    // Opens over the session root holding `context` (else its window) and starts playing.
    // The controls hide on `timers`; `volume` may be null (no volume control).
    static VideoViewer *open(QWidget *context, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory,
                             TimerSource &timers, MediaVolume *volume = nullptr);

    InlineVideo &video() { return *m_video; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *playButton() const { return m_play; }
    QWidget *controlsBar() const { return m_bar; }
    QSlider *seekBar() const { return m_seek; }
    QLabel *positionLabel() const { return m_position; }
    QToolButton *volumeButton() const { return m_volumeButton; }
    QSlider *volumeSlider() const { return m_volumeSlider; }
    AutoHideState &controls() { return *m_controls; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VideoViewer(QWidget *host, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory, TimerSource &timers,
                MediaVolume *volume);
    void place();
    void refresh();
    QRectF videoRect() const;

    InlineVideo *m_video;
    MediaVolume *m_volume;
    AutoHideState *m_controls;
    QToolButton *m_close;
    QToolButton *m_play;
    QWidget *m_bar;
    QLabel *m_position;
    QSlider *m_seek;
    QLabel *m_duration;
    QToolButton *m_volumeButton;
    QSlider *m_volumeSlider;
};

// The live players of the program's windows.
LivePlayers &processLivePlayers();

} // namespace bubbles
