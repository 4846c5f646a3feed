/*
 * Draws a selectable card with QPainter: a bordered miniature window on top and an elided label
 * below it. paintEvent takes the miniature's colours from the stored light and dark palettes, and
 * those of the border, label and focus ring from AppColors, so the two sets change independently.
 * A click does not toggle the card, because nextCheckState does nothing; setSelected changes the
 * checked state and starts the border animation, whose ticks update m_border and request a
 * repaint.
 */
#include "kit/theme/brightness_mode_card.h"

#include <QEvent>
#include <QPainter>

#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kBorderWidth = 2;
constexpr int kPadding = 2;
constexpr qreal kOuterRadius = 16;
// Equals the outer radius less border and padding, 16 - (2 + 2) = 12, so the miniature's corners
// stay concentric with the border's. Change the four values together.
constexpr qreal kInnerRadius = 12;
constexpr int kBorderAnimationMs = 200;
constexpr qreal kLabelSize = 13;
constexpr int kLabelWeight = 700;

QFont labelFont()
{
    return TextStyleSpec{kLabelSize, kLabelWeight, 0, 0}.font();
}
} // namespace

// The layout is in fractions of `rect`, so the drawing scales with it. In the card's 124 by 76
// interior the rail is about 17 wide, the channel column 33, and the chat takes the remaining 73.
// The background has square corners; rounding is left to the clip the caller has set.
void paintMiniWindow(QPainter *painter, const QRectF &rect, const ThemePalette &p)
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->fillRect(rect, p.background);

    const qreal w = rect.width();
    const qreal h = rect.height();
    const QRectF rail(rect.left(), rect.top(), w * 0.14, h);
    const QRectF channels(rail.right(), rect.top(), w * 0.27, h);
    const QRectF chat(channels.right(), rect.top(), rect.right() - channels.right(), h);

    painter->fillRect(rail, p.deepBackground);
    const qreal dot = rail.width() * 0.56;
    for (int i = 0; i < 3; ++i) {
        painter->setBrush(i == 0 ? p.primary : p.inputFill);
        painter->drawEllipse(
            QRectF(rail.center().x() - dot / 2, rect.top() + h * 0.08 + i * (dot + h * 0.06), dot, dot));
    }

    painter->fillRect(channels, p.panelBackground);
    // The floor of 2 keeps the lines visible in a small miniature: a height of 76 gives 3.42, but
    // a height of 40 would give 1.8.
    const qreal lineH = std::max<qreal>(2, h * 0.045);
    for (int i = 0; i < 5; ++i) {
        const qreal lw = channels.width() * (i % 2 ? 0.55 : 0.72);
        const QRectF line(channels.left() + channels.width() * 0.12, rect.top() + h * 0.1 + i * h * 0.13, lw, lineH);
        painter->setBrush(i == 1 ? p.secondary : p.divider);
        painter->drawRoundedRect(line, lineH / 2, lineH / 2);
    }

    const qreal bubbleH = h * 0.16;
    const QRectF first(chat.left() + chat.width() * 0.08, rect.top() + h * 0.14, chat.width() * 0.6, bubbleH);
    // Placed back from the right edge with the same 8% margin that the first bubble has on the
    // left.
    const QRectF second(chat.right() - chat.width() * 0.08 - chat.width() * 0.5, first.bottom() + h * 0.08,
                        chat.width() * 0.5, bubbleH);
    painter->setBrush(p.cardBackground);
    painter->drawRoundedRect(first, bubbleH / 2.5, bubbleH / 2.5);
    painter->setBrush(p.primary);
    painter->drawRoundedRect(second, bubbleH / 2.5, bubbleH / 2.5);

    const QRectF input(chat.left() + chat.width() * 0.06, rect.bottom() - h * 0.24, chat.width() * 0.88, h * 0.15);
    // The outline is a full pill in the divider colour with a second one, smaller by 1 on each
    // side, painted over it. In the reverse order the divider colour would hide the fill.
    painter->setBrush(p.divider);
    painter->drawRoundedRect(input, input.height() / 2, input.height() / 2);
    painter->setBrush(p.inputFill);
    painter->drawRoundedRect(input.adjusted(1, 1, -1, -1), input.height() / 2 - 1, input.height() / 2 - 1);
    painter->restore();
}

QPainterPath upperLeftTriangle(const QSizeF &size)
{
    QPainterPath path;
    path.moveTo(0, 0);
    path.lineTo(size.width(), 0);
    path.lineTo(0, size.height());
    path.closeSubpath();
    return path;
}

BrightnessModeCard::BrightnessModeCard(AppBrightnessMode mode, const ThemePalette &lightPalette,
                                       const ThemePalette &darkPalette, const QString &label, bool selected,
                                       QWidget *parent)
    : QAbstractButton(parent), m_mode(mode), m_light(lightPalette), m_dark(darkPalette)
{
    setCheckable(true);
    setChecked(selected);
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Must follow setChecked, which borderTarget reads; it gives the first animation a valid
    // colour to start from.
    m_border = borderTarget();
    m_borderAnimation.setDuration(kBorderAnimationMs);
    connect(&m_borderAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_border = v.value<QColor>();
        update();
    });
}

void BrightnessModeCard::setPalettes(const ThemePalette &lightPalette, const ThemePalette &darkPalette)
{
    m_light = lightPalette;
    m_dark = darkPalette;
    // No border animation is needed, as the border's colours do not come from these palettes.
    update();
}

void BrightnessModeCard::setSelected(bool selected)
{
    if (selected == isChecked())
        return;
    setChecked(selected);
    // Runs after setChecked so that the end colour matches the new state.
    animateBorder();
}

QColor BrightnessModeCard::borderTarget() const
{
    return isChecked() ? AppColors::primary() : AppColors::divider();
}

void BrightnessModeCard::animateBorder()
{
    m_borderAnimation.stop();
    // Starting from the last animated colour lets a change in mid-animation turn round without a
    // jump.
    m_borderAnimation.setStartValue(m_border);
    m_borderAnimation.setEndValue(borderTarget());
    m_borderAnimation.start();
}

void BrightnessModeCard::changeEvent(QEvent *event)
{
    // A new palette in force changes the border's colours.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        animateBorder();
    QAbstractButton::changeEvent(event);
}

QSize BrightnessModeCard::sizeHint() const
{
    return {kPreviewWidth, kPreviewHeight + kLabelGap + QFontMetrics(labelFont()).height()};
}

void BrightnessModeCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(previewRect());
    // Outside an animation the target is read afresh, so a colour left in m_border from an earlier
    // palette is not shown.
    const QColor border = m_borderAnimation.state() == QAbstractAnimation::Running ? m_border : borderTarget();
    decoration::paintBox(&painter, outer, kOuterRadius, Qt::transparent, BorderSide{border, kBorderWidth});

    const QRectF inner = outer.adjusted(kBorderWidth + kPadding, kBorderWidth + kPadding, -kBorderWidth - kPadding,
                                        -kBorderWidth - kPadding);
    painter.save();
    painter.setClipPath(decoration::roundedRect(inner, kInnerRadius));
    switch (m_mode) {
    case AppBrightnessMode::light:
        paintMiniWindow(&painter, inner, m_light);
        break;
    case AppBrightnessMode::dark:
        paintMiniWindow(&painter, inner, m_dark);
        break;
    case AppBrightnessMode::system:
        paintMiniWindow(&painter, inner, m_dark);
        // The dark miniature is already complete, so the light one covers just its upper-left
        // half. The triangle is built at (0, 0) and moved to the inner box at (4, 4). Intersecting
        // keeps the rounded corners, which replacing the clip would lose.
        painter.setClipPath(upperLeftTriangle(inner.size()).translated(inner.topLeft()), Qt::IntersectClip);
        paintMiniWindow(&painter, inner, m_light);
        break;
    }
    painter.restore();

    painter.setFont(labelFont());
    painter.setPen(isChecked() ? AppColors::onSurface() : AppColors::onSurface70());
    const QRect labelRect(0, kPreviewHeight + kLabelGap, kPreviewWidth, height() - kPreviewHeight - kLabelGap);
    const QString elided = painter.fontMetrics().elidedText(text(), Qt::ElideRight, kPreviewWidth);
    painter.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, elided);

    // At the hinted width the grown box, (-1, -1) to (133, 85), is cut to (0, 0) to (132, 85), so
    // the widget's edge does not clip the ring at the top and sides.
    if (hasFocus())
        decoration::paintBox(&painter, outer.adjusted(-1, -1, 1, 1).intersected(QRectF(rect())), kOuterRadius + 1,
                             Qt::transparent, BorderSide{AppColors::primaryLight(), 1});
}
