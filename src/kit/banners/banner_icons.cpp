/*
 * Draws line glyphs as QPainter strokes in a 24-unit box that is scaled to the target rectangle,
 * so one set of shapes serves widgets, icons and buttons. paintGlyph does the drawing; glyphIcon
 * runs it on a pixmap, while BannerGlyphView and InkButton run it from their paint events and ask
 * a colour callback for the ink each time, so a repaint is enough to pick up a new theme colour.
 * BusySpinner draws its own arc and turns it with a timer that runs from its show event to its
 * hide event.
 */
#include "kit/banners/banner_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimerEvent>

#include "core/theme/app_colors.h"

namespace banners {

namespace {
constexpr int kSpinnerStepMs = 50;
// A turn is 360 / 30 = 12 steps, which take 12 * 50 = 600 ms.
constexpr int kSpinnerStepDeg = 30;

// A cloud outline in a 24-unit box.
QPainterPath cloudPath()
{
    QPainterPath p;
    p.moveTo(7, 18);
    // Angles count counter-clockwise from three o'clock, so the negative sweeps run clockwise: the
    // left lobe from (6, 18) up to (6, 10), the crown, then the right lobe from (18, 9) down to
    // (18, 18). arcTo joins each arc to the previous point with a straight line, and closing the
    // path draws the flat base.
    p.arcTo(QRectF(2, 10, 8, 8), 270, -180);
    p.arcTo(QRectF(5, 5, 11, 11), 160, -150);
    p.arcTo(QRectF(14, 9, 8, 9), 90, -180);
    p.closeSubpath();
    return p;
}
} // namespace

void paintGlyph(QPainter *painter, const QRectF &rect, BannerGlyph glyph, const QColor &color)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->translate(rect.topLeft());
    // The scale applies to the pen as well: its width of 2 becomes 2 * 16 / 24, about 1.3 px, in a
    // 16 px rectangle.
    painter->scale(rect.width() / 24.0, rect.height() / 24.0);
    QPen pen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    switch (glyph) {
    case BannerGlyph::cloudDownload:
        painter->drawPath(cloudPath());
        painter->drawLine(QPointF(12, 10), QPointF(12, 16));
        painter->drawPolyline(QPolygonF({{9.5, 13.5}, {12, 16}, {14.5, 13.5}}));
        break;
    case BannerGlyph::cloud:
        painter->drawPath(cloudPath());
        break;
    case BannerGlyph::cloudOff:
        painter->drawPath(cloudPath());
        painter->drawLine(QPointF(3, 3), QPointF(21, 21));
        break;
    case BannerGlyph::systemUpdate:
        painter->drawRoundedRect(QRectF(6, 2, 12, 20), 2, 2);
        painter->drawLine(QPointF(12, 7), QPointF(12, 15));
        painter->drawPolyline(QPolygonF({{9, 12}, {12, 15}, {15, 12}}));
        break;
    case BannerGlyph::restore:
    case BannerGlyph::refresh:
        // drawArc counts in sixteenths of a degree. The arc starts at 60 degrees and runs 300
        // counter-clockwise, which leaves a gap at the upper right for the arrow head.
        painter->drawArc(QRectF(4, 4, 16, 16), 60 * 16, 300 * 16);
        painter->drawPolyline(QPolygonF({{16, 3.5}, {16.5, 7.5}, {20.5, 6.5}}));
        if (glyph == BannerGlyph::restore)
            painter->drawPolyline(QPolygonF({{12, 8}, {12, 12}, {15, 14}}));
        break;
    case BannerGlyph::warning: {
        painter->drawPolygon(QPolygonF({{12, 3}, {22, 20.5}, {2, 20.5}}));
        painter->drawLine(QPointF(12, 9.5), QPointF(12, 14));
        // The brush is set only after the triangle is drawn, so the triangle stays hollow and just
        // the dot is filled.
        painter->setBrush(color);
        painter->drawEllipse(QPointF(12, 17.2), 0.6, 0.6);
        break;
    }
    case BannerGlyph::server:
        painter->drawRoundedRect(QRectF(3, 4, 18, 7), 1.5, 1.5);
        painter->drawRoundedRect(QRectF(3, 13, 18, 7), 1.5, 1.5);
        painter->setBrush(color);
        painter->drawEllipse(QPointF(7, 7.5), 0.8, 0.8);
        painter->drawEllipse(QPointF(7, 16.5), 0.8, 0.8);
        break;
    case BannerGlyph::close:
        painter->drawLine(QPointF(6, 6), QPointF(18, 18));
        painter->drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    }
    painter->restore();
}

QIcon glyphIcon(BannerGlyph glyph, const QColor &color, int size)
{
    // Twice the pixels at a device pixel ratio of 2 keep the painting coordinates at 0..size: 18
    // gives a 36-pixel pixmap. The colour is baked in, so a caller must build a new icon when its
    // colour changes.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so it is cleared before the strokes go on.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintGlyph(&painter, QRectF(0, 0, size, size), glyph, color);
    painter.end();
    return QIcon(pixmap);
}

BannerGlyphView::BannerGlyphView(BannerGlyph glyph, std::function<QColor()> color, int size, QWidget *parent)
    : QWidget(parent), m_glyph(glyph), m_color(std::move(color)), m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BannerGlyphView::setGlyph(BannerGlyph glyph)
{
    m_glyph = glyph;
    update();
}

void BannerGlyphView::setColor(std::function<QColor()> color)
{
    m_color = std::move(color);
    update();
}

void BannerGlyphView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGlyph(&painter, QRectF(rect()), m_glyph, m_color ? m_color() : AppColors::onSurface());
}

BusySpinner::BusySpinner(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
}

void BusySpinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal w = 2;
    // The stroke is centred on the ring's edge, so the inset keeps it inside the widget: at size
    // 16 the ring spans 2 to 14 and its stroke 1 to 15.
    const QRectF ring = QRectF(rect()).adjusted(w, w, -w, -w);
    painter.setPen(QPen(AppColors::onSurface12(), w));
    painter.drawEllipse(ring);
    painter.setPen(QPen(AppColors::primary(), w, Qt::SolidLine, Qt::RoundCap));
    // Positive arc angles run counter-clockwise; negating the growing angle makes the 100-degree
    // arc turn clockwise.
    painter.drawArc(ring, -m_angle * 16, 100 * 16);
}

void BusySpinner::showEvent(QShowEvent *event)
{
    // Zero means that no timer runs. The check keeps a repeated show event from starting a second
    // timer and losing the id of the first.
    if (!m_timer)
        m_timer = startTimer(kSpinnerStepMs);
    QWidget::showEvent(event);
}

void BusySpinner::hideEvent(QHideEvent *event)
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    QWidget::hideEvent(event);
}

void BusySpinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer)
        return QWidget::timerEvent(event);
    m_angle = (m_angle + kSpinnerStepDeg) % 360;
    update();
}

namespace {
constexpr int kInkGlyph = 16;
constexpr int kInkPadX = 10;
constexpr int kInkGap = 6;
constexpr int kInkHeight = 32;
constexpr qreal kInkRadius = 8;
} // namespace

InkButton::InkButton(std::optional<BannerGlyph> glyph, std::function<QColor()> ink, QWidget *parent)
    : QPushButton(parent), m_glyph(glyph), m_ink(std::move(ink))
{
    setCursor(Qt::PointingHandCursor);
    // Hover tracking repaints the button when the pointer enters or leaves, which keeps the
    // underMouse() test in paintEvent current.
    setAttribute(Qt::WA_Hover);
}

QSize InkButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    return {kInkPadX * 2 + textWidth + (m_glyph ? kInkGlyph + kInkGap : 0), kInkHeight};
}

void InkButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ink = m_ink ? m_ink() : AppColors::primary();
    if (!isEnabled())
        ink.setAlphaF(0.38f);
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        QColor wash = ink;
        wash.setAlphaF(isDown() ? 0.16f : 0.08f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(wash);
        painter.drawRoundedRect(QRectF(rect()), kInkRadius, kInkRadius);
    }
    int x = kInkPadX;
    if (m_glyph) {
        paintGlyph(&painter, QRectF(x, (height() - kInkGlyph) / 2.0, kInkGlyph, kInkGlyph), *m_glyph, ink);
        x += kInkGlyph + kInkGap;
    }
    painter.setPen(ink);
    QFont f = font();
    f.setWeight(QFont::DemiBold);
    painter.setFont(f);
    // At the hinted width the text gets its measured advance plus 4 px of the right padding, which
    // leaves room for the demi-bold face when it is wider than the font that sizeHint measures.
    painter.drawText(QRect(x, 0, width() - x - kInkPadX + 4, height()), int(Qt::AlignVCenter | Qt::AlignLeft), text());
}

} // namespace banners
