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
// Weapon art is made per this many pixels of drawn length.
constexpr double kWeaponStep = 6;

QColor withAlpha(QRgb rgb, double alpha)
{
    QColor c = QColor::fromRgb(rgb);
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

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

// --- blur ---

QPainter *BubbleBlurLayer::begin(QSize size)
{
    const QSize half((size.width() + 1) / 2, (size.height() + 1) / 2);
    if (m_image.size() != half) {
        m_painter.reset();
        m_image = QImage(half, QImage::Format_ARGB32_Premultiplied);
        m_image.fill(Qt::transparent);
        m_scratch.assign(std::size_t(half.width()) * std::size_t(half.height()), 0);
        m_sums.assign(std::size_t(half.width()) * 4, 0);
    }
    if (!m_painter) {
        m_painter = std::make_unique<QPainter>(&m_image);
        m_painter->setRenderHint(QPainter::Antialiasing);
        m_painter->scale(0.5, 0.5);
    }
    m_dirty = QRect();
    return m_painter.get();
}

void BubbleBlurLayer::blurRect(const QRect &rect, int radius)
{
    auto *bits = reinterpret_cast<quint32 *>(m_image.bits());
    const int stride = int(m_image.bytesPerLine() / 4);
    const int w = rect.width();
    const int h = rect.height();
    const int win = 2 * radius + 1;
    const std::size_t area = std::size_t(w) * std::size_t(h);
    if (m_scratch.size() < area)
        m_scratch.resize(area);
    if (m_sums.size() < std::size_t(w) * 4)
        m_sums.resize(std::size_t(w) * 4);
    const auto pack = [win](const int *sum) {
        return quint32(sum[0] / win) | (quint32(sum[1] / win) << 8) | (quint32(sum[2] / win) << 16) |
               (quint32(sum[3] / win) << 24);
    };
    const auto add = [](int *sum, quint32 px, int sign) {
        sum[0] += sign * int(px & 0xFF);
        sum[1] += sign * int((px >> 8) & 0xFF);
        sum[2] += sign * int((px >> 16) & 0xFF);
        sum[3] += sign * int(px >> 24);
    };
    for (int round = 0; round < 3; ++round) {
        // Rows: a running sum along each row, from a copy of the row.
        for (int y = 0; y < h; ++y) {
            quint32 *row = bits + (rect.top() + y) * stride + rect.left();
            quint32 *line = m_scratch.data();
            std::copy(row, row + w, line);
            int sum[4] = {0, 0, 0, 0};
            for (int i = 0; i <= radius && i < w; ++i)
                add(sum, line[i], 1);
            for (int x = 0; x < w; ++x) {
                row[x] = pack(sum);
                if (x + radius + 1 < w)
                    add(sum, line[x + radius + 1], 1);
                if (x - radius >= 0)
                    add(sum, line[x - radius], -1);
            }
        }
        // Columns: running sums of every column at once, row by row, from a copy of the rect.
        for (int y = 0; y < h; ++y) {
            const quint32 *row = bits + (rect.top() + y) * stride + rect.left();
            std::copy(row, row + w, m_scratch.data() + std::size_t(y) * std::size_t(w));
        }
        std::fill(m_sums.begin(), m_sums.begin() + std::ptrdiff_t(w) * 4, 0);
        int *sums = m_sums.data();
        for (int y = 0; y <= radius && y < h; ++y) {
            const quint32 *src = m_scratch.data() + std::size_t(y) * std::size_t(w);
            for (int x = 0; x < w; ++x)
                add(sums + 4 * x, src[x], 1);
        }
        for (int y = 0; y < h; ++y) {
            quint32 *out = bits + (rect.top() + y) * stride + rect.left();
            for (int x = 0; x < w; ++x)
                out[x] = pack(sums + 4 * x);
            if (y + radius + 1 < h) {
                const quint32 *in = m_scratch.data() + std::size_t(y + radius + 1) * std::size_t(w);
                for (int x = 0; x < w; ++x)
                    add(sums + 4 * x, in[x], 1);
            }
            if (y - radius >= 0) {
                const quint32 *gone = m_scratch.data() + std::size_t(y - radius) * std::size_t(w);
                for (int x = 0; x < w; ++x)
                    add(sums + 4 * x, gone[x], -1);
            }
        }
    }
}

void BubbleBlurLayer::finish(QPainter &target)
{
    if (m_dirty.isEmpty())
        return;
    // Three box passes of width w blur like a Gaussian of sigma sqrt((w^2 - 1) / 4); the layer is
    // half size, so the sigma halves too.
    const double sigma = m_sigma / 2;
    const int radius = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    const QRect half = QRect(m_dirty.left() / 2, m_dirty.top() / 2, m_dirty.width() / 2 + 2, m_dirty.height() / 2 + 2)
                           .adjusted(-3 * radius, -3 * radius, 3 * radius, 3 * radius)
                           .intersected(m_image.rect());
    if (!half.isEmpty()) {
        blurRect(half, radius);
        target.save();
        target.setRenderHint(QPainter::SmoothPixmapTransform);
        target.drawImage(QRectF(half.left() * 2, half.top() * 2, half.width() * 2, half.height() * 2), m_image, half);
        target.restore();
        // Clear what was used for the next frame.
        m_painter->save();
        m_painter->resetTransform();
        m_painter->setCompositionMode(QPainter::CompositionMode_Source);
        m_painter->fillRect(half, Qt::transparent);
        m_painter->restore();
    }
    m_dirty = QRect();
}

// --- the painter ---

// The painter holds the pen and brush it is given; releasing them after each use keeps these the
// only owners, so changing their colour changes them in place instead of copying them.
void VoiceBubblePainter::fillWith(QPainter &p, QRgb rgb, double alpha)
{
    m_brush.setColor(withAlpha(rgb, alpha));
    p.setBrush(m_brush);
}

void VoiceBubblePainter::strokeWith(QPainter &p, QRgb rgb, double alpha, double width, Qt::PenCapStyle cap)
{
    m_pen.setColor(withAlpha(rgb, alpha));
    m_pen.setWidthF(width);
    m_pen.setCapStyle(cap);
    p.setPen(m_pen);
}

VoiceBubblePainter::VoiceBubblePainter()
{
    const auto glow = [](QRadialGradient &g, QColor c) {
        g = QRadialGradient(QPointF(0, 0), 1);
        QColor clear = c;
        clear.setAlpha(0);
        g.setColorAt(0.0, c);
        g.setColorAt(0.62, c);
        g.setColorAt(1.0, clear);
    };
    QRadialGradient green;
    glow(green, AppColors::success());
    m_glowBrush = QBrush(green);
    m_order.reserve(64);
    QLinearGradient ramp(QPointF(0, 0), QPointF(1, 0));
    ramp.setColorAt(0, Qt::white);
    ramp.setColorAt(1, QColor(255, 255, 255, 0));
    m_ramp = QBrush(ramp);
}

VoiceBubblePainter::~VoiceBubblePainter() = default;

void VoiceBubblePainter::retain(const QSet<QString> &identities)
{
    for (auto it = m_labels.begin(); it != m_labels.end();)
        it = identities.contains(it.key()) ? std::next(it) : m_labels.erase(it);
    for (auto it = m_avatars.begin(); it != m_avatars.end();)
        it = identities.contains(it.key()) ? std::next(it) : m_avatars.erase(it);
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
    }
    return label;
}

double VoiceBubblePainter::labelHalfWidth(const BubbleMember &m, double radius)
{
    const int icons = (m.micOff ? 1 : 0) + (m.camera ? 1 : 0) + (m.sharing ? 1 : 0);
    return (labelOf(m, radius).width + 10 + 10 * icons) / 2;
}

const QPixmap &VoiceBubblePainter::weaponArt(const QString &weapon, double length, qreal dpr)
{
    const int step = std::max(1, int(std::ceil(length / kWeaponStep)));
    const auto key = std::make_tuple(weapon, step, int(std::lround(dpr * 100)));
    auto it = m_weapons.find(key);
    if (it != m_weapons.end())
        return it->second;
    const double side = step * kWeaponStep;
    QPixmap art(QSize(int(std::ceil(side * dpr)), int(std::ceil(side * dpr))));
    art.setDevicePixelRatio(dpr);
    art.fill(Qt::transparent);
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
    return m_weapons.emplace(key, art).first->second;
}

void VoiceBubblePainter::paint(QPainter &p, QSize size, const BubbleChart &chart, const QList<BubbleMember> &members,
                               const QHash<QString, QImage> &pictures, qreal dpr,
                               const std::function<double()> &shakeAngle)
{
    if (members.isEmpty())
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (chart.shakeLeft() > 0 && !chart.reducedMotion()) {
        const double a = shakeAngle();
        const double amp = chart.shakeAmp() * chart.shakeLeft() / 0.3;
        p.translate(std::cos(a) * amp, std::sin(a) * amp);
    }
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
    paintBack(p, size, chart);
    paintWeapons(p, chart, dpr);
    paintSparks(p, size, chart);
    p.restore();
}

void VoiceBubblePainter::paintBubble(QPainter &p, const BubbleChart &chart, const BubbleMember &m,
                                     const QHash<QString, QImage> &pictures, qreal dpr, bool swinging)
{
    const double r = chart.radiusFor(m.identity);
    const QPointF c = chart.positionOf(m.identity).value_or(chart.center());
    const double energy = chart.energyOf(m.identity);
    const bool glowing = m.speaking || m.audioLevel > 0.01;
    const QTransform base = p.worldTransform();
    const double opacity = p.opacity();
    const auto transform = bubbleTransform(chart, m.identity);
    const QTransform placed = (transform ? transform->at(c) : QTransform::fromTranslate(c.x(), c.y())) * base;
    if (glowing) {
        // One glow picture for everyone (radius 128), scaled and faded per bubble.
        if (m_glow.isNull()) {
            m_glow = QPixmap(256, 256);
            m_glow.fill(Qt::transparent);
            QPainter gp(&m_glow);
            gp.setRenderHint(QPainter::Antialiasing);
            gp.setPen(Qt::NoPen);
            gp.setBrush(m_glowBrush);
            gp.translate(128, 128);
            gp.scale(128, 128);
            gp.drawEllipse(QPointF(0, 0), 1.0, 1.0);
        }
        const double spread = 3 * energy + 1 + 8 * energy + 8;
        p.setWorldTransform(placed);
        p.setOpacity(opacity * (0.4 * energy + 0.3));
        p.drawPixmap(QRectF(-(r + spread), -(r + spread), 2 * (r + spread), 2 * (r + spread)), m_glow,
                     QRectF(0, 0, 256, 256));
        p.setOpacity(opacity);
    }
    p.setWorldTransform(placed);
    const QColor border = m.micOff ? AppColors::textTertiary()
                          : glowing ? AppColors::success()
                          : m.sharing ? AppColors::primary()
                                      : AppColors::textTertiary();
    const double width = glowing ? 2.5 : (m.sharing ? 2 : 1.5);
    // The picture with its ring, made at a radius step from the kit's avatar cache and scaled to
    // this frame's radius: one picture drawn per bubble and frame.
    Avatar &avatar = m_avatars[m.identity];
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
        QPixmap body(QSize(int(std::ceil((left + right) * dpr)), int(std::ceil((top + bottom) * dpr))));
        body.setDevicePixelRatio(dpr);
        body.fill(Qt::transparent);
        QPainter bp(&body);
        bp.setRenderHint(QPainter::Antialiasing);
        bp.drawPixmap(QPointF(left - faceCentre.x(), top - faceCentre.y()), face);
        bp.setBrush(Qt::NoBrush);
        bp.setPen(QPen(border, width));
        bp.drawEllipse(QPointF(left, top), stepRadius - width / 2, stepRadius - width / 2);
        bp.end();
        avatar.pixmap = body;
        avatar.origin = QPointF(left, top);
        avatar.radius = stepRadius;
        avatar.key = key;
    }
    if (avatar.radius > 0) {
        const double s = r / avatar.radius;
        const QSizeF logical = QSizeF(avatar.pixmap.size()) / avatar.pixmap.devicePixelRatio();
        p.drawPixmap(QRectF(-avatar.origin.x() * s, -avatar.origin.y() * s, logical.width() * s, logical.height() * s),
                     avatar.pixmap, QRectF(QPointF(0, 0), QSizeF(avatar.pixmap.size())));
    }
    p.setWorldTransform(base);
    paintLabel(p, m, c, r);
}

void VoiceBubblePainter::paintLabel(QPainter &p, const BubbleMember &m, QPointF c, double r)
{
    Label &label = labelOf(m, r);
    const int icons = (m.micOff ? 1 : 0) + (m.camera ? 1 : 0) + (m.sharing ? 1 : 0);
    const QSizeF text = label.text.size();
    const double w = label.width + 10 + 10 * icons;
    const double h = text.height() + 2;
    const QRectF pill(c.x() - w / 2, c.y() + r + 2, w, h);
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
}

void VoiceBubblePainter::paintBack(QPainter &p, QSize size, const BubbleChart &chart)
{
    QPainter *glow6 = nullptr;
    for (const Shockwave &w : chart.shockwaves()) {
        const double f = std::clamp(1 - w.age / 0.54, 0.0, 1.0);
        const double R = w.radius * curves::easeOutCubic(std::clamp(w.age / 0.42, 0.0, 1.0));
        if (R < 1)
            continue;
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(0xFFC58CFF, 0.12 * f));
        p.drawEllipse(w.center, R, R);
        const double stroke = 16 * f + 2;
        if (m_blur) {
            if (!glow6)
                glow6 = m_blur6.begin(size);
            glow6->setPen(QPen(withAlpha(0xFFC58CFF, 0.55 * f), stroke));
            glow6->setBrush(Qt::NoBrush);
            glow6->drawEllipse(w.center, R, R);
            m_blur6.touch(QRectF(w.center.x() - R - stroke, w.center.y() - R - stroke, 2 * (R + stroke),
                                 2 * (R + stroke)));
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(0xFF7FE3FF, 0.95 * f), 5 * f + 1));
        p.drawEllipse(w.center, R, R);
        p.setPen(QPen(withAlpha(0xFFFFFFFF, 0.9 * f), 2));
        p.drawEllipse(w.center, R - 4, R - 4);
    }
    if (glow6)
        m_blur6.finish(p);

    QPainter *glow4 = nullptr;
    for (const auto &ribbon : chart.ribbons()) {
        const auto &pts = ribbon->points;
        if (pts.size() < 2 || !ribbon->glow || !m_blur)
            continue;
        if (!glow4)
            glow4 = m_blur4.begin(size);
        glow4->setPen(QPen(withAlpha(*ribbon->glow, 0.55 * ribbon->opacity), 7, Qt::SolidLine, Qt::RoundCap,
                           Qt::RoundJoin));
        QRectF box(pts.front().tip, QSizeF(0, 0));
        for (std::size_t i = 1; i < pts.size(); ++i) {
            glow4->drawLine(pts[i - 1].tip, pts[i].tip);
            box = box.united(QRectF(pts[i].tip, QSizeF(0, 0)));
        }
        m_blur4.touch(box.adjusted(-8, -8, 8, 8));
    }
    if (glow4)
        m_blur4.finish(p);

    // Each quad of a ribbon: white at the tip, fading to nothing towards the blade's inner point.
    p.setPen(Qt::NoPen);
    p.setBrush(m_ramp);
    const QTransform base = p.worldTransform();
    const double opacity = p.opacity();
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
            // The ramp runs from 0 (the tip's edge) to 1 (the inner edge) along x of a frame
            // placed on the quad; the quad is drawn in that frame.
            const QPointF mid = (quad[0] + quad[1]) / 2;
            const QPointF far = (quad[2] + quad[3]) / 2;
            const QPointF axis = far - mid;
            const double len2 = axis.x() * axis.x() + axis.y() * axis.y();
            if (len2 < 1e-6)
                continue;
            QPointF local[4];
            for (int k = 0; k < 4; ++k) {
                const QPointF d = quad[k] - mid;
                local[k] = QPointF((d.x() * axis.x() + d.y() * axis.y()) / len2,
                                   (-d.x() * axis.y() + d.y() * axis.x()) / len2);
            }
            p.setWorldTransform(QTransform(axis.x(), axis.y(), -axis.y(), axis.x(), mid.x(), mid.y()) * base);
            p.setOpacity(opacity * ribbon->opacity * (m0 + m1) / 2);
            p.drawPolygon(local, 4);
        }
    }
    p.setWorldTransform(base);
    p.setOpacity(opacity);
    p.setBrush(Qt::NoBrush);
}

void VoiceBubblePainter::paintWeapons(QPainter &p, const BubbleChart &chart, qreal dpr)
{
    chart.forEachAttack([&](const BubbleAttack &a) {
        const auto g = chart.weaponGeom(a);
        if (!g || !a.weapon)
            return;
        const double length = g->length * variantScale(a.weapon);
        const QPixmap &art = weaponArt(*a.weapon, length, dpr);
        const double side = art.width() / art.devicePixelRatio();
        p.save();
        p.translate(g->hand);
        p.rotate((g->angle + kBubblePi / 2) * kBubbleDeg);
        const double s = length / side;
        p.scale(s, s);
        p.drawPixmap(QPointF(-side / 2, -0.84 * side), art);
        p.restore();
    });
}

const QPixmap &VoiceBubblePainter::sprite(HitSparkKind kind, QRgb rgb)
{
    const bool pointed = kind == HitSparkKind::star || kind == HitSparkKind::sparkle;
    const quint64 key = (quint64(pointed ? 1 : 0) << 32) | rgb;
    auto it = m_sprites.find(key);
    if (it != m_sprites.end())
        return *it;
    // Drawn once at 64 px (radius 32) in the colour, fully opaque; frames scale it and set the opacity.
    QPixmap art(64, 64);
    art.fill(Qt::transparent);
    QPainter sp(&art);
    sp.setRenderHint(QPainter::Antialiasing);
    sp.setPen(Qt::NoPen);
    sp.setBrush(QColor::fromRgb(rgb));
    if (pointed)
        star4(sp, QPointF(32, 32), 32);
    else
        sp.drawEllipse(QPointF(32, 32), 31.5, 31.5);
    sp.end();
    return *m_sprites.insert(key, art);
}

void VoiceBubblePainter::paintSparks(QPainter &p, QSize size, const BubbleChart &chart)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::NoBrush);
    const QTransform base = p.worldTransform();
    const double baseOpacity = p.opacity();
    // A sprite of radius 32 drawn with radius r about c (rx, ry for an oval).
    const auto put = [&](const QPixmap &art, QPointF c, double rx, double ry, double alpha) {
        p.setOpacity(baseOpacity * alpha);
        p.drawPixmap(QRectF(c.x() - rx, c.y() - ry, 2 * rx, 2 * ry), art, QRectF(0, 0, 64, 64));
    };
    for (const HitSpark &s : chart.sparks()) {
        const double prog = s.life > 0 ? s.age / s.life : 1;
        const double a = std::clamp(1 - prog, 0.0, 1.0);
        if (a <= 0)
            continue;
        switch (s.kind) {
        case HitSparkKind::ember: {
            const QPixmap &dot = sprite(s.kind, s.color);
            put(dot, s.pos, 2.4 * s.size, 2.4 * s.size, 0.35 * a);
            const double core = s.size * (0.6 + 0.4 * a);
            put(dot, s.pos, core, core, a);
            break;
        }
        case HitSparkKind::petal: {
            QTransform turn;
            turn.translate(s.pos.x(), s.pos.y());
            turn.rotateRadians(s.rot);
            p.setWorldTransform(turn * base);
            put(sprite(s.kind, s.color), QPointF(0, 0), 0.9 * s.size, 0.5 * s.size, 0.95 * a);
            p.setWorldTransform(base);
            break;
        }
        case HitSparkKind::drop: {
            const double v = std::hypot(s.vel.x(), s.vel.y());
            if (v > 1) {
                const QPointF tail = s.pos - s.vel / v * std::min(3 * s.size, 0.03 * v);
                p.setOpacity(baseOpacity);
                strokeWith(p, s.color, 0.9 * a, 1.4 * s.size, Qt::RoundCap);
                p.drawLine(tail, s.pos);
                p.setPen(Qt::NoPen);
            }
            put(sprite(s.kind, s.color), s.pos, s.size, s.size, 0.9 * a);
            break;
        }
        case HitSparkKind::ring: {
            const double q = std::clamp(prog, 0.0, 1.0);
            const double rr = s.size * (0.25 + 0.75 * curves::easeOut(q));
            p.setOpacity(baseOpacity);
            strokeWith(p, s.color, 0.95 * a, 7 * (1 - q) + 0.5, Qt::FlatCap);
            p.drawEllipse(s.pos, rr, rr);
            p.setPen(Qt::NoPen);
            break;
        }
        case HitSparkKind::sparkle: {
            const double r = s.size * (0.6 + 0.4 * std::sin(30 * s.age + s.spin));
            if (r > 0)
                put(sprite(s.kind, s.color), s.pos, r, r, a);
            break;
        }
        case HitSparkKind::star:
            put(sprite(s.kind, s.color), s.pos, s.size, s.size, a);
            break;
        }
    }
    p.setOpacity(baseOpacity);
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
            fillWith(p, 0xFF3A2A00, 0.6 * fade);
            star5(p, at, g * depth + 1.6, h / 2);
            fillWith(p, 0xFFFFE066, fade * (0.7 + 0.3 * depth));
            star5(p, at, g * depth, h / 2);
            p.setBrush(Qt::NoBrush);
        }
    }
    // Combo labels: rise 30 px over their life and stay 4 px inside the box.
    for (const ComboPop &pop : chart.comboPops()) {
        const double f = std::clamp(pop.age / 0.85, 0.0, 1.0);
        const double alpha = f >= 0.7 ? 1 - (f - 0.7) / 0.3 : 1;
        const double grow = f < 0.15 ? curves::easeOutBack(f / 0.15) : 1;
        const double px = (pop.big ? 54 : 36) * grow;
        if (px < 1)
            continue;
        QFont font;
        font.setPixelSize(int(std::lround(px)));
        font.setWeight(QFont::Black);
        font.setItalic(true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 1);
        const QFontMetricsF metrics(font);
        const double w = metrics.horizontalAdvance(pop.text);
        const double h = metrics.height();
        const double x = std::clamp(pop.pos.x() - w / 2, 4.0, std::max(4.0, size.width() - w - 4));
        const double y = std::clamp(pop.pos.y() - h / 2 - 30 * f, 4.0, std::max(4.0, size.height() - h - 4));
        QPainterPath path;
        path.addText(QPointF(x, y + metrics.ascent()), font, pop.text);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(withAlpha(0xFF2A0E00, alpha), pop.big ? 8 : 6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(pop.big ? 0xFFFF7A1A : 0xFFFFE066, alpha));
        p.drawPath(path);
    }
}
