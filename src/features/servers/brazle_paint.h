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
// The box the border's strokes cover (for repainting only the ring).
QRectF borderBounds(const QRectF &outer);

// The badge in `box` (kBadgeSide square).
void paintBadge(QPainter &p, const QRectF &box);

} // namespace brazle
