#pragma once
// The server rail of the home window: the app-mode switch on top (unless the user hid it outside
// offgrid mode), the home button block (not in offgrid mode), one painted tile per joined server
// in the controller's rail order inside a scrolling list, the add button and the discover button
// (not in offgrid mode). Only the visible rows are painted; icons come from the network image
// cache. A tile is dragged vertically to move its server (QDrag with a private MIME type); the
// drop line follows the half-tile rule and drops between tiles use the tiles' middles. A
// secondary click on a tile opens the server menu (server_menu.h).
//
// Each painted tile answers to the name "server-tile-<id>"; tests find its box through
// tileRect() and the name under a point through tileNameAt().
#include <QPointer>
#include <QWidget>

#include <optional>

#include "core/home/rail_tile_model.h"
#include "core/models/server.h"

class HomeController;
class QAbstractScrollArea;
class QAbstractButton;
class ServerRailTiles;
class VoiceActivityChip;

class ServerRail : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 72;        // px
    static constexpr int kHomeBlock = 64;    // px, the home button block with its divider
    static constexpr int kTile = 48;         // px
    static constexpr int kRow = 56;          // px: 4 above and below each tile
    static constexpr int kButton = 40;       // px, add and discover
    static constexpr int kDropLine = 2;      // px
    static constexpr int kDropLineInset = 8; // px on both sides
    static constexpr qreal kDragImageOpacity = 0.85;
    static constexpr qreal kDraggedTileOpacity = 0.35;
    // The private MIME type of a dragged tile (its payload is the server id).
    static inline const QString kDragMime = QStringLiteral("application/x-vebrin-server-tile");

    explicit ServerRail(HomeController &controller, QWidget *parent = nullptr);
    ~ServerRail() override;

    // The box of the tile "server-tile-<serverId>" in rail coordinates; none when the server has
    // no tile or its row is scrolled out of view.
    std::optional<QRect> tileRect(const QString &serverId) const;
    // Scrolls the list by the least amount that shows the whole tile of `serverId`; false when the
    // server has no tile.
    bool scrollToTile(const QString &serverId);
    // "server-tile-<id>" of the tile at `pos` (rail coordinates), empty when there is none.
    QString tileNameAt(const QPoint &pos) const;
    // The ids in the order painted.
    QStringList shownOrder() const;
    // The scrolling list of tiles.
    QAbstractScrollArea *tileList() const;
    // The voice activity chip on the tile of `serverId`, while people are in its voice channels.
    VoiceActivityChip *voiceChip(const QString &serverId) const;
    // The own voice badge the tile of `serverId` paints (none: no badge, or no such tile).
    std::optional<home::VoiceRailBadge> voiceBadge(const QString &serverId) const;
    QAbstractButton *homeButton() const { return m_home; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *discoverButton() const { return m_discover; }

Q_SIGNALS:
    // The user picked something on the rail; a narrow window closes its drawer.
    void serverPicked(const QString &serverId);
    void homePicked();
    void discoverPicked();
    void addPressed();
    // The server menu of `serverId` was opened from the rail.
    void menuRequested(const QString &serverId);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    friend class ServerRailTiles;
    void sync();
    void openMenu(const Server &server);

    QPointer<HomeController> m_controller;
    QAbstractButton *m_home = nullptr;
    QWidget *m_homeDivider = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_discover = nullptr;
    ServerRailTiles *m_tiles = nullptr;
    bool m_offgrid = false;
};
