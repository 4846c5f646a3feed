/*
 * Draws the forge show as a function of time: the caller passes a moment in milliseconds, and
 * pose, glows, sparks and lightning are computed from it, with no state carried from frame to
 * frame. Random shapes come from generators with fixed seeds, so the same moment gives the same
 * picture again. StagePainter keeps the costly parts as cached images, which prepare can fill
 * ahead of the first frame. paint draws one of three layers, while the anvil and the hammer have
 * calls of their own. Positions are fixed stage coordinates, so scaling is left to the painter
 * passed in.
 */
#include "features/forge/forge_show_art.h"

#include <QEasingCurve>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <numbers>

#include "core/cosmetics/lightning.h"

namespace forge::show {

namespace {

constexpr QRgb kGold = 0xffe8c98a;
constexpr QRgb kGoldMid = 0xffc9a66b;
constexpr QRgb kEmber = 0xffff8a3d;
constexpr QRgb kHot = 0xffffd27a;
constexpr QRgb kInk = 0xff1e1f22;
// The cached picture is thus 256 px square and is stretched to the size of the glow that uses it.
constexpr int kSprite = 128;    // px, the radius of a cached radial picture
constexpr int kMaxRadials = 32; // pictures kept; the show uses about ten
// paint scales the picture by the wanted radius over this one: 96 gives 0.8 and 120 gives 1.
constexpr double kRaysBase = 120; // px, the rays' inner radius as their picture is drawn

// A cubic curve from (0, 0) to (1, 1) with two control points. Only the input is clamped; the
// result may pass 1, as easeOutBack needs.
double bezier(double x1, double y1, double x2, double y2, double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve.valueForProgress(clamp01(t));
}

// Multiplies the colour's own alpha instead of replacing it: 0.4 on a half transparent colour
// gives 0.2.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(std::clamp(a, 0.0, 1.0) * c.alphaF()));
    return c;
}

// Dark ink for a light look, where white would hardly show.
QColor coreOf(const StageLook &look)
{
    return look.light ? QColor::fromRgba(kInk) : QColor(Qt::white);
}

QColor accentOf(const StageLook &look)
{
    return look.legendary ? QColor::fromRgba(kGold) : look.primaryLight;
}

QPointF lerp(QPointF a, QPointF b, double t)
{
    return a + (b - a) * t;
}

} // namespace

double clamp01(double x)
{
    return std::clamp(x, 0.0, 1.0);
}
double easeIn(double t)
{
    return bezier(0.42, 0, 1, 1, t);
}
double easeOut(double t)
{
    return bezier(0, 0, 0.58, 1, t);
}
double easeInOut(double t)
{
    return bezier(0.42, 0, 0.58, 1, t);
}
double easeOutCubic(double t)
{
    return bezier(0.215, 0.61, 0.355, 1, t);
}
double easeInOutCubic(double t)
{
    return bezier(0.645, 0.045, 0.355, 1, t);
}
// The second control point lies above 1, so the curve overshoots its end and then settles back on
// it.
double easeOutBack(double t)
{
    return bezier(0.175, 0.885, 0.32, 1.275, t);
}

// The hammer's angle in radians, 0 lying on the anvil and 0.95 (about 54 degrees) raised, with its
// opacity. It relies on kStrikes being in rising order. Each strike has a swing down, a bounce and
// a hold, except the last, after which the hammer lifts away and fades.
Pose hammerPose(double ms)
{
    // The opening lift, from 0.95 * 0.55 = 0.52 up to 0.95.
    if (ms < 550)
        return {0.95 * (0.55 + 0.45 * easeOut(ms / 550)), 1};
    for (int i = 0; i < 3; ++i) {
        const double s = kStrikes[i];
        // The swing down takes the last 150 ms before the strike and speeds up, so the angle
        // reaches 0 exactly at the strike.
        if (ms >= s - 150 && ms < s)
            return {0.95 * (1 - easeIn((ms - s + 150) / 150)), 1};
        const bool last = i == 2;
        // Ends where the next swing begins. The last strike has no next one, so its branch covers
        // all later times, and the short circuit keeps kStrikes[i + 1] inside the array.
        if (ms >= s && (last || ms < kStrikes[i + 1] - 150)) {
            const double c = (ms - s) / 320;
            if (last) {
                const double d = clamp01(c);
                // Halfway, 160 ms after the strike, the opacity is 0.5; from 320 ms on it is 0 and
                // hammer draws nothing.
                return {1.1875 * easeOut(d), 1 - d};
            }
            if (ms - s >= 320)
                return {0.95, 1};
            // The cap of 1.1 limits the overshoot to an angle of 1.045.
            return {0.95 * std::clamp(easeOutBack(c), 0.0, 1.1), 1};
        }
    }
    // Reached between the opening lift and the first swing.
    return {0.95, 1};
}

Flight flightOf(const QString &kind)
{
    // A hat sits 0.72 of the radius above the avatar's centre; a weapon is held 0.9 of it to the
    // left, a little low; anything else lands on the centre.
    if (kind == u"hat")
        return {kAvatarPoint - QPointF(0, 0.72 * kWearerRadius), 0.82};
    if (kind == u"weapon")
        return {kAvatarPoint + QPointF(-0.9 * kWearerRadius, 4), 0.8};
    return {kAvatarPoint, 1.6};
}

// Gives a round glow from the cache, drawing it on first use. The returned reference holds only
// until the next call, which may clear or grow the cache, so it has to be used at once. The middle
// stop enters the key in hundredths: 0.35 counts as 35.
const QImage &StagePainter::radial(QColor inner, QColor middle, double at)
{
    // Keyed by what the picture shows: a fade changes only the opacity it is drawn at.
    const quint64 key = (quint64(inner.rgba()) << 32) ^ (quint64(middle.rgba()) << 7) ^ quint64(std::lround(at * 100));
    auto found = m_radials.constFind(key);
    if (found != m_radials.constEnd())
        return *found;
    // Bounds the memory when looks with other colours follow. It must come before the insert, or
    // the picture being returned would be dropped too.
    if (m_radials.size() >= kMaxRadials)
        m_radials.clear();
    QImage image(2 * kSprite, 2 * kSprite, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    QRadialGradient g(QPointF(kSprite, kSprite), kSprite);
    g.setColorAt(0, inner);
    g.setColorAt(at, middle);
    // A gradient goes on with its last stop beyond the radius, so a clear one keeps the corners of
    // the square empty.
    g.setColorAt(1, withAlpha(middle, 0));
    p.fillRect(image.rect(), g);
    return *m_radials.insert(key, image);
}

const QImage &StagePainter::rays()
{
    if (m_rays.isNull()) {
        // 156 px, which makes the picture 312 px square with the centre in its middle.
        const double reach = 1.3 * kRaysBase;
        const QPointF centre(reach, reach);
        m_rays = QImage(int(std::ceil(2 * reach)), int(std::ceil(2 * reach)), QImage::Format_ARGB32_Premultiplied);
        m_rays.fill(Qt::transparent);
        QPainter r(&m_rays);
        r.setRenderHint(QPainter::Antialiasing);
        const QColor gold = QColor::fromRgba(kGold);
        QRadialGradient fill(centre, reach);
        fill.setColorAt(0, withAlpha(gold, 0.45));
        fill.setColorAt(1, withAlpha(gold, 0));
        r.setPen(Qt::NoPen);
        r.setBrush(fill);
        for (int i = 0; i < 14; ++i) {
            // The 14 rays stand about 0.45 rad apart and each is 0.14 wide, so clear gaps remain
            // between them.
            const double a = i * 2 * std::numbers::pi / 14;
            QPainterPath ray(centre);
            ray.lineTo(centre + reach * QPointF(std::cos(a - 0.07), std::sin(a - 0.07)));
            ray.lineTo(centre + reach * QPointF(std::cos(a + 0.07), std::sin(a + 0.07)));
            ray.closeSubpath();
            r.drawPath(ray);
        }
    }
    return m_rays;
}

void StagePainter::soft(QPainter &p, QPointF centre, double rx, double ry, QColor inner, QColor middle, double at)
{
    // The stronger stop is drawn at full strength in the picture and the other at its share of
    // it (a fixed ratio for each glow), so the picture is made once and faded by opacity.
    const double strongest = std::max(inner.alphaF(), middle.alphaF());
    // Nothing would show, and the division below needs a value above 0.
    if (strongest <= 0)
        return;
    // With stops of 0.45 and 0.3 the alphas become 255 and 170. Faded by half to 0.225 and 0.15
    // they come out the same, so the same picture is found again.
    const auto share = [strongest](QColor c) {
        c.setAlpha(int(std::lround(255 * c.alphaF() / strongest)));
        return c;
    };
    const QImage &picture = radial(share(inner), share(middle), at);
    const double opacity = p.opacity();
    // Multiplied into the opacity that the caller has set, which is put back after the drawing.
    p.setOpacity(opacity * strongest);
    p.drawImage(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), picture);
    p.setOpacity(opacity);
}

// Fills the caches so that the first frames need not build pictures. The glows depend on the
// look's colours, so a changed look needs new ones.
void StagePainter::prepare(const StageLook &look)
{
    // One moment of each glow, painted where nothing shows.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    // At 2150 ms the rays and the rarity glow, both absent until 2100, have just begun (0.1 and
    // 0.25 of their strength), so their pictures get made.
    for (const double ms : {kStrikes[0], kThirdStrike, 2150.0, kArrived})
        for (const Layer layer : {Layer::back, Layer::heat, Layer::front})
            paint(p, layer, ms, look);
    anvil(p, 1);
    // Time 0, because the hammer is opaque then; once it has faded out, the call returns before
    // its picture is made.
    hammer(p, 0, false);
}

void StagePainter::paint(QPainter &p, Layer layer, double ms, const StageLook &look)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor gold = QColor::fromRgba(kGold);
    switch (layer) {
    case Layer::back: {
        soft(p, kAnvilPoint, 150, 150, withAlpha(QColor::fromRgba(kEmber), 0.16),
             withAlpha(QColor::fromRgba(kEmber), 0.08), 0.5);
        // The ember glow above belongs to each look, the rays and the gold glow only to a
        // legendary one.
        if (!look.legendary)
            break;
        const double v = clamp01((ms - 2100) / 500);
        if (v <= 0)
            break;
        // The light stays behind the item until 2700 ms, then moves to the avatar and arrives at
        // 3200.
        const double t = easeInOutCubic(clamp01((ms - 2700) / 500));
        const QPointF centre = lerp(QPointF(160, 176), kAvatarPoint, t);
        const double b = ms >= kArrived ? 120 : 96;
        // A quarter radian per second: 2400 ms gives 0.6 rad, about 34 degrees. Past kTotal the
        // rays stand still.
        const double turn = std::min(ms, kTotal) / 1000 * 0.25;
        // The rays are one picture, turned, scaled and faded.
        p.save();
        // Moved first, then turned and scaled, so the rays turn about their own centre and not the
        // stage's corner.
        p.translate(centre);
        p.rotate(turn * 180 / std::numbers::pi);
        p.scale(b / kRaysBase, b / kRaysBase);
        p.setOpacity(p.opacity() * v);
        const double reach = 1.3 * kRaysBase;
        p.drawImage(QRectF(-reach, -reach, 2 * reach, 2 * reach), rays());
        // Needed before the glow, whose centre is in stage coordinates and would otherwise be
        // moved a second time.
        p.restore();
        soft(p, centre, b, b, withAlpha(gold, 0.55 * v), withAlpha(QColor::fromRgba(kGoldMid), 0.22 * v), 0.45);
        break;
    }
    case Layer::heat: {
        // Rises from 2100 to 2300 ms, holds, and falls from 2700 to 2950; at 2825 it is 0.5.
        const double glow = clamp01((ms - 2100) / 200) * (1 - clamp01((ms - 2700) / 250));
        if (glow > 0)
            soft(p, QPointF(160, 176), 78, 78, withAlpha(look.rarity, 0.5 * glow), withAlpha(look.rarity, 0.18 * glow),
                 0.5);
        double h = 0;
        // Each strike adds heat that dies away: the first alone is down from 0.55 to 0.2 after 700
        // ms. Heat left from earlier strikes adds up, hence the clamp after the loop.
        for (int i = 0; i < 3; ++i)
            if (ms >= kStrikes[i])
                h += (i == 2 ? 1.0 : 0.55) * std::exp(-(ms - kStrikes[i]) / (i == 2 ? 900.0 : 700.0));
        h = clamp01(h);
        if (h > 0.01)
            soft(p, QPointF(160, 218), 75, 11, withAlpha(QColor::fromRgba(kHot), 0.85 * h),
                 withAlpha(QColor::fromRgba(kEmber), 0.55 * h), 0.4);
        // A short flash at each strike, growing from radius 30 to 60 while it fades.
        for (double s : kStrikes) {
            if (ms < s || ms - s > 140)
                continue;
            const double u = (ms - s) / 140;
            const double r = 30 + 30 * u;
            soft(p, kAnvilPoint, r, r, withAlpha(coreOf(look), 0.9 * (1 - u)),
                 withAlpha(QColor::fromRgba(kHot), 0.6 * (1 - u)), 0.3);
        }
        break;
    }
    case Layer::front:
        sparkBursts(p, ms, look);
        bolt(p, ms, look);
        arrival(p, ms, look);
        break;
    }
}

// Works out each spark from its age alone, so no list of sparks is kept and a skipped frame does
// no harm.
void StagePainter::sparkBursts(QPainter &p, double ms, const StageLook &look)
{
    const QColor ember = QColor::fromRgba(kEmber);
    const QColor hot = QColor::fromRgba(kHot);
    const QColor core = coreOf(look);
    for (int i = 0; i < 3; ++i) {
        const double a = (ms - kStrikes[i]) / 1000;
        // A spark is gone after 0.65 s at the latest (0.03 delay and 0.62 life), so this limit
        // cuts none short and only saves the loop.
        if (a < 0 || a > 1.1)
            continue;
        // Seeded anew in every frame, so each spark keeps its direction and speed while it flies.
        QRandomGenerator gen(quint32((i + 1) * 4049));
        const int n = i == 2 ? 40 : 22;
        const double boost = i == 2 ? 1.25 : 1;
        for (int k = 0; k < n; ++k) {
            // Up to 1.2 rad to either side of straight up, which is minus a quarter turn as y
            // points down. The fan leans 0.25 to the left, or to the right when the stage is
            // mirrored.
            const double theta =
                (2 * gen.generateDouble() - 1) * 1.2 - std::numbers::pi / 2 + (look.rightToLeft ? 0.25 : -0.25);
            const double m = (220 + 320 * gen.generateDouble()) * boost;
            const double life = 0.28 + 0.34 * gen.generateDouble();
            const double l = a - 0.03 * gen.generateDouble();
            // Comes after all four random draws. Skipping earlier would shift the numbers for the
            // sparks that follow and make them jump.
            if (l < 0 || l > life)
                continue;
            // Flight under a pull of 900 px per second squared: 450 * l * l is the fall after l
            // seconds.
            const QPointF head = kAnvilPoint + QPointF(m * l * std::cos(theta), m * l * std::sin(theta) + 450 * l * l);
            // Steps back along the present velocity by 0.04 s of flight, so fast sparks have
            // longer trails.
            const QPointF tail = head - 0.04 * QPointF(m * std::cos(theta), m * std::sin(theta) + 900 * l);
            const double fade = std::pow(1 - l / life, 0.7);
            // The soft trail: a wide faint stroke instead of a blur.
            p.setPen(QPen(withAlpha(ember, 0.35 * fade), 7, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(tail, head);
            p.setPen(QPen(withAlpha(ember, 0.8 * fade), 3.5, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(tail, head);
            // Goes from the core colour to the hot one in the first half of the spark's life.
            const double w = clamp01(2 * l / life);
            const QColor tip(int(core.red() + (hot.red() - core.red()) * w),
                             int(core.green() + (hot.green() - core.green()) * w),
                             int(core.blue() + (hot.blue() - core.blue()) * w));
            p.setPen(QPen(withAlpha(tip, fade), 2, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(tail + 0.35 * (head - tail), head);
        }
    }
}

void StagePainter::bolt(QPainter &p, double ms, const StageLook &look)
{
    // The bolt grows from 1840 ms and strikes at 2000, the zero point of c below.
    if (ms < 1840)
        return;
    const double c = ms - 2000;
    // The flicker: full until 50 ms after the strike, a dip, a second flash, then a fade. At 245
    // ms it is 0.8 * (1 - 95 / 190) = 0.4.
    double d = 0;
    if (c < 50)
        d = 1;
    else if (c < 90)
        d = 0.35;
    else if (c < 150)
        d = 0.95;
    else if (c < 340)
        d = 0.8 * (1 - (c - 150) / 190);
    const QColor core = coreOf(look);
    const QColor accent = accentOf(look);
    if (d > 0) {
        // One generator serves the trunk and then both branches, so the order of these calls
        // decides their shapes.
        QRandomGenerator gen(4211);
        const QPointF from = look.rightToLeft ? QPointF(114, -320) : QPointF(206, -320);
        const QList<QPointF> path = cosmetics::lightningJag(gen, from, kAnvilPoint, 6, 0.36);
        const double g = easeIn(clamp01((ms - 1840) / 160));
        const cosmetics::LightningColors colors{core, accent,
                                                look.legendary ? QColor::fromRgba(kGoldMid) : look.primary};
        // Stays at 14 or below, so adding 16 or 32 for the branches cannot meet the key of another
        // trunk.
        const quint64 key = (look.rightToLeft ? 2 : 1) | (quint64(look.legendary) << 2) | (quint64(look.light) << 3);
        m_strokes.paint(p, key, path, colors, d, g, 1.15);
        const double fractions[2] = {0.35, 0.6};
        const QPointF reach[2] = {QPointF(60, 70), QPointF(-60, 70)};
        for (int b = 0; b < 2; ++b) {
            // Picks points 22 and 38 of the trunk. value() gives (0, 0) past the end, so the trunk
            // must have that many points.
            const QPointF start = path.value(int(std::lround(64 * fractions[b])));
            // Made even while the branch is still hidden, so the second one gets the same random
            // numbers in every frame.
            const QList<QPointF> branch = cosmetics::lightningJag(gen, start, start + reach[b], 4, 0.5);
            // A branch starts when the growth reaches its fork and is complete 0.3 later: the
            // second runs from 0.6 to 0.9.
            const double h = clamp01((g - fractions[b]) / 0.3);
            if (h > 0)
                m_strokes.paint(p, key + 16 * (b + 1), branch, colors, 0.85 * d, h, 0.55);
        }
    }
    if (c >= 0 && c < 420) {
        const double u = c / 420;
        const double f = (1 - u) * (1 - u);
        // Grows from 90 to 170, or to 194 for a legendary item.
        const double r = 90 + 80 * easeOut(u) * (look.legendary ? 1.3 : 1);
        soft(p, kAnvilPoint, r, r, withAlpha(core, 0.9 * f), withAlpha(accent, 0.5 * f), 0.35);
        const double w = 20 + 150 * easeOutCubic(u);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(accent, 0.9 * (1 - u)), 3));
        // A ring seen flat on the ground: it widens from 20 to 170 and is 0.17 times as high.
        p.drawEllipse(QPointF(160, 220), w, 0.17 * w);
    }
}

void StagePainter::arrival(QPainter &p, double ms, const StageLook &look)
{
    if (ms - kArrived < -60 || ms - kArrived > 320)
        return;
    // Runs from 3140 to 3520 ms in fixed numbers, while the test above follows kArrived; both have
    // to change together.
    const double v = clamp01((ms - 3140) / 380);
    // Zero at both ends and 1 in the middle, so the flash comes and goes without a jump.
    const double s = std::sin(std::numbers::pi * v);
    const QColor accent = accentOf(look);
    soft(p, kAvatarPoint, 70, 70, withAlpha(coreOf(look), 0.55 * s), withAlpha(accent, 0.3 * s), 0.35);
    QRandomGenerator gen(733);
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(accent, s));
    for (int i = 0; i < 10; ++i) {
        // The shift of at most 0.4 rad is less than the 0.63 between dots, so they keep their
        // order around the circle.
        const double a = i * 2 * std::numbers::pi / 10 + 0.4 * gen.generateDouble();
        const double dist = 30 + 50 * v;
        const double r = 0.6 + 2.6 * (1 - v);
        p.drawEllipse(kAvatarPoint + dist * QPointF(std::cos(a), std::sin(a)), r, r);
    }
}

void StagePainter::anvil(QPainter &p, double opacity)
{
    if (m_anvil.isNull()) {
        m_anvil = QImage(480, 232, QImage::Format_ARGB32_Premultiplied);
        m_anvil.fill(Qt::transparent);
        QPainter a(&m_anvil);
        a.setRenderHint(QPainter::Antialiasing);
        // The art is drawn at twice its stage size of 240 by 116, so the shapes below use
        // stage-sized units and stay sharp when enlarged.
        a.scale(2, 2);
        QLinearGradient wood(0, 70, 0, 116);
        wood.setColorAt(0, QColor(0x9a6438));
        wood.setColorAt(1, QColor(0x5a3519));
        a.setPen(Qt::NoPen);
        a.setBrush(wood);
        a.drawRoundedRect(QRectF(70, 72, 100, 44), 6, 6);
        QLinearGradient iron(0, 14, 0, 72);
        iron.setColorAt(0, QColor(0x7d8794));
        iron.setColorAt(0.6, QColor(0x4a525e));
        iron.setColorAt(1, QColor(0x2a2f37));
        QPainterPath body;
        body.moveTo(20, 20);
        body.lineTo(200, 20);
        body.quadTo(236, 22, 238, 30);
        body.lineTo(184, 40);
        body.lineTo(160, 52);
        body.lineTo(168, 72);
        body.lineTo(72, 72);
        body.lineTo(80, 52);
        body.lineTo(46, 40);
        body.quadTo(24, 34, 20, 20);
        a.setBrush(iron);
        a.drawPath(body);
        QLinearGradient face(0, 14, 0, 24);
        face.setColorAt(0, QColor(0xc4ccd6));
        face.setColorAt(1, QColor(0x8a94a1));
        a.setBrush(face);
        a.drawRoundedRect(QRectF(22, 14, 178, 8), 3, 3);
    }
    // Stays set on the painter after the call, so a caller that draws on with it has to save and
    // restore its state.
    p.setOpacity(p.opacity() * opacity);
    p.drawImage(QRectF(40, 194, 240, 116), m_anvil);
}

void StagePainter::hammer(QPainter &p, double ms, bool rightToLeft)
{
    const Pose pose = hammerPose(ms);
    // Tested before the picture is made, so a faded hammer costs nothing.
    if (pose.opacity <= 0)
        return;
    if (m_hammer.isNull()) {
        m_hammer = QImage(280, 120, QImage::Format_ARGB32_Premultiplied);
        m_hammer.fill(Qt::transparent);
        QPainter h(&m_hammer);
        h.setRenderHint(QPainter::Antialiasing);
        h.scale(2, 2);
        h.setPen(Qt::NoPen);
        QLinearGradient handle(0, 24, 0, 36);
        handle.setColorAt(0, QColor(0xe2b77a));
        handle.setColorAt(1, QColor(0x9a6a34));
        h.setBrush(handle);
        h.drawRoundedRect(QRectF(28, 25, 112, 10), 4, 4);
        QLinearGradient grip(0, 24, 0, 36);
        grip.setColorAt(0, QColor(0x8a4a2a));
        grip.setColorAt(1, QColor(0x4e2614));
        h.setBrush(grip);
        h.drawRoundedRect(QRectF(105, 24, 35, 12), 4, 4);
        QLinearGradient head(0, 4, 0, 56);
        head.setColorAt(0, QColor(0x8d97a4));
        head.setColorAt(1, QColor(0x2e333b));
        h.setBrush(head);
        h.drawRoundedRect(QRectF(0, 4, 32, 52), 4, 4);
        h.setBrush(QColor(0x9aa4b1));
        h.drawRect(QRectF(0, 4, 32, 5));
        h.drawRect(QRectF(0, 51, 32, 5));
    }
    p.save();
    if (rightToLeft) {
        // Mirrors the whole stage: x becomes kStageW - x, which also reverses the swing.
        p.translate(kStageW, 0);
        p.scale(-1, 1);
    }
    // About the grip end (the middle of the art's right edge); a positive angle lifts the head.
    p.translate(278, 188);
    // A positive turn is clockwise with y pointing down, so the head, which lies left of the
    // pivot, goes up.
    p.rotate(pose.angle * 180 / std::numbers::pi);
    p.setOpacity(p.opacity() * pose.opacity);
    // Places the middle of the right edge on the pivot; the picture is twice this size.
    p.drawImage(QRectF(-140, -30, 140, 60), m_hammer);
    p.restore();
}

} // namespace forge::show
