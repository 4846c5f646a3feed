#pragma once
// A video over the whole window: the player's frames fitted on a black barrier, a click plays or
// pauses, Escape or the close button ends it. Playback goes through InlineVideo, so it counts
// against the live players of the process like an inline view.
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "core/bubbles/media_player.h"

class QToolButton;

namespace bubbles {

class VideoViewer : public QWidget
{
    Q_OBJECT

public:
    // Opens over `context`'s window and starts playing.
    static VideoViewer *open(QWidget *context, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory);

    InlineVideo &video() { return *m_video; }
    QToolButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    VideoViewer(QWidget *window, const QUrl &url, LivePlayers &live, MediaPlayerFactory factory);

    InlineVideo *m_video;
    QToolButton *m_close;
};

// The live players of the program's windows.
LivePlayers &processLivePlayers();

} // namespace bubbles
