#pragma once
// The people of a voice room as a grid of painted tiles: the avatar (the picture once it came, the
// initial on the person's colour before), the speaking ring, the name, the marks of a muted or
// deafened microphone and of the server's mute and deafen, the link quality and the camera. One
// widget paints every tile, so a room of many people costs one paint; the speaking ring is held
// a moment after the person fell silent (voice_room::SpeakingHold) on the app's timers.
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "core/home/voice_room_feed.h"

class AppContext;
class TimerHandle;

class VoiceTileGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 12;           // px between tiles
    static constexpr int kMinTileWidth = 168; // px
    static constexpr int kMaxTileWidth = 360;

    explicit VoiceTileGrid(AppContext &app, QWidget *parent = nullptr);
    ~VoiceTileGrid() override;

    void setTiles(const QList<voice_room::Tile> &tiles);
    // The height the grid may fill without scrolling (its scroll area's view): tiles shrink to fit
    // it down to their least width.
    void setAvailableHeight(int height);
    const QList<voice_room::Tile> &tiles() const { return m_tiles; }
    // Whether the tile of `identity` shows its speaking ring now.
    bool ringShown(const QString &identity) const;
    // The tile's box in this widget; empty when there is no such tile.
    QRect tileRect(const QString &identity) const;
    // The tile under `pos`, if any.
    const voice_room::Tile *tileAt(const QPoint &pos) const;

    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

Q_SIGNALS:
    // A click on somebody's tile (the member menu opens there); `globalPos` is where it was.
    void tileClicked(const QString &identity, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Layout
    {
        int columns = 1;
        int tileWidth = kMinTileWidth;
        int tileHeight = 0;
    };
    Layout layoutFor(int width) const;
    void relayout();
    void applySpeaking();
    void fetchPictures();
    void paintTile(QPainter &p, const QRect &box, const voice_room::Tile &tile) const;

    QPointer<AppContext> m_app;
    QList<voice_room::Tile> m_tiles;
    QList<QRect> m_rects;
    int m_availableHeight = 0;
    voice_room::SpeakingHold m_hold;
    std::shared_ptr<TimerHandle> m_holdTimer;
    QHash<QString, QImage> m_pictures; // avatar URL -> picture (null while it loads or failed)
};
