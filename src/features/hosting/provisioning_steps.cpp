/*
 * Draws the setup checklist from the last status it was given. setStatus() stores the status and
 * the time, derives the number of finished steps and places the spinner, a child widget, over the
 * current row; paintEvent() draws the rest from those fields. There is no clock here, so the
 * elapsed time advances only when setStatus() is called with a later time.
 */
#include "features/hosting/provisioning_steps.h"

#include <QPainter>
#include <QPainterPath>

#include "core/hosting/hosting_rules.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "kit/controls/tips/loaders.h"
#include "kit/theme/app_theme.h"

namespace hosting_ui {

ProvisioningSteps::ProvisioningSteps(QWidget *parent)
    : QWidget(parent), m_spinner(new CustomLoader(14, std::nullopt, this))
{
    setObjectName(QStringLiteral("hosted_steps"));
    m_spinner->hide();
    // The fixed vertical policy makes the height follow sizeHint(), which changes with the status.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ProvisioningSteps::setStatus(const std::optional<HostingStatus> &status, const QDateTime &now)
{
    m_status = status;
    m_now = now;
    const std::optional<int> completed = status ? hosting::completedSteps(*status) : std::nullopt;
    // The layout is asked to measure again only when the count changes; calls that merely advance
    // the time skip this and just repaint.
    if (completed != m_completed) {
        m_completed = completed;
        setVisible(completed.has_value());
        updateGeometry();
    }
    const int total = int(hosting::provisioningSteps().size());
    if (m_completed && *m_completed < total) {
        // Centres the spinner in the marker column of the current row. With 2 steps done and a 14
        // px spinner, x is (18 - 14) / 2 = 2 and y is 2 * 30 + (30 - 14) / 2 = 68.
        m_spinner->move((kMarker - m_spinner->sizeHint().width()) / 2,
                        *m_completed * kRowHeight + (kRowHeight - m_spinner->sizeHint().height()) / 2);
        m_spinner->show();
    } else {
        m_spinner->hide();
    }
    update();
}

QString ProvisioningSteps::currentElapsed() const
{
    // Without a marked step or a phase time, or with all steps done, no row has a running time.
    if (!m_completed || !m_status || !m_status->phaseAt() || *m_completed >= int(hosting::provisioningSteps().size()))
        return {};
    return hosting::mmss(m_status->phaseAt()->secsTo(m_now));
}

QSize ProvisioningSteps::sizeHint() const
{
    return {280, m_completed ? int(hosting::provisioningSteps().size()) * kRowHeight : 0};
}

void ProvisioningSteps::paintEvent(QPaintEvent *)
{
    if (!m_completed)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &steps = hosting::provisioningSteps();
    const QFont font = TextStyleSpec{14, 400}.font();
    const QString elapsed = currentElapsed();
    for (int i = 0; i < int(steps.size()); ++i) {
        const QRectF row(0, i * kRowHeight, width(), kRowHeight);
        const QRectF marker(0, row.center().y() - kMarker / 2.0, kMarker, kMarker);
        QColor ink = AppColors::onSurface();
        // The current step matches neither branch: its marker space stays empty for the spinner
        // and its label keeps the full ink.
        if (i < *m_completed) {
            p.setPen(Qt::NoPen);
            p.setBrush(AppColors::success());
            p.drawEllipse(marker);
            QPainterPath check;
            check.moveTo(marker.left() + 5, marker.center().y());
            check.lineTo(marker.left() + 8, marker.bottom() - 5.5);
            check.lineTo(marker.right() - 4.5, marker.top() + 5.5);
            p.setPen(QPen(AppColors::onFill(AppColors::success()), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(check);
            ink = AppColors::textSecondary();
        } else if (i > *m_completed) {
            p.setPen(QPen(AppColors::onSurface38(), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(marker.adjusted(2, 2, -2, -2));
            ink = AppColors::onSurface38();
        }
        p.setFont(font);
        p.setPen(ink);
        // Labels start at x = 18 + 10 = 28, clear of the marker.
        QRectF text = row.adjusted(kMarker + 10, 0, 0, 0);
        if (i == *m_completed && !elapsed.isEmpty()) {
            p.save();
            p.setPen(AppColors::textSecondary());
            p.drawText(text, Qt::AlignVCenter | Qt::AlignTrailing, elapsed);
            p.restore();
            // Takes the time's width and an 8 px gap off the label's space, so a long label is
            // elided before it reaches the time. At width 280 a 36 px time leaves 252 - 44 = 208
            // px.
            text.adjust(0, 0, -QFontMetricsF(font).horizontalAdvance(elapsed) - 8, 0);
        }
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeading,
                   QFontMetricsF(font).elidedText(i18n::tr(QString::fromLatin1(steps[std::size_t(i)].labelKey)),
                                                  Qt::ElideRight, text.width()));
    }
}

} // namespace hosting_ui
