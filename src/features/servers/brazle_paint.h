#pragma once
// The drawings of a server with the Brazle perk: its warm glow (two soft shadows, kept as cached
// pictures, never a graphics effect), the gold border a bright highlight circles, and the round
// lightning badge. Painted by whoever draws the card; the border's turn (0..1) is the caller's.
#include <QColor>
#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSize>

#include <array>
#include <limits>
#include <vector>

class QPainter;

namespace brazle {

inline constexpr QRgb kGold = 0xFFE8C98A;
inline constexpr QRgb kBorderBase = 0xFFC9A66B;
// One turn of the highlight, and where it rests when motion is reduced.
inline constexpr int kPeriodMs = 3600;
inline constexpr double kRestingTurn = 0.62;
inline constexpr int kBadgeSide = 20; // 14 px bolt, 3 px padding

struct Shadow
{
    QColor color; // with its opacity
    qreal blur = 0;
    qreal spread = 0;
    friend bool operator==(const Shadow &, const Shadow &) = default;
};
// The two shadows of the glow, gold first.
std::array<Shadow, 2> glow(bool hovered, const QColor &primary);

// The glow pictures of one view: for a card of `size` with `radius` corners, a picture larger than
// the card by glowMargin on every side, made once per size, hover state, colour and pixel ratio.
class GlowCache
{
public:
    QImage image(QSize size, qreal radius, bool hovered, const QColor &primary, qreal devicePixelRatio);
    int size() const { return int(m_kept.size()); }

private:
    struct Key
    {
        QSize size;
        int radius;
        bool hovered;
        QRgb primary;
        int dpr100;
        friend bool operator==(const Key &, const Key &) = default;
        friend size_t qHash(const Key &k, size_t seed = 0)
        {
            return qHashMulti(seed, k.size.width(), k.size.height(), k.radius, k.hovered, k.primary, k.dpr100);
        }
    };
    QHash<Key, QImage> m_kept;
};
// How far the glow picture reaches past the card on each side.
int glowMargin(bool hovered);

// The border over a card filling `outer`, the highlight turned by `turn` (0..1) clockwise.
void paintBorder(QPainter &p, const QRectF &outer, double turn, const QColor &primary);
// The circling highlight alone (paintBorder draws the base under it).
void paintHighlight(QPainter &p, const QRectF &outer, double turn, const QColor &primary);
// The box the border's strokes cover (for repainting only the ring).
QRectF borderBounds(const QRectF &outer);

// The border of cards of one size drawn from a lookup made once: each ring pixel's cover and
// angle, and the highlight's colours by angle (taken from paintBorder's own gradient), so a tick
// writes only the ring's pixels and blends four thin strips instead of filling a gradient.
class RingRaster
{
public:
    // `within` (when not null): only the strips that reach into it are drawn.
    void paint(QPainter &p, const QRectF &outer, double turn, const QColor &primary, qreal devicePixelRatio,
               const QRectF &within = QRectF());

private:
    static constexpr int kAngles = 1024;
    static constexpr int kBand = 18; // px from each edge that hold the ring (its corners included)
    struct Pixel
    {
        int offset;     // into the picture's pixels
        int angle;      // 0..kAngles-1 at turn 0
        quint8 base;    // cover of the base stroke
        quint8 bright;  // cover of the highlight
    };
    void build(QSize size, qreal dpr, const QColor &primary);
    QSize m_size;
    int m_dpr100 = 0;
    QRgb m_primary = 0;
    int m_direction = 1;
    int m_paintedShift = std::numeric_limits<int>::min(); // the turn the picture holds; one size's cards share it
    std::vector<Pixel> m_pixels;
    std::array<QRgb, kAngles> m_colors{};
    QImage m_image;
};

// The badge in `box` (kBadgeSide square).
void paintBadge(QPainter &p, const QRectF &box);

} // namespace brazle
