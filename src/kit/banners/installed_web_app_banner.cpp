/*
 * Paints a strip with a closing cross, with one flag deciding its visibility, size hint and
 * painting. A left release on the cross clears the flag through setOffering and then emits
 * dismissed, so listeners already see offering() as false.
 */
#include "kit/banners/installed_web_app_banner.h"

#include <QMouseEvent>
#include <QPainter>

#include "kit/banners/banner_icons.h"
#include "kit/theme/decoration_painter.h"
#include "core/theme/app_colors.h"
#include "core/theme/app_decorations.h"

using namespace banners;

namespace {
constexpr int kHeight = 36;
constexpr int kCloseSize = 16;
constexpr int kMargin = 10;
} // namespace

InstalledWebAppBanner::InstalledWebAppBanner(QWidget *parent) : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Nothing to offer on this platform: no space taken.
    hide();
}

void InstalledWebAppBanner::setOffering(bool offering)
{
    m_offering = offering;
    if (!offering)
        hide();
    else if (parentWidget())
        show();
    // sizeHint depends on the flag, so the layout has to ask for it again.
    updateGeometry();
}

QSize InstalledWebAppBanner::sizeHint() const
{
    return m_offering ? QSize(320, kHeight) : QSize(0, 0);
}

void InstalledWebAppBanner::paintEvent(QPaintEvent *)
{
    if (!m_offering)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), AppColors::panelBackground());
    painter.fillRect(QRect(0, height() - 1, width(), 1), AppColors::divider());
    const QRectF close(width() - kMargin - kCloseSize, (height() - kCloseSize) / 2.0, kCloseSize, kCloseSize);
    paintGlyph(&painter, close, BannerGlyph::close, AppColors::textSecondary());
}

void InstalledWebAppBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // The hit area is wider than the cross and as tall as the strip: at a width of 320 the cross
    // starts at 294 and the area covers 290 to 313.
    const QRect close(width() - kMargin - kCloseSize - 4, 0, kCloseSize + 8, height());
    if (m_offering && event->button() == Qt::LeftButton && close.contains(event->position().toPoint())) {
        setOffering(false);
        Q_EMIT dismissed();
    }
    QWidget::mouseReleaseEvent(event);
}
