#include "features/sparks/strike_painter.h"

#include "features/sparks/strike_art.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/theme_palette.h"
#include "core/voice_view/bubble_curves.h"
#include "kit/controls/buttons/glyph.h"

namespace sparks {

namespace {

using namespace voice_view::curves;
using namespace sparks::strike_art;
namespace sc = sparks::scene;

constexpr double kImpactLeadMs = 260; // the main bolt lands this long after the charge
constexpr double kRestrikeMs = 270;
constexpr double kFlickerMs = 230;
constexpr double kChargeMs = 520;
constexpr double kAfterglowMs = 1900;
constexpr double kImpactGlowMs = 600;
constexpr double kShakeReach = 40; // px: the strike and its re-flashes together shake less
constexpr double kGrowTipPx = 20;  // px of a growing bolt's picture shown past its tip
constexpr double kFeatherPx = 24;  // px over which a growing bolt's picture fades out below that
constexpr int kFeatherSteps = 4;
constexpr int kStripRows = 48;      // rows of a grown bolt's picture cropped as one
constexpr double kWarmLeadMs = 100; // the grown bolts' pictures are made before this much before the first bolt
// The glows about the impact point are laid on a layer of a quarter of the window's resolution:
// they are soft, and the layer goes onto the window in one pass, however many overlap.
constexpr double kGlowScale = 4;
constexpr double kRingLead = 8;      // px: a shock ring's half-width as it starts
constexpr double kFirstRingStep = 6; // rings under a sixth of the window's width are drawn afresh
// A charge frame makes one of the rings' pictures, and more while it has spent less than this on
// them (a wide ring's picture costs several times a narrow one's).
constexpr double kRingAheadMs = 2;

// A bolt's pictures: its whole grown picture (branch -2), its own path (-1), a branch's path.
constexpr quint64 boltKey(int tier, int bolt, int branch)
{
    return keyOf(BoltPath, (quint64(tier) << 32) | (quint64(bolt) << 16) | quint64(branch + 2));
}

QColor ringColorOf(const SparksStrikeTier &tier, const StrikeColors &colors)
{
    return tier.afterglow ? QColor::fromRgba(kSparksGold) : colors.pack;
}

struct Ring
{
    double delayMs;
    double width;
};
QList<Ring> ringsOf(int tier)
{
    switch (tier) {
    case 0:
        return {{0, 3.5}, {90, 2.0}};
    case 1:
        return {{0, 4.5}, {90, 2.5}};
    case 2:
        return {{0, 5.0}, {180, 3.5}};
    default:
        return {{0, 6.0}, {150, 4.5}, {300, 3.0}};
    }
}

// A sky flicker's alpha `age` ms after it began: a flash, a dip, a second flash fading out.
double flickerAlpha(double age)
{
    if (age < 0 || age > kFlickerMs)
        return 0;
    if (age < 55)
        return 1 - 0.6 * age / 55;
    if (age < 90)
        return 0.2;
    return 0.85 * (1 - (age - 90) / 140);
}

// Draws a cached radial picture as an ellipse of radii rx, ry about `centre`.
void composite(QPainter &painter, const QImage &sprite, QPointF centre, double rx, double ry, double opacity)
{
    if (opacity <= 0.002 || rx <= 0 || ry <= 0)
        return;
    painter.setOpacity(std::min(1.0, opacity));
    cosmetics::layBanded(painter, QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), sprite);
}

// How far down (px) a polyline reaches along the first `progress` of its length.
double lowestAlong(const QList<QPointF> &points, double progress)
{
    double total = 0;
    for (qsizetype i = 1; i < points.size(); ++i)
        total += QLineF(points[i - 1], points[i]).length();
    double left = std::clamp(progress, 0.0, 1.0) * total;
    double lowest = points.isEmpty() ? 0 : points.first().y();
    for (qsizetype i = 1; i < points.size(); ++i) {
        const double segment = QLineF(points[i - 1], points[i]).length();
        if (left >= segment) {
            lowest = std::max(lowest, points[i].y());
            left -= segment;
            continue;
        }
        const double t = segment > 0 ? left / segment : 0;
        lowest = std::max(lowest, points[i - 1].y() + (points[i].y() - points[i - 1].y()) * t);
        break;
    }
    return lowest;
}

constexpr QRgb kCoreOnLight = 0xff1e1f22;

} // namespace

StrikeColors strikeColors(const ThemePalette &palette, const SparksStrikeTier &tier)
{
    return {sparks::packLook(tier.index).accent, palette.primaryLight, palette.primary,
            palette.isLight() ? QColor::fromRgba(kCoreOnLight) : QColor(Qt::white), palette.deepBackground};
}

void StrikePainter::reset(QSize size, const StrikeColors &colors)
{
    if (size == m_size && colors == m_colors)
        return;
    m_size = size;
    m_colors = colors;
    m_strokes.clear();
    m_pixels.clear();
    m_sprites.clear();
    m_glyphs.clear();
    m_wholes.clear();
    m_scorch = {};
    m_layer =
        QImage(int(std::ceil((size.width() + 2 * kShakeReach) / kGlowScale)),
               int(std::ceil((size.height() + 2 * kShakeReach) / kGlowScale)), QImage::Format_ARGB32_Premultiplied);
    m_layer.fill(Qt::transparent);
    m_layerLast = {};
    const QPointF impact(size.width() / 2.0, sc::kImpact.y() * size.height());
    const double first = size.width() / kFirstRingStep;
    m_rings.reset(impact, layerArea(), first);
    m_ringHalos = RingPictures(RingPictures::Pen::Halo, 1 / kGlowScale, kShakeReach);
    m_ringHalos.reset(impact, layerArea(), first);
}

int StrikePainter::makeRings(const SparksStrikeTier &tier, const StrikeColors &colors, int most)
{
    const double widest = m_size.width() * tier.ringSpread + kRingLead;
    const QColor ink = ringColorOf(tier, colors);
    int made = 0;
    for (const Ring &ring : ringsOf(tier.index)) {
        made += m_rings.make(widest, ring.width, ink, most - made);
        made += m_ringHalos.make(widest, ring.width, ink, most - made);
    }
    return made;
}

int StrikePainter::pictures() const
{
    return m_strokes.pictures() + int(m_sprites.size()) + int(m_glyphs.size()) + int(m_wholes.size()) +
           (m_scorch.isNull() ? 0 : 1) + ringPictures();
}

const QList<QPointF> &StrikePainter::pixels(quint64 key, const QList<QPointF> &points)
{
    if (auto it = m_pixels.constFind(key); it != m_pixels.cend())
        return *it;
    const double w = m_size.width();
    const double h = m_size.height();
    QList<QPointF> out;
    out.reserve(points.size());
    for (const QPointF &p : points)
        out.append(QPointF(w / 2 + p.x() * h, p.y() * h));
    return *m_pixels.insert(key, std::move(out));
}

double StrikePainter::bloomFlash(const SparksStrikeTier &tier, double a, double strength, double presence)
{
    const double B = tier.bloom;
    const double flashMs = (0.7 + 0.3 * B) * 70;
    if (a < 0 || a >= flashMs)
        return 0;
    return std::clamp(0.08 * B * strength * (1 - a / flashMs) * presence, 0.0, 1.0);
}

void StrikePainter::bloom(QPainter &painter, const SparksStrikeTier &tier, double a, double strength, double presence)
{
    if (a < 0)
        return;
    const double B = tier.bloom;
    const double w = m_size.width();
    const double h = m_size.height();
    const double G = (0.8 + 0.2 * B) * 240;
    if (a < G) {
        const double u = a / G;
        const double f = (1 - u) * (1 - u);
        const double R = h * (0.32 + 0.28 * easeOut(u)) * (1 + 0.3 * (B - 1)) * strength;
        layGlow(painter, bloomGlow(tier), QPointF(w / 2, sc::kImpact.y() * h), R, f * presence);
    }
}

QRectF StrikePainter::layerArea() const
{
    return QRectF(-kShakeReach, -kShakeReach, m_size.width() + 2 * kShakeReach, m_size.height() + 2 * kShakeReach);
}

void StrikePainter::beginGlows(QPainter &layer)
{
    layer.setRenderHint(QPainter::SmoothPixmapTransform);
    layer.scale(1 / kGlowScale, 1 / kGlowScale);
    layer.translate(kShakeReach, kShakeReach);
    if (!m_layerLast.isEmpty()) {
        layer.save();
        layer.resetTransform();
        layer.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect &r : m_layerLast)
            layer.fillRect(r, Qt::transparent);
        layer.restore();
    }
    m_layerLast = {};
    m_layerDirty = {};
    m_flash = 0;
}

void StrikePainter::touch(const QRectF &area)
{
    const QRectF d = (area & layerArea()).translated(kShakeReach, kShakeReach);
    if (d.isEmpty())
        return;
    m_layerDirty += QRectF(d.topLeft() / kGlowScale, d.size() / kGlowScale).toAlignedRect() & m_layer.rect();
}

bool StrikePainter::touched(const QRectF &area) const
{
    const QRectF d = area.translated(kShakeReach, kShakeReach);
    const QRect r = QRectF(d.topLeft() / kGlowScale, d.size() / kGlowScale).toAlignedRect();
    return QRegion(r).subtracted(m_layerDirty).isEmpty();
}

void StrikePainter::layGlow(QPainter &layer, const QImage &sprite, QPointF centre, double radius, double opacity)
{
    if (opacity <= 0.002 || radius <= 0)
        return;
    composite(layer, sprite, centre, radius, radius, opacity);
    touch(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius));
}

void StrikePainter::endGlows(QPainter &painter)
{
    if (m_flash > 0)
        cosmetics::fillBanded(painter, layerArea(), withAlpha(m_colors.core, m_flash));
    if (m_layerDirty.isEmpty())
        return;
    // The layer is soft: under a shake it goes on at whole pixels, where Qt scales it up in about
    // half the time it takes at a fraction of one.
    QPointF snap;
    if (const QTransform &t = painter.transform(); t.type() <= QTransform::TxTranslate)
        snap = QPointF(std::round(t.dx()) - t.dx(), std::round(t.dy()) - t.dy());
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each touched part of the layer where it lies on the window.
    for (const QRect &r : m_layerDirty) {
        const QRectF target(r.x() * kGlowScale - kShakeReach, r.y() * kGlowScale - kShakeReach, r.width() * kGlowScale,
                            r.height() * kGlowScale);
        cosmetics::layBanded(painter, target.translated(snap), m_layer, QRectF(r));
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    m_layerLast = m_layerDirty;
}

void StrikePainter::strokes(QPainter &painter, const sc::Scene &scene, double ms, double presence,
                            const SparksStrikeTier &tier)
{
    const cosmetics::LightningColors lc{m_colors.core, m_colors.glow, m_colors.mid};
    for (auto b = scene.bolts.size() - 1; b >= 0; --b) {
        const sc::Bolt &bolt = scene.bolts[b];
        if (ms < bolt.startMs)
            continue;
        const double s = ms - (bolt.startMs + sc::kGrowMs);
        double alpha = sc::boltAlpha(s);
        if (b == 0) {
            for (int j = 1; j <= tier.restrikes; ++j) {
                if (s - kRestrikeMs * j >= 0)
                    alpha = std::max(alpha, sc::boltAlpha(s - kRestrikeMs * j));
            }
        }
        alpha *= presence;
        if (alpha <= 0)
            continue;
        const double g = easeIn(std::clamp((ms - bolt.startMs) / sc::kGrowMs, 0.0, 1.0));
        if (ms - bolt.startMs >= sc::kGrowMs) {
            // Grown: the bolt and its branches are one picture, only faded from here on.
            const Whole &whole = wholeBolt(scene, int(b), lc);
            painter.setOpacity(std::min(1.0, alpha));
            layRows(painter, whole, 0, whole.height);
            continue;
        }
        // Growing: the grown bolt's picture down to the lowest point its growth has reached (its
        // branches grow with it there), faded out over a few rows below that.
        const Whole &whole = wholeBolt(scene, int(b), lc);
        const double tip = lowestAlong(pixels(boltKey(scene.tier, int(b), -1), bolt.path), g) + kGrowTipPx;
        const double before = painter.opacity();
        const int solid = std::clamp(int(std::lround(tip)) - whole.top, 0, whole.height);
        painter.setOpacity(before * std::min(1.0, alpha));
        layRows(painter, whole, 0, solid);
        const int strip = int(kFeatherPx / kFeatherSteps);
        for (int i = 0; i < kFeatherSteps; ++i) {
            painter.setOpacity(before * std::min(1.0, alpha) * (1 - (i + 1.0) / (kFeatherSteps + 1)));
            layRows(painter, whole, solid + i * strip, solid + (i + 1) * strip);
        }
        painter.setOpacity(before);
    }
}

void StrikePainter::layRows(QPainter &painter, const Whole &whole, int from, int to)
{
    from = std::max(from, 0);
    to = std::min(to, whole.height);
    if (from >= to)
        return;
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const Strip &strip : whole.strips) {
        const int top = strip.origin.y() - whole.top;
        const int first = std::max(from, top);
        const int last = std::min(to, top + strip.image.height());
        if (first >= last)
            continue;
        if (first == top && last == top + strip.image.height()) {
            painter.drawImage(strip.origin, strip.image);
            continue;
        }
        const QRect source(0, first - top, strip.image.width(), last - first);
        painter.drawImage(QPoint(strip.origin.x(), whole.top + first), strip.image, source);
    }
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void StrikePainter::growing(QPainter &painter, const sc::Scene &scene, int b, const cosmetics::LightningColors &lc,
                            double alpha, double g)
{
    const sc::Bolt &bolt = scene.bolts[b];
    const quint64 own = boltKey(scene.tier, b, -1);
    m_strokes.paint(painter, own, pixels(own, bolt.path), lc, alpha, g, bolt.width);
    for (qsizetype i = 0; i < bolt.branches.size(); ++i) {
        const sc::Branch &branch = bolt.branches[i];
        const double hh = std::clamp((g - branch.at) / 0.3, 0.0, 1.0);
        if (hh <= 0)
            continue;
        const quint64 key = boltKey(scene.tier, b, int(i));
        m_strokes.paint(painter, key, pixels(key, branch.path), lc, 0.85 * alpha, hh,
                        branch.width * std::sqrt(bolt.width));
    }
}

const StrikePainter::Whole &StrikePainter::wholeBolt(const sc::Scene &scene, int b,
                                                     const cosmetics::LightningColors &lc)
{
    const quint64 key = boltKey(scene.tier, b, -2);
    if (auto it = m_wholes.constFind(key); it != m_wholes.cend())
        return *it;
    const sc::Bolt &bolt = scene.bolts[b];
    // Everything the bolt draws lies within its points' box grown by the glow's reach.
    QPolygonF all(pixels(boltKey(scene.tier, b, -1), bolt.path));
    for (qsizetype i = 0; i < bolt.branches.size(); ++i)
        all += QPolygonF(pixels(boltKey(scene.tier, b, int(i)), bolt.branches[i].path));
    const double reach = cosmetics::LightningStrokes::kGlowWidth * bolt.width / 2 + 3 * 14 * std::sqrt(bolt.width) + 4;
    const QRect box = all.boundingRect().adjusted(-reach, -reach, reach, reach).toAlignedRect();
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.translate(-box.topLeft());
    growing(p, scene, b, lc, 1, 1);
    p.end();
    Whole whole;
    whole.top = box.top();
    whole.height = box.height();
    for (int y = 0; y < image.height(); y += kStripRows) {
        const int rows = std::min(kStripRows, image.height() - y);
        int left = image.width();
        int right = -1;
        for (int row = y; row < y + rows; ++row) {
            const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(row));
            int x = 0;
            while (x < left && qAlpha(line[x]) == 0)
                ++x;
            left = std::min(left, x);
            int r = image.width() - 1;
            while (r > right && qAlpha(line[r]) == 0)
                --r;
            right = std::max(right, r);
        }
        if (right < left)
            continue;
        whole.strips.append({box.topLeft() + QPoint(left, y), image.copy(left, y, right - left + 1, rows)});
    }
    return *m_wholes.insert(key, std::move(whole));
}

void StrikePainter::placeParticles(const sc::Scene &scene, double ms, double presence)
{
    const double w = m_size.width();
    const double h = m_size.height();
    m_placed.clear();
    for (const sc::Particle &particle : scene.particles) {
        const sc::ParticleState state = sc::particleAt(particle, ms, w, h);
        if (state.alpha <= 0.01)
            continue;
        const double tau = (ms - particle.launchMs) / 1000;
        const double s = std::sin(2 * M_PI * particle.twinkle * tau + particle.phase);
        const double a = state.alpha * (0.6 + 0.4 * s) * presence;
        const double m = particle.size * state.growth * (0.9 + 0.2 * s);
        if (m <= 0.1)
            continue;
        const QColor color = particleColor(particle.kind);
        m_placed.append(
            {state.at, a, m / kGlyphPx, 0.35 * std::sin(particle.phase + 3 * tau), particle.kind, color, false});
    }
}

void StrikePainter::particleGlows(QPainter &painter, bool onLayer)
{
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const double before = painter.opacity();
    for (Placed &placed : m_placed) {
        if (placed.glowDone)
            continue;
        const QImage &dot = softDot(placed.color);
        const double rx = dot.width() * placed.scale / 2;
        const double ry = dot.height() * placed.scale / 2;
        const QRectF box(placed.at.x() - rx, placed.at.y() - ry, 2 * rx, 2 * ry);
        // On the glow layer only where the layer goes onto the window anyway.
        if (onLayer && !touched(box))
            continue;
        painter.setOpacity(before * std::min(1.0, 0.45 * placed.alpha));
        painter.drawImage(box, dot);
        placed.glowDone = true;
    }
    painter.setOpacity(before);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void StrikePainter::particleGlyphs(QPainter &painter)
{
    const QTransform base = painter.transform();
    const double before = painter.opacity();
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false); // the sprite's own edge is clear
    painter.setOpacity(1);
    for (const Placed &placed : m_placed) {
        const int step = int(std::lround(std::clamp(placed.alpha, 0.0, 1.0) * kAlphaSteps));
        if (step == 0)
            continue;
        const QImage &sprite = glyph(placed.kind, placed.color, step);
        QTransform t = base;
        t.translate(placed.at.x(), placed.at.y());
        t.rotateRadians(placed.turn);
        t.scale(placed.scale, placed.scale);
        painter.setTransform(t);
        painter.drawImage(QPointF(-kGlyphPx / 2, -kGlyphPx / 2), sprite);
    }
    painter.setTransform(base);
    painter.setOpacity(before);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void StrikePainter::makeAhead(const sc::Scene &scene, const SparksStrikeTier &tier, const StrikeColors &colors,
                              const cosmetics::LightningColors &lc)
{
    for (qsizetype b = 0; b < scene.bolts.size(); ++b) {
        if (!m_wholes.contains(boltKey(scene.tier, int(b), -2))) {
            wholeBolt(scene, int(b), lc);
            return;
        }
    }
    if (makeImpactPicture(scene, tier))
        return;
    QElapsedTimer spent;
    spent.start();
    while (makeRings(tier, colors, 1) > 0 && spent.nsecsElapsed() < qint64(kRingAheadMs * 1e6)) {
    }
}

void StrikePainter::ready(QSize size, const sc::Scene &scene, const SparksStrikeTier &tier, const StrikeColors &colors)
{
    if (size.isEmpty())
        return;
    if (tier.chargeMs <= kWarmLeadMs || scene.bolts.isEmpty()) {
        prepare(size, scene, tier, colors);
        return;
    }
    reset(size, colors);
    const cosmetics::LightningColors lc{colors.core, colors.glow, colors.mid};
    for (qsizetype b = 0; b < scene.bolts.size(); ++b)
        wholeBolt(scene, int(b), lc);
    if (tier.index >= 2)
        chargeGlow();
    // The sparks' sprites are small, but the first one loads the icon font.
    for (const sc::Particle &particle : scene.particles)
        glyph(particle.kind, particleColor(particle.kind), kAlphaSteps);
    // The flickers' strokes are made where a frame first draws them.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    m_readying = true;
    for (const auto &flicker : scene.flickers)
        paint(p, size, scene, tier, flicker.startMs + 1, 1, colors);
    m_readying = false;
}

void StrikePainter::prepare(QSize size, const sc::Scene &scene, const SparksStrikeTier &tier,
                            const StrikeColors &colors)
{
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    const double T = tier.chargeMs;
    // The moments at which every picture of the strike is first needed.
    for (double ms : {T - 100, T + 60 + sc::kGrowMs, T + kImpactLeadMs, T + 1250 + 380})
        paint(p, size, scene, tier, ms, 1, colors);
    for (const auto &bolt : scene.bolts)
        paint(p, size, scene, tier, bolt.startMs + sc::kGrowMs + 1, 1, colors);
    for (const auto &flicker : scene.flickers)
        paint(p, size, scene, tier, flicker.startMs + 1, 1, colors);
    makeRings(tier, colors, std::numeric_limits<int>::max());
    for (int step = 1; step <= kAlphaSteps; ++step) {
        for (int kind = 0; kind <= sc::Particle::Gold; ++kind) {
            const QColor color = kind == 0 ? colors.pack : kind == 1 ? colors.core : QColor::fromRgba(kSparksGold);
            glyph(kind, color, step);
            softDot(color);
        }
    }
}

void StrikePainter::paint(QPainter &painter, QSize size, const sc::Scene &scene, const SparksStrikeTier &tier,
                          double ms, double presence, const StrikeColors &colors)
{
    if (ms < 0 || size.isEmpty())
        return;
    reset(size, colors);
    const double p = std::clamp(presence, 0.0, 1.0);
    const double w = size.width();
    const double h = size.height();
    const QPointF impact(w / 2, sc::kImpact.y() * h);
    const double T = tier.chargeMs;
    const double before = painter.opacity();
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    const cosmetics::LightningColors lc{colors.core, colors.glow, colors.mid};
    // Ahead of the bolts (the charge of the upper tiers), one picture a frame of what the strike
    // draws, so that no frame of the strike itself has to make them.
    if (!m_readying && !scene.bolts.isEmpty() && ms < scene.bolts.first().startMs - kWarmLeadMs)
        makeAhead(scene, tier, colors, lc);
    const double x = ms - (T + kImpactLeadMs);
    // The scorched ground and its glow on the top tier.
    if (tier.afterglow && x >= 0 && x < kAfterglowMs) {
        const double k = (1 - x / kAfterglowMs) * p;
        const double s = 0.8 + 0.2 * std::sin(x / 90);
        const QImage &mark = scorch();
        composite(painter, mark, impact, mark.width() / 2.0, mark.height() / 2.0, 0.75 * k);
        composite(painter, afterGold(), impact, 0.11 * w, 0.0175 * h, 0.8 * k * s);
    }

    // Every glow about the impact point (the charge, the blooms' flashes and glows, the impact's
    // own glow) is laid on the glow layer, and the layer on the window once.
    QPainter layer(&m_layer);
    beginGlows(layer);
    // The sky flickers' glows (their strokes go over the layer).
    for (const sc::Flicker &f : scene.flickers) {
        const double b = flickerAlpha(ms - f.startMs) * f.strength * p;
        if (b <= 0)
            continue;
        layGlow(layer, flickerGlow(), QPointF(w / 2 + f.x * h, 0.08 * h), 0.6 * h, b);
    }
    if (tier.index >= 2) {
        const double c = ms - (T + 60 - kChargeMs);
        if (c >= 0 && ms <= T + kImpactLeadMs) {
            const double v = std::clamp(c / kChargeMs, 0.0, 1.0);
            const double r = h * (0.06 + 0.06 * v);
            layGlow(layer, chargeGlow(), impact, r, 0.45 * v * p);
        }
    }
    // The flashes of every bloom of the frame (the strike's, its re-flashes' and the secondary
    // bolts'), one colour over the whole window: laid on as one fill of their combined alpha, on
    // the window under the layer unless a glow lies under them, so the layer goes on only where
    // its glows are.
    double unlit = 1 - bloomFlash(tier, x, 1, p);
    for (int j = 1; j <= tier.restrikes; ++j)
        unlit *= 1 - bloomFlash(tier, x - kRestrikeMs * j, 0.75, p);
    for (qsizetype b = 1; b < scene.bolts.size(); ++b)
        unlit *= 1 - bloomFlash(tier, ms - (scene.bolts[b].startMs + sc::kGrowMs), 0.5, p);
    if (1 - unlit > 0.002 && m_layerDirty.isEmpty()) {
        m_flash = 1 - unlit;
    } else if (1 - unlit > 0.002) {
        layer.setOpacity(1);
        cosmetics::fillBanded(layer, layerArea(), withAlpha(colors.core, 1 - unlit));
        touch(layerArea());
    }
    if (x >= 0) {
        bloom(layer, tier, x, 1, p);
        if (x < kImpactGlowMs) {
            const double r = h * (0.1 + 0.08 * x / kImpactGlowMs) * (1 + 0.25 * tier.index);
            layGlow(layer, impactGlow(), impact, r, 0.55 * (1 - x / kImpactGlowMs) * p);
        }
        // The rings' soft halos, 3 x a ring's width, from their pictures on the layer's grid; the
        // layer's scaling softens them.
        const QColor ringColor = ringColorOf(tier, colors);
        layer.setOpacity(1);
        for (const Ring &ring : ringsOf(tier.index)) {
            const double f = (x - ring.delayMs) / tier.ringMs;
            const double halo = 0.35 * (1 - f) * p;
            if (f < 0 || f > 1 || halo <= 0.002)
                continue;
            const double g = w * tier.ringSpread * easeOutCubic(f) + kRingLead;
            m_ringHalos.lay(layer, g, ring.width, ringColor, halo);
            const QRectF box = ringBox(impact, g);
            const double reach = 1.5 * ring.width + 2 * kGlowScale;
            touch(box.adjusted(-reach, -reach, reach, reach));
        }
        for (int j = 1; j <= tier.restrikes; ++j)
            bloom(layer, tier, x - kRestrikeMs * j, 0.75, p);
    }
    for (qsizetype b = 1; b < scene.bolts.size(); ++b)
        bloom(layer, tier, ms - (scene.bolts[b].startMs + sc::kGrowMs), 0.5, p);
    // The particles' soft glows, where the layer is laid on anyway.
    placeParticles(scene, ms, p);
    if (!m_layerDirty.isEmpty())
        particleGlows(layer, true);
    layer.end();
    painter.setOpacity(before);
    endGlows(painter);
    for (qsizetype i = 0; i < scene.flickers.size(); ++i) {
        const sc::Flicker &f = scene.flickers[i];
        const double b = flickerAlpha(ms - f.startMs) * f.strength * p;
        if (b <= 0)
            continue;
        const quint64 key = keyOf(FlickerPath, (quint64(scene.tier) << 16) | quint64(i));
        m_strokes.paint(painter, key, pixels(key, f.path), lc, 0.75 * b, 1, 0.4);
    }

    if (x >= 0) {
        const QColor ringColor = ringColorOf(tier, colors);
        painter.setOpacity(before);
        for (const Ring &ring : ringsOf(tier.index)) {
            const double f = (x - ring.delayMs) / tier.ringMs;
            if (f < 0 || f > 1)
                continue;
            // Over its halo on the glow layer, the sharp ring as outlines a pixel wide side by
            // side (a wider pen's outline would be rasterised in pieces handed to the engine's
            // thread pool), laid on from its pictures.
            m_rings.lay(painter, w * tier.ringSpread * easeOutCubic(f) + kRingLead, ring.width, ringColor,
                        0.95 * (1 - f) * p);
        }
    }
    painter.setOpacity(before);
    strokes(painter, scene, ms, p, tier);
    painter.setOpacity(before);
    particleGlows(painter, false);
    particleGlyphs(painter);
    painter.restore();
}

} // namespace sparks
