#pragma once
// The shares of a voice room in the list mode, painted by one widget: the focused share large
// with the others in a strip under it, one share filling the area, or a grid of two columns. A
// share the user does not watch shows a card with a watch button; a watched one (and the user's
// own) its live picture with the sharer's name and, on a large remote tile under the pointer (or
// always in the touch layout), a bar of five actions. A click on a watched tile toggles its focus
// (in the touch layout it opens it), a double click opens it full screen, a right click asks for
// its controls.
#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

#include "core/voice_view/stream_tile.h"

namespace voice_view {
class ShareFrames;
class StreamWatch;
} // namespace voice_view

class VoiceShareArea : public QWidget
{
    Q_OBJECT
public:
    explicit VoiceShareArea(QWidget *parent = nullptr);

    // `names`: the tile's label of each sharer; `own`: the user's own share.
    void setShares(const QStringList &sharers, const QStringList &names, const QString &own,
                   voice_view::StreamWatch *watch);
    // Where the pictures come from (none: every tile shows its placeholder).
    void setFrames(voice_view::ShareFrames *frames);
    // The app is hidden: pictures give way to placeholders.
    void setBackgrounded(bool backgrounded);
    // The window has been without focus a while: the own preview pauses.
    void setAppPaused(bool paused);
    // The touch layout, by the window's width unless set (tests).
    void setTouchForTesting(std::optional<bool> touch) { m_touchForTesting = touch; }

    // The tile of `identity` and its watch button (on a card); empty when not shown.
    QRect tileRect(const QString &identity) const;
    QRect watchButtonRect(const QString &identity) const;
    // A hover bar button; empty while the bar is not shown.
    QRect actionRect(const QString &identity, voice_view::TileAction action) const;
    bool hoverBarShown(const QString &identity) const;
    voice_view::TileFace faceOf(const QString &identity) const;
    voice_view::TilePicture pictureOf(const QString &identity) const;
    bool isTouch() const;

Q_SIGNALS:
    void openRequested(const QString &identity);
    void controlsRequested(const QString &identity, const QString &name);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Tile
    {
        QString identity;
        QRect box;
        bool focused = false;
        bool compact = false;
    };
    void relayout();
    bool watched(const QString &identity) const;
    const Tile *tileAt(QPoint at) const;
    const Tile *tileOf(const QString &identity) const;
    QString nameOf(const QString &identity) const;
    void act(const Tile &tile, voice_view::TileAction action);
    void paintCard(QPainter &p, const Tile &t);
    void paintPlaying(QPainter &p, const Tile &t);

    QStringList m_sharers;
    QStringList m_names;
    QString m_own;
    QPointer<voice_view::StreamWatch> m_watch;
    QPointer<voice_view::ShareFrames> m_frames;
    QMetaObject::Connection m_watchChanged;
    QMetaObject::Connection m_framesChanged;
    QList<Tile> m_tiles;
    QString m_hovered; // the tile under the pointer
    bool m_backgrounded = false;
    bool m_appPaused = false;
    std::optional<bool> m_touchForTesting;
};
