/*
 * Paints a navigation row by hand and measures it with the same constants and fonts, so that size
 * hint, label and badge agree. Badge text, widths and colours are worked out from the current
 * state on each call; nothing is cached, so a setter only stores its value and asks for a repaint
 * or a new layout. A tap only runs the callback: m_selected changes through setSelected(), which
 * is left to the owner.
 */
#include "kit/controls/settings/settings_nav.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStyle>

#include "kit/controls/buttons/kit_paint.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
// Factors on the primary colour's alpha for the selected row's fill; the dark theme gets the
// stronger tint.
constexpr qreal kSelectedAlphaLight = 0.12;
constexpr qreal kSelectedAlphaDark = 0.2;
} // namespace

SettingsNavRow::SettingsNavRow(Glyph icon, const QString &label, bool selected, std::function<void()> onTap,
                               QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_selected(selected), m_onTap(std::move(onTap))
{
    // Both lambdas read the members when called, so a later setSelected() or setOnTap() takes
    // effect without setting the button up again.
    kit::setUpSelectable(
        this, label, selected, QSizePolicy::Preferred, [this] { return m_selected; },
        [this] {
            if (m_onTap)
                m_onTap();
        });
}

void SettingsNavRow::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
}

void SettingsNavRow::setSelected(bool selected)
{
    // Stored before setChecked(), which can emit toggled() at once, so a listener already reads
    // the new state.
    m_selected = selected;
    setChecked(selected);
    update();
}

void SettingsNavRow::setAccent(bool accent)
{
    m_accent = accent;
    update();
}

void SettingsNavRow::setColor(const std::optional<QColor> &color)
{
    m_color = color;
    update();
}

void SettingsNavRow::setBadgeCount(const std::optional<int> &count)
{
    m_badgeCount = count;
    updateGeometry();
    update();
}

QString SettingsNavRow::badgeText() const
{
    // No count, zero and negative counts all mean no badge, and the empty text makes badgeWidth()
    // and badgeRect() empty too.
    if (!m_badgeCount || *m_badgeCount <= 0)
        return {};
    // 99 shows as "99", 100 as "99+".
    return *m_badgeCount > kBadgeMaxCount ? QStringLiteral("99+") : QString::number(*m_badgeCount);
}

QFont SettingsNavRow::labelFont() const
{
    return TextStyleSpec{15, m_selected ? 600 : 500}.font();
}

QFont SettingsNavRow::badgeFont() const
{
    return TextStyleSpec{11, 700}.font();
}

int SettingsNavRow::badgeWidth() const
{
    const QString t = badgeText();
    if (t.isEmpty())
        return 0;
    const int textWidth = qCeil(QFontMetricsF(badgeFont()).horizontalAdvance(t));
    // Never narrower than high, so a short count sits in a circle: 6 px of text needs 20 and gets
    // 22, while 20 px of text gets 34.
    return qMax(kBadgeHeight, textWidth + 2 * kBadgePadding);
}

// A given colour wins over the selection, and the selection over the accent. The accent tints the
// icon only; labelColor() does not look at it.
QColor SettingsNavRow::iconColor() const
{
    if (m_color)
        return *m_color;
    if (m_selected)
        return AppColors::onSurface();
    if (m_accent)
        return AppColors::primaryLight();
    return AppColors::onSurface60();
}

QColor SettingsNavRow::labelColor() const
{
    if (m_color)
        return *m_color;
    return m_selected ? AppColors::onSurface() : AppColors::onSurface70();
}

QRect SettingsNavRow::labelRect() const
{
    // In a row 200 px wide the label starts at 42. A 34 px badge moves its end from 188 to 146,
    // leaving 104 px for the text.
    const int start = kPadding + kIconSize + kGap;
    const int badge = badgeWidth();
    const int end = width() - kPadding - (badge > 0 ? badge + kBadgeGap : 0);
    int w = qMax(0, end - start);
    // Without a badge the label keeps its natural width.
    if (badge == 0)
        w = qMin(w, qCeil(QFontMetricsF(labelFont()).horizontalAdvance(text())));
    // The rect is computed left to right and mirrored for right-to-left layouts: start 42 and
    // width 104 in 200 px become a left edge of 54.
    return QStyle::visualRect(layoutDirection(), rect(), QRect(start, 0, w, height()));
}

QRect SettingsNavRow::badgeRect() const
{
    const int badge = badgeWidth();
    if (badge == 0)
        return {};
    const QRect logical(width() - kPadding - badge, (height() - kBadgeHeight) / 2, badge, kBadgeHeight);
    return QStyle::visualRect(layoutDirection(), rect(), logical);
}

QSize SettingsNavRow::sizeHint() const
{
    const int label = qCeil(QFontMetricsF(labelFont()).horizontalAdvance(text()));
    const int badge = badgeWidth();
    // Adds up the same parts labelRect() subtracts, so at this width the label gets its full
    // natural width.
    return {kPadding + kIconSize + kGap + label + (badge > 0 ? kBadgeGap + badge : 0) + kPadding, kMinHeight};
}

QSize SettingsNavRow::minimumSizeHint() const
{
    // Leaves out label and badge, so a layout may squeeze the row to 54 px; the label is then
    // elided.
    return {kPadding + kIconSize + kGap + kPadding, kMinHeight};
}

void SettingsNavRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (m_selected)
        decoration::paintBox(
            &p, box, kRadius,
            colors::scaleAlpha(AppColors::primary(), AppColors::isLight() ? kSelectedAlphaLight : kSelectedAlphaDark));
    const QColor wash = kit::highlightFor(this);
    if (wash.alpha() > 0)
        decoration::paintBox(&p, box, kRadius, wash);
    if (kit::showsFocusRing(this))
        kit::paintFocusRing(&p, box, kRadius);

    const QRect icon = QStyle::visualRect(layoutDirection(), rect(),
                                          QRect(kPadding, (height() - kIconSize) / 2, kIconSize, kIconSize));
    glyph::paintIconOrSpark(&p, QRectF(icon), m_icon, kIconSize, iconColor());

    const QRect label = labelRect();
    p.setFont(labelFont());
    p.setPen(labelColor());
    // labelRect() rounds the natural width up, so a label that fits is not elided over a fraction
    // of a pixel.
    const QString shown = QFontMetricsF(labelFont()).elidedText(text(), Qt::ElideRight, label.width());
    p.drawText(label, int(Qt::AlignVCenter | QStyle::visualAlignment(layoutDirection(), Qt::AlignLeading)), shown);

    const QRect badge = badgeRect();
    if (!badge.isEmpty()) {
        const QColor red = AppColors::danger();
        decoration::paintBox(&p, QRectF(badge), kBadgeHeight / 2.0, red);
        p.setFont(badgeFont());
        p.setPen(AppColors::onFill(red));
        p.drawText(badge, Qt::AlignCenter, badgeText());
    }
}
