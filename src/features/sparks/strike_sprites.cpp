// The strike painter's sprites: the radial glows, the sparks' soft glows and tinted sprites, the
// scorch, each made once per size and colour; and which of them a charge frame makes next.
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

#include "core/sparks/sparks_strike.h"
#include "core/sparks/strike_scene.h"
#include "features/sparks/strike_art.h"
#include "features/sparks/strike_painter.h"
#include "kit/controls/buttons/glyph.h"

namespace sparks {

using namespace strike_art;

// Builds its keys as glyph() does: the step in the low 8 bits, the colour mixed with the kind
// above them. Change one and the other has to follow, or this counts nothing. Step 0 is looked up
// too, though makeImpactPicture() makes steps 1 to 8 only.
int StrikePainter::glyphSprites(int kind, QColor color) const
{
    int n = 0;
    const quint64 base = quint64(quint32(kind) ^ color.rgba()) << 8;
    for (int step = 0; step <= kAlphaSteps; ++step)
        n += m_glyphs.contains(base | quint64(step)) ? 1 : 0;
    return n;
}

// On a hit the stops are ignored, so whatever can change them must be in the key or must empty
// m_sprites. The reference points into the hash: use it before the next insert, which may move the
// entries.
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

// Shares m_sprites with the radial glows; the SoftDot part of the key keeps the two apart. The
// colour is in the key, so kinds of one colour share a dot.
const QImage &StrikePainter::softDot(QColor color)
{
    const quint64 key = keyOf(SoftDot, color.rgba());
    if (auto it = m_sprites.constFind(key); it != m_sprites.cend())
        return *it;
    // A circle of radius 0.55 m blurred with sigma 0.45 m, made at m = the glyph's size.
    const double radius = 0.55 * kGlyphPx;
    // With a 48 px glyph the radius is 26.4 and sigma 21.6, so the side is ceil(2 * (26.4 + 43.2))
    // = 140 px.
    const double sigma = 0.45 * kGlyphPx;
    // Past twice sigma the dot is under 2 % of its middle: nothing there to lay on.
    const int side = int(std::ceil(2 * (radius + 2 * sigma)));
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

// A null m_scorch means not made yet. The ellipse follows m_size, so a new size needs the picture
// set back to null. At 1000 x 800 the radii are 180 and 20 px, plus three sigmas on each side for
// the blur to run out in.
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
    // The painter has to let go of the image before the blur works on its pixels.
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

// A kind that is neither PackColor nor CoreColor comes out gold.
QColor StrikePainter::particleColor(int kind) const
{
    return kind == scene::Particle::PackColor   ? m_colors.pack
           : kind == scene::Particle::CoreColor ? m_colors.core
                                                : QColor::fromRgba(kSparksGold);
}

const QImage &StrikePainter::flickerGlow()
{
    const QColor c = m_colors.glow;
    return radial(keyOf(FlickerGlow, 0), {{0, withAlpha(c, 0.34)}, {0.45, withAlpha(c, 0.1)}, {1, withAlpha(c, 0)}});
}

const QImage &StrikePainter::chargeGlow()
{
    return radial(keyOf(ChargeGlow, 0), {{0, withAlpha(m_colors.glow, 1)}, {1, withAlpha(m_colors.glow, 0)}});
}

const QImage &StrikePainter::impactGlow()
{
    return radial(keyOf(ImpactGlow, 0), {{0, withAlpha(m_colors.pack, 1)}, {1, withAlpha(m_colors.pack, 0)}});
}

// The tier's index is in the key because its bloom shapes the stops. A bloom of 1 gives alphas
// 0.85 and 0.35; a bloom of 2 gives 0.9775 and 0.7, where the second reaches its cap.
const QImage &StrikePainter::bloomGlow(const SparksStrikeTier &tier)
{
    const double B = tier.bloom;
    return radial(keyOf(BloomGlow, quint64(tier.index)),
                  {{0, withAlpha(m_colors.core, std::min(1.0, 0.85 * (0.85 + 0.15 * B)))},
                   {0.35, withAlpha(m_colors.glow, std::min(0.7, 0.35 * B))},
                   {1, withAlpha(m_colors.glow, 0)}});
}

const QImage &StrikePainter::afterGold()
{
    // The middle stop is 0.45 / 0.8 = 0.5625, so that a glow laid on at opacity 0.8 shows 0.45
    // there.
    return radial(keyOf(AfterGold, 0), {{0, QColor::fromRgba(kSparksGold)},
                                        {0.5, withAlpha(m_colors.pack, 0.45 / 0.8)},
                                        {1, withAlpha(m_colors.pack, 0)}});
}

bool StrikePainter::makeImpactPicture(const scene::Scene &shown, const SparksStrikeTier &tier)
{
    // Calls a getter and sees from pictures() whether it had to make anything. This works only
    // while pictures() counts every cache the getters below fill.
    const auto made = [this](auto make) {
        const int before = pictures();
        make();
        return pictures() > before;
    };
    // The || stops at the first getter that made something, so one call makes one glow and the
    // next call goes on from there.
    if (made([&] { bloomGlow(tier); }) || made([&] { impactGlow(); }))
        return true;
    if (tier.afterglow && (made([&] { scorch(); }) || made([&] { afterGold(); })))
        return true;
    // The sparks' kinds this scene has: a glow and a sprite per alpha step each.
    bool kinds[scene::Particle::Gold + 1] = {};
    // The kind is used as an index, so it must lie between 0 and Gold.
    for (const scene::Particle &particle : shown.particles)
        kinds[particle.kind] = true;
    for (int kind = 0; kind <= scene::Particle::Gold; ++kind) {
        if (!kinds[kind])
            continue;
        const QColor color = particleColor(kind);
        if (made([&] { softDot(color); }))
            return true;
        // A sprite is small: all of a kind's steps in one frame.
        if (made([&] {
                // Step 0 would be fully transparent, so it isn't made.
                for (int step = 1; step <= kAlphaSteps; ++step)
                    glyph(kind, color, step);
            }))
            return true;
    }
    return false;
}

} // namespace sparks
