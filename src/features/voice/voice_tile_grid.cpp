/*
 * Paints the people of a voice room as a centred grid of tiles and reports clicks on them.
 * setTiles is the entry: it stores the list, updates the speaking rings, requests missing pictures
 * and then either lays the grid out again or repaints just the changed tiles. layoutFor alone
 * decides columns and tile size, so heightForWidth, which answers the parent's layout, and
 * relayout, which fills m_rects, agree. m_rects runs parallel to m_tiles by index. The ring
 * follows m_hold and not the speaking flag, with a timer to repaint when that state runs out.
 */
#include "features/voice/voice_tile_grid.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/base/clock.h"
#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/buttons/glyph.h"

namespace {

// A tile 320 px wide is 200 px high.
constexpr double kTileAspect = 10.0 / 16.0; // height over width
constexpr int kRadius = 14;                 // px, the tile's corners
constexpr int kMarkSize = 16;
constexpr int kPad = 10;
constexpr Glyph kServerGlyph{0xe9e0}; // a shield: the server's own mute or deafen
const QColor kSpeakingGreen(0x23, 0xA5, 0x5A);

QColor qualityColor(voice_room::Quality q)
{
    switch (q) {
    case voice_room::Quality::excellent:
    case voice_room::Quality::good:
        return kSpeakingGreen;
    case voice_room::Quality::poor:
        return QColor(0xF0, 0xB2, 0x32);
    case voice_room::Quality::lost:
        return AppColors::danger();
    case voice_room::Quality::unknown:
        break;
    }
    return AppColors::textTertiary();
}

// Lost and unknown both give no lit bar; paintTile draws three dim bars for lost and nothing at
// all for unknown.
int qualityBars(voice_room::Quality q)
{
    switch (q) {
    case voice_room::Quality::excellent:
        return 3;
    case voice_room::Quality::good:
        return 2;
    case voice_room::Quality::poor:
        return 1;
    case voice_room::Quality::lost:
    case voice_room::Quality::unknown:
        break;
    }
    return 0;
}

} // namespace

VoiceTileGrid::VoiceTileGrid(AppContext &app, QWidget *parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("voice-tiles"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Makes a parent layout ask heightForWidth, since the rows needed depend on the width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

VoiceTileGrid::~VoiceTileGrid()
{
    // The timer's callback uses this object, so it must not fire after the object is gone.
    if (m_holdTimer)
        m_holdTimer->cancel();
}

void VoiceTileGrid::setTiles(const QList<voice_room::Tile> &tiles)
{
    if (tiles == m_tiles)
        return;
    const bool countChanged = tiles.size() != m_tiles.size();
    // The rings are noted before m_tiles and m_hold change. A ring can differ from the speaking
    // flag, so comparing the tiles alone would miss some repaints.
    QHash<QString, bool> ringsBefore;
    for (const voice_room::Tile &tile : std::as_const(m_tiles))
        ringsBefore.insert(tile.identity, ringShown(tile.identity));
    const QList<voice_room::Tile> before = std::exchange(m_tiles, tiles);
    // Reads the new m_tiles, so it has to follow the exchange; the ring comparison below in turn
    // needs its result.
    applySpeaking();
    fetchPictures();
    // Another number of people moves the tiles and changes the height, so the parent's layout must
    // be told. Differing list sizes mean the rectangles are out of date and cannot be indexed.
    if (countChanged || m_rects.size() != m_tiles.size()) {
        updateGeometry();
        relayout();
        update();
        return;
    }
    // The same number of people: only the tiles that look different are painted again (someone
    // starting to speak costs one tile, not the room).
    QRegion changed;
    // Tiles are compared slot by slot, so two people changing places repaint both slots. The 2 px
    // margin matches the test in paintEvent.
    for (qsizetype i = 0; i < m_tiles.size(); ++i)
        if (m_tiles[i] != before[i] || ringShown(m_tiles[i].identity) != ringsBefore.value(m_tiles[i].identity))
            changed += m_rects[i].adjusted(-2, -2, 2, 2);
    update(changed);
}

// Feeds the speaking flags to m_hold and, if it names a delay, starts a timer that runs this
// again. The chain ends once update() returns no delay.
void VoiceTileGrid::applySpeaking()
{
    if (!m_app)
        return;
    QHash<QString, bool> speaking;
    for (const voice_room::Tile &tile : std::as_const(m_tiles))
        speaking.insert(tile.identity, tile.speaking);
    const std::optional<std::chrono::milliseconds> next = m_hold.update(speaking, m_app->clock().nowMs());
    // At most one timer is kept: a new update replaces the delay worked out from older flags.
    if (m_holdTimer)
        m_holdTimer->cancel();
    m_holdTimer.reset();
    if (next)
        m_holdTimer = m_app->timers().start(this, *next, [this] {
            // The timer has fired, so its handle is dropped first; applySpeaking would otherwise
            // cancel a timer that is already done.
            m_holdTimer.reset();
            applySpeaking();
            update();
        });
}

// Zero or less means no limit, in which case layoutFor sizes the tiles by width alone.
void VoiceTileGrid::setAvailableHeight(int height)
{
    if (height == m_availableHeight)
        return;
    m_availableHeight = height;
    updateGeometry();
    relayout();
    update();
}

bool VoiceTileGrid::ringShown(const QString &identity) const
{
    // Depends on the current time, so the answer can change between two calls without new tiles.
    return m_app && m_hold.shown(identity, m_app->clock().nowMs());
}

void VoiceTileGrid::fetchPictures()
{
    if (!m_app)
        return;
    for (const voice_room::Tile &tile : std::as_const(m_tiles)) {
        if (!tile.avatarUrl || tile.avatarUrl->isEmpty() || m_pictures.contains(*tile.avatarUrl))
            continue;
        const QString url = *tile.avatarUrl;
        // The empty entry marks the picture as requested before the fetch starts. Without it, a
        // second tile with the same picture or the next setTiles would ask again.
        m_pictures.insert(url, QImage());
        m_app->ui().images().fetch(QUrl(url), this, [this, url](const QImage &image) {
            // The empty entry stays after a failure, so the same picture is not requested on each
            // update.
            if (image.isNull())
                return;
            m_pictures.insert(url, image);
            update();
        });
    }
}

VoiceTileGrid::Layout VoiceTileGrid::layoutFor(int width) const
{
    Layout layout;
    // An empty room counts as one person, which keeps the divisions below away from zero.
    const int n = std::max(1, int(m_tiles.size()));
    // k columns need k - 1 gaps; adding one gap to the width lets a plain division count them. The
    // result is at least 1, even in a very narrow widget.
    const int fit = std::max(1, (width + kGap) / (kMinTileWidth + kGap));
    // As square a grid as the width allows: 4 people two by two, 9 three by three.
    layout.columns = std::clamp(int(std::ceil(std::sqrt(double(n)))), 1, fit);
    layout.tileWidth = std::clamp((width - (layout.columns - 1) * kGap) / layout.columns, 1, kMaxTileWidth);
    if (m_availableHeight > 0) {
        // Division rounded up: 5 people in 3 columns give (5 + 2) / 3 = 2 rows.
        const int rows = (n + layout.columns - 1) / layout.columns;
        const int fitHeight = (m_availableHeight - (rows - 1) * kGap) / rows;
        const int fitWidth = int(fitHeight / kTileAspect);
        // Height may shrink the tiles, but not below kMinTileWidth, or below the width they had if
        // that was smaller already. One row in 200 px of height allows a width of 320. When the
        // minimum wins, the grid becomes higher than the available height.
        layout.tileWidth = std::min(layout.tileWidth, std::max(fitWidth, std::min(layout.tileWidth, kMinTileWidth)));
    }
    layout.tileHeight = int(layout.tileWidth * kTileAspect);
    return layout;
}

int VoiceTileGrid::heightForWidth(int width) const
{
    // Zero rows would give a negative height through the rows - 1 gaps.
    if (m_tiles.isEmpty())
        return 0;
    const Layout layout = layoutFor(width);
    const int rows = int((m_tiles.size() + layout.columns - 1) / layout.columns);
    return rows * layout.tileHeight + (rows - 1) * kGap;
}

QSize VoiceTileGrid::sizeHint() const
{
    // Asks for two tiles of the smallest width side by side.
    const int width = 2 * kMinTileWidth + kGap;
    return {width, heightForWidth(width)};
}

void VoiceTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void VoiceTileGrid::relayout()
{
    m_rects.clear();
    const Layout layout = layoutFor(width());
    const int rows = int((m_tiles.size() + layout.columns - 1) / layout.columns);
    const int gridHeight = rows * layout.tileHeight + std::max(0, rows - 1) * kGap;
    // Centres the grid vertically; a grid higher than the widget starts at the top instead of
    // above it.
    const int top = std::max(0, (height() - gridHeight) / 2);
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / layout.columns;
        // The last row is centred when it is not full.
        const int inRow = std::min(layout.columns, int(m_tiles.size()) - row * layout.columns);
        // With 5 people in 3 columns the second row holds 2 tiles and one gap, and is centred by
        // that width.
        const int rowWidth = inRow * layout.tileWidth + (inRow - 1) * kGap;
        const int left = (width() - rowWidth) / 2;
        const int col = i % layout.columns;
        QRect r(left + col * (layout.tileWidth + kGap), top + row * (layout.tileHeight + kGap), layout.tileWidth,
                layout.tileHeight);
        // Mirrors the tile within the widget. The - 1 is for the inclusive right edge: in 500 px,
        // a tile on columns 0 to 99 moves to 400 to 499.
        if (layoutDirection() == Qt::RightToLeft)
            r.moveLeft(width() - r.right() - 1);
        m_rects.append(r);
    }
}

QRect VoiceTileGrid::tileRect(const QString &identity) const
{
    // Bounded by both lists, since m_rects can lag behind m_tiles until the next relayout.
    for (int i = 0; i < m_tiles.size() && i < m_rects.size(); ++i)
        if (m_tiles[i].identity == identity)
            return m_rects[i];
    return {};
}

// The pointer goes into m_tiles and is good only until the next setTiles.
const voice_room::Tile *VoiceTileGrid::tileAt(const QPoint &pos) const
{
    for (int i = 0; i < m_tiles.size() && i < m_rects.size(); ++i)
        if (m_rects[i].contains(pos))
            return &m_tiles[i];
    return nullptr;
}

void VoiceTileGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const voice_room::Tile *tile = tileAt(event->position().toPoint());
    // Left and right clicks do the same; other buttons and clicks between the tiles go to the base
    // class.
    if (tile && (event->button() == Qt::LeftButton || event->button() == Qt::RightButton)) {
        Q_EMIT tileClicked(tile->identity, event->globalPosition().toPoint());
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void VoiceTileGrid::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The loop below indexes m_rects by tile, so both lists must have the same length.
    if (m_rects.size() != m_tiles.size())
        relayout();
    // Skips tiles outside the exposed region, which is what makes the partial update from setTiles
    // cheap.
    for (int i = 0; i < m_tiles.size(); ++i)
        if (event->region().intersects(m_rects[i].adjusted(-2, -2, 2, 2)))
            paintTile(p, m_rects[i], m_tiles[i]);
}

void VoiceTileGrid::paintTile(QPainter &p, const QRect &box, const voice_room::Tile &tile) const
{
    const bool ring = ringShown(tile.identity);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::inputFill());
    p.drawRoundedRect(QRectF(box), kRadius, kRadius);
    if (ring) {
        p.setPen(QPen(kSpeakingGreen, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(box).adjusted(1, 1, -1, -1), kRadius - 1, kRadius - 1);
    }

    // The avatar in the middle, its ring while the person speaks.
    const qreal radius = std::max(16.0, std::min(box.width(), box.height()) * 0.22);
    // Slightly above the middle, to leave room for the name. In a tile of 320 by 200 the radius is
    // 44 and the centre lies 88 px below the top.
    const QPointF centre(box.center().x() + 0.5, box.top() + box.height() * 0.44);
    const QRectF avatarBox(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius);
    UserAvatarSpec spec;
    spec.name = tile.name;
    if (!tile.userId.isEmpty())
        spec.userId = tile.userId;
    spec.radius = radius;
    avatar::Frame frame;
    // While the picture is being fetched, or after it failed, the entry is a null image.
    if (tile.avatarUrl)
        frame.picture = m_pictures.value(*tile.avatarUrl);
    frame.direction = layoutDirection();
    avatar::paint(&p, avatarBox, spec, frame);
    if (ring) {
        p.setPen(QPen(kSpeakingGreen, 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(avatarBox.adjusted(-4, -4, 4, 4));
    }

    // The name at the foot, the marks after it.
    QList<std::pair<Glyph, QColor>> marks;
    // A mute by the server replaces the person's own microphone mark, so the two are not shown
    // together. A server deafen adds the shield to the headset mark.
    if (tile.serverMuted)
        marks.append({kServerGlyph, AppColors::danger()});
    else if (tile.micOff)
        marks.append({glyphs::micOff, AppColors::danger()});
    if (tile.serverDeafened)
        marks.append({kServerGlyph, AppColors::danger()});
    if (tile.deafened || tile.serverDeafened)
        marks.append({glyphs::headsetOff, AppColors::danger()});
    // A mark takes 20 px with its gap. Two of them leave 260 px for the name in a 320 px tile, and
    // the name is elided to that.
    const int marksWidth = int(marks.size()) * (kMarkSize + 4);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(AppColors::onSurface());
    const QRect nameBox(box.left() + kPad, box.bottom() - kPad - 18, box.width() - 2 * kPad - marksWidth, 18);
    p.drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeading,
               p.fontMetrics().elidedText(tile.name, Qt::ElideRight, nameBox.width()));
    // Marks are placed from the right edge inwards, so the first in the list ends up outermost.
    int x = box.right() - kPad - kMarkSize;
    for (const auto &[g, colour] : std::as_const(marks)) {
        glyph::paint(&p, QRect(x, nameBox.top() + 1, kMarkSize, kMarkSize), g, kMarkSize, colour);
        x -= kMarkSize + 4;
    }

    // The camera at the top start, the link quality at the top end.
    if (tile.camera)
        glyph::paint(&p, QRect(box.left() + kPad, box.top() + kPad, kMarkSize, kMarkSize), glyphs::videocam, kMarkSize,
                     AppColors::onSurface70());
    // The own tile has no bars, nor has one whose quality is not known yet.
    if (!tile.local && tile.quality != voice_room::Quality::unknown) {
        const int bars = qualityBars(tile.quality);
        const QColor on = qualityColor(tile.quality);
        for (int b = 0; b < 3; ++b) {
            // Heights of 4, 8 and 12 px; subtracting h from the top position puts all three on one
            // base line.
            const int h = 4 + 4 * b;
            const QRectF bar(box.right() - kPad - 3 * 5 + b * 5, box.top() + kPad + 12 - h, 3, h);
            p.setPen(Qt::NoPen);
            p.setBrush(b < bars ? on : AppColors::onSurface24());
            p.drawRoundedRect(bar, 1, 1);
        }
    }
}
