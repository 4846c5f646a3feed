#include "features/servers/brazle_paint.h"

#include <QConicalGradient>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>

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
    if (r <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(std::max(w, h));
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[x] = qAlpha(row[x]);
            int sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += line[std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * r + 1));
                sum += line[std::min(x + r + 1, w - 1)] - line[std::max(x - r, 0)];
            }
        }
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
    QImage mask(target.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    {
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
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    QPainter p(&target);
    p.drawImage(0, 0, tinted);
}

} // namespace

std::array<Shadow, 2> glow(bool hovered, const QColor &primary)
{
    QColor gold = QColor::fromRgba(kGold);
    gold.setAlphaF(hovered ? 0.42 : 0.30);
    QColor tone = primary;
    tone.setAlphaF(hovered ? 0.30 : 0.20);
    return {Shadow{gold, hovered ? 24.0 : 18.0, hovered ? 1.5 : 0.5}, Shadow{tone, 30.0, 0.0}};
}

int glowMargin(bool hovered)
{
    return int(std::ceil(hovered ? 24 + 1.5 : 30)) + 2;
}

QImage GlowCache::image(QSize size, qreal radius, bool hovered, const QColor &primary, qreal dpr)
{
    const Key key{size, int(std::lround(radius)), hovered, primary.rgba(), int(std::lround(dpr * 100))};
    if (const auto it = m_kept.constFind(key); it != m_kept.cend())
        return *it;
    const int margin = glowMargin(hovered);
    const QSize logical = size + QSize(2 * margin, 2 * margin);
    QImage image(QSize(int(std::ceil(logical.width() * dpr)), int(std::ceil(logical.height() * dpr))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF card(margin, margin, size.width(), size.height());
    const auto shadows = glow(hovered, primary);
    // The later shadow lies under the earlier one.
    drawShadow(image, card, radius, shadows[1], dpr);
    drawShadow(image, card, radius, shadows[0], dpr);
    image.setDevicePixelRatio(dpr);
    if (m_kept.size() >= kKeptGlows)
        m_kept.clear();
    m_kept.insert(key, image);
    return image;
}

QRectF borderBounds(const QRectF &outer)
{
    const qreal half = kHighlightStroke / 2;
    return outer.adjusted(kBorderInset - half, kBorderInset - half, -kBorderInset + half, -kBorderInset + half)
        .adjusted(-1, -1, 1, 1);
}

void paintBorder(QPainter &p, const QRectF &outer, double turn, const QColor &primary)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(outer.adjusted(kBorderInset, kBorderInset, -kBorderInset, -kBorderInset), kBorderRadius,
                        kBorderRadius);
    QColor base = QColor::fromRgba(kBorderBase);
    base.setAlphaF(0.6);
    p.strokePath(path, QPen(base, kBaseStroke));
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
    QConicalGradient sweep(outer.center(), -std::fmod(turn, 1.0) * 360.0);
    for (const Stop &stop : stops)
        sweep.setColorAt(1.0 - stop.at, stop.color);
    p.strokePath(path, QPen(QBrush(sweep), kHighlightStroke));
    p.restore();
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
    p.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    glyph::paint(&p, box, kBolt, 14, QColor::fromRgba(kGold));
    p.restore();
}

} // namespace brazle
