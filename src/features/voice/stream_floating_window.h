#pragma once
// A small window laid over the home screen that keeps one watched share on screen while the
// room's share tiles are not (another channel, another view mode) or when the user popped a share
// out. It rests in a corner 16 px from the edges, is dragged to another corner (it snaps to the
// one its centre is nearest), resized from its handle between 220 and 720 px wide (9:16 high),
// and keeps its corner and width in "stream_window_v1".
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "core/voice_view/stream_tile.h"

namespace voice_view {
class ShareFrames;
class StreamWatch;
} // namespace voice_view

class StreamFloatingWindow : public QWidget
{
    Q_OBJECT
public:
    enum class Control { expand, mute, close };

    struct Inputs
    {
        // The name shown for a sharer of the current room; none: nobody of the room has it.
        std::function<std::optional<QString>(const QString &identity)> nameOf;
        std::function<void()> onBackToCall;
        std::function<void(const QString &identity)> onOpenFullscreen;
        // Where the window's record is read from and written to.
        std::function<std::optional<QString>()> readRecord;
        std::function<void(const QString &)> writeRecord;
    };

    // Lays itself over `host` (it follows the host's size).
    StreamFloatingWindow(voice_view::StreamWatch &watch, voice_view::ShareFrames *frames, Inputs inputs,
                         QWidget *host);

    // The room view's state: whether it is on screen and shows the list mode (or no mode).
    void setRoomView(bool callViewShown, bool listModeOrNone);
    void setTouchForTesting(std::optional<bool> touch) { m_touchForTesting = touch; }

    const voice_view::stream_window::Place &place() const { return m_place; }
    std::optional<QString> shownIdentity() const;
    QRect controlRect(Control control) const;
    QRect handleRect() const;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void refresh();
    void expand();
    void save();
    bool touch() const;
    bool streamsOnScreen() const;
    QSizeF area() const;

    QPointer<voice_view::StreamWatch> m_watch;
    QPointer<voice_view::ShareFrames> m_frames;
    Inputs m_in;
    bool m_callViewShown = false;
    bool m_listMode = false;
    voice_view::stream_window::Place m_place;
    std::optional<QPointF> m_drag; // the window's top-left while dragged
    enum class Grab { none, move, resize };
    Grab m_grab = Grab::none;
    QPointF m_lastPointer; // in the host's coordinates
    bool m_hovering = false;
    std::optional<bool> m_touchForTesting;
};
