// The bubble chart's effects as VoiceBubblePainter lays them: shockwaves and ribbons behind the
// swung weapons, the weapons, then sparks, daze stars and combo labels, from the pictures it
// keeps of them.
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_curves.h"
#include "core/voice_view/bubble_weapons.h"
#include "features/voice/voice_bubble_painter.h"
#include "features/voice/voice_paint_bands.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"

namespace {

constexpr double kEffectPi = std::numbers::pi;
constexpr double kEffectDeg = 180 / kEffectPi;
// Weapon art is made at lengths a quarter longer each step from the first (and drawn shorter by
// its placement): a swing's changing length reuses a few pictures.
constexpr double kWeaponFirst = 24;
constexpr double kWeaponRatio = 1.25;
// The shockwaves' glow: a ring's blur (points), made once at kShockRadius with a width of
// kShockWidth and scaled to each wave (most waves are smaller: the picture is mostly shrunk, and
// sampled by the nearest pixel, which a blur this soft does not show).
constexpr double kShockGlowSigma = 7.0 * 8 / 3;
constexpr double kShockRadius = 256;
constexpr double kShockWidth = 32;
// The ribbons' glow: a stroke 7 wide blurred by this much (points).
constexpr double kRibbonGlowSigma = 4.0;
// Sprites are laid from pictures made at whole pixels across and at turns of a circle in this many
// steps, at most kMaxSizedSprites of them per shape and colour. A shape looks the same turned by
// a share of a circle (a squashed disc by half, a five-pointed star by a fifth): its turns are
// kept modulo that share.
constexpr int kSpriteTurns = 40;
constexpr std::size_t kMaxSizedSprites = 512;
constexpr std::size_t kMaxSprites = 64;
constexpr std::size_t kMaxWeapons = 96;

// How long the kit's held weapon is, in avatar boxes, and where its grip sits (the bottom centre of
// its placement at rest, tilted 28 degrees): the art is turned upright from there.
double heldLength(const QString &id)
{
    if (id == QLatin1String("dagger") || id == QLatin1String("wrench"))
        return 0.56;
    if (id == QLatin1String("spear") || id == QLatin1String("trident") || id == QLatin1String("crystal_staff"))
        return 1.12;
    return 0.86;
}

// `image`, a ring clear inside `inner` (points), laid on the square of half side `half` about `c`:
// in bands of rows, each cut to the ring's two pieces across it where the band crosses its clear
// middle.
void layRing(QPainter &p, QPointF c, double half, double inner, const QImage &image, qreal dpr)
{
    const QRectF target(c.x() - half, c.y() - half, 2 * half, 2 * half);
    const double band = voice_paint::kPaintBand / dpr;
    for (double top = target.top(); top < target.bottom(); top += band) {
        const double bottom = std::min(top + band, target.bottom());
        // The farthest row of the band from the centre decides how much of the middle is clear.
        const double far = std::max(std::abs(top - c.y()), std::abs(bottom - c.y()));
        const double clear = far < inner ? std::sqrt(inner * inner - far * far) : 0;
        const auto piece = [&](double left, double right) {
            if (right <= left)
                return;
            p.save();
            p.setClipRect(QRectF(left, top, right - left, bottom - top), Qt::IntersectClip);
            p.drawImage(target, image);
            p.restore();
        };
        if (clear < 1) {
            piece(target.left(), target.right());
        } else {
            piece(target.left(), c.x() - clear);
            piece(c.x() + clear, target.right());
        }
    }
}

} // namespace

const VoiceBubblePainter::WeaponArt &VoiceBubblePainter::weaponArt(const QString &weapon, double length, qreal dpr)
{
    const int step =
        std::max(0, int(std::ceil(std::log(std::max(length, 1.0) / kWeaponFirst) / std::log(kWeaponRatio) - 1e-9)));
    const auto key = std::make_tuple(weapon, step, int(std::lround(dpr * 100)));
    auto it = m_weapons.find(key);
    if (it != m_weapons.end())
        return it->second;
    if (m_weapons.size() >= kMaxWeapons)
        m_weapons.clear();
    const double side = kWeaponFirst * std::pow(kWeaponRatio, step);
    QImage art = clearArt(QSizeF(side, side), dpr);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    // Upright, its grip on the box's vertical centre line 84 % down, reaching to the top.
    const double box = 0.84 * side / heldLength(weapon);
    p.translate(side / 2, 0.84 * side);
    p.rotate(-28);
    p.translate(-0.98 * box, -1.04 * box);
    if (!hat_art::paintWeapon(&p, QRectF(0, 0, box, box), weapon, false)) {
        // A weapon the art does not know: a plain blade.
        p.resetTransform();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFFC9D1D9));
        p.drawRoundedRect(QRectF(side * 0.46, side * 0.05, side * 0.08, side * 0.79), 2, 2);
    }
    p.end();
    // Cut to the inked pixels: most of the square is clear, and every pixel of the turned box
    // would be sampled each frame.
    int left = art.width(), top = art.height(), right = -1, bottom = -1;
    for (int y = 0; y < art.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(art.constScanLine(y));
        for (int x = 0; x < art.width(); ++x)
            if (line[x]) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    WeaponArt cut;
    cut.side = side;
    if (right >= left) {
        const QRect inked =
            QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).intersected(art.rect());
        cut.art = art.copy(inked);
        cut.offset = inked.topLeft();
    }
    return m_weapons.emplace(key, cut).first->second;
}

const VoiceBubblePainter::Sprite &VoiceBubblePainter::sprite(Shape shape, QRgb rgb)
{
    const quint64 key = (quint64(shape) << 32) | rgb;
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return it->second;
    if (m_sprites.size() >= kMaxSprites)
        m_sprites.clear();
    // Drawn once per size, its radius half the side, in the colour, fully opaque; frames place it
    // and set the opacity.
    Sprite sprite;
    sprite.shape = shape;
    for (int level = 0; level < 3; ++level) {
        const int side = 64 >> level;
        const double r = side / 2.0;
        QImage art(side, side, QImage::Format_ARGB32_Premultiplied);
        art.fill(Qt::transparent);
        QPainter sp(&art);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.setPen(Qt::NoPen);
        sp.setBrush(QColor::fromRgb(rgb));
        if (shape == Shape::star4)
            voice_paint::star4(sp, QPointF(r, r), r);
        else if (shape == Shape::star5)
            voice_paint::star5(sp, QPointF(r, r), r, 0);
        else
            sp.drawEllipse(QPointF(r, r), r * 31.5 / 32, r * 31.5 / 32);
        sp.end();
        sprite.levels[level] = art;
    }
    return m_sprites.emplace(key, std::move(sprite)).first->second;
}

void VoiceBubblePainter::putSprite(QPainter &p, const Sprite &art, QPointF c, double r, double turn, double alpha,
                                   qreal dpr, double squash)
{
    if (r <= 0 || alpha <= 0)
        return;
    // Laid as it is, at whole pixels, from the picture of its size in whole pixels across, its turn
    // in steps of kSpriteTurns a circle and its squash in hundredths: made once from the nearest
    // drawn size at least as wide (bilinear sampling stays sharp down to half a size) and kept.
    const int across = std::clamp(int(std::lround(2 * r * dpr)), 1, 255);
    const int turns =
        (int(std::lround(turn / (2 * kEffectPi) * kSpriteTurns)) % kSpriteTurns + kSpriteTurns) % kSpriteTurns;
    const int squashed = std::clamp(int(std::lround(squash * 100)), 1, 100);
    const int period = art.shape == Shape::star5   ? kSpriteTurns / 5
                       : art.shape == Shape::star4 ? kSpriteTurns / 4
                       : squashed < 100            ? kSpriteTurns / 2
                                                   : 1;
    const int key = across | ((turns % period) << 8) | (squashed << 16);
    auto &sized = art.sized;
    auto it = sized.find(key);
    if (it == sized.end()) {
        if (sized.size() >= kMaxSizedSprites)
            sized.clear();
        int level = 0;
        while (level < 2 && (64 >> (level + 1)) >= across)
            ++level;
        const QImage &image = art.levels[level];
        const int side = across + 2;
        QImage made(side, side, QImage::Format_ARGB32_Premultiplied);
        made.fill(Qt::transparent);
        QPainter sp(&made);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        sp.setRenderHint(QPainter::Antialiasing);
        sp.translate(side / 2.0, side / 2.0);
        sp.rotate(turns * 360.0 / kSpriteTurns);
        sp.scale(1, squashed / 100.0);
        sp.drawImage(QRectF(-across / 2.0, -across / 2.0, across, across), image);
        sp.end();
        made.setDevicePixelRatio(dpr);
        it = sized.emplace(key, std::move(made)).first;
    }
    const QImage &image = it->second;
    const double half = image.width() / (2 * dpr);
    p.setOpacity(std::min(alpha, 1.0));
    p.drawImage(QPointF(std::round((c.x() - half) * dpr) / dpr, std::round((c.y() - half) * dpr) / dpr), image);
    p.setOpacity(1);
}

const QImage &VoiceBubblePainter::shockPicture(QRgb rgb, qreal dpr)
{
    const auto it = m_shocks.find(rgb);
    if (it != m_shocks.end())
        return it->second;
    // The ring's box across its radius under a Gaussian: what blurring the ring's picture gives.
    const double reach = kShockRadius + kShockWidth / 2 + 3 * kShockGlowSigma;
    QImage art = clearArt(QSizeF(2 * reach, 2 * reach), dpr);
    QPainter g(&art);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient soft(QPointF(reach, reach), reach);
    constexpr int kStops = 32;
    const double k = 1 / (kShockGlowSigma * std::numbers::sqrt2);
    for (int i = 0; i <= kStops; ++i) {
        const double d = reach * i / kStops - kShockRadius;
        const double cover = 0.5 * (std::erf((d + kShockWidth / 2) * k) - std::erf((d - kShockWidth / 2) * k));
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(float(std::clamp(cover, 0.0, 1.0)));
        soft.setColorAt(double(i) / kStops, c);
    }
    g.setPen(Qt::NoPen);
    g.setBrush(soft);
    g.drawEllipse(QPointF(reach, reach), reach, reach);
    g.end();
    return m_shocks.emplace(rgb, std::move(art)).first->second;
}

const VoiceBubblePainter::ComboArt &VoiceBubblePainter::comboArt(const QString &text, bool big, qreal dpr)
{
    std::unordered_map<QString, ComboArt> &combos = m_combos[big ? 1 : 0];
    auto it = combos.find(text);
    if (it != combos.end() && it->second.art.devicePixelRatio() == dpr)
        return it->second;
    QFont font;
    font.setPixelSize(big ? 54 : 36);
    font.setWeight(QFont::Black);
    font.setItalic(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    const QFontMetricsF metrics(font);
    QPainterPath path;
    path.addText(QPointF(0, metrics.ascent()), font, text);
    const double pen = big ? 8 : 6;
    ComboArt combo;
    combo.width = metrics.horizontalAdvance(text);
    combo.height = metrics.height();
    combo.box = path.boundingRect().adjusted(-pen / 2 - 1, -pen / 2 - 1, pen / 2 + 1, pen / 2 + 1);
    combo.art = clearArt(combo.box.size(), dpr);
    QPainter p(&combo.art);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(-combo.box.topLeft());
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(0xFF2A0E00), pen, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(big ? 0xFFFF7A1A : 0xFFFFE066));
    p.drawPath(path);
    p.end();
    return combos.insert_or_assign(text, std::move(combo)).first->second;
}

void VoiceBubblePainter::paintBack(QPainter &p, const voice_view::BubbleChart &chart, qreal dpr)
{
    const auto ink = [](QRgb rgb, double alpha) {
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    for (const voice_view::Shockwave &w : chart.shockwaves()) {
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * voice_view::curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R < 1)
            continue;
        // The disc, faint (an edge without antialiasing is not seen), a piece a row in bands.
        const double band = voice_paint::kPaintBand / dpr;
        for (double top = w.center.y() - R; top < w.center.y() + R; top += band) {
            p.save();
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setClipRect(QRectF(w.center.x() - R - 1, top, 2 * R + 2, band), Qt::IntersectClip);
            p.setPen(Qt::NoPen);
            p.setBrush(ink(0xFFC58CFF, 0.12 * f));
            p.drawEllipse(w.center, R, R);
            p.restore();
        }
        voice_paint::thinRing(p, w.center, R, 5 * f + 1, ink(0xFF7FE3FF, 0.95 * f), dpr);
        voice_paint::thinRing(p, w.center, R - 4, 2, ink(0xFFFFFFFF, 0.9 * f), dpr);
    }
    // Their glow over them: the soft ring's picture scaled to the wave.
    for (const voice_view::Shockwave &w : chart.shockwaves()) {
        if (!m_blur)
            break;
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * voice_view::curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R < 1 || f <= 0)
            continue;
        const QImage &soft = shockPicture(0xFFC58CFF, dpr);
        const double k = R / kShockRadius;
        const double half = soft.width() / (2 * dpr) * k;
        // Clear inside: only the band's two pieces across the ring are laid.
        const double inner = std::max(0.0, (kShockRadius - kShockWidth / 2 - 3 * kShockGlowSigma) * k - 1);
        p.save();
        p.setOpacity(0.55 * f);
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.setRenderHint(QPainter::Antialiasing, false);
        layRing(p, w.center, half, inner, soft, dpr);
        p.restore();
    }

    // The ribbons' glow: thin copies of the tip's line across the blurred line's reach, each in the
    // blurred line's cover at its distance.
    for (const auto &ribbon : chart.ribbons()) {
        const auto &pts = ribbon->points;
        if (pts.size() < 2 || !ribbon->glow || !m_blur)
            continue;
        m_line.clear();
        for (const voice_view::RibbonPoint &pt : pts)
            m_line.push_back(pt.tip);
        const double k = 1 / (kRibbonGlowSigma * std::numbers::sqrt2);
        constexpr double kApart = 2.5;
        for (int i = -4; i <= 4; ++i) {
            const double d = i * kApart;
            const double cover = 0.5 * (std::erf((d + 3.5) * k) - std::erf((d - 3.5) * k));
            voice_paint::thinPolyline(p, m_line, kApart, ink(*ribbon->glow, 0.55 * ribbon->opacity * cover), dpr,
                                      m_scratch, d);
        }
    }

    // Each quad of a ribbon: white at the tip, fading to nothing towards the blade's inner point,
    // not antialiased: its edges meet the next quad's and, at the tip, lie under the glow; an
    // antialiased quad is a piece a pixel along its edges, handed to the raster engine's thread
    // pool, where one without is a piece a row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    for (const auto &ribbon : chart.ribbons()) {
        const auto &pts = ribbon->points;
        if (pts.size() < 2)
            continue;
        const auto inner = [&](const voice_view::RibbonPoint &pt, double m) {
            return pt.tip + (pt.inner - pt.tip) * m;
        };
        for (std::size_t i = 1; i < pts.size(); ++i) {
            const double m0 = std::clamp(1 - (chart.clock() - pts[i - 1].at) / ribbon->life, 0.0, 1.0);
            const double m1 = std::clamp(1 - (chart.clock() - pts[i].at) / ribbon->life, 0.0, 1.0);
            if (m0 <= 0 && m1 <= 0)
                continue;
            const QPointF quad[4] = {pts[i - 1].tip, pts[i].tip, inner(pts[i], m1), inner(pts[i - 1], m0)};
            const QPointF mid = (quad[0] + quad[1]) / 2;
            const QPointF far = (quad[2] + quad[3]) / 2;
            const QPointF axis = far - mid;
            if (axis.x() * axis.x() + axis.y() * axis.y() < 1e-6)
                continue;
            QLinearGradient ramp(mid, far);
            ramp.setColorAt(0, ink(0xFFFFFFFF, ribbon->opacity * (m0 + m1) / 2));
            ramp.setColorAt(1, ink(0xFFFFFFFF, 0));
            p.setBrush(ramp);
            p.drawPolygon(quad, 4);
        }
    }
    p.restore();
}

void VoiceBubblePainter::paintWeapons(QPainter &p, const voice_view::BubbleChart &chart, qreal dpr)
{
    // Three words of capture, so that the callback is held without a heap block.
    struct Frame
    {
        QPainter &p;
        const voice_view::BubbleChart &chart;
        qreal dpr;
    } frame{p, chart, dpr};
    chart.forEachAttack([this, &frame](const voice_view::BubbleAttack &a) {
        const voice_view::BubbleChart &chart = frame.chart;
        const qreal dpr = frame.dpr;
        const auto g = chart.weaponGeom(a);
        if (!g || !a.weapon)
            return;
        const double length = g->length * voice_view::variantScale(a.weapon);
        const WeaponArt &art = weaponArt(*a.weapon, length, dpr);
        if (art.art.isNull())
            return;
        const double side = art.side;
        QTransform place;
        place.translate(g->hand.x(), g->hand.y());
        place.rotate((g->angle + kEffectPi / 2) * kEffectDeg);
        const double s = length / side;
        place.scale(s, s);
        place.translate(-side / 2, -0.84 * side);
        voice_paint::layPlaced(frame.p, place, QRectF(QPointF(art.offset) / dpr, QSizeF(art.art.size()) / dpr), art.art,
                               dpr);
    });
}

void VoiceBubblePainter::paintSparks(QPainter &p, QSize size, const voice_view::BubbleChart &chart, qreal dpr)
{
    p.setBrush(Qt::NoBrush);
    for (const voice_view::HitSpark &s : chart.sparks()) {
        const double prog = s.life > 0 ? s.age / s.life : 1;
        const double a = std::clamp(1 - prog, 0.0, 1.0);
        if (a <= 0)
            continue;
        // The round sprite is a disc of 31.5 in 32.
        switch (s.kind) {
        case voice_view::HitSparkKind::ember: {
            const Sprite &disc = sprite(Shape::disc, s.color);
            putSprite(p, disc, s.pos, 2.4 * s.size, 0, 0.35 * a, dpr);
            putSprite(p, disc, s.pos, s.size * (0.6 + 0.4 * a), 0, a, dpr);
            break;
        }
        case voice_view::HitSparkKind::petal:
            putSprite(p, sprite(Shape::disc, s.color), s.pos, 0.9 * s.size, s.rot, 0.95 * a, dpr, 0.5 / 0.9);
            break;
        case voice_view::HitSparkKind::drop: {
            const double v = std::hypot(s.vel.x(), s.vel.y());
            if (v > 1) {
                const QPointF tail = s.pos - s.vel / v * std::min(3 * s.size, 0.03 * v);
                QColor c = QColor::fromRgb(s.color);
                c.setAlphaF(float(0.9 * a));
                p.setPen(QPen(c, 1.4 * s.size, Qt::SolidLine, Qt::RoundCap));
                p.drawLine(tail, s.pos);
                p.setPen(Qt::NoPen);
            }
            putSprite(p, sprite(Shape::disc, s.color), s.pos, s.size, 0, 0.9 * a, dpr);
            break;
        }
        case voice_view::HitSparkKind::ring: {
            const double q = std::clamp(prog, 0.0, 1.0);
            const double rr = s.size * (0.25 + 0.75 * voice_view::curves::easeOut(q));
            QColor c = QColor::fromRgb(s.color);
            c.setAlphaF(float(0.95 * a));
            voice_paint::thinRing(p, s.pos, rr, 7 * (1 - q) + 0.5, c, dpr);
            p.setPen(Qt::NoPen);
            break;
        }
        case voice_view::HitSparkKind::sparkle: {
            const double r = s.size * (0.6 + 0.4 * std::sin(30 * s.age + s.spin));
            if (r > 0)
                putSprite(p, sprite(Shape::star4, s.color), s.pos, r, 0, a, dpr);
            break;
        }
        case voice_view::HitSparkKind::star:
            putSprite(p, sprite(Shape::star4, s.color), s.pos, s.size, 0, a, dpr);
            break;
        }
    }
    // Stars circling over dazed bubbles.
    for (auto it = chart.dazes().cbegin(); it != chart.dazes().cend(); ++it) {
        const auto pos = chart.positionOf(it.key());
        if (!pos || it->total <= 0)
            continue;
        const double radius = chart.radiusFor(it.key());
        const double left = 1 - it->t / it->total;
        const double fade = std::clamp(4 * left, 0.0, 1.0) * std::clamp(6 * it->t, 0.0, 1.0);
        const double ex = std::max(0.62 * radius, 18.0);
        const double ey = std::max(0.2 * radius, 6.0);
        const double g = std::max(0.15 * radius, 6.0);
        for (int k = 0; k < 4; ++k) {
            const double h = 6.5 * it->t + k * kEffectPi / 2;
            const QPointF at(pos->x() + ex * std::cos(h), pos->y() - 0.95 * radius + ey * std::sin(h));
            const double depth = 0.75 + 0.25 * std::sin(h);
            putSprite(p, sprite(Shape::star5, 0xFF3A2A00), at, g * depth + 1.6, h / 2, 0.6 * fade, dpr);
            putSprite(p, sprite(Shape::star5, 0xFFFFE066), at, g * depth, h / 2, fade * (0.7 + 0.3 * depth), dpr);
        }
    }
    // Combo labels.
    for (const voice_view::ComboPop &pop : chart.comboPops()) {
        const std::optional<ComboPlace> place = comboPlace(pop, size, dpr);
        if (!place)
            continue;
        p.setOpacity(place->alpha);
        p.drawImage(place->box, place->art->art);
        p.setOpacity(1);
    }
}

std::optional<VoiceBubblePainter::ComboPlace> VoiceBubblePainter::comboPlace(const voice_view::ComboPop &pop,
                                                                             QSize size, qreal dpr)
{
    const double f = std::clamp(pop.age / 0.85, 0.0, 1.0);
    const double grow = f < 0.15 ? voice_view::curves::easeOutBack(f / 0.15) : 1;
    const double full = pop.big ? 54 : 36;
    if (full * grow < 1)
        return std::nullopt;
    const ComboArt &art = comboArt(pop.text, pop.big, dpr);
    const double w = art.width * grow, h = art.height * grow;
    const double x = std::clamp(pop.pos.x() - w / 2, 4.0, std::max(4.0, size.width() - w - 4));
    const double y = std::clamp(pop.pos.y() - h / 2 - 30 * f, 4.0, std::max(4.0, size.height() - h - 4));
    const double alpha = f >= 0.7 ? 1 - (f - 0.7) / 0.3 : 1;
    return ComboPlace{&art,
                      QRectF(x + art.box.left() * grow, y + art.box.top() * grow, art.box.width() * grow,
                             art.box.height() * grow),
                      std::clamp(alpha, 0.0, 1.0)};
}

void VoiceBubblePainter::effectBoxes(QSize size, const voice_view::BubbleChart &chart, std::vector<QRectF> &out)
{
    const qreal dpr = m_dpr > 0 ? m_dpr : 1;
    const auto around = [&out](QPointF c, double half) {
        out.push_back(QRectF(c.x() - half, c.y() - half, 2 * half, 2 * half));
    };
    for (const voice_view::Shockwave &w : chart.shockwaves()) {
        const double R = w.radius * voice_view::curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R < 1)
            continue;
        // The rings' pens and the soft ring's reach.
        const double reach = (kShockRadius + kShockWidth / 2 + 3 * kShockGlowSigma) / kShockRadius;
        around(w.center, std::max(R + 4, R * reach) + 1);
    }
    for (const auto &ribbon : chart.ribbons()) {
        if (ribbon->points.size() < 2)
            continue;
        QRectF box(ribbon->points.front().tip, QSizeF(0, 0));
        for (const voice_view::RibbonPoint &pt : ribbon->points)
            box |= QRectF(pt.tip, QSizeF(0, 0)) | QRectF(pt.inner, QSizeF(0, 0));
        // The glow's nine lines 2.5 apart, each a pixel wide.
        out.push_back(box.normalized().adjusted(-13, -13, 13, 13));
    }
    chart.forEachAttack([&](const voice_view::BubbleAttack &a) {
        const auto g = chart.weaponGeom(a);
        if (!g || !a.weapon)
            return;
        const double length = g->length * voice_view::variantScale(a.weapon);
        const WeaponArt &art = weaponArt(*a.weapon, length, dpr);
        if (art.art.isNull())
            return;
        QTransform place;
        place.translate(g->hand.x(), g->hand.y());
        place.rotate((g->angle + kEffectPi / 2) * kEffectDeg);
        place.scale(length / art.side, length / art.side);
        place.translate(-art.side / 2, -0.84 * art.side);
        out.push_back(place.mapRect(QRectF(QPointF(art.offset) / dpr, QSizeF(art.art.size()) / dpr)));
    });
    for (const voice_view::HitSpark &s : chart.sparks()) {
        if (s.life > 0 && s.age >= s.life)
            continue;
        // A ring's pen is at most 7.5 wide; an ember's faint disc 2.4 sizes, a drop's tail 3.
        around(s.pos, s.kind == voice_view::HitSparkKind::ring ? s.size + 5 : 4.2 * s.size + 2);
    }
    for (auto it = chart.dazes().cbegin(); it != chart.dazes().cend(); ++it) {
        const auto pos = chart.positionOf(it.key());
        if (!pos || it->total <= 0)
            continue;
        const double radius = chart.radiusFor(it.key());
        const double ex = std::max(0.62 * radius, 18.0);
        const double ey = std::max(0.2 * radius, 6.0);
        const double g = std::max(0.15 * radius, 6.0) + 1.6 + 2;
        const double y = pos->y() - 0.95 * radius;
        out.push_back(QRectF(pos->x() - ex - g, y - ey - g, 2 * (ex + g), 2 * (ey + g)));
    }
    for (const voice_view::ComboPop &pop : chart.comboPops())
        if (const std::optional<ComboPlace> place = comboPlace(pop, size, dpr))
            out.push_back(place->box);
}
