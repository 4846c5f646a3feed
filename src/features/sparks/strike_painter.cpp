#include "features/sparks/strike_painter.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "core/sparks/supporter_levels.h"
#include "core/theme/theme_palette.h"
#include "core/voice_view/bubble_curves.h"
#include "kit/controls/buttons/glyph.h"

namespace sparks {

namespace {

using namespace voice_view::curves;
namespace sc = sparks::scene;

constexpr int kSpriteRadius = 256;    // px of the cached radial pictures, scaled when drawn
constexpr double kImpactLeadMs = 260; // the main bolt lands this long after the charge
constexpr double kRestrikeMs = 270;
constexpr double kFlickerMs = 230;
constexpr double kChargeMs = 520;
constexpr double kAfterglowMs = 1900;
constexpr double kImpactGlowMs = 600;
constexpr double kScorchSigma = 10;
constexpr double kShakeReach = 40; // px: the strike and its re-flashes together shake less

// Keys of the cached pictures: what they show in the top byte, the rest tells them apart.
enum Picture : quint64 {
    BoltPath = 1,
    FlickerPath = 2,
    FlickerGlow = 3,
    ChargeGlow = 4,
    AfterGold = 5,
    ImpactGlow = 6,
    BloomGlow = 7,
    SoftDot = 8,
};
constexpr quint64 keyOf(Picture what, quint64 rest)
{
    return (quint64(what) << 56) | (rest & ((quint64(1) << 56) - 1));
}
// A bolt's pictures: its whole grown picture (branch -2), its own path (-1), a branch's path.
constexpr quint64 boltKey(int tier, int bolt, int branch)
{
    return keyOf(BoltPath, (quint64(tier) << 32) | (quint64(bolt) << 16) | quint64(branch + 2));
}

QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0)));
    return c;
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

// An ellipse's outline `width` wide as one-pixel outlines `gap` px apart.
void stackedRing(QPainter &painter, const QRectF &box, double width, double gap, const QColor &ink)
{
    painter.setPen(QPen(ink, 1));
    const int lines = std::max(1, int(std::ceil(width / gap)));
    for (int i = 0; i < lines; ++i) {
        const double d = (i - (lines - 1) / 2.0) * gap;
        painter.drawEllipse(box.adjusted(-d, -d, d, d));
    }
}

// Draws a cached radial picture as an ellipse of radii rx, ry about `centre`.
void composite(QPainter &painter, const QImage &sprite, QPointF centre, double rx, double ry, double opacity)
{
    if (opacity <= 0.002 || rx <= 0 || ry <= 0)
        return;
    painter.setOpacity(std::min(1.0, opacity));
    cosmetics::layBanded(painter, QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), sprite);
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
}

int StrikePainter::pictures() const
{
    return m_strokes.pictures() + int(m_sprites.size()) + int(m_glyphs.size()) + int(m_wholes.size()) +
           (m_scorch.isNull() ? 0 : 1);
}

int StrikePainter::glyphSprites(int kind, QColor color) const
{
    int n = 0;
    const quint64 base = quint64(quint32(kind) ^ color.rgba()) << 8;
    for (int step = 0; step <= kAlphaSteps; ++step)
        n += m_glyphs.contains(base | quint64(step)) ? 1 : 0;
    return n;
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

const QImage &StrikePainter::radial(quint64 key, const QList<std::pair<double, QColor>> &stops)
{
    if (auto it = m_sprites.constFind(key); it != m_sprites.cend())
        return *it;
    QImage image(2 * kSpriteRadius, 2 * kSpriteRadius, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QRadialGradient gradient(QPointF(kSpriteRadius, kSpriteRadius), kSpriteRadius);
    for (const auto &[at, color] : stops)
        gradient.setColorAt(at, color);
    p.setPen(Qt::NoPen);
    p.setBrush(gradient);
    p.drawEllipse(QPointF(kSpriteRadius, kSpriteRadius), kSpriteRadius, kSpriteRadius);
    p.end();
    return *m_sprites.insert(key, std::move(image));
}

const QImage &StrikePainter::softDot(QColor color)
{
    const quint64 key = keyOf(SoftDot, color.rgba());
    if (auto it = m_sprites.constFind(key); it != m_sprites.cend())
        return *it;
    // A circle of radius 0.55 m blurred with sigma 0.45 m, made at m = the glyph's size.
    const double radius = 0.55 * kGlyphPx;
    const double sigma = 0.45 * kGlyphPx;
    const int side = int(std::ceil(2 * (radius + 3 * sigma)));
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(color, 1));
    p.drawEllipse(QPointF(side / 2.0, side / 2.0), radius, radius);
    p.end();
    cosmetics::blurImage(image, sigma);
    return *m_sprites.insert(key, std::move(image));
}

const QImage &StrikePainter::scorch()
{
    if (!m_scorch.isNull())
        return m_scorch;
    const double rx = 0.18 * m_size.width();
    const double ry = 0.025 * m_size.height();
    const double margin = 3 * kScorchSigma;
    QImage image(int(std::ceil(2 * (rx + margin))), int(std::ceil(2 * (ry + margin))),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(m_colors.shadow, 1));
    p.drawEllipse(QPointF(image.width() / 2.0, image.height() / 2.0), rx, ry);
    p.end();
    cosmetics::blurImage(image, kScorchSigma);
    m_scorch = std::move(image);
    return m_scorch;
}

const QImage &StrikePainter::glyph(int kind, QColor color, int step)
{
    const quint64 key = (quint64(quint32(kind) ^ color.rgba()) << 8) | quint64(step);
    if (auto it = m_glyphs.constFind(key); it != m_glyphs.cend())
        return *it;
    const int side = int(kGlyphPx);
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = withAlpha(color, double(step) / kAlphaSteps);
    glyph::paintIconOrSpark(&p, QRectF(0, 0, side, side), glyphs::autoAwesome, kGlyphPx, tint);
    // The installed spark keeps its own colours: tint its shape to the particle's.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), tint);
    p.end();
    return *m_glyphs.insert(key, std::move(image));
}

void StrikePainter::bloom(QPainter &painter, const SparksStrikeTier &tier, double a, double strength, double presence)
{
    if (a < 0)
        return;
    const double B = tier.bloom;
    const double w = m_size.width();
    const double h = m_size.height();
    const double flashMs = (0.7 + 0.3 * B) * 70;
    if (a < flashMs) {
        painter.setOpacity(1);
        // Past the edges by the most the shake moves the layer.
        cosmetics::fillBanded(painter, QRectF(-kShakeReach, -kShakeReach, w + 2 * kShakeReach, h + 2 * kShakeReach),
                              withAlpha(m_colors.core, 0.08 * B * strength * (1 - a / flashMs) * presence));
    }
    const double G = (0.8 + 0.2 * B) * 240;
    if (a < G) {
        const double u = a / G;
        const double f = (1 - u) * (1 - u);
        const double R = h * (0.32 + 0.28 * easeOut(u)) * (1 + 0.3 * (B - 1)) * strength;
        const QImage &sprite = radial(keyOf(BloomGlow, quint64(tier.index)),
                                      {{0, withAlpha(m_colors.core, std::min(1.0, 0.85 * (0.85 + 0.15 * B)))},
                                       {0.35, withAlpha(m_colors.glow, std::min(0.7, 0.35 * B))},
                                       {1, withAlpha(m_colors.glow, 0)}});
        composite(painter, sprite, QPointF(w / 2, sc::kImpact.y() * h), R, R, f * presence);
    }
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
            cosmetics::layBanded(painter, QRectF(whole.origin, whole.image.size()), whole.image);
            continue;
        }
        painter.setOpacity(1);
        growing(painter, scene, int(b), lc, alpha, g);
    }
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
    Whole whole;
    whole.origin = box.topLeft();
    whole.image = QImage(box.size(), QImage::Format_ARGB32_Premultiplied);
    whole.image.fill(Qt::transparent);
    QPainter p(&whole.image);
    p.translate(-box.topLeft());
    growing(p, scene, b, lc, 1, 1);
    p.end();
    return *m_wholes.insert(key, std::move(whole));
}

void StrikePainter::particles(QPainter &painter, const sc::Scene &scene, double ms, double presence,
                              const SparksStrikeTier &)
{
    const double w = m_size.width();
    const double h = m_size.height();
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
        const QColor color = particle.kind == sc::Particle::PackColor   ? m_colors.pack
                             : particle.kind == sc::Particle::CoreColor ? m_colors.core
                                                                        : QColor::fromRgba(kSparksGold);
        const QImage &dot = softDot(color);
        const double scale = m / kGlyphPx;
        composite(painter, dot, state.at, dot.width() * scale / 2, dot.height() * scale / 2, 0.45 * a);
        const int step = int(std::lround(std::clamp(a, 0.0, 1.0) * kAlphaSteps));
        if (step == 0)
            continue;
        const QImage &sprite = glyph(particle.kind, color, step);
        painter.save();
        painter.setOpacity(1);
        painter.translate(state.at);
        painter.rotate(0.35 * std::sin(particle.phase + 3 * tau) * 180 / M_PI);
        painter.scale(scale, scale);
        painter.drawImage(QPointF(-kGlyphPx / 2, -kGlyphPx / 2), sprite);
        painter.restore();
    }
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

    // Sky flickers.
    for (qsizetype i = 0; i < scene.flickers.size(); ++i) {
        const sc::Flicker &f = scene.flickers[i];
        const double age = ms - f.startMs;
        double a = 0;
        if (age >= 0 && age <= kFlickerMs) {
            if (age < 55)
                a = 1 - 0.6 * age / 55;
            else if (age < 90)
                a = 0.2;
            else
                a = 0.85 * (1 - (age - 90) / 140);
        }
        const double b = a * f.strength * p;
        if (b <= 0)
            continue;
        const QImage &sky = radial(
            keyOf(FlickerGlow, 0),
            {{0, withAlpha(colors.glow, 0.34)}, {0.45, withAlpha(colors.glow, 0.1)}, {1, withAlpha(colors.glow, 0)}});
        composite(painter, sky, QPointF(w / 2 + f.x * h, 0.08 * h), 0.6 * h, 0.6 * h, b);
        painter.setOpacity(before);
        const quint64 key = keyOf(FlickerPath, (quint64(scene.tier) << 16) | quint64(i));
        m_strokes.paint(painter, key, pixels(key, f.path), lc, 0.75 * b, 1, 0.4);
    }

    // The charge gathering at the impact point.
    if (tier.index >= 2) {
        const double c = ms - (T + 60 - kChargeMs);
        if (c >= 0 && ms <= T + kImpactLeadMs) {
            const double v = std::clamp(c / kChargeMs, 0.0, 1.0);
            const double r = h * (0.06 + 0.06 * v);
            const QImage &sprite =
                radial(keyOf(ChargeGlow, 0), {{0, withAlpha(colors.glow, 1)}, {1, withAlpha(colors.glow, 0)}});
            composite(painter, sprite, impact, r, r, 0.45 * v * p);
        }
    }

    const double x = ms - (T + kImpactLeadMs);
    // The scorched ground and its glow on the top tier.
    if (tier.afterglow && x >= 0 && x < kAfterglowMs) {
        const double k = (1 - x / kAfterglowMs) * p;
        const double s = 0.8 + 0.2 * std::sin(x / 90);
        const QImage &mark = scorch();
        composite(painter, mark, impact, mark.width() / 2.0, mark.height() / 2.0, 0.75 * k);
        const QImage &gold = radial(keyOf(AfterGold, 0), {{0, QColor::fromRgba(kSparksGold)},
                                                          {0.5, withAlpha(colors.pack, 0.45 / 0.8)},
                                                          {1, withAlpha(colors.pack, 0)}});
        composite(painter, gold, impact, 0.11 * w, 0.0175 * h, 0.8 * k * s);
    }

    if (x >= 0) {
        bloom(painter, tier, x, 1, p);
        if (x < kImpactGlowMs) {
            const double r = h * (0.1 + 0.08 * x / kImpactGlowMs) * (1 + 0.25 * tier.index);
            const QImage &sprite =
                radial(keyOf(ImpactGlow, 0), {{0, withAlpha(colors.pack, 1)}, {1, withAlpha(colors.pack, 0)}});
            composite(painter, sprite, impact, r, r, 0.55 * (1 - x / kImpactGlowMs) * p);
        }
        const QColor ringColor = tier.afterglow ? QColor::fromRgba(kSparksGold) : colors.pack;
        painter.setOpacity(before);
        painter.setBrush(Qt::NoBrush);
        for (const Ring &ring : ringsOf(tier.index)) {
            const double f = (x - ring.delayMs) / tier.ringMs;
            if (f < 0 || f > 1)
                continue;
            const double g = w * tier.ringSpread * easeOutCubic(f) + 8;
            const QRectF box(impact.x() - g, impact.y() - 0.17 * g, 2 * g, 0.34 * g);
            // A soft halo, then the sharp ring, each as outlines a pixel wide side by side (a wider
            // pen's outline would be rasterised in pieces handed to the engine's thread pool).
            const double halo = 0.35 * (1 - f) * p;
            stackedRing(painter, box, 3 * ring.width, 3, withAlpha(ringColor, 0.6 * halo));
            stackedRing(painter, box, ring.width, 1, withAlpha(ringColor, 0.95 * (1 - f) * p));
        }
        for (int j = 1; j <= tier.restrikes; ++j)
            bloom(painter, tier, x - kRestrikeMs * j, 0.75, p);
    }
    for (qsizetype b = 1; b < scene.bolts.size(); ++b)
        bloom(painter, tier, ms - (scene.bolts[b].startMs + sc::kGrowMs), 0.5, p);
    painter.setOpacity(before);

    strokes(painter, scene, ms, p, tier);
    painter.setOpacity(before);
    particles(painter, scene, ms, p, tier);
    painter.restore();
}

} // namespace sparks
