/*
 * Draws the marks as translucent, fixed-size widgets: a change that alters the size calls
 * updateGeometry, and one that alters only the look calls update. Two of them get a picture
 * through a fetch callback, where a null image means failure: the role icon then takes no room,
 * while the activity icon falls back to its glyph. The text badges share sizing and painting in a
 * base class that asks its subclasses for text and colours each time. The shield paints nothing
 * itself; it raises a shared counter after its first paint and lowers it after its destruction.
 */
#include "kit/controls/badges/badges.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

#include "kit/images/image_source.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "core/api/api_config.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {

constexpr qreal kBadgeTextPx = 9;
constexpr qreal kBadgeLetterSpacing = 0.5;
constexpr qreal kBadgeLineHeight = 1.2;
constexpr qreal kBadgeRadius = 4;
constexpr qreal kBadgePadX = 4; // px each side
constexpr qreal kBadgePadY = 1;
// A 20 px icon gets corners of 4 px.
constexpr qreal kRoleIconCorner = 0.2; // of the size

// Widget sizes are whole pixels, so a fractional size is rounded up: 16.5 takes 17 px. Painting
// still uses the exact size from the top-left corner, so the mark is never cut.
int side(qreal size)
{
    return int(std::ceil(size));
}

// Paints `image` to cover `rect`, clipped to a rounded square.
void paintCover(QPainter *p, const QRectF &rect, const QImage &image, qreal radius)
{
    // The larger of the two ratios fills the rect in both directions, and the overhang is trimmed
    // equally on both sides. A 200 × 100 image in a 20 × 20 rect has ratios 0.1 and 0.2; at 0.2
    // the part shown is 100 × 100, taken from x = 50. The image must not be empty, as its size is
    // a divisor; both callers paint only a picture that has loaded.
    const QSizeF src = image.size();
    const qreal scale = qMax(rect.width() / src.width(), rect.height() / src.height());
    const QSizeF shown(rect.width() / scale, rect.height() / scale);
    const QRectF from(QPointF((src.width() - shown.width()) / 2, (src.height() - shown.height()) / 2), shown);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->setClipPath(decoration::roundedRect(rect, radius), Qt::IntersectClip);
    p->drawImage(rect, image, from);
    p->restore();
}

// Measuring and painting both take the font from here, so the width computed in sizeHint fits the
// text that is drawn.
QFont badgeFont()
{
    TextStyleSpec style;
    style.size = kBadgeTextPx;
    style.weight = 700;
    style.letterSpacing = kBadgeLetterSpacing;
    return style.font();
}

} // namespace

// ---- RoleIconBadge ---------------------------------------------------------------------------

RoleIconBadge::RoleIconBadge(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, const display::RoleIcon &icon,
                             qreal size, bool animate, QWidget *parent)
    : QWidget(parent), m_images(std::move(images)), m_serverBaseUrl(std::move(serverBaseUrl)), m_icon(icon),
      m_size(size), m_animate(animate)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // m_icon already holds this icon, so setIcon sees an unchanged URL; the first load starts
    // because there is no picture and no failure yet.
    setIcon(icon);
}

void RoleIconBadge::setIcon(const display::RoleIcon &icon)
{
    const bool sameUrl = icon.iconUrl == m_icon.iconUrl;
    m_icon = icon;
    setToolTip(m_icon.roleName); // an empty text shows no tooltip
    setAccessibleName(m_icon.roleName);
    // A new URL always loads. The same URL loads again only while nothing has come of it, so a
    // change of role name alone neither refetches a shown picture nor retries a failed one.
    if (!sameUrl || (m_picture.isNull() && !m_failed))
        load();
}

void RoleIconBadge::load()
{
    // Each load takes a new number and its callback keeps a copy. If the icon changes while load 1
    // is under way, load 2 raises the counter and a late answer to load 1 is dropped instead of
    // replacing the newer picture.
    const quint64 generation = ++m_generation;
    const ImageSource source = StillImage::maybe(
        ImageSource{QUrl(ApiConfig::resolveAttachmentUrl(m_icon.iconUrl, m_serverBaseUrl)), false}, m_animate);
    m_images->fetch(source.url, this, [this, generation](const QImage &image) {
        if (generation != m_generation)
            return;
        const bool wasFailed = m_failed;
        m_failed = image.isNull();
        if (!m_failed)
            m_picture = image;
        else
            m_picture = QImage();
        // The size hint switches between nothing and the full square only when the failure state
        // flips, so the layout is disturbed only then.
        if (wasFailed != m_failed)
            updateGeometry();
        update();
    });
}

QSize RoleIconBadge::sizeHint() const
{
    // A failed icon takes no room.
    return m_failed ? QSize(0, 0) : QSize(side(m_size), side(m_size));
}

void RoleIconBadge::paintEvent(QPaintEvent *)
{
    // While the first picture loads the widget keeps its room but stays blank.
    if (m_failed || m_picture.isNull())
        return;
    QPainter p(this);
    paintCover(&p, QRectF(0, 0, m_size, m_size), m_picture, kRoleIconCorner * m_size);
}

// ---- TextBadge, BotBadge, GuestBadge --------------------------------------------------------

TextBadge::TextBadge(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QString TextBadge::text() const
{
    return currentText();
}

QSize TextBadge::sizeHint() const
{
    // The height comes from the line height, not from the font's metrics: 9 × 1.2 + 2 × 1 = 12.8,
    // rounded up to 13 px whatever the text.
    const QFontMetricsF metrics(badgeFont());
    const qreal w = metrics.horizontalAdvance(currentText()) + 2 * kBadgePadX;
    const qreal h = kBadgeTextPx * kBadgeLineHeight + 2 * kBadgePadY;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void TextBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    decoration::paintBox(&p, r, kBadgeRadius, fill());
    p.setFont(badgeFont());
    p.setPen(ink());
    p.drawText(r, Qt::AlignCenter, currentText());
}

void TextBadge::changeEvent(QEvent *event)
{
    // The text is not cached, so a repaint is enough to show the new translation; the layout is
    // told as well because the translated text may have another width.
    if (event->type() == QEvent::LanguageChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

BotBadge::BotBadge(const std::optional<QString> &label, QWidget *parent) : TextBadge(parent), m_label(label) {}

QString BotBadge::currentText() const
{
    // An empty label counts as no label. A label that is given shows as it is, untranslated.
    return m_label && !m_label->isEmpty() ? *m_label : i18n::tr(QStringLiteral("bot_badge"));
}

QColor BotBadge::fill() const
{
    return AppColors::primary();
}

QColor BotBadge::ink() const
{
    return Qt::white;
}

GuestBadge::GuestBadge(QWidget *parent) : TextBadge(parent) {}

QString GuestBadge::currentText() const
{
    return i18n::tr(QStringLiteral("guest_badge"));
}

QColor GuestBadge::fill() const
{
    return AppColors::guestBadgeFill();
}

QColor GuestBadge::ink() const
{
    return AppColors::guestBadgeText();
}

// ---- SparkIcon ------------------------------------------------------------------------------

SparkIcon::SparkIcon(qreal size, const std::optional<QColor> &color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void SparkIcon::setColor(const std::optional<QColor> &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
}

QSize SparkIcon::sizeHint() const
{
    return QSize(side(m_size), side(m_size));
}

void SparkIcon::paint(QPainter *p, const QRectF &rect)
{
    const ThemePalette &pal = AppColors::palette();
    const QColor white(Qt::white);
    const QColor black(Qt::black);
    // The points below lie on a 64 × 64 grid with the centre at 32. In a 16 px square k is 0.25,
    // so the top tip (32, 3) lands 8 px across and 0.75 px down. Only the width sets the scale.
    const qreal k = rect.width() / 64.0;
    auto pt = [&](qreal x, qreal y) { return QPointF(rect.left() + x * k, rect.top() + y * k); };
    const QPointF c = pt(32, 32), n = pt(32, 3), e = pt(61, 32), s = pt(32, 61), w = pt(3, 32);
    const QPointF ne = pt(41, 23), se = pt(41, 41), sw = pt(23, 41), nw = pt(23, 23);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(Qt::NoPen);
    auto shape = [p](std::initializer_list<QPointF> points, const QColor &color) {
        QPolygonF polygon;
        for (const QPointF &q : points)
            polygon << q;
        p->setBrush(color);
        p->drawPolygon(polygon);
    };
    // The whole star goes down first in one dark colour, so the antialiased seams between the
    // facets show that colour and not the background. The eight facets then follow clockwise from
    // the top right; each is a triangle of the centre, a tip and an inner corner.
    shape({n, ne, e, se, s, sw, w, nw}, pal.primaryDark);
    shape({c, n, ne}, colors::mix(pal.primaryLight, white, 0.45));
    shape({c, ne, e}, pal.primary);
    shape({c, e, se}, pal.secondary);
    shape({c, se, s}, colors::mix(pal.primary, pal.secondary, 0.5));
    shape({c, s, sw}, colors::mix(pal.primaryDark, black, 0.3));
    shape({c, sw, w}, pal.primaryDark);
    shape({c, w, nw}, pal.primaryLight);
    shape({c, nw, n}, colors::mix(pal.primaryLight, white, 0.7));
    p->restore();
}

void SparkIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(&p, QRectF(0, 0, m_size, m_size));
}

// ---- GlyphIcon ------------------------------------------------------------------------------

GlyphIcon::GlyphIcon(Glyph glyph, qreal size, const QColor &color, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_size(size), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize GlyphIcon::sizeHint() const
{
    return QSize(side(m_size), side(m_size));
}

void GlyphIcon::paint(QPainter *p, const QRectF &rect, Glyph glyph, const QColor &color)
{
    // Before "::" only namespaces and types are looked up, so this reaches the glyph namespace
    // although a parameter has the same name. The glyph's size is the rect's width.
    glyph::paint(p, rect, glyph, rect.width(), color);
}

void GlyphIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    paint(&p, QRectF(0, 0, m_size, m_size), m_glyph, m_color);
}

QWidget *iconOrSpark(Glyph icon, const QColor &color, qreal size, QWidget *parent)
{
    // The spark is handed the colour too, but its paint takes its colours from the palette, so
    // `color` shows only on plain glyphs.
    if (icon == kSparkleGlyph)
        return new SparkIcon(size, color, parent);
    return new GlyphIcon(icon, size, color, parent);
}

// ---- ActivityIcon ---------------------------------------------------------------------------

ActivityIcon::ActivityIcon(std::shared_ptr<RemoteImages> images, const std::optional<QString> &imageUrl, qreal size,
                           qreal cornerRadius, Glyph icon, const QColor &color, QWidget *parent)
    : QWidget(parent), m_url(imageUrl), m_size(size), m_radius(cornerRadius), m_icon(icon), m_color(color)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The URL never changes after construction, so there is a single fetch and no need for the
    // generation check that RoleIconBadge makes.
    if (m_url && !m_url->isEmpty()) {
        images->fetch(QUrl(*m_url), this, [this](const QImage &image) {
            m_picture = image;
            m_failed = image.isNull();
            update();
        });
    }
}

ActivityIcon::Shows ActivityIcon::shows() const
{
    // Without a usable URL the glyph shows at once. While a picture is still loading nothing
    // shows, so the glyph does not flash up just before the picture replaces it.
    if (!m_url || m_url->isEmpty() || m_failed)
        return Shows::glyph;
    return m_picture.isNull() ? Shows::nothing : Shows::picture;
}

QSize ActivityIcon::sizeHint() const
{
    return QSize(side(m_size), side(m_size));
}

void ActivityIcon::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRectF r(0, 0, m_size, m_size);
    // The failure flag and the picture are read only through shows(), so what it reports and what
    // is painted agree.
    switch (shows()) {
    case Shows::glyph:
        GlyphIcon::paint(&p, r, m_icon, m_color);
        break;
    case Shows::picture:
        paintCover(&p, r, m_picture, m_radius);
        break;
    case Shows::nothing:
        break;
    }
}

// ---- ActivityShield -------------------------------------------------------------------------

ActivityShield::ActivityShield(QWidget *child, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child)
        layout->addWidget(child);
}

ActivityShield::~ActivityShield()
{
    // A shield destroyed before it was counted has nothing to give back; lowering the count here
    // would take away another shield's share.
    if (!m_counted)
        return;
    // Lowered once the frame after the removal has run.
    QTimer::singleShot(0, qApp, [] { holders().set(holders().value() - 1); });
}

reactive::ValueNotifier<int> &ActivityShield::holders()
{
    // One counter serves all shields. It is created on the first call, so it does not depend on
    // the order in which static objects are initialised.
    static reactive::ValueNotifier<int> count(0);
    return count;
}

void ActivityShield::paintEvent(QPaintEvent *)
{
    if (m_counted || m_stepQueued)
        return;
    // After the first frame: count in when still on screen.
    m_stepQueued = true;
    // With the shield as context, the step is dropped if the shield is destroyed first, and
    // m_counted stays false for the destructor. The zero timer also keeps the counter's listeners
    // from running inside a paint event.
    QTimer::singleShot(0, this, [this] {
        if (!m_counted && isVisible()) {
            m_counted = true;
            holders().set(holders().value() + 1);
        }
    });
}
