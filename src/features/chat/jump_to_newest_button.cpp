/*
 * Draws a round button with a downward arrow and, when the count is above zero, a count pill in
 * its top right corner. It starts hidden. setCount stores the number, renames the button for
 * screen readers and asks for a repaint, in which paintEvent turns the number into badge text.
 */
#include "features/chat/chat_list_view.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/theme/app_theme.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"

JumpToNewestButton::JumpToNewestButton(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chat-jump-to-newest"));
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kSize, kSize);
    setAccessibleName(i18n::tr(QStringLiteral("scroll_to_bottom")));
    hide();
}

QString JumpToNewestButton::badgeText(int count)
{
    if (count <= 0)
        return {};
    // 99 shows as 99 and 100 as 99+, so the pill never has to hold more than three characters.
    return count >= 100 ? QStringLiteral("99+") : QString::number(count);
}

void JumpToNewestButton::setCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    setAccessibleName(
        count == 0 ? i18n::tr(QStringLiteral("scroll_to_bottom"))
                   : i18n::trArgs(QStringLiteral("new_messages"), {{QStringLiteral("count"), QString::number(count)}}));
    update();
}

void JumpToNewestButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(2, 2, -2, -2);
    p.setPen(QPen(AppColors::divider(), 1));
    p.setBrush(AppColors::cardBackground());
    p.drawEllipse(circle);
    // A downward arrow.
    const QPointF c = circle.center();
    p.setPen(QPen(AppColors::onSurface(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(c + QPointF(0, -8), c + QPointF(0, 7));
    p.drawPolyline(QList<QPointF>{c + QPointF(-6, 2), c + QPointF(0, 8), c + QPointF(6, 2)});
    const QString badge = badgeText(m_count);
    if (badge.isEmpty())
        return;
    QFont font = TextStyleSpec{10, 700}.font();
    p.setFont(font);
    // The pill is 18 px high with corners of 9, so the least width of 18 makes a circle for one
    // narrow digit, while a 20 px text gives a 28 px pill.
    const double w = std::max(18.0, QFontMetricsF(font).horizontalAdvance(badge) + 8);
    const QRectF pill(width() - w, 0, w, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::danger());
    p.drawRoundedRect(pill, 9, 9);
    p.setPen(Qt::white);
    p.drawText(pill, Qt::AlignCenter, badge);
}

void JumpToNewestButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Dragging off the button before letting go cancels the click.
    if (rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
