#include "features/voice/voice_bubble_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_curves.h"
#include "core/voice_view/bubble_transform.h"
#include "core/voice_view/bubble_weapons.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_surface.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"

using namespace voice_view;

namespace {

constexpr double kBubblePi = std::numbers::pi;
constexpr double kBubbleDeg = 180 / kBubblePi;
constexpr int kLabelMaxWidth = 96;
// Avatars are drawn from pictures made at radii in steps of this many pixels, scaled to the
// bubble's radius of the frame.
constexpr double kAvatarStep = 8;
// Weapon art is made at lengths a quarter longer each step from the first (and drawn shorter by
// its placement): a swing's changing length reuses a few pictures.
constexpr double kWeaponFirst = 24;
constexpr double kWeaponRatio = 1.25;
// The shockwaves' glow: the spread (points) of three box blurs of 7 pixels at half size, as the
// ribbons' glow layer blurs (sigma 2 x sqrt(3 x 4)), and a point more for the halving.
constexpr double kShockGlowSigma = 7.0;


void star4(QPainter &p, QPointF c, double r)
{
    const QPointF pts[8] = {c + QPointF(0, -r),         c + QPointF(0.25 * r, -0.25 * r), c + QPointF(r, 0),
                            c + QPointF(0.25 * r, 0.25 * r), c + QPointF(0, r),         c + QPointF(-0.25 * r, 0.25 * r),
                            c + QPointF(-r, 0),         c + QPointF(-0.25 * r, -0.25 * r)};
    p.drawPolygon(pts, 8);
}

void star5(QPainter &p, QPointF c, double r, double turn)
{
    QPointF pts[10];
    for (int i = 0; i < 10; ++i) {
        const double a = turn - kBubblePi / 2 + i * kBubblePi / 5;
        const double d = i % 2 == 0 ? r : 0.45 * r;
        pts[i] = c + QPointF(std::cos(a), std::sin(a)) * d;
    }
    p.drawPolygon(pts, 10);
}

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

} // namespace

// --- the painter ---

VoiceBubblePainter::VoiceBubblePainter(int helpers) : m_strips(helpers)
{
    m_order.reserve(64);
}

VoiceBubblePainter::~VoiceBubblePainter() = default;

void VoiceBubblePainter::retain(const QSet<QString> &identities)
{
    std::erase_if(m_labels, [&](const auto &entry) { return !identities.contains(entry.first); });
    std::erase_if(m_avatars, [&](const auto &entry) { return !identities.contains(entry.first); });
}

VoiceBubblePainter::Label &VoiceBubblePainter::labelOf(const BubbleMember &m, double radius)
{
    const int fontSize = radius > 30 ? 10 : 8;
    Label &label = m_labels[m.identity];
    const QString name = m.name.isEmpty() ? m.identity : m.name;
    if (label.name != name || label.fontSize != fontSize) {
        QFont font;
        font.setPixelSize(fontSize + 3);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        const QString shown = metrics.elidedText(name, Qt::ElideRight, kLabelMaxWidth);
        label.name = name;
        label.fontSize = fontSize;
        label.text = QStaticText(shown);
        label.text.setTextFormat(Qt::PlainText);
        label.text.prepare(QTransform(), font);
        label.font = font;
        label.width = std::min<double>(kLabelMaxWidth, metrics.horizontalAdvance(shown));
        label.artIcons = -1;
    }
    return label;
}

double VoiceBubblePainter::labelHalfWidth(const BubbleMember &m, double radius)
{
    const int icons = (m.micOff ? 1 : 0) + (m.camera ? 1 : 0) + (m.sharing ? 1 : 0);
    return (labelOf(m, radius).width + 10 + 10 * icons) / 2;
}

namespace {

// A picture of `size` points at `dpr`, transparent, as the raster reads it.
QImage clearArt(QSizeF size, qreal dpr)
{
    QImage art(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    return art;
}



// The picture under `p` when the frame can be drawn straight into it: the raster engine on an
// ARGB32 premultiplied or RGB32 picture, laid on as it is (source over at full opacity), under a
// placement that only moves and scales by `dpr`, clipped to at most one rectangle. `clip` gets
// the pixels of it that the painter may touch (within the frame's `pixels` from its origin).
QImage *surfaceOf(QPainter &p, qreal dpr, QSize pixels, QRect &clip)
{
    QImage *const image = voice_surface::pictureOf(p);
    if (!image)
        return nullptr;
    const QTransform t = p.deviceTransform();
    if (t.type() > QTransform::TxScale || std::abs(t.m11() - dpr) > 1e-9 || std::abs(t.m22() - dpr) > 1e-9)
        return nullptr;
    clip = QRect(QPoint(int(std::floor(t.dx())), int(std::floor(t.dy()))), pixels);
    return voice_surface::clipTo(p, *image, clip) ? image : nullptr;
}

} // namespace

const VoiceBubblePainter::WeaponArt &VoiceBubblePainter::weaponArt(const QString &weapon, double length, qreal dpr)
{
    const int step = std::max(0, int(std::ceil(std::log(std::max(length, 1.0) / kWeaponFirst) / std::log(kWeaponRatio) - 1e-9)));
    const auto key = std::make_tuple(weapon, step, int(std::lround(dpr * 100)));
    auto it = m_weapons.find(key);
    if (it != m_weapons.end())
        return it->second;
    const double side = kWeaponFirst * std::pow(kWeaponRatio, step);
    QImage art = clearArt(QSizeF(side, side), dpr);
    QPainter p(&art);
    p.setRenderHint(QPainter::Antialiasing);
    // Upright, its grip on the box's vertical centre line 84 % down, reaching to the top.
    const double box = 0.84 * side / heldLength(weapon);
    p.translate(side / 2, 0.84 * side);
    p.rotate(-28);
    p.translate(-0.98 * box, -1.04 * box);
    if (!cosmetics::paintWeapon(&p, QRectF(0, 0, box, box), weapon, false)) {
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
        const QRect inked = QRect(QPoint(left, top), QPoint(right, bottom)).adjusted(-1, -1, 1, 1).intersected(art.rect());
        cut.art = art.copy(inked);
        cut.runs.measure(cut.art);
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
    // Drawn once per size, its radius half the side, in the colour, fully opaque; frames place it
    // and set the opacity.
    Sprite sprite;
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
            star4(sp, QPointF(r, r), r);
        else if (shape == Shape::star5)
            star5(sp, QPointF(r, r), r, 0);
        else
            sp.drawEllipse(QPointF(r, r), r * 31.5 / 32, r * 31.5 / 32);
        sp.end();
        sprite.levels[level] = art;
        sprite.runs[level].measure(art);
    }
    return m_sprites.emplace(key, std::move(sprite)).first->second;
}

void VoiceBubblePainter::putSprite(const Sprite &art, QPointF c, double r, double turn, double alpha, qreal dpr)
{
    if (r <= 0 || alpha <= 0)
        return;
    // The smallest size at least as wide as the sprite is drawn (bilinear sampling stays sharp
    // down to half a size).
    const double across = 2 * r * dpr;
    int level = 0;
    while (level < 2 && (64 >> (level + 1)) >= across)
        ++level;
    const QImage &image = art.levels[level];
    const PictureRuns &runs = art.runs[level];
    const double s = 2 * r / image.width();
    QTransform place;
    place.translate(c.x(), c.y());
    if (turn != 0)
        place.rotateRadians(turn);
    place.scale(s, s);
    place.translate(-image.width() / 2.0, -image.height() / 2.0);
    m_draw.picture(image, place, alpha, &runs);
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
    combo.runs.measure(combo.art);
    return combos.insert_or_assign(text, std::move(combo)).first->second;
}

void VoiceBubblePainter::paint(QPainter &p, QSize size, const BubbleChart &chart, const QList<BubbleMember> &members,
                               const QHash<QString, QImage> &pictures, qreal dpr,
                               const std::function<double()> &shakeAngle)
{
    if (members.isEmpty())
        return;
    // The frame's pixels are the surface's (its painter's own move included); a shake moves them.
    const QSize pixels(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr)));
    QPointF shake;
    if (chart.shakeLeft() > 0 && !chart.reducedMotion()) {
        const double a = shakeAngle();
        const double amp = chart.shakeAmp() * chart.shakeLeft() / 0.3;
        shake = QPointF(std::cos(a) * amp, std::sin(a) * amp);
    }
    // Straight into the surface where its pixels are at hand (a picture, the raster engine):
    // nothing to lay or clear afterwards. Otherwise into the kept frame, laid on where drawn.
    QRect clip;
    QImage *const surface = surfaceOf(p, dpr, pixels, clip);
    if (surface) {
        const QTransform t = p.deviceTransform();
        m_draw.begin(dpr, t.dx() + shake.x() * dpr, t.dy() + shake.y() * dpr);
    } else {
        if (m_frame.width() < pixels.width() || m_frame.height() < pixels.height()) {
            m_frame = QImage(pixels.expandedTo(m_frame.size()), QImage::Format_ARGB32_Premultiplied);
            m_frame.fill(Qt::transparent);
        }
        const QPointF offset = QPointF(p.worldTransform().dx(), p.worldTransform().dy()) + shake;
        m_draw.begin(dpr, offset.x() * dpr, offset.y() * dpr);
        clip = m_frame.rect();
    }
    // Kept combo texts are trimmed here, before the frame records any of them.
    for (auto &combos : m_combos)
        if (combos.size() > 32)
            combos.clear();
    // Three layers in list order: resting, knocked back or spinning, swinging.
    m_order.clear();
    for (int layer = 0; layer < 3; ++layer)
        for (qsizetype i = 0; i < members.size(); ++i) {
            const QString &id = members[i].identity;
            const int l = chart.attackOf(id) ? 2 : ((chart.velocityOf(id) || chart.spins().contains(id)) ? 1 : 0);
            if (l == layer)
                m_order.push_back(int(i));
        }
    for (const int i : m_order) {
        const BubbleMember &m = members[i];
        const BubbleAttack *a = chart.attackOf(m.identity);
        const bool swinging = a && chart.weaponGeom(*a).has_value();
        paintBubble(chart, m, pictures, dpr, swinging);
    }
    paintBack(size, chart);
    paintWeapons(chart, dpr);
    paintSparks(size, chart, dpr);
    m_strips.draw(m_draw, surface ? *surface : m_frame, clip);
    m_draw.clear();
    if (!surface)
        layFrame(p, dpr);
}

WaveBlurLayer &VoiceBubblePainter::glowLayer(std::size_t index)
{
    while (m_glowLayers.size() <= index)
        m_glowLayers.push_back(std::make_unique<WaveBlurLayer>(4));
    return *m_glowLayers[index];
}

void VoiceBubblePainter::layFrame(QPainter &p, qreal dpr)
{
    p.save();
    p.resetTransform();
    m_frame.setDevicePixelRatio(dpr);
    for (int i = 0; i < m_strips.bands(); ++i) {
        const QRect band = m_strips.band(i);
        if (band.isEmpty())
            continue;
        p.drawImage(QPointF(band.left() / dpr, band.top() / dpr), m_frame, QRectF(band));
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::fill_n(reinterpret_cast<QRgb *>(m_frame.scanLine(y)) + band.left(), band.width(), QRgb(0));
    }
    p.restore();
}

void VoiceBubblePainter::paintBubble(const BubbleChart &chart, const BubbleMember &m,
                                     const QHash<QString, QImage> &pictures, qreal dpr, bool swinging)
{
    const double r = chart.radiusFor(m.identity);
    const QPointF c = chart.positionOf(m.identity).value_or(chart.center());
    const double energy = chart.energyOf(m.identity);
    const bool glowing = m.speaking || m.audioLevel > 0.01;
    const auto transform = bubbleTransform(chart, m.identity);
    const QTransform placed = transform ? transform->at(c) : QTransform::fromTranslate(c.x(), c.y());
    const QColor border = m.micOff ? AppColors::textTertiary()
                          : glowing ? AppColors::success()
                          : m.sharing ? AppColors::primary()
                                      : AppColors::textTertiary();
    const double width = glowing ? 2.5 : (m.sharing ? 2 : 1.5);
    // The picture with its ring, made at a radius step from the kit's avatar cache and scaled to
    // this frame's radius: one picture drawn per bubble and frame.
    // One picture while the weapon rests in the hand, one while it is swung.
    Avatar &avatar = m_avatars[m.identity].held[swinging ? 0 : 1];
    const double stepRadius = std::ceil(r / kAvatarStep) * kAvatarStep;
    const QImage picture = m.avatarUrl ? pictures.value(*m.avatarUrl) : QImage();
    // The worn weapon rests in the bubble's hand, except while it is swung.
    const std::optional<QString> weapon = swinging ? std::nullopt : chart.weaponOf(m.identity);
    const AvatarKey key{m.userId, m.name, m.hatId, weapon, picture.cacheKey(), stepRadius, dpr, border.rgba(), width};
    if (!(avatar.key == key)) {
        UserAvatarSpec spec;
        spec.name = m.name;
        spec.userId = m.userId.isEmpty() ? std::nullopt : std::optional<QString>(m.userId);
        spec.radius = stepRadius - width;
        spec.avatarUrl = m.avatarUrl;
        spec.hatId = m.hatId;
        spec.weaponId = weapon;
        avatar::Frame frame;
        frame.picture = picture;
        QPointF origin;
        const QPixmap face = avatar::cachedAvatar(spec, frame, dpr, &origin);
        const QSizeF faceSize = QSizeF(face.size()) / face.devicePixelRatio();
        // The body: the face with the ring around it, the bubble's centre at `centre`.
        const QPointF faceCentre = origin + QPointF(spec.radius, spec.radius);
        const double left = std::max(faceCentre.x(), stepRadius);
        const double top = std::max(faceCentre.y(), stepRadius);
        const double right = std::max(faceSize.width() - faceCentre.x(), stepRadius);
        const double bottom = std::max(faceSize.height() - faceCentre.y(), stepRadius);
        QImage body = clearArt(QSizeF(left + right, top + bottom), dpr);
        QPainter bp(&body);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.drawPixmap(QPointF(left - faceCentre.x(), top - faceCentre.y()), face);
        bp.setBrush(Qt::NoBrush);
        bp.setPen(QPen(border, width));
        bp.drawEllipse(QPointF(left, top), stepRadius - width / 2, stepRadius - width / 2);
        bp.end();
        avatar.body = body;
        avatar.bodyRuns.measure(avatar.body);
        avatar.origin = QPointF(left, top);
        avatar.radius = stepRadius;
        avatar.key = key;
        avatar.sizedRadius = -1;
        // How far from the centre the body is opaque (nothing under it shows there; a pixel a
        // few steps short of opaque lets through too little to see).
        const double core = stepRadius - width - 2;
        avatar.core = 0;
        if (core > 0) {
            const QImage check = body.convertToFormat(QImage::Format_ARGB32_Premultiplied);
            bool solid = true;
            const double cx = left * dpr, cy = top * dpr, k = core * dpr;
            for (int y = std::max(0, int(cy - k)); solid && y <= std::min(check.height() - 1, int(cy + k)); ++y) {
                const auto *line = reinterpret_cast<const QRgb *>(check.constScanLine(y));
                for (int x = std::max(0, int(cx - k)); x <= std::min(check.width() - 1, int(cx + k)); ++x) {
                    const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
                    if (dx * dx + dy * dy <= k * k && qAlpha(line[x]) < 250) {
                        solid = false;
                        break;
                    }
                }
            }
            avatar.core = solid ? core : 0;
        }
    }
    const double s = avatar.radius > 0 ? r / avatar.radius : 0;
    // A placement that only moves the bubble (a lunge or bump at rest, a spin at a whole turn):
    // the picture is laid as it is, at the moved centre.
    const bool moved = !transform || (std::abs(placed.m11() - 1) < 1e-3 && std::abs(placed.m22() - 1) < 1e-3 &&
                                      std::abs(placed.m12()) < 1e-3 && std::abs(placed.m21()) < 1e-3 &&
                                      placed.type() <= QTransform::TxShear);
    const QPointF centre = moved ? QPointF(placed.dx(), placed.dy()) : c;
    if (glowing) {
        // A green glow, flat to 62 % of its radius, then fading out; none of it under the
        // picture's opaque middle. Kept as a picture while it holds (on whole pixels, like the
        // body), drawn under the placement while the bubble is squashed or turned.
        const double spread = 3 * energy + 1 + 8 * energy + 8;
        const double R = r + spread;
        const double hole = std::max(0.0, avatar.core * s - 2) / R;
        const QRgb ink = bubbleInk(AppColors::success().rgba(), 0.4 * energy + 0.3);
        if (!moved) {
            m_draw.glow(placed, R, 0.62, ink, hole);
        } else {
            Avatars &kept = m_avatars[m.identity];
            const int side = int(std::ceil(2 * R * dpr)) + 2;
            if (kept.glowRadius != R || kept.glowInk != ink || kept.glowHole != hole || kept.glowDpr != dpr) {
                if (kept.glow.width() < side || kept.glow.height() < side)
                    kept.glow = QImage(side + 8, side + 8, QImage::Format_ARGB32_Premultiplied);
                kept.glow.fill(Qt::transparent);
                m_sizer.begin(&kept.glow, dpr, side / 2.0, side / 2.0);
                m_sizer.glow(QTransform(), R, 0.62, ink, hole);
                m_sizer.end();
                kept.glowRuns.measure(kept.glow);
                kept.glowRadius = R;
                kept.glowInk = ink;
                kept.glowHole = hole;
                kept.glowDpr = dpr;
            }
            const QPointF at = m_draw.pixelOf(centre) - QPointF(side / 2.0, side / 2.0);
            m_draw.pictureAt(kept.glow, kept.glowRuns, QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), 1);
        }
    }
    if (avatar.radius > 0) {
        if (!moved) {
            // Squashed or turned: sampled from the body under the whole placement.
            QTransform place = placed;
            place.scale(s / dpr, s / dpr);
            place.translate(-avatar.origin.x() * dpr, -avatar.origin.y() * dpr);
            m_draw.picture(avatar.body, place, 1, &avatar.bodyRuns);
        } else {
            // Kept at this frame's radius (the radius holds while the member's energy does), then
            // laid where the bubble is.
            if (avatar.sizedRadius != r) {
                const QSize need(int(std::ceil(avatar.body.width() * s)) + 1, int(std::ceil(avatar.body.height() * s)) + 1);
                if (avatar.sized.width() < need.width() || avatar.sized.height() < need.height())
                    avatar.sized = QImage(need + QSize(8, 8), QImage::Format_ARGB32_Premultiplied);
                avatar.sized.fill(Qt::transparent);
                m_sizer.begin(&avatar.sized, 1, 0, 0);
                m_sizer.picture(avatar.body, QTransform::fromScale(s, s), 1);
                m_sizer.end();
                avatar.sizedRuns.measure(avatar.sized);
                avatar.sizedRadius = r;
                avatar.sizedSize = need;
            }
            // On whole pixels: a copy of the kept picture.
            const QPointF at = m_draw.pixelOf(centre - avatar.origin * s);
            m_draw.pictureAt(avatar.sized, avatar.sizedRuns, QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), 1);
        }
    }
    paintLabel(m, c, r, dpr);
}

void VoiceBubblePainter::paintLabel(const BubbleMember &m, QPointF c, double r, qreal dpr)
{
    Label &label = labelOf(m, r);
    const int icons = (m.micOff ? 1 : 0) | (m.camera ? 2 : 0) | (m.sharing ? 4 : 0);
    const int count = (m.micOff ? 1 : 0) + (m.camera ? 1 : 0) + (m.sharing ? 1 : 0);
    const QSizeF text = label.text.size();
    const double w = label.width + 10 + 10 * count;
    const double h = text.height() + 2;
    if (label.artIcons != icons || label.artRightToLeft != m_rightToLeft || label.artDpr != dpr) {
        label.art = clearArt(QSizeF(w, h), dpr);
        QPainter p(&label.art);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(0, 0, w, h);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 178));
        p.drawRoundedRect(pill, 6, 6);
        // Icons, then the name, in reading order: right to left they start at the right.
        double x = m_rightToLeft ? pill.right() - 5 - 8 : pill.left() + 5;
        const double advance = m_rightToLeft ? -10 : 10;
        const auto icon = [&](Glyph g, const QColor &colour) {
            glyph::paint(&p, QRectF(x, pill.center().y() - 4, 8, 8), g, 8, colour);
            x += advance;
        };
        if (m.micOff)
            icon(glyphs::micOff, AppColors::danger());
        if (m.camera)
            icon(glyphs::videocam, AppColors::success());
        if (m.sharing)
            icon(glyphs::videocam, AppColors::primary());
        if (m_rightToLeft)
            x = pill.left() + 5;
        p.setPen(Qt::white);
        p.setFont(label.font);
        p.drawStaticText(QPointF(x, pill.top() + 1), label.text);
        p.end();
        label.artRuns.measure(label.art);
        label.artIcons = icons;
        label.artRightToLeft = m_rightToLeft;
        label.artDpr = dpr;
    }
    // On whole pixels, so that the name stays as crisp as it was drawn.
    const QPointF at = m_draw.pixelOf(QPointF(c.x() - w / 2, c.y() + r + 2));
    m_draw.pictureAt(label.art, label.artRuns, QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), 1);
}

void VoiceBubblePainter::paintBack(QSize size, const BubbleChart &chart)
{
    for (const Shockwave &w : chart.shockwaves()) {
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R < 1)
            continue;
        m_draw.disc(w.center, R, bubbleInk(0xFFC58CFF, 0.12 * f));
        m_draw.ring(w.center, R, 5 * f + 1, bubbleInk(0xFF7FE3FF, 0.95 * f));
        m_draw.ring(w.center, R - 4, 2, bubbleInk(0xFFFFFFFF, 0.9 * f));
    }
    // Their glow over them: the wide ring blurred, drawn as the blur leaves it.
    for (const Shockwave &w : chart.shockwaves()) {
        if (!m_blur)
            break;
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R >= 1)
            m_draw.softRing(w.center, R, 16 * f + 2, kShockGlowSigma, bubbleInk(0xFFC58CFF, 0.55 * f));
    }

    // The ribbons' glow, blurred in groups of ribbons whose reach meets (each group's box alone,
    // not the box round all of them, each in a layer of its own), each group laid on before the
    // next.
    bool glow4 = false;
    QRectF group;
    std::size_t groups = 0;
    const auto flush = [&] {
        if (!glow4)
            return;
        WaveBlurLayer &layer = glowLayer(groups - 1);
        layer.finish(m_layerRaster.touched());
        m_layerRaster.end();
        m_draw.half(layer.image(), layer.band());
        glow4 = false;
    };
    for (const auto &ribbon : chart.ribbons()) {
        const auto &pts = ribbon->points;
        if (pts.size() < 2 || !ribbon->glow || !m_blur)
            continue;
        double left = pts[0].tip.x(), right = left, top = pts[0].tip.y(), bottom = top;
        for (const RibbonPoint &pt : pts) {
            left = std::min(left, pt.tip.x());
            right = std::max(right, pt.tip.x());
            top = std::min(top, pt.tip.y());
            bottom = std::max(bottom, pt.tip.y());
        }
        // The line's half width and the blur's reach (three passes of 3 half-size pixels).
        constexpr double kReach = 3.5 + 2 * (3 * 3 + 2);
        const QRectF box = QRectF(QPointF(left, top), QPointF(right, bottom)).adjusted(-kReach, -kReach, kReach, kReach);
        if (glow4 && !group.intersects(box))
            flush();
        if (!glow4) {
            m_layerRaster.begin(glowLayer(groups++).begin(size), 0.5, 0, 0);
            glow4 = true;
            group = box;
        } else {
            group = group.united(box);
        }
        const QRgb ink = bubbleInk(*ribbon->glow, 0.55 * ribbon->opacity);
        for (std::size_t i = 1; i < pts.size(); ++i)
            m_layerRaster.roundLine(pts[i - 1].tip, pts[i].tip, 7, ink);
    }
    flush();

    // Each quad of a ribbon: white at the tip, fading to nothing towards the blade's inner point.
    for (const auto &ribbon : chart.ribbons()) {
        const auto &pts = ribbon->points;
        if (pts.size() < 2)
            continue;
        const auto inner = [&](const RibbonPoint &pt, double m) { return pt.tip + (pt.inner - pt.tip) * m; };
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
            m_draw.rampQuad(quad, mid, axis, bubbleInk(0xFFFFFFFF, ribbon->opacity * (m0 + m1) / 2));
        }
    }
}

void VoiceBubblePainter::paintWeapons(const BubbleChart &chart, qreal dpr)
{
    // Two words of capture, so that the callback is held without a heap block.
    struct Frame
    {
        const BubbleChart &chart;
        qreal dpr;
    } frame{chart, dpr};
    chart.forEachAttack([this, &frame](const BubbleAttack &a) {
        const BubbleChart &chart = frame.chart;
        const qreal dpr = frame.dpr;
        const auto g = chart.weaponGeom(a);
        if (!g || !a.weapon)
            return;
        const double length = g->length * variantScale(a.weapon);
        const WeaponArt &art = weaponArt(*a.weapon, length, dpr);
        const double side = art.side;
        QTransform place;
        place.translate(g->hand.x(), g->hand.y());
        place.rotate((g->angle + kBubblePi / 2) * kBubbleDeg);
        const double s = length / side;
        place.scale(s, s);
        place.translate(-side / 2, -0.84 * side);
        place.scale(1 / dpr, 1 / dpr);
        place.translate(art.offset.x(), art.offset.y());
        m_draw.picture(art.art, place, 1, &art.runs);
    });
}

void VoiceBubblePainter::paintSparks(QSize size, const BubbleChart &chart, qreal dpr)
{
    for (const HitSpark &s : chart.sparks()) {
        const double prog = s.life > 0 ? s.age / s.life : 1;
        const double a = std::clamp(1 - prog, 0.0, 1.0);
        if (a <= 0)
            continue;
        // The round sprite was a disc of 31.5 in 32.
        constexpr double round = 31.5 / 32;
        switch (s.kind) {
        case HitSparkKind::ember: {
            m_draw.disc(s.pos, 2.4 * s.size * round, bubbleInk(s.color, 0.35 * a));
            const double core = s.size * (0.6 + 0.4 * a);
            m_draw.disc(s.pos, core * round, bubbleInk(s.color, a));
            break;
        }
        case HitSparkKind::petal:
            m_draw.oval(s.pos, 0.9 * s.size * round, 0.5 * s.size * round, s.rot, bubbleInk(s.color, 0.95 * a));
            break;
        case HitSparkKind::drop: {
            const double v = std::hypot(s.vel.x(), s.vel.y());
            if (v > 1) {
                const QPointF tail = s.pos - s.vel / v * std::min(3 * s.size, 0.03 * v);
                m_draw.roundLine(tail, s.pos, 1.4 * s.size, bubbleInk(s.color, 0.9 * a));
            }
            m_draw.disc(s.pos, s.size * round, bubbleInk(s.color, 0.9 * a));
            break;
        }
        case HitSparkKind::ring: {
            const double q = std::clamp(prog, 0.0, 1.0);
            const double rr = s.size * (0.25 + 0.75 * curves::easeOut(q));
            m_draw.ring(s.pos, rr, 7 * (1 - q) + 0.5, bubbleInk(s.color, 0.95 * a));
            break;
        }
        case HitSparkKind::sparkle: {
            const double r = s.size * (0.6 + 0.4 * std::sin(30 * s.age + s.spin));
            if (r > 0)
                putSprite(sprite(Shape::star4, s.color), s.pos, r, 0, a, dpr);
            break;
        }
        case HitSparkKind::star:
            putSprite(sprite(Shape::star4, s.color), s.pos, s.size, 0, a, dpr);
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
            const double h = 6.5 * it->t + k * kBubblePi / 2;
            const QPointF at(pos->x() + ex * std::cos(h), pos->y() - 0.95 * radius + ey * std::sin(h));
            const double depth = 0.75 + 0.25 * std::sin(h);
            putSprite(sprite(Shape::star5, 0xFF3A2A00), at, g * depth + 1.6, h / 2, 0.6 * fade, dpr);
            putSprite(sprite(Shape::star5, 0xFFFFE066), at, g * depth, h / 2, fade * (0.7 + 0.3 * depth), dpr);
        }
    }
    // Combo labels: rise 30 px over their life and stay 4 px inside the box.
    for (const ComboPop &pop : chart.comboPops()) {
        const double f = std::clamp(pop.age / 0.85, 0.0, 1.0);
        const double alpha = f >= 0.7 ? 1 - (f - 0.7) / 0.3 : 1;
        const double grow = f < 0.15 ? curves::easeOutBack(f / 0.15) : 1;
        const double full = pop.big ? 54 : 36;
        if (full * grow < 1)
            continue;
        const ComboArt &art = comboArt(pop.text, pop.big, dpr);
        const double w = art.width * grow, h = art.height * grow;
        const double x = std::clamp(pop.pos.x() - w / 2, 4.0, std::max(4.0, size.width() - w - 4));
        const double y = std::clamp(pop.pos.y() - h / 2 - 30 * f, 4.0, std::max(4.0, size.height() - h - 4));
        QTransform place;
        place.translate(x, y);
        place.scale(grow, grow);
        place.translate(art.box.left(), art.box.top());
        place.scale(1 / dpr, 1 / dpr);
        m_draw.picture(art.art, place, alpha, &art.runs);
    }
}
