/*
 * Paints the glow, the border ring and the badge of a card. GlowCache::image builds a glow by
 * passing the two shadows of glow through drawShadow, which blurs a mask with blurAlpha and tints
 * it, and keeps the picture for the next call. The border has two routes: paintBorder and
 * paintHighlight stroke a gradient directly, while RingRaster measures that gradient once in build
 * and then, in paint, rewrites just the ring's pixels when the turn changes. Both routes share the
 * inset, radius and stroke constants, so a change to the gradient or the base opacity has to keep
 * them alike.
 */
#include "features/servers/brazle_paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <limits>
#include <span>

#include "kit/controls/buttons/glyph.h"

namespace brazle {
namespace {

constexpr Glyph kBolt{0xea0b};       // the lightning bolt
constexpr qreal kBorderInset = 1;    // the path runs 1 px inside the card
constexpr qreal kBorderRadius = 15;  // its corners
constexpr qreal kBaseStroke = 2.0;
constexpr qreal kHighlightStroke = 2.5;
constexpr int kKeptGlows = 32; // glow pictures kept (sizes, hover states, colours)

// A box blur of the alpha channel `passes` times with radius `r` (three passes come close to a
// gaussian of sigma r): a premultiplied ARGB picture of one colour.
void blurAlpha(QImage &image, int r, int passes)
{
    // Small blurs can round down to a radius of 0, which leaves the mask sharp.
    if (r <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    // A copy of the current row or column, sized for the longer of the two. The sliding window
    // must read the old alphas while the new ones are written over them.
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            // The window's sum is built once per row and then slid. Reads past an end repeat the
            // edge pixel. With r = 2 and a row 255, 0, 0, 0, 0, 0, the first sum is 3 * 255 = 765
            // and gives 765 / 5 = 153; the next is 765 - 255 = 510 and gives 102.
            int sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += line[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[std::min(x + r + 1, w - 1)] - line[std::max(x - r, 0)];
            }
        }
        // The same pass down the columns, on the result of the rows; together they make a square
        // blur at a cost per pixel that does not grow with r.
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[y] = qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
            int sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += line[std::clamp(y, 0, h - 1)];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[std::min(y + r + 1, h - 1)] - line[std::max(y - r, 0)];
            }
        }
    }
}

// One shadow: the card's shape grown by the spread, blurred, in its colour.
void drawShadow(QImage &target, const QRectF &card, qreal radius, const Shadow &shadow, qreal dpr)
{
    // The mask has the target's size in device pixels, so the painter below scales by dpr itself
    // and the mask can be laid over the target at 0, 0.
    QImage mask(target.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
        // The block ends this painter before blurAlpha writes to the mask's pixels directly.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        QPainterPath path;
        const QRectF grown = card.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread);
        path.addRoundedRect(grown, radius + shadow.spread, radius + shadow.spread);
        p.fillPath(path, Qt::black);
    }
    // A blur of b logical px is a gaussian of sigma b / 2.
    blurAlpha(mask, int(std::lround(shadow.blur / 2 * dpr / 1.7)), 3);
    QImage tinted(mask.size(), QImage::Format_ARGB32_Premultiplied);
    tinted.fill(shadow.color);
    {
        QPainter p(&tinted);
        // DestinationIn keeps the tint and multiplies it by the mask's alpha, so the black in the
        // mask never shows.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    QPainter p(&target);
    p.drawImage(0, 0, tinted);
}

} // namespace

// Hovering makes the gold shadow stronger, wider and more spread, while the primary one only gains
// opacity. GlowCache::image relies on the order, drawing index 1 before index 0.
std::array<Shadow, 2> glow(bool hovered, const QColor &primary)
{
    QColor gold = QColor::fromRgba(kGold);
    gold.setAlphaF(hovered ? 0.42 : 0.30);
    QColor tone = primary;
    tone.setAlphaF(hovered ? 0.30 : 0.20);
    return {Shadow{gold, hovered ? 24.0 : 18.0, hovered ? 1.5 : 0.5}, Shadow{tone, 30.0, 0.0}};
}

// Gives 28 when hovered (25.5 rounded up to 26, plus 2) and 32 otherwise. The picture's size
// therefore changes with the hover state, and whoever places it must ask with the same state it
// was made for.
int glowMargin(bool hovered)
{
    return int(std::ceil(hovered ? 24 + 1.5 : 30)) + 2;
}

QImage GlowCache::image(QSize size, qreal radius, bool hovered, const QColor &primary, qreal dpr)
{
    // Radius and pixel ratio are rounded to make the key, so radii of 14.6 and 15.2 share one
    // picture, drawn with whichever came first.
    const Key key{size, int(std::lround(radius)), hovered, primary.rgba(), int(std::lround(dpr * 100))};
    if (const auto it = m_kept.constFind(key); it != m_kept.cend())
        return *it;
    const int margin = glowMargin(hovered);
    const QSize logical = size + QSize(2 * margin, 2 * margin);
    // Device pixels, rounded up. A 200 x 100 card at rest with a ratio of 1.5 is 264 x 164 with
    // its margins and gives a picture of 396 x 246.
    QImage image(QSize(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF card(margin, margin, size.width(), size.height());
    const auto shadows = glow(hovered, primary);
    // The later shadow lies under the earlier one.
    drawShadow(image, card, radius, shadows[1], dpr);
    drawShadow(image, card, radius, shadows[0], dpr);
    // Set only after both shadows are drawn. Earlier, the painter in drawShadow would work in
    // logical units and enlarge the tinted picture a second time.
    image.setDevicePixelRatio(dpr);
    // A full cache is emptied as a whole rather than by age. Pictures already returned stay valid,
    // since QImage shares its data by reference count.
    if (m_kept.size() >= kKeptGlows)
        m_kept.clear();
    m_kept.insert(key, image);
    return image;
}

QRectF borderBounds(const QRectF &outer)
{
    // Half the wider stroke lies outside the path, 1.25 - 1 = 0.25 px past the card. With 1 px
    // more for antialiasing, the box is 1.25 px larger than the card on each side.
    const qreal half = kHighlightStroke / 2;
    return outer.adjusted(kBorderInset - half, kBorderInset - half, -kBorderInset + half, -kBorderInset + half)
        .adjusted(-1, -1, 1, 1);
}

namespace {
QPainterPath borderPath(const QRectF &outer)
{
    QPainterPath path;
    path.addRoundedRect(outer.adjusted(kBorderInset, kBorderInset, -kBorderInset, -kBorderInset), kBorderRadius,
                        kBorderRadius);
    return path;
}
} // namespace

void paintBorder(QPainter &p, const QRectF &outer, double turn, const QColor &primary)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor base = QColor::fromRgba(kBorderBase);
    // RingRaster::paint repeats this opacity for its own base colour; the two must match or the
    // routes will differ in tone.
    base.setAlphaF(0.6);
    p.strokePath(borderPath(outer), QPen(base, kBaseStroke));
    p.restore();
    paintHighlight(p, outer, turn, primary);
}

void paintHighlight(QPainter &p, const QRectF &outer, double turn, const QColor &primary)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = borderPath(outer);
    // Stops run clockwise from the start angle; Qt's conical gradient runs the other way, so the
    // stops are mirrored and the start turned back by the turn.
    struct Stop
    {
        double at;
        QColor color;
    };
    const QColor gold = QColor::fromRgba(kGold);
    const std::array<Stop, 7> stops{{{0.00, Qt::transparent},
                                     {0.08, primary},
                                     {0.16, gold},
                                     {0.20, Qt::white},
                                     {0.24, gold},
                                     {0.34, Qt::transparent},
                                     {1.00, Qt::transparent}}};
    // Whole turns are dropped, and the minus sign makes a growing turn run clockwise. The white
    // stop at 0.20 is set at 0.80, which is 72 degrees clockwise from three o'clock; at turn 0.25
    // it stands at 162.
    QConicalGradient sweep(outer.center(), -std::fmod(turn, 1.0) * 360.0);
    for (const Stop &stop : stops)
        sweep.setColorAt(1.0 - stop.at, stop.color);
    p.strokePath(path, QPen(QBrush(sweep), kHighlightStroke));
    p.restore();
}

void RingRaster::build(QSize size, qreal dpr, const QColor &primary)
{
    // These three values are what paint compares to decide whether the lookup still fits.
    m_size = size;
    m_dpr100 = int(std::lround(dpr * 100));
    m_primary = primary.rgba();
    const QSize device(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    const QRectF outer(0, 0, size.width(), size.height());
    QPainterPath path;
    path.addRoundedRect(outer.adjusted(kBorderInset, kBorderInset, -kBorderInset, -kBorderInset), kBorderRadius,
                        kBorderRadius);
    // The covers of both strokes.
    const auto coverOf = [&](qreal width) {
        QImage mask(device, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.strokePath(path, QPen(Qt::white, width));
        return mask;
    };
    const QImage base = coverOf(kBaseStroke);
    const QImage bright = coverOf(kHighlightStroke);
    // The highlight's colours by screen angle, read from the gradient paintBorder fills, at turn 0
    // and a quarter turn on (which tells the way it turns).
    const auto sample = [&](double turn) {
        // The size of the square does not matter to the result: a conical gradient depends on the
        // angle alone, so colours read here serve cards of any proportions.
        const int side = 512;
        QImage disc(side, side, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        {
            QPainter p(&disc);
            paintHighlight(p, QRectF(0, 0, side, side), turn, primary);
        }
        std::array<QRgb, kAngles> out{};
        const double c = side / 2.0;
        for (int k = 0; k < kAngles; ++k) {
            const double a = 2 * M_PI * k / kAngles;
            // Along the square's edge, where paintBorder's highlight runs.
            const double dx = std::cos(a);
            const double dy = std::sin(a);
            // The distance from the centre to the path's straight edge at this angle: 255 to the
            // right, about 361 on the diagonal. There the rounded corner lies some 6 px further
            // in, which the walk of 20 px covers.
            const double reach = (c - 1.0) / std::max(std::abs(dx), std::abs(dy));
            // Off the rounded corners, the ring runs inside the square; take the brightest of a
            // short walk inwards.
            QRgb best = 0;
            for (double r = reach; r > reach - 20 && r > 0; r -= 0.5) {
                const int x = std::clamp(int(c + dx * r), 0, side - 1);
                const int y = std::clamp(int(c + dy * r), 0, side - 1);
                const QRgb v = disc.pixel(x, y);
                if (qAlpha(v) > qAlpha(best))
                    best = v;
            }
            out[k] = best;
        }
        return out;
    };
    const auto at0 = sample(0);
    const auto atQuarter = sample(0.25);
    // Where the brightest (white) stop lies at each turn tells the direction.
    const auto whitest = [](const std::array<QRgb, kAngles> &colors) {
        int best = 0;
        int score = -1;
        for (int k = 0; k < kAngles; ++k) {
            const int v = qRed(colors[k]) + qGreen(colors[k]) + qBlue(colors[k]) + qAlpha(colors[k]);
            if (v > score) {
                score = v;
                best = k;
            }
        }
        return best;
    };
    // The white stop is found near entry 205 at turn 0 and near 461 a quarter turn on, so moved is
    // about 256 and the direction is 1. Adding kAngles before the remainder keeps the difference
    // from going negative.
    const int moved = (whitest(atQuarter) - whitest(at0) + kAngles) % kAngles;
    m_direction = moved < kAngles / 2 ? 1 : -1;
    for (int k = 0; k < kAngles; ++k)
        m_colors[k] = at0[k];
    m_pixels.clear();
    const double cx = device.width() / 2.0;
    const double cy = device.height() / 2.0;
    for (int y = 0; y < device.height(); ++y) {
        const auto *b = reinterpret_cast<const QRgb *>(base.constScanLine(y));
        const auto *h = reinterpret_cast<const QRgb *>(bright.constScanLine(y));
        for (int x = 0; x < device.width(); ++x) {
            // Pixels outside both strokes are left out of the list, so they stay transparent in
            // m_image and paint never visits them.
            if (qAlpha(b[x]) == 0 && qAlpha(h[x]) == 0)
                continue;
            double a = std::atan2(y + 0.5 - cy, x + 0.5 - cx);
            if (a < 0)
                a += 2 * M_PI;
            // The offset counts pixels without row padding, which holds because rows of a 32-bit
            // format are exactly width * 4 bytes. The last remainder guards against an angle that
            // rounds up to a full turn.
            m_pixels.push_back({y * device.width() + x, int(a / (2 * M_PI) * kAngles) % kAngles, quint8(qAlpha(b[x])),
                                quint8(qAlpha(h[x]))});
        }
    }
    m_image = QImage(device, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_image.setDevicePixelRatio(dpr);
    // No shift can equal this value, so the next paint fills the new, empty picture.
    m_paintedShift = std::numeric_limits<int>::min();
}

void RingRaster::paint(QPainter &p, const QRectF &outer, double turn, const QColor &primary, qreal dpr,
                       const QRectF &within)
{
    const QSize size = outer.size().toSize();
    // One object remembers a single size, ratio and colour. Using it in turn for cards of two
    // sizes would rebuild the lookup at each switch.
    if (size != m_size || int(std::lround(dpr * 100)) != m_dpr100 || primary.rgba() != m_primary || m_image.isNull())
        build(size, dpr, primary);
    QColor baseColor = QColor::fromRgba(kBorderBase);
    baseColor.setAlphaF(0.6);
    const QRgb basePremul = qPremultiply(baseColor.rgba());
    // The turn in steps of the angle table: 0.62 gives 635, so the white at entry 205 appears at
    // pixel angle 840.
    const int shift = int(std::lround(std::fmod(turn, 1.0) * kAngles)) * m_direction;
    // The pixels are worked out once per turn, whatever number of cards or rectangles draw them.
    auto *bits = reinterpret_cast<QRgb *>(m_image.bits());
    // When the picture already holds this shift the loop gets an empty span, and only the strips
    // are drawn.
    const bool fresh = m_paintedShift == shift;
    m_paintedShift = shift;
    for (const Pixel &px : fresh ? std::span<const Pixel>() : std::span<const Pixel>(m_pixels)) {
        // The base, then the highlight over it, each with its own cover (premultiplied).
        const QRgb hi = m_colors[((px.angle - shift) % kAngles + kAngles) % kAngles];
        // For a fully covered base pixel ba is 153. Under a highlight with ha = 128, the final
        // alpha is 128 + 153 * 127 / 255 = 204.
        const int ba = qAlpha(basePremul) * px.base / 255;
        const int ha = qAlpha(hi) * px.bright / 255;
        const auto ch = [&](int b, int h) {
            return std::min(255, h * px.bright / 255 + (b * px.base / 255) * (255 - ha) / 255);
        };
        bits[px.offset] = qRgba(ch(qRed(basePremul), qRed(hi)), ch(qGreen(basePremul), qGreen(hi)),
                                ch(qBlue(basePremul), qBlue(hi)), std::min(255, ha + ba * (255 - ha) / 255));
    }
    // Four strips along the edges hold every ring pixel.
    const int w = m_image.width();
    const int h = m_image.height();
    // The side strips fit between the top and bottom ones, so the corners are not blended twice. A
    // 200 x 100 picture at ratio 1 gives bands of 18 and sides 64 high.
    const int band = std::min<int>(int(std::ceil(kBand * dpr)), h / 2);
    const QRect strips[4] = {QRect(0, 0, w, band), QRect(0, h - band, w, band), QRect(0, band, band, h - 2 * band),
                             QRect(w - band, band, band, h - 2 * band)};
    // A strip outside `within` (a ring tick paints a rectangle at a time) is skipped.
    const QRectF &clip = within;
    for (const QRect &strip : strips) {
        // Strips are measured in the picture's pixels; dividing by dpr brings them to the
        // painter's logical units.
        const QRectF target(outer.left() + strip.x() / dpr, outer.top() + strip.y() / dpr, strip.width() / dpr,
                            strip.height() / dpr);
        if (!clip.isNull() && !clip.intersects(target))
            continue;
        p.drawImage(target, m_image, strip);
    }
}

void paintBadge(QPainter &p, const QRectF &box)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill(0, 0, 0);
    fill.setAlphaF(0.58);
    QColor ring = QColor::fromRgba(kGold);
    ring.setAlphaF(0.75);
    p.setPen(QPen(ring, 1));
    p.setBrush(fill);
    // Half a pixel inwards on each side, so the outer edge of the 1 px ring meets the box instead
    // of spilling over it.
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    glyph::paint(&p, box, kBolt, 14, QColor::fromRgba(kGold));
    p.restore();
}

} // namespace brazle
