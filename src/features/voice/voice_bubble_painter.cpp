#include "features/voice/voice_bubble_painter.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/theme/app_colors.h"
#include "core/voice_view/bubble_curves.h"
#include "core/voice_view/bubble_transform.h"
#include "core/voice_view/bubble_weapons.h"
#include "features/voice/voice_bubble_chart.h"
#include "features/voice/voice_paint_bands.h"
#include "kit/controls/avatar/avatar_painter.h"
#include "kit/controls/avatar/cosmetics/hat_art.h"
#include "kit/controls/buttons/glyph.h"

using namespace voice_view;
using voice_paint::layBanded;
using voice_paint::layPlaced;
using voice_paint::star4;
using voice_paint::star5;
using voice_paint::thinPolyline;
using voice_paint::thinRing;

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
// The shockwaves' glow: a ring's blur (points), made once at kShockRadius with a width of
// kShockWidth and scaled to each wave (most waves are smaller: the picture is mostly shrunk, and
// sampled by the nearest pixel, which a blur this soft does not show).
constexpr double kShockGlowSigma = 7.0 * 8 / 3;
constexpr double kShockRadius = 256;
constexpr double kShockWidth = 32;
// The ribbons' glow: a stroke 7 wide blurred by this much (points).
constexpr double kRibbonGlowSigma = 4.0;
// The speaking glow is made at radii in steps of this many points and laid at the nearest (its
// soft edge hides the difference); a bubble that is turned or squashed scales it.
// A body is laid at its radius in steps of kBodyStep points (a point of a radius is not seen),
// the last kSizedBodies of them kept per member.
constexpr double kBodyStep = 2;
constexpr double kGlowStep = 4;
// A speaking bubble is laid as one picture, its glow under its body: made at the glow's strength
// in this many steps (a 64th of its opacity is not seen), the last kSizedBodies bodies, lit or
// not, kept per member.
constexpr int kGlowAlphaSteps = 64;
constexpr std::size_t kSizedBodies = 6;
// Kept pictures past which a kind is dropped whole and made again as frames need it.
constexpr std::size_t kMaxGlows = 48;
// Sprites are laid from pictures made at whole pixels across and at turns of a circle in this many
// steps, at most kMaxSizedSprites of them per shape and colour.
// A shape looks the same turned by a share of a circle (a squashed disc by half, a five-pointed
// star by a fifth): its turns are kept modulo that share.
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

} // namespace

// --- the painter ---

VoiceBubblePainter::VoiceBubblePainter()
{
    m_order.reserve(64);
}

VoiceBubblePainter::~VoiceBubblePainter() = default;

void VoiceBubblePainter::retain(const QSet<QString> &identities)
{
    std::erase_if(m_labels, [&](const auto &entry) { return !identities.contains(entry.first); });
    std::erase_if(m_avatars, [&](const auto &entry) { return !identities.contains(entry.first); });
}

void VoiceBubblePainter::forget()
{
    m_labels.clear();
    m_avatars.clear();
    m_weapons.clear();
    m_sprites.clear();
    m_glows.clear();
    m_shocks.clear();
    for (auto &combos : m_combos)
        combos.clear();
}

int VoiceBubblePainter::keptPictures() const
{
    std::size_t n = m_labels.size() + m_weapons.size() + 3 * m_sprites.size() + m_glows.size() + m_shocks.size() +
                    m_combos[0].size() + m_combos[1].size();
    for (const auto &entry : m_avatars)
        for (const Avatar &a : entry.second.held)
            n += (a.body.isNull() ? 0 : 1) + a.sized.size();
    return int(n);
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

// A picture of `size` points at `dpr`, transparent.
QImage clearArt(QSizeF size, qreal dpr)
{
    QImage art(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    return art;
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
            star4(sp, QPointF(r, r), r);
        else if (shape == Shape::star5)
            star5(sp, QPointF(r, r), r, 0);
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
        (int(std::lround(turn / (2 * kBubblePi) * kSpriteTurns)) % kSpriteTurns + kSpriteTurns) % kSpriteTurns;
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

const QImage &VoiceBubblePainter::glowPicture(QRgb rgb, double radius, qreal dpr)
{
    const int step = std::max(1, int(std::lround(radius / kGlowStep)));
    const quint64 key = (quint64(rgb) << 32) | quint64(step);
    const auto it = m_glows.find(key);
    if (it != m_glows.end())
        return it->second;
    if (m_glows.size() >= kMaxGlows)
        m_glows.clear();
    // Full to 62 % of the radius, then fading straight to nothing at it.
    const double R = step * kGlowStep;
    QImage art = clearArt(QSizeF(2 * R, 2 * R), dpr);
    QPainter g(&art);
    g.setRenderHint(QPainter::Antialiasing);
    QRadialGradient fade(QPointF(R, R), R);
    fade.setColorAt(0, QColor::fromRgba(rgb));
    fade.setColorAt(0.62, QColor::fromRgba(rgb));
    fade.setColorAt(1, QColor::fromRgba(rgb & 0x00ffffffu));
    g.setPen(Qt::NoPen);
    g.setBrush(fade);
    g.drawEllipse(QPointF(R, R), R, R);
    g.end();
    return m_glows.emplace(key, std::move(art)).first->second;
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

void VoiceBubblePainter::paint(QPainter &p, QSize size, const BubbleChart &chart, const QList<BubbleMember> &members,
                               const QHash<QString, QImage> &pictures, qreal dpr,
                               const std::function<double()> &shakeAngle)
{
    if (members.isEmpty())
        return;
    if (dpr != m_dpr) {
        forget();
        m_dpr = dpr;
    }
    QPointF shake;
    if (chart.shakeLeft() > 0 && !chart.reducedMotion()) {
        const double a = shakeAngle();
        const double amp = chart.shakeAmp() * chart.shakeLeft() / 0.3;
        shake = QPointF(std::cos(a) * amp, std::sin(a) * amp);
    }
    // Kept combo texts are trimmed before the frame lays any of them.
    for (auto &combos : m_combos)
        if (combos.size() > 32)
            combos.clear();
    p.save();
    // Cut to the chart: under a clip rectangle the raster engine lays a thin line's pixels on this
    // thread, where without one it hands each run of them to its thread pool.
    p.setClipRect(QRect(QPoint(0, 0), size), Qt::IntersectClip);
    p.translate(shake);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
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
        paintBubble(p, chart, m, pictures, dpr, swinging);
    }
    paintBack(p, chart, dpr);
    paintWeapons(p, chart, dpr);
    paintSparks(p, size, chart, dpr);
    p.restore();
}

void VoiceBubblePainter::paintBubble(QPainter &p, const BubbleChart &chart, const BubbleMember &m,
                                     const QHash<QString, QImage> &pictures, qreal dpr, bool swinging)
{
    const double r = chart.radiusFor(m.identity);
    const QPointF c = chart.positionOf(m.identity).value_or(chart.center());
    const double energy = chart.energyOf(m.identity);
    const bool glowing = m.speaking || m.audioLevel > 0.01;
    const auto transform = bubbleTransform(chart, m.identity);
    const QTransform placed = transform ? transform->at(c) : QTransform::fromTranslate(c.x(), c.y());
    const QColor border = m.micOff    ? AppColors::textTertiary()
                          : glowing   ? AppColors::success()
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
        avatar.origin = QPointF(left, top);
        avatar.radius = stepRadius;
        avatar.key = key;
        avatar.sized.clear();
    }
    // A placement that only moves the bubble (a lunge or bump at rest, a spin at a whole turn):
    // the pictures are laid as they are, at the moved centre.
    const bool moved = !transform || (std::abs(placed.m11() - 1) < 1e-3 && std::abs(placed.m22() - 1) < 1e-3 &&
                                      std::abs(placed.m12()) < 1e-3 && std::abs(placed.m21()) < 1e-3 &&
                                      placed.type() <= QTransform::TxShear);
    // Turned and evenly scaled: the round glow is laid about where its centre goes, unturned.
    const bool round = !moved && std::abs(placed.m11() - placed.m22()) < 1e-3 &&
                       std::abs(placed.m12() + placed.m21()) < 1e-3 && placed.type() <= QTransform::TxRotate;
    const QPointF centre = moved ? QPointF(placed.dx(), placed.dy()) : c;
    // The speaking glow: green, flat to 62 % of its radius, then fading out; the picture of the
    // nearest radius step at the nearest of kGlowAlphaSteps strengths.
    const QImage *glow = nullptr;
    int glowStep = 0, alpha = 0;
    if (glowing) {
        const double R = r + 3 * energy + 1 + 8 * energy + 8;
        glowStep = std::max(1, int(std::lround(R / kGlowStep)));
        glow = &glowPicture(AppColors::success().rgba(), R, dpr);
        alpha = std::max(1, int(std::lround(std::clamp(0.4 * energy + 0.3, 0.0, 1.0) * kGlowAlphaSteps)));
    }
    if (avatar.radius <= 0) {
        paintLabel(p, m, c, r, dpr);
        return;
    }
    const int step = std::max(1, int(std::lround(r / kBodyStep)));
    const double k = r / (step * kBodyStep); // this frame's radius over the step's
    if (round && glow) {
        // The glow laid as it was made (scaled only when the placement scales), then the body
        // turned under the placement.
        const double scale = std::hypot(placed.m11(), placed.m12());
        const double g = glow->width() / (2 * dpr) * (std::abs(scale - 1) < 1e-3 ? 1 : scale);
        const QPointF at = placed.map(QPointF(0, 0));
        p.setOpacity(double(alpha) / kGlowAlphaSteps);
        layBanded(p, QRectF(at.x() - g, at.y() - g, 2 * g, 2 * g), *glow, dpr);
        p.setOpacity(1);
        glow = nullptr;
    }
    const Avatar::Sized &body = sizedBody(avatar, step, glow, glowStep, alpha, dpr);
    const QSizeF bodySize = QSizeF(body.image.size()) / dpr;
    if (moved) {
        // Laid as it is where the bubble is, on whole pixels.
        const QPointF at = centre - body.origin;
        const QPointF whole(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr);
        layBanded(p, QRectF(whole, bodySize), body.image, dpr);
    } else {
        // Turned or squashed: scaled to this frame's radius under the whole placement.
        layPlaced(p, placed, QRectF(-body.origin * k, bodySize * k), body.image, dpr);
    }
    paintLabel(p, m, c, r, dpr);
}

const VoiceBubblePainter::Avatar::Sized &VoiceBubblePainter::sizedBody(Avatar &avatar, int step, const QImage *glow,
                                                                       int glowStep, int alpha, qreal dpr)
{
    if (!glow)
        glowStep = alpha = 0;
    auto &kept = avatar.sized;
    auto it = std::find_if(kept.begin(), kept.end(), [&](const Avatar::Sized &k) {
        return k.step == step && k.glow == glowStep && k.alpha == alpha;
    });
    if (it != kept.end()) {
        if (it + 1 != kept.end())
            std::rotate(it, it + 1, kept.end()); // the newest last
        return kept.back();
    }
    Avatar::Sized made;
    made.step = step;
    made.glow = glowStep;
    made.alpha = alpha;
    if (!glow) {
        // The body of the radius step scaled to this step.
        const double k = step * kBodyStep / avatar.radius;
        const QSizeF size = QSizeF(avatar.body.size()) / dpr * k;
        made.image = clearArt(size, dpr);
        QPainter sp(&made.image);
        sp.setRenderHint(QPainter::SmoothPixmapTransform);
        layBanded(sp, QRectF(QPointF(0, 0), size), avatar.body, dpr);
        sp.end();
        made.origin = avatar.origin * k;
    } else {
        // The body alone first (it may be kept already), then the glow under it, the body on
        // whole pixels of the picture as it is laid alone.
        const Avatar::Sized &alone = sizedBody(avatar, step, nullptr, 0, 0, dpr);
        const QImage body = alone.image;
        const QPointF bodyOrigin = alone.origin;
        const QSizeF bodySize = QSizeF(body.size()) / dpr;
        const double half = glow->width() / (2 * dpr);
        const double shiftX = std::ceil(std::max(0.0, half - bodyOrigin.x()) * dpr - 1e-6) / dpr;
        const double shiftY = std::ceil(std::max(0.0, half - bodyOrigin.y()) * dpr - 1e-6) / dpr;
        made.origin = bodyOrigin + QPointF(shiftX, shiftY);
        const double right = std::max(bodySize.width() - bodyOrigin.x(), half);
        const double bottom = std::max(bodySize.height() - bodyOrigin.y(), half);
        made.image = clearArt(QSizeF(made.origin.x() + right, made.origin.y() + bottom), dpr);
        QPainter sp(&made.image);
        sp.setOpacity(double(alpha) / kGlowAlphaSteps);
        sp.drawImage(QPointF(made.origin.x() - half, made.origin.y() - half), *glow);
        sp.setOpacity(1);
        sp.drawImage(QPointF(shiftX, shiftY), body);
        sp.end();
    }
    if (kept.size() >= kSizedBodies)
        kept.erase(kept.begin());
    kept.push_back(std::move(made));
    return kept.back();
}

void VoiceBubblePainter::paintLabel(QPainter &p, const BubbleMember &m, QPointF c, double r, qreal dpr)
{
    Label &label = labelOf(m, r);
    const int icons = (m.micOff ? 1 : 0) | (m.camera ? 2 : 0) | (m.sharing ? 4 : 0);
    const int count = (m.micOff ? 1 : 0) + (m.camera ? 1 : 0) + (m.sharing ? 1 : 0);
    const QSizeF text = label.text.size();
    const double w = label.width + 10 + 10 * count;
    const double h = text.height() + 2;
    if (label.artIcons != icons || label.artRightToLeft != m_rightToLeft || label.artDpr != dpr) {
        label.art = clearArt(QSizeF(w, h), dpr);
        QPainter lp(&label.art);
        lp.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(0, 0, w, h);
        lp.setPen(Qt::NoPen);
        lp.setBrush(QColor(0, 0, 0, 178));
        lp.drawRoundedRect(pill, 6, 6);
        // Icons, then the name, in reading order: right to left they start at the right.
        double x = m_rightToLeft ? pill.right() - 5 - 8 : pill.left() + 5;
        const double advance = m_rightToLeft ? -10 : 10;
        const auto icon = [&](Glyph g, const QColor &colour) {
            glyph::paint(&lp, QRectF(x, pill.center().y() - 4, 8, 8), g, 8, colour);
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
        lp.setPen(Qt::white);
        lp.setFont(label.font);
        lp.drawStaticText(QPointF(x, pill.top() + 1), label.text);
        lp.end();
        label.artIcons = icons;
        label.artRightToLeft = m_rightToLeft;
        label.artDpr = dpr;
    }
    // On whole pixels, so that the name stays as crisp as it was drawn.
    const QPointF at(c.x() - w / 2, c.y() + r + 2);
    p.drawImage(QPointF(std::round(at.x() * dpr) / dpr, std::round(at.y() * dpr) / dpr), label.art);
}

void VoiceBubblePainter::paintBack(QPainter &p, const BubbleChart &chart, qreal dpr)
{
    const auto ink = [](QRgb rgb, double alpha) {
        QColor c = QColor::fromRgb(rgb);
        c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
        return c;
    };
    for (const Shockwave &w : chart.shockwaves()) {
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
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
        thinRing(p, w.center, R, 5 * f + 1, ink(0xFF7FE3FF, 0.95 * f), dpr);
        thinRing(p, w.center, R - 4, 2, ink(0xFFFFFFFF, 0.9 * f), dpr);
    }
    // Their glow over them: the soft ring's picture scaled to the wave.
    for (const Shockwave &w : chart.shockwaves()) {
        if (!m_blur)
            break;
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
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
        for (const RibbonPoint &pt : pts)
            m_line.push_back(pt.tip);
        const double k = 1 / (kRibbonGlowSigma * std::numbers::sqrt2);
        constexpr double kApart = 2.5;
        for (int i = -4; i <= 4; ++i) {
            const double d = i * kApart;
            const double cover = 0.5 * (std::erf((d + 3.5) * k) - std::erf((d - 3.5) * k));
            thinPolyline(p, m_line, kApart, ink(*ribbon->glow, 0.55 * ribbon->opacity * cover), dpr, m_scratch, d);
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
            QLinearGradient ramp(mid, far);
            ramp.setColorAt(0, ink(0xFFFFFFFF, ribbon->opacity * (m0 + m1) / 2));
            ramp.setColorAt(1, ink(0xFFFFFFFF, 0));
            p.setBrush(ramp);
            p.drawPolygon(quad, 4);
        }
    }
    p.restore();
}

void VoiceBubblePainter::paintWeapons(QPainter &p, const BubbleChart &chart, qreal dpr)
{
    // Three words of capture, so that the callback is held without a heap block.
    struct Frame
    {
        QPainter &p;
        const BubbleChart &chart;
        qreal dpr;
    } frame{p, chart, dpr};
    chart.forEachAttack([this, &frame](const BubbleAttack &a) {
        const BubbleChart &chart = frame.chart;
        const qreal dpr = frame.dpr;
        const auto g = chart.weaponGeom(a);
        if (!g || !a.weapon)
            return;
        const double length = g->length * variantScale(a.weapon);
        const WeaponArt &art = weaponArt(*a.weapon, length, dpr);
        if (art.art.isNull())
            return;
        const double side = art.side;
        QTransform place;
        place.translate(g->hand.x(), g->hand.y());
        place.rotate((g->angle + kBubblePi / 2) * kBubbleDeg);
        const double s = length / side;
        place.scale(s, s);
        place.translate(-side / 2, -0.84 * side);
        layPlaced(frame.p, place, QRectF(QPointF(art.offset) / dpr, QSizeF(art.art.size()) / dpr), art.art, dpr);
    });
}

void VoiceBubblePainter::paintSparks(QPainter &p, QSize size, const BubbleChart &chart, qreal dpr)
{
    p.setBrush(Qt::NoBrush);
    for (const HitSpark &s : chart.sparks()) {
        const double prog = s.life > 0 ? s.age / s.life : 1;
        const double a = std::clamp(1 - prog, 0.0, 1.0);
        if (a <= 0)
            continue;
        // The round sprite is a disc of 31.5 in 32.
        switch (s.kind) {
        case HitSparkKind::ember: {
            const Sprite &disc = sprite(Shape::disc, s.color);
            putSprite(p, disc, s.pos, 2.4 * s.size, 0, 0.35 * a, dpr);
            putSprite(p, disc, s.pos, s.size * (0.6 + 0.4 * a), 0, a, dpr);
            break;
        }
        case HitSparkKind::petal:
            putSprite(p, sprite(Shape::disc, s.color), s.pos, 0.9 * s.size, s.rot, 0.95 * a, dpr, 0.5 / 0.9);
            break;
        case HitSparkKind::drop: {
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
        case HitSparkKind::ring: {
            const double q = std::clamp(prog, 0.0, 1.0);
            const double rr = s.size * (0.25 + 0.75 * curves::easeOut(q));
            QColor c = QColor::fromRgb(s.color);
            c.setAlphaF(float(0.95 * a));
            thinRing(p, s.pos, rr, 7 * (1 - q) + 0.5, c, dpr);
            p.setPen(Qt::NoPen);
            break;
        }
        case HitSparkKind::sparkle: {
            const double r = s.size * (0.6 + 0.4 * std::sin(30 * s.age + s.spin));
            if (r > 0)
                putSprite(p, sprite(Shape::star4, s.color), s.pos, r, 0, a, dpr);
            break;
        }
        case HitSparkKind::star:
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
            const double h = 6.5 * it->t + k * kBubblePi / 2;
            const QPointF at(pos->x() + ex * std::cos(h), pos->y() - 0.95 * radius + ey * std::sin(h));
            const double depth = 0.75 + 0.25 * std::sin(h);
            putSprite(p, sprite(Shape::star5, 0xFF3A2A00), at, g * depth + 1.6, h / 2, 0.6 * fade, dpr);
            putSprite(p, sprite(Shape::star5, 0xFFFFE066), at, g * depth, h / 2, fade * (0.7 + 0.3 * depth), dpr);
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
        p.setOpacity(std::clamp(alpha, 0.0, 1.0));
        p.drawImage(QRectF(x + art.box.left() * grow, y + art.box.top() * grow, art.box.width() * grow,
                           art.box.height() * grow),
                    art.art);
        p.setOpacity(1);
    }
}
