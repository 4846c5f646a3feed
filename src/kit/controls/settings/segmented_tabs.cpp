/*
 * Lays out segments as equally wide buttons in a rounded box and reports which one is tapped. A
 * tap does not move the selection: tapped() calls the callback and emits changed(), and the
 * selection follows once setSelectedIndex() is called. Each SegmentButton fades its fill through
 * m_animation and shrinks its text to the width it gets. An inert segment still receives clicks,
 * which show its reason as a tooltip instead of reporting a choice.
 */
#include "kit/controls/settings/segmented_tabs.h"

#include <QEasingCurve>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include <cmath>

#include "kit/controls/buttons/kit_paint.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr int kFillMs = 150;
constexpr int kSegmentedTabsIconGap = 6;       // px between icon and text
constexpr qreal kTextSize = 14;   // px
constexpr qreal kMinTextSize = 8; // px a shrunk label goes down to
constexpr qreal kInertIconAlphaLight = 0.56;
constexpr qreal kInertIconAlphaDark = 0.38;
} // namespace

SegmentButton::SegmentButton(const Segment &segment, QWidget *parent) : QAbstractButton(parent), m_segment(segment)
{
    setText(segment.text);
    setAccessibleName(segment.text);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    // Ignoring the width hint lets the row's equal stretches give every segment the same width
    // whatever its text; textPixelSize() then fits the label into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
    m_animation.setDuration(kFillMs);
    m_animation.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_fill = v.toReal();
        update();
    });
}

void SegmentButton::setSelected(bool selected, bool animate)
{
    // A repeated state is skipped only while no fade runs. During a fade the call goes on, so an
    // unanimated one can still cut the fade short and jump to the end.
    if (selected == m_selected && m_animation.state() != QAbstractAnimation::Running)
        return;
    m_selected = selected;
    const qreal target = selected ? 1 : 0;
    m_animation.stop();
    if (animate && isVisible()) {
        // Starts from the fill as it stands, so a selection reversed halfway, say at 0.4, fades
        // back from 0.4 without a jump.
        m_animation.setStartValue(m_fill);
        m_animation.setEndValue(target);
        m_animation.start();
    } else {
        m_fill = target;
    }
    update();
}

// The widget itself is not disabled here, since a disabled button would emit no clicked and
// tapped() could not show the reason. An empty reason brings back the pointing hand.
void SegmentButton::setDisabledReason(const QString &reason)
{
    m_reason = reason;
    setCursor(reason.isEmpty() ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    update();
}

QColor SegmentButton::foreground() const
{
    if (isInert())
        return AppColors::onSurface38();
    return m_selected ? QColor(Qt::white) : AppColors::textSecondary();
}

int SegmentButton::contentWidth(qreal pixelSize) const
{
    int w = 0;
    if (!m_segment.icon.isNull())
        w += kIconSize;
    if (!m_segment.text.isEmpty()) {
        // paintEvent() picks its font weight by the same rule; the two must stay in step or the
        // measured width no longer fits the drawn text.
        const int weight = isInert() ? 700 : (m_selected ? 600 : 500);
        w += (w > 0 ? kSegmentedTabsIconGap : 0) +
             qCeil(QFontMetricsF(TextStyleSpec{pixelSize, weight}.font()).horizontalAdvance(m_segment.text));
    }
    return w;
}

// Only the text shrinks; icon and gap keep their size. Without an icon, a text 100 px wide at size
// 14 with 70 px available gives 9.8, floored to 9; with 30 px it gives 4, raised to the minimum of
// 8.
qreal SegmentButton::textPixelSize() const
{
    const int available = width() - 2 * kPadding;
    const int natural = contentWidth(kTextSize);
    if (natural <= available || m_segment.text.isEmpty())
        return kTextSize;
    const int iconPart = m_segment.icon.isNull() ? 0 : kIconSize + kSegmentedTabsIconGap;
    const int textNatural = natural - iconPart;
    return qMax(kMinTextSize, std::floor(kTextSize * qMax(0, available - iconPart) / qMax(1, textNatural)));
}

QSize SegmentButton::sizeHint() const
{
    return {contentWidth(kTextSize) + 2 * kPadding, SegmentedTabs::kDefaultHeight - 2 * SegmentedTabs::kInset};
}

QSize SegmentButton::minimumSizeHint() const
{
    return {2 * kPadding, kIconSize};
}

void SegmentButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (!isInert()) {
        // Fades from the primary colour at zero alpha to the full colour, so only the opacity
        // changes with m_fill and an unselected segment draws no fill.
        const QColor fill =
            colors::mixPrecise(colors::scaleAlpha(AppColors::primary(), 0), AppColors::primary(), m_fill);
        if (fill.alpha() > 0)
            decoration::paintBox(&p, box, kRadius, fill);
        const QColor wash = kit::highlightFor(this);
        if (wash.alpha() > 0)
            decoration::paintBox(&p, box, kRadius, wash);
    }
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, box, kRadius);

    const qreal size = textPixelSize();
    // At the minimum text size the content can still be wider than the room; the cap then makes x
    // equal kPadding rather than letting it fall into the padding or below zero.
    const int content = qMin(contentWidth(size), width() - 2 * kPadding);
    int x = (width() - content) / 2;
    const QColor ink = foreground();
    QColor iconInk = ink;
    if (isInert())
        iconInk = AppColors::isLight() ? colors::scaleAlpha(QColor(0xFF1E1F22), kInertIconAlphaLight)
                                       : colors::scaleAlpha(QColor(Qt::white), kInertIconAlphaDark);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!m_segment.icon.isNull()) {
        QRect icon(x, (height() - kIconSize) / 2, kIconSize, kIconSize);
        // Right-to-left puts the icon at the right end of the content and leaves x at its left
        // edge for the text; left-to-right moves x past the icon instead. An icon without text
        // stays in the middle.
        if (rtl && !m_segment.text.isEmpty())
            icon.moveLeft(x + content - kIconSize);
        glyph::paint(&p, QRectF(icon), m_segment.icon, kIconSize, iconInk);
        if (!rtl)
            x += kIconSize + kSegmentedTabsIconGap;
    }
    if (!m_segment.text.isEmpty()) {
        const int weight = isInert() ? 700 : (m_selected ? 600 : 500);
        p.setFont(TextStyleSpec{size, weight}.font());
        p.setPen(ink);
        const int iconPart = m_segment.icon.isNull() ? 0 : kIconSize + kSegmentedTabsIconGap;
        p.drawText(QRect(x, 0, content - iconPart, height()), Qt::AlignCenter, m_segment.text);
    }
}

SegmentedTabs::SegmentedTabs(int selectedIndex, const QList<Segment> &segments, std::function<void(int)> onChanged,
                             int height, const QMap<int, QString> &disabledReasons, QWidget *parent)
    : QWidget(parent), m_selected(selectedIndex), m_onChanged(std::move(onChanged))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(kInset, kInset, kInset, kInset);
    row->setSpacing(0);
    for (int i = 0; i < segments.size(); ++i) {
        auto *button = new SegmentButton(segments[i], this);
        button->setSelected(i == selectedIndex, false);
        m_buttons.append(button);
        row->addWidget(button, 1);
        connect(button, &QAbstractButton::clicked, this, [this, i] { tapped(i); });
    }
    // Needs the buttons in place, so it follows the loop.
    setDisabledReasons(disabledReasons);
}

// As all segments share one width, the hint takes the widest one times their count, so that every
// label fits at full size.
QSize SegmentedTabs::sizeHint() const
{
    int widest = 0;
    for (const SegmentButton *button : m_buttons)
        widest = qMax(widest, button->sizeHint().width());
    return {widest * int(m_buttons.size()) + 2 * kInset, height()};
}

// The index is not clamped: one that matches no button leaves every segment unselected.
void SegmentedTabs::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setSelected(i == index, true);
}

// Replaces the whole set: an index missing from the map yields an empty string, which clears that
// segment's earlier reason.
void SegmentedTabs::setDisabledReasons(const QMap<int, QString> &reasons)
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setDisabledReason(reasons.value(i));
}

void SegmentedTabs::tapped(int index)
{
    SegmentButton *button = m_buttons.value(index);
    if (!button)
        return;
    if (button->isInert()) {
        // Anchored at the middle of the button's lower edge; passing the button's rectangle makes
        // the tooltip go away when the pointer leaves it.
        QToolTip::showText(button->mapToGlobal(QPoint(button->width() / 2, button->height())), button->disabledReason(),
                           button, button->rect(), kReasonShownMs);
        return;
    }
    // A tap on the segment already selected is reported too, so receivers must cope with an
    // unchanged index. The callback runs before the signal.
    if (m_onChanged)
        m_onChanged(index);
    Q_EMIT changed(index);
}

void SegmentedTabs::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    decoration::paintBox(&p, QRectF(rect()), kRadius, AppColors::cardBackground(), BorderSide{AppColors::divider(), 1});
}
