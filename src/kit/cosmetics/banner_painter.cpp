/*
 * Draws banners in three stages. paintBannerFace() lays the base colour, the pattern and the
 * effect on a flat face; paintBanner() cuts a cached face into vertical strips shifted up and down
 * like cloth; bannerPicture() adds corners, mirroring, veil and fade for a finished picture.
 * paintBannerBackdrop() keeps such pictures for rows, frozen at one moment. Faces, row pictures
 * and veils share one set of caches without a lock, so calls must come from one thread at a time.
 */
#include "kit/cosmetics/banner_painter.h"

#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <numbers>

#include "core/cosmetics/banner_cloth.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "kit/cosmetics/lightning_stroke.h"

namespace cosmetics {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr QRgb kViceShade = 0xFF3A1250;
constexpr QRgb kViceSunTop = 0xFFFFC46B;
constexpr QRgb kViceSunMid = 0xFFFF7A7A;
constexpr QRgb kViceNeon = 0xFF3FF2E6;
constexpr QRgb kAuroraSecond = 0xFF8E7CFF;
constexpr QRgb kEmberTip = 0xFFFFF1A8;
// In logical pixels.
constexpr double kEmberSigma = 2.5;
constexpr double kDarkVeilAlpha = 0.35;
constexpr int kVeilEntries = 256; // banners × palettes before the veils are worked out afresh
constexpr int kRowPictures = 64;  // backdrops of painted rows (banner, size, look)
// The share of the width at which a fading picture is down to half its strength.
constexpr double kFadeMiddle = 0.45;

struct FaceEntry
{
    QString key;
    // The animation time the image shows; bannerFace() compares it with the wanted time to decide
    // whether to draw again.
    double time = 0;
    QImage image;
};

// Least recently used first.
struct FaceCaches
{
    // Faces without an effect, which are valid for any time.
    std::deque<FaceEntry> still;
    // Faces with an effect, one entry per key, replaced as time goes on.
    std::deque<FaceEntry> moving;
    // Counts faces really drawn, not cache hits; clearForTesting() leaves it running.
    quint64 drawn = 0;
    std::deque<FaceEntry> rows;   // backdrops of painted rows
    QHash<QString, double> veils; // colours in force + banner id → alpha
};

FaceCaches &caches()
{
    static FaceCaches c;
    return c;
}

QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgba(rgb);
    // Replaces whatever alpha `rgb` carried; it does not multiply.
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// A transparent layer of the face's pixel size drawn by `draw` at logical scale, blurred by
// `sigma` logical pixels and laid on the face.
template <typename Draw> void blurredLayer(QPainter &p, QSizeF size, double sigma, Draw draw)
{
    // Device pixels per logical pixel: a painter scaled by 2 on a plain image gives a 200 × 40
    // layer for a 100 × 20 face. Only the horizontal scale is read, so the painter has to be
    // scaled evenly and not rotated.
    const double k = p.device() ? p.device()->devicePixelRatioF() * p.transform().m11() : 1;
    const QSize px(std::max(1, int(std::ceil(size.width() * k))), std::max(1, int(std::ceil(size.height() * k))));
    QImage layer(px, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // This painter must end before the layer's pixels are blurred.
        QPainter lp(&layer);
        lp.setRenderHint(QPainter::Antialiasing);
        lp.scale(k, k);
        draw(lp);
    }
    blurImage(layer, sigma * k);
    // Laid out at the rounded-up pixel size, not at `size`: at k = 1 a width of 10.3 makes an 11
    // px layer, and drawing it 10.3 wide would squeeze it.
    p.drawImage(QRectF(0, 0, px.width() / k, px.height() / k), layer);
}

// A gradient across a band `bandWidth` wide centred at `centre`, turned by `angle` about it:
// `colour` at 0, `peak` alpha at the middle, 0 again at the far edge and transparent beyond.
QLinearGradient sweptBand(QPointF centre, double bandWidth, double angle, const QColor &colour, double peak)
{
    // Half the band along its direction. At angle 0, a width of 40 centred at x = 50 puts the
    // stops at 30, 50 and 70.
    const QPointF half(std::cos(angle) * bandWidth / 2, std::sin(angle) * bandWidth / 2);
    QLinearGradient g(centre - half, centre + half);
    g.setColorAt(0, withAlpha(colour.rgb(), 0));
    g.setColorAt(0.5, withAlpha(colour.rgb(), peak));
    g.setColorAt(1, withAlpha(colour.rgb(), 0));
    g.setSpread(QGradient::PadSpread);
    return g;
}

QPainterPath star(QPointF centre, double radius)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        // Ten corners, 36 degrees apart, starting straight up since y grows downwards; even ones
        // are tips, odd ones the notches between them.
        const double angle = i * kPi / 5 - kPi / 2;
        const double r = i % 2 == 0 ? radius : 0.45 * radius;
        const QPointF pt = centre + QPointF(std::cos(angle) * r, std::sin(angle) * r);
        if (i == 0)
            path.moveTo(pt);
        else
            path.lineTo(pt);
    }
    path.closeSubpath();
    return path;
}

// Paints from back to front: sky, blurred glow, the sun's upper half with bars across it, then
// glowing wave lines below the horizon.
void paintVice(QPainter &p, double w, double h, const QColor &c1, const QColor &c2)
{
    const double horizon = 0.58 * h;
    const QPointF sun(w / 2, horizon);
    const double r = 0.36 * h;
    QLinearGradient sky(0, 0, 0, h);
    sky.setColorAt(0, c1);
    sky.setColorAt(0.55, QColor::fromRgba(kViceShade));
    sky.setColorAt(1, c1);
    p.fillRect(QRectF(0, 0, w, h), sky);

    blurredLayer(p, QSizeF(w, h), 0.08 * h, [&](QPainter &lp) {
        lp.setPen(Qt::NoPen);
        lp.setBrush(withAlpha(c2.rgb(), 0.35));
        lp.drawEllipse(sun, 1.15 * r, 1.15 * r);
    });

    p.save();
    // Cuts the sun off at the horizon. Intersecting keeps a clip already set by the caller.
    p.setClipRect(QRectF(0, 0, w, horizon), Qt::IntersectClip);
    QLinearGradient disc(0, sun.y() - r, 0, sun.y() + r);
    disc.setColorAt(0, QColor::fromRgba(kViceSunTop));
    disc.setColorAt(0.5, QColor::fromRgba(kViceSunMid));
    disc.setColorAt(1, c2);
    p.setPen(Qt::NoPen);
    p.setBrush(disc);
    p.drawEllipse(sun, r, r);
    for (int i = 0; i < 4; ++i) {
        // Bars get thinner towards the top: from 0.054 h at 0.1 r above the horizon to 0.018 h at
        // 0.61 r. With h = 100 the lowest starts at 54.4 and would end at 59.8, but the clip stops
        // it at the horizon, 58.
        const double y = horizon - (0.17 * i + 0.1) * r;
        p.fillRect(QRectF(0, y, w, (0.012 * (3 - i) + 0.018) * h), QColor::fromRgba(kViceShade));
    }
    p.restore();

    std::array<QPainterPath, 4> lines;
    for (int i = 0; i < 4; ++i) {
        // The lines lie at 8, 34, 60 and 86 percent of the way from the horizon to the bottom. The
        // 0.9 * i below shifts each wave against the one before, so they do not run parallel.
        const double base = horizon + (0.26 * i + 0.08) * (h - horizon);
        for (double x = 0; x <= w; x += 2) {
            const QPointF pt(x, base + 0.025 * h * std::sin(2 * kPi * 1.5 * x / w + 0.9 * i));
            if (x == 0)
                lines[i].moveTo(pt);
            else
                lines[i].lineTo(pt);
        }
    }
    // The same paths are drawn twice: wide and blurred here as the glow, then thin and sharp on
    // top.
    blurredLayer(p, QSizeF(w, h), std::max(0.02 * h, 1.0), [&](QPainter &lp) {
        lp.setBrush(Qt::NoBrush);
        lp.setPen(QPen(withAlpha(kViceNeon, 0.45), std::max(0.06 * h, 2.0)));
        for (const QPainterPath &line : lines)
            lp.drawPath(line);
    });
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor::fromRgba(kViceNeon), std::max(0.022 * h, 1.0)));
    for (const QPainterPath &line : lines)
        p.drawPath(line);
}

void paintPattern(QPainter &p, double w, double h, const BannerItem &item, const QColor &c1)
{
    // White stands in when the banner has no second colour.
    const QColor c2 = item.colour2 ? QColor::fromRgba(*item.colour2) : QColor(Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    switch (item.pattern) {
    case BannerPattern::none:
        return;
    case BannerPattern::stripes:
        // Seven equal bands, of which the second, fourth and sixth are filled: with h = 70 these
        // are 10 to 20, 30 to 40 and 50 to 60.
        for (int i = 1; i <= 5; i += 2)
            p.fillRect(QRectF(0, i * h / 7, w, h / 7), c2);
        return;
    case BannerPattern::chevron: {
        QPen pen(c2, 0.14 * h);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        // Starts left of the face and goes past its right, top and bottom edges, so that no line
        // end shows. Nothing is clipped here: in drawFace() the image's border cuts off the
        // excess.
        for (double x0 = -0.9 * h; x0 < w + 0.9 * h; x0 += 0.9 * h)
            p.drawPolyline(QPolygonF{QPointF(x0, -0.1 * h), QPointF(x0 + 0.45 * h, 0.5 * h), QPointF(x0, 1.1 * h)});
        return;
    }
    case BannerPattern::checker: {
        // Four rows of squares; the last column may reach past the right edge.
        const double side = h / 4;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c * side < w; ++c)
                if ((r + c) % 2 == 0)
                    p.fillRect(QRectF(c * side, r * side, side, side), c2);
        return;
    }
    case BannerPattern::stars: {
        const double pitch = 0.42 * h;
        QPainterPath stars;
        int row = 0;
        // Odd rows are shifted by half a pitch. With h = 100 the pitch is 42: the first row lies
        // at y = 21 and starts at x = 12.6, the second at y = 57.12 and starts at x = 33.6. Both
        // loops run past the edges, so stars cut by the border are drawn too.
        for (double y = pitch / 2; y < h + pitch; y += 0.86 * pitch, ++row)
            for (double x = 0.3 * pitch + (row % 2 ? pitch / 2 : 0); x < w + pitch; x += pitch)
                stars.addPath(star(QPointF(x, y), 0.09 * h));
        p.fillPath(stars, c2);
        return;
    }
    case BannerPattern::waves: {
        p.setPen(QPen(withAlpha(c2.rgb(), 0.85), std::max(0.05 * h, 1.2)));
        for (int i = 1; i <= 3; ++i) {
            QPainterPath line;
            for (double x = 0; x <= w; x += 3) {
                // The wavelength depends on the height alone, so a wider banner shows more waves,
                // not longer ones.
                const QPointF pt(x, i * h / 4 + 0.07 * h * std::sin(2 * kPi * 1.4 * x / h + i));
                if (x == 0)
                    line.moveTo(pt);
                else
                    line.lineTo(pt);
            }
            p.drawPath(line);
        }
        return;
    }
    case BannerPattern::runes: {
        QPen pen(withAlpha(c2.rgb(), 0.8), std::max(0.04 * h, 1.0));
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // Made anew from a constant for every drawing, so the signs do not depend on earlier ones.
        // The order of the next() calls is part of the design: one more call would change all the
        // signs after it.
        BannerDraws draws(7);
        const double q = h / 4;
        QPainterPath runes;
        // Gives two rows, at h/8 and 5h/8.
        for (double y0 = h / 8; y0 < h; y0 += h / 2) {
            for (double x0 = h / 8; x0 < w; x0 += 0.45 * h) {
                runes.moveTo(x0 + q / 2, y0);
                runes.lineTo(x0 + q / 2, y0 + q);
                // Each sign is a stem with two arms, and the draws set the side and slope of the
                // arms. With m = 0.8 the upper arm goes right, from 0.48 q to 0.52 q down the
                // stem; with n = 0.8 the lower one goes left, from 0.8 q to 0.94 q.
                const double m = draws.next();
                const double n = draws.next();
                runes.moveTo(x0 + q / 2, y0 + 0.6 * m * q);
                runes.lineTo(x0 + (m > 0.5 ? q : 0), y0 + (0.4 * m + 0.2) * q);
                runes.moveTo(x0 + q / 2, y0 + (0.5 * n + 0.4) * q);
                runes.lineTo(x0 + (n > 0.5 ? 0 : q), y0 + (0.3 * n + 0.7) * q);
            }
        }
        p.drawPath(runes);
        return;
    }
    case BannerPattern::vice:
        paintVice(p, w, h, c1, c2);
        return;
    }
}

void paintEffect(QPainter &p, double w, double h, const BannerItem &item, double t)
{
    // Without a second colour no effect is drawn, since each of them is built on it.
    if (item.effect == BannerEffect::none || !item.colour2)
        return;
    const QColor c2 = QColor::fromRgba(*item.colour2);
    const QRectF face(0, 0, w, h);
    p.setPen(Qt::NoPen);
    switch (item.effect) {
    case BannerEffect::none:
        return;
    case BannerEffect::aurora: {
        // The second value is the band's speed; the opposite signs give the bands opposite
        // directions.
        const std::array<std::pair<QColor, double>, 2> bands{{{c2, 0.18}, {QColor::fromRgba(kAuroraSecond), -0.12}}};
        for (int k = 0; k < 2; ++k) {
            const double ph = auroraPhase(bands[k].second, t, k);
            // Phase 0 centres the band at -w/2, 0.5 in the middle of the face and 1 at 3w/2, so it
            // crosses the face from outside to outside.
            const QPointF centre((2 * ph - 1) * w + w / 2, h / 2);
            p.fillRect(face, sweptBand(centre, w, 0.6 * k + 0.5, bands[k].first, 0.8));
        }
        return;
    }
    case BannerEffect::embers: {
        QLinearGradient rise(0, h, 0, 0);
        rise.setColorAt(0, withAlpha(c2.rgb(), 0.35));
        rise.setColorAt(1, withAlpha(c2.rgb(), 0));
        p.fillRect(face, rise);
        const int count = emberCount(w);
        const double r0 = std::max(0.025 * h, 0.8);
        blurredLayer(p, face.size(), kEmberSigma, [&](QPainter &lp) {
            lp.setPen(Qt::NoPen);
            // Restarted for each frame, with four draws per ember in a fixed order. Ember i so
            // keeps its column, speed, start and tint, and only `t` moves it.
            BannerDraws draws(11);
            for (int i = 0; i < count; ++i) {
                const double x0 = draws.next();
                const double v = 0.15 + 0.25 * draws.next();
                const double ph = draws.next();
                // Keeps the fractional part: 0.7 + 0.5 = 1.2 gives 0.2. 0 is the bottom edge and 1
                // the top.
                const double pos = auroraPhase(v, t, 0) + ph - std::floor(auroraPhase(v, t, 0) + ph);
                const double tint = draws.next();
                QColor colour = colors::mixPrecise(c2, QColor::fromRgba(kEmberTip), tint);
                // An ember fades to nothing on its way up, so its jump back to the bottom is not
                // seen at the top. Halfway it has alpha 0.45 and 0.7 of its starting radius.
                colour.setAlphaF(float(0.9 * (1 - pos)));
                lp.setBrush(colour);
                const double radius = (1 - 0.6 * pos) * r0;
                lp.drawEllipse(QPointF(x0 * w + 0.06 * h * std::sin(2 * (i + t)), h * (1 - pos)), radius, radius);
            }
        });
        return;
    }
    case BannerEffect::royal: {
        p.fillRect(QRectF(0, 0, w, 0.1 * h), c2);
        p.fillRect(QRectF(0, 0.9 * h, w, 0.1 * h), c2);
        const double d = 0.11 * h;
        QPainterPath diamonds;
        // Diamonds along the middle line, three half-heights apart from centre to centre.
        for (double x = 1.5 * d; x < w; x += 3 * d)
            diamonds.addPolygon(QPolygonF{QPointF(x, h / 2 - d), QPointF(x + 0.7 * d, h / 2), QPointF(x, h / 2 + d),
                                          QPointF(x - 0.7 * d, h / 2), QPointF(x, h / 2 - d)});
        p.fillPath(diamonds, c2);
        // The position of a gleam that starts over at 1.6. The band's centre works out at (v -
        // 0.3) * w, so it runs from -0.3 w to 1.3 w and restarts beyond the edge. Negative times
        // are held at the start.
        const double v = std::fmod(std::max(0.0, 0.35 * t), 1.6);
        const double left = (v - 0.3) * w - 0.15 * w;
        p.fillRect(face, sweptBand(QPointF(left + 0.15 * w, h / 2), 0.3 * w, 0.4, Qt::white, 0.45));
        return;
    }
    case BannerEffect::storm: {
        QLinearGradient dark(0, 0, 0, h);
        dark.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.45f));
        dark.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        p.fillRect(face, dark);
        // Between flashes only the darkening above is drawn; during one, `f` sets the strength of
        // both the flash and the bolt.
        const double f = stormFlash(t);
        if (f <= 0)
            return;
        p.fillRect(face, withAlpha(c2.rgb(), 0.25 * f));
        // The number of the current 3.1-long period picks the bolt, so it keeps its shape during a
        // flash: times 3.2 and 6.1 both give 1, and 6.3 gives 2. Going through a signed integer
        // keeps negative times defined, as converting a negative double straight to unsigned is
        // not.
        BannerDraws draws(std::uint32_t(std::int64_t(std::floor(t / 3.1))));
        double x = w * (0.5 * draws.next() + 0.25);
        double y = 0;
        QPainterPath bolt(QPointF(x, 0));
        // Each step goes down by 0.15 h plus a random part and sideways by a random amount. The
        // last point is held at the bottom edge.
        while (y < h) {
            y += (0.15 * draws.next() + 0.15) * h;
            x += (draws.next() - 0.5) * 0.5 * h;
            bolt.lineTo(x, std::min(y, h));
        }
        QPen pen(withAlpha(c2.rgb(), f), std::max(0.04 * h, 1.2));
        pen.setJoinStyle(Qt::RoundJoin);
        p.setBrush(Qt::NoBrush);
        p.setPen(pen);
        p.drawPath(bolt);
        return;
    }
    }
}

QImage drawFace(const BannerItem &item, int w, int h, double time)
{
    const double k = bannerFaceScale(w, h);
    // Rounded up and at least one pixel, so that a tiny face still yields a valid image.
    QImage image(std::max(1, int(std::ceil(w * k))), std::max(1, int(std::ceil(h * k))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The face is painted in logical units, so its proportions do not depend on the scale
        // chosen.
        p.scale(k, k);
        paintBannerFace(p, QSizeF(w, h), item, time);
    }
    ++caches().drawn;
    return image;
}

// Moves the entry of `key` (if any) to the newest place and returns it.
FaceEntry *touch(std::deque<FaceEntry> &cache, const QString &key)
{
    const auto it = std::find_if(cache.begin(), cache.end(), [&](const FaceEntry &e) { return e.key == key; });
    if (it == cache.end())
        return nullptr;
    // Moved out before erase(), which invalidates the iterator. The pointer returned is meant for
    // use before the cache is next changed.
    FaceEntry entry = std::move(*it);
    cache.erase(it);
    cache.push_back(std::move(entry));
    return &cache.back();
}

void insertBounded(std::deque<FaceEntry> &cache, FaceEntry entry, size_t bound)
{
    cache.push_back(std::move(entry));
    while (cache.size() > bound)
        cache.pop_front(); // the image goes with its entry
}

} // namespace

void paintBannerFace(QPainter &p, QSizeF size, const BannerItem &item, double time)
{
    const double w = size.width();
    const double h = size.height();
    const QColor c1 = QColor::fromRgba(item.colour);
    // The pattern and effect code changes pen, brush and clip freely; this gives the caller its
    // painter back unchanged.
    p.save();
    p.fillRect(QRectF(0, 0, w, h), c1);
    paintPattern(p, w, h, item, c1);
    paintEffect(p, w, h, item, time);
    p.restore();
}

QImage bannerFace(const BannerItem &item, QSizeF size, double time)
{
    const QString key = bannerFaceKey(item.id, size.width(), size.height());
    // Faces are drawn at whole logical sizes of at least 1: 119.6 × 0.3 becomes 120 × 1.
    const int w = std::max(1, int(std::lround(size.width())));
    const int h = std::max(1, int(std::lround(size.height())));
    FaceCaches &c = caches();
    if (item.effect == BannerEffect::none) {
        if (FaceEntry *entry = touch(c.still, key))
            return entry->image;
        // The bound must be at least 1, or the new entry would be dropped before it is returned.
        insertBounded(c.still, FaceEntry{key, 0, drawFace(item, w, h, 0)}, cloth::kStillFaces);
        return c.still.back().image;
    }
    if (FaceEntry *entry = touch(c.moving, key)) {
        // Close enough in time, in either direction, so a clock that jumps back far enough also
        // leads to a new drawing.
        if (std::abs(time - entry->time) < cloth::kMovingFaceStep)
            return entry->image;
        // touch() has just moved this entry to the back, so pop_back() removes exactly the
        // outdated one.
        c.moving.pop_back(); // replaced below
    }
    insertBounded(c.moving, FaceEntry{key, time, drawFace(item, w, h, time)}, cloth::kMovingFaces);
    return c.moving.back().image;
}

void paintBanner(QPainter &p, const QRectF &rect, const BannerItem &item, double time, double wave)
{
    const double w = rect.width();
    const double h = rect.height();
    // A NaN or infinite time or wave would spread into every strip's position.
    if (!paintableBannerSize(w, h) || !std::isfinite(time) || !std::isfinite(wave))
        return;
    const int strips = clothStrips(w);
    const double phase = cloth::kPhaseSpeed * time;
    // With a wave of 0 the amplitude is 0 as well, and the cloth lies flat.
    const double amplitude = cloth::kAmplitude * std::min(w, h) * wave;
    const QImage face = bannerFace(item, rect.size(), time);
    // Face pixels per logical pixel across; the face may be finer or coarser than the rectangle.
    const double sx = face.width() / w;

    p.save();
    p.translate(rect.topLeft());
    // Shifted strips reach past the rectangle's top or bottom, and the clip cuts them there.
    p.setClipRect(QRectF(0, 0, w, h), Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Strips with antialiased edges are drawn through coverage masks, ten times the processor
    // time of plain ones; they overlap, so only the cloth's top and bottom edges go without.
    p.setRenderHint(QPainter::Antialiasing, false);
    const double s = w / strips;
    for (int j = 0; j < strips; ++j) {
        const double x = j * s;
        // The overlap stops at the right edge: with w = 100, 4 strips and an overlap of 1, the
        // first three are 26 wide and the last 25.
        const double sw = std::min(s + cloth::kStripOverlap, w - x);
        // The wave is taken at the strip's middle, which is 0.125 of the width for the first of
        // four.
        const double offset = clothOffset((x + s / 2) / w, phase, amplitude);
        // The source columns match the target's, overlap included, so neighbouring strips repeat
        // the same part of the picture and no seam shows.
        p.drawImage(QRectF(x, offset, sw, h), face, QRectF(x * sx, 0, sw * sx, face.height()));
    }
    if (wave != 0) {
        // The waving cloth's outline: along the top from left to right, then back along the
        // bottom. The shading so follows the cloth and does not tint the gaps the wave leaves.
        QPolygonF outline;
        outline.reserve(2 * (strips + 1));
        for (int j = 0; j <= strips; ++j) {
            const double u = double(j) / strips;
            outline << QPointF(u * w, clothOffset(u, phase, amplitude));
        }
        for (int j = strips; j >= 0; --j) {
            const double u = double(j) / strips;
            outline << QPointF(u * w, clothOffset(u, phase, amplitude) + h);
        }
        QLinearGradient shading(0, 0, w, 0);
        for (int k = 0; k < cloth::kShadeStops; ++k) {
            // Spreads the stops evenly from 0 to 1; there must be at least two, or this divides by
            // zero.
            const double u = double(k) / (cloth::kShadeStops - 1);
            shading.setColorAt(u, clothShadeColour(clothShade(u, phase, wave)));
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(shading);
        p.drawPolygon(outline);
    }
    p.restore();
}

std::optional<QColor> bannerVeil(const BannerItem &item)
{
    const ThemePalette &palette = AppColors::palette();
    if (!palette.isLight()) {
        // In a dark palette the answer is fixed: light banners are dimmed, dark ones are left
        // alone.
        if (item.isLight())
            return QColor::fromRgbF(0, 0, 0, float(kDarkVeilAlpha));
        return std::nullopt;
    }
    // In a light palette it is the other way round: only dark banners need a veil, a white one
    // whose strength is worked out from the backgrounds and text colours below.
    if (item.isLight())
        return std::nullopt;
    const std::array<QColor, 3> backgrounds{palette.panelBackground, palette.cardBackground, palette.background};
    const std::array<QColor, 2> texts{QColor(0x1E, 0x1F, 0x22), AppColors::onSurface70()};
    // Keyed by the colours the answer depends on, so a theme change finds no stale veils.
    QString key = item.id + QLatin1Char('|') + QString::number(item.colour, 16);
    for (const QColor &c : backgrounds)
        key += QLatin1Char('|') + QString::number(c.rgba(), 16);
    for (const QColor &c : texts)
        key += QLatin1Char('|') + QString::number(c.rgba(), 16);
    QHash<QString, double> &veils = caches().veils;
    auto it = veils.constFind(key);
    if (it == veils.cend()) {
        if (veils.size() >= kVeilEntries)
            veils.clear();
        // Assigned again, because clear() and insert() both invalidate the earlier iterator.
        it = veils.insert(key, leastLightVeil(QColor::fromRgba(item.colour), backgrounds, texts));
    }
    // A result of 0 or less means no veil is needed. It is stored like any other, so it is not
    // worked out again.
    if (*it <= 0)
        return std::nullopt;
    return QColor::fromRgbF(1, 1, 1, float(*it));
}

QImage bannerPicture(const BannerItem &item, QSize size, double dpr, double time, double wave, const BannerLook &look)
{
    QImage image(
        QSize(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr)))),
        QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, which then works in logical pixels.
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, size.width(), size.height());
    QPainterPath corners;
    corners.addRoundedRect(box, look.radius, look.radius);
    p.setClipPath(corners);
    // Limits the mirroring to the cloth; the veil and the fade are laid on unmirrored.
    p.save();
    if (look.mirrored) {
        p.translate(box.width(), 0);
        p.scale(-1, 1);
    }
    // The cloth is taller than the box by the bleed at both ends, so its wavy edges fall outside:
    // a box 40 high with a bleed of 5 gets cloth from -5 to 45.
    paintBanner(p, QRectF(0, -look.bleed, box.width(), box.height() + 2 * look.bleed), item, time, wave);
    p.restore();
    if (look.veil)
        p.fillRect(box, *look.veil);
    if (look.fades) {
        // The corners are transparent already. With the clip left on, their smoothed edge pixels
        // would take only part of the fade.
        p.setClipping(false);
        // Multiplies what is drawn by the mask's alpha; the mask's colour does not matter. A
        // strength of 0.8 leaves 0.8 at the anchored side, 0.4 at the middle stop and nothing at
        // the far side.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        QLinearGradient mask(look.anchorRight ? box.width() : 0, 0, look.anchorRight ? 0 : box.width(), 0);
        mask.setColorAt(0, QColor::fromRgbF(0, 0, 0, float(look.strength)));
        mask.setColorAt(kFadeMiddle, QColor::fromRgbF(0, 0, 0, float(look.strength * 0.5)));
        mask.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0));
        p.fillRect(box, mask);
    }
    return image;
}

void paintBannerBackdrop(QPainter &p, const QRect &box, const BannerItem &item, double strength, bool fromEnd,
                         bool rightToLeft, double radius)
{
    if (box.isEmpty())
        return;
    BannerLook look;
    look.strength = strength;
    const bool endIsRight = !rightToLeft;
    // The anchored side follows the reading direction: the end is on the right in left-to-right
    // text and on the left in right-to-left, the start the reverse. Only the end of a
    // left-to-right row is mirrored.
    look.anchorRight = fromEnd == endIsRight;
    look.mirrored = fromEnd && endIsRight;
    look.bleed = clothBleed(box.height());
    look.radius = radius;
    look.veil = bannerVeil(item);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : 1;
    // Everything that varies the picture must be in this key, so a new varying field of the look
    // has to be added here. The two flags are packed into one number from 0 to 3. The banner's
    // colours and pattern are not included, so an id has to stand for one design.
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6|%7|%8")
                            .arg(item.id)
                            .arg(box.width())
                            .arg(box.height())
                            .arg(dpr)
                            .arg(strength)
                            .arg(int(look.anchorRight) * 2 + int(look.mirrored))
                            .arg(radius)
                            .arg(look.veil ? look.veil->rgba() : 0u);
    std::deque<FaceEntry> &rows = caches().rows;
    FaceEntry *entry = touch(rows, key);
    if (!entry) {
        // Rows do not animate: each picture shows one fixed moment, with a moment of its own for
        // storms.
        const double still = item.effect == BannerEffect::storm ? cloth::kStormStillTime : cloth::kStillTime;
        insertBounded(rows,
                      FaceEntry{key, still, bannerPicture(item, box.size(), dpr, still, cloth::kBackdropWave, look)},
                      kRowPictures);
        entry = &rows.back();
    }
    p.drawImage(box.topLeft(), entry->image);
}

namespace banner_faces {
int stillCount()
{
    return int(caches().still.size());
}
int movingCount()
{
    return int(caches().moving.size());
}
bool holds(const QString &key)
{
    // Searches without touch(), so asking does not change which face is dropped next. Row pictures
    // are not searched.
    const auto has = [&](const std::deque<FaceEntry> &cache) {
        return std::any_of(cache.begin(), cache.end(), [&](const FaceEntry &e) { return e.key == key; });
    };
    return has(caches().still) || has(caches().moving);
}
quint64 drawn()
{
    return caches().drawn;
}
void clearForTesting()
{
    caches().still.clear();
    caches().moving.clear();
    caches().rows.clear();
    caches().veils.clear();
}
} // namespace banner_faces

} // namespace cosmetics
