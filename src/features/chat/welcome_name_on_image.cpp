/*
 * Paints an image scaled to the widget's width with a name over it, fitted into a box that the
 * overlay places on the image. The setters store a value and ask for a repaint; no measurement is
 * kept between paints. paintEvent hands its state to paintName, which works from its arguments: it
 * measures the text at a base size, scales it to the box, fills the glyphs and, if given a frame
 * colour, adds the dashed frame and its handles.
 */
#include "features/chat/welcome_name_on_image.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/chat/welcome_layout.h"
#include "core/theme/app_colors.h"

namespace {

constexpr int kNameWeight = 800;
constexpr double kLetterSpacing = 0.01; // of the font size
constexpr double kLineHeight = 1.15;    // of the font size
constexpr double kShrink = 0.995;
constexpr double kInsetShare = 0.06; // of the box's shorter side
constexpr double kMaxInsetPx = 4;
constexpr double kDashPx = 6;
constexpr double kDashStepPx = 10;
constexpr double kHandleRadius = 3;
constexpr int kDefaultWidth = 300;

QFont nameFont(double pixelSize)
{
    QFont font;
    // The font takes whole pixels: a size of 10.6 gives 11, with letter spacing still taken from
    // 10.6. The fit factor in paintName catches text that comes out too wide through this.
    font.setPixelSize(std::max(1, int(std::round(pixelSize))));
    font.setWeight(QFont::Weight(kNameWeight));
    font.setLetterSpacing(QFont::AbsoluteSpacing, kLetterSpacing * pixelSize);
    return font;
}

void dashedFrame(QPainter &p, const QRectF &box, const QColor &colour)
{
    QPainterPath outline;
    outline.addRect(box.adjusted(0.75, 0.75, -0.75, -0.75));
    QPainterPath dashes;
    const double length = outline.length();
    // Dashes of 6 px start every 10 px and are followed in 1 px steps, so they bend round corners.
    // A 100 by 40 box has an outline of 274 px: 28 dashes, the last running from 270 and cut at
    // 274.
    for (double at = 0; at < length; at += kDashStepPx) {
        const double end = std::min(length, at + kDashPx);
        dashes.moveTo(outline.pointAtPercent(outline.percentAtLength(at)));
        for (double d = at + 1; d <= end; d += 1)
            dashes.lineTo(outline.pointAtPercent(outline.percentAtLength(d)));
    }
    p.setBrush(Qt::NoBrush);
    // The wider translucent black line underneath sets the coloured dashes off from a light
    // picture.
    p.setPen(QPen(QColor(0, 0, 0, 102), 3));
    p.drawPath(dashes);
    p.setPen(QPen(colour, 1.4));
    p.drawPath(dashes);
}

} // namespace

QColor welcomeOverlayColor(const QString &name)
{
    if (name == QLatin1String("primary"))
        return AppColors::primary();
    if (name == QLatin1String("primary_light"))
        return AppColors::primaryLight();
    if (name == QLatin1String("secondary"))
        return AppColors::secondary();
    if (name == QLatin1String("gold"))
        return QColor::fromRgba(0xFFE8C98A);
    // An unknown name, an empty one included, gives white.
    return Qt::white;
}

WelcomeNameOnImage::WelcomeNameOnImage(QImage image, QString text, WelcomeOverlay overlay, QWidget *parent)
    : QWidget(parent), m_image(std::move(image)), m_text(std::move(text)), m_overlay(std::move(overlay))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WelcomeNameOnImage::setFrameColor(std::optional<QColor> colour)
{
    m_frame = colour;
    update();
}

void WelcomeNameOnImage::setOverlay(WelcomeOverlay overlay)
{
    if (overlay == m_overlay)
        return;
    m_overlay = std::move(overlay);
    update();
}

void WelcomeNameOnImage::setText(QString text)
{
    if (text == m_text)
        return;
    m_text = std::move(text);
    update();
}

QRectF WelcomeNameOnImage::imageRect() const
{
    return QRectF(0, 0, width(), heightForWidth(width()));
}

int WelcomeNameOnImage::heightForWidth(int width) const
{
    // A null image gives 0, which also avoids dividing by zero. Otherwise the proportions are
    // kept: 600 by 400 at width 300 gives 200.
    if (m_image.isNull() || m_image.width() <= 0)
        return 0;
    return int(std::round(double(width) * m_image.height() / m_image.width()));
}

QSize WelcomeNameOnImage::sizeHint() const
{
    return {kDefaultWidth, heightForWidth(kDefaultWidth)};
}

void WelcomeNameOnImage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area = imageRect();
    p.drawImage(area, m_image);
    paintName(p, area, m_text, m_overlay, m_frame);
}

void WelcomeNameOnImage::paintName(QPainter &p, const QRectF &area, const QString &text, const WelcomeOverlay &overlay,
                                   const std::optional<QColor> &frameColour)
{
    // Comparisons with NaN are false, so the size tests alone would let it through.
    if (!std::isfinite(area.width()) || !std::isfinite(area.height()) || area.width() < kMinSidePx ||
        area.height() < kMinSidePx)
        return;
    const QRectF box = welcome::boxRect(overlay, area.size()).translated(area.topLeft());
    // A 200 by 50 box gets 3 px; a 200 by 100 box would get 6 and is held at 4.
    const double inset = std::min(kInsetShare * std::min(box.width(), box.height()), kMaxInsetPx);
    const QRectF textBox = box.adjusted(inset, inset, -inset, -inset);
    // The overlay's size is a share of the image width, so the name grows with the picture: 0.1 at
    // 300 px gives 30.
    const double base = overlay.size() * area.width();
    const QFontMetricsF baseMetrics(nameFont(base));
    // The lines and layout.scale refer to the base size, so the real font size is derived from
    // both below. Note that height comes before width in this call.
    const welcome::TextLayout layout = welcome::textLayout(
        [&baseMetrics, base](const QString &s) { return QSizeF(baseMetrics.horizontalAdvance(s), base * kLineHeight); },
        text, textBox.height(), textBox.width());
    const double size = std::max(1.0, base * layout.scale * kShrink);
    const QFont font = nameFont(size);
    const QFontMetricsF metrics(font);
    const double lineHeight = size * kLineHeight;
    double blockWidth = 0;
    for (const QString &line : layout.lines)
        blockWidth = std::max(blockWidth, metrics.horizontalAdvance(line));
    const double blockHeight = lineHeight * layout.lines.size();
    // Never larger than the text box: shrink the whole block when it still overflows.
    const double fit = std::min({1.0, blockWidth > 0 ? textBox.width() / blockWidth : 1.0,
                                 blockHeight > 0 ? textBox.height() / blockHeight : 1.0});
    const QString &align = overlay.align();
    // Size after scaling, used to place the block. Inside the scaled painter the lines are aligned
    // within the unscaled blockWidth instead.
    const double w = blockWidth * fit;
    const double h = blockHeight * fit;
    const double left = align == QLatin1String("left")    ? textBox.left()
                        : align == QLatin1String("right") ? textBox.right() - w
                                                          : textBox.center().x() - w / 2;
    const double top = textBox.center().y() - h / 2;
    const QColor colour = welcomeOverlayColor(overlay.color());

    p.save();
    p.translate(left, top);
    p.scale(fit, fit);
    QPainterPath glyphs;
    for (qsizetype i = 0; i < layout.lines.size(); ++i) {
        const QString &line = layout.lines[i];
        const double lw = metrics.horizontalAdvance(line);
        const double x = align == QLatin1String("left")    ? 0
                         : align == QLatin1String("right") ? blockWidth - lw
                                                           : (blockWidth - lw) / 2;
        // Centres the font's own height in the line: with a line of 23, a height of 21 and an
        // ascent of 16, the first baseline is at 1 + 16 = 17.
        const double baseline = i * lineHeight + (lineHeight - metrics.height()) / 2 + metrics.ascent();
        glyphs.addText(QPointF(x, baseline), font, line);
    }
    if (overlay.glow()) {
        // Two soft halos in the text's own colour, widest first.
        for (const auto &[alpha, blur] : {std::pair{0.6, 0.7}, std::pair{0.85, 0.25}}) {
            QColor halo = colour;
            halo.setAlphaF(alpha * 0.35);
            // The pen is centred on the outline: at size 40 the two are 28 and 10 px wide and
            // reach 14 and 5 px outwards, with alphas of 0.21 and about 0.3. The fill comes
            // afterwards, so the letters stay sharp.
            p.strokePath(glyphs, QPen(halo, blur * size, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
    }
    p.fillPath(glyphs, colour);
    p.restore();

    if (frameColour) {
        // Drawn once the name's shift and scale are undone, so frame and handles keep their size
        // however far the name was shrunk.
        p.save();
        dashedFrame(p, box, *frameColour);
        p.setPen(QPen(AppColors::background(), 1.5));
        p.setBrush(*frameColour);
        for (const welcome::BoxHandle handle : welcome::kBoxHandles) {
            const QPointF c = welcome::handleCenter(box, handle);
            p.drawRoundedRect(QRectF(c.x() - kHandlePx / 2, c.y() - kHandlePx / 2, kHandlePx, kHandlePx), kHandleRadius,
                              kHandleRadius);
        }
        p.restore();
    }
}
