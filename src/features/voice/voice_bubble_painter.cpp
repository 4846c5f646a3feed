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

constexpr int kLabelMaxWidth = 96;
// Avatars are drawn from pictures made at radii in steps of this many pixels, scaled to the
// bubble's radius of the frame.
constexpr double kAvatarStep = 8;
// The speaking glow is made at radii in steps of this many points and laid at the nearest (its
// soft edge hides the difference); a bubble that is turned or squashed scales it.
// A body is laid at its radius in steps of kBodyStep points (a point of a radius is not seen).
constexpr double kBodyStep = 2;
constexpr double kGlowStep = 4;
// A speaking bubble is laid as one picture, its glow under its body: made at the glow's strength
// in this many steps (a 64th of its opacity is not seen), the last kSizedBodies bodies, lit or
// not, kept per member.
constexpr int kGlowAlphaSteps = 64;
constexpr std::size_t kSizedBodies = 6;
constexpr int kMakesPerFrame = 4;
// Kept glows past which they are dropped whole and made again as frames need them.
constexpr std::size_t kMaxGlows = 48;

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
    m_drawnValid = false;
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

QImage VoiceBubblePainter::clearArt(QSizeF size, qreal dpr)
{
    QImage art(QSize(int(std::ceil(size.width() * dpr)), int(std::ceil(size.height() * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
    return art;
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

void VoiceBubblePainter::paint(QPainter &p, QSize size, const BubbleChart &chart, const QList<BubbleMember> &members,
                               const QHash<QString, QImage> &pictures, qreal dpr,
                               const std::function<double()> &shakeAngle)
{
    if (members.isEmpty()) {
        m_drawn.clear();
        m_effectBoxes.clear();
        return;
    }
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
    m_makesLeft = kMakesPerFrame;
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
    noteDrawn(size, chart, members, !shake.isNull());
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
    // Only the radius step moved: the bodies kept from the old step's picture stay right, and past
    // the frame's makes the old picture stands in until a later frame.
    AvatarKey resized = avatar.key;
    resized.radius = key.radius;
    const bool sameLook = avatar.radius > 0 && resized == key;
    if (!(avatar.key == key) && !(sameLook && m_makesLeft <= 0)) {
        --m_makesLeft;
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
        if (!sameLook)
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
    // A frame makes at most kMakesPerFrame bodies (a room whose speakers all grow at once would
    // make one per member in the same frame); past them a bubble is laid from its kept body of
    // the nearest step, scaled, until a later frame makes its own.
    const Avatar::Sized *kept = nullptr;
    const int lit = glow ? glowStep : 0;
    const auto own = [&](const Avatar::Sized &k) {
        return k.step == step && k.glow == lit && k.alpha == (glow ? alpha : 0);
    };
    if (m_makesLeft <= 0 && std::none_of(avatar.sized.begin(), avatar.sized.end(), own)) {
        for (const Avatar::Sized &k : avatar.sized)
            if ((k.glow != 0) == (lit != 0) && (!kept || std::abs(k.step - step) < std::abs(kept->step - step)))
                kept = &k;
    }
    const Avatar::Sized &body = kept ? *kept : sizedBody(avatar, step, glow, glowStep, alpha, dpr);
    const QSizeF bodySize = QSizeF(body.image.size()) / dpr;
    const double k = r / (body.step * kBodyStep); // this frame's radius over the body's step's
    if (moved && body.step != step) {
        layBanded(p, QRectF(centre - body.origin * k, bodySize * k), body.image, dpr);
    } else if (moved) {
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
    --m_makesLeft;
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
