/*
 * Draws a sticker as a card with a picture, a caption and an optional delete button. The two
 * callbacks decide what the tile offers: without onClick it ignores clicks, without onDelete it
 * has no button. resizeEvent() places the picture, and paintEvent() reads that geometry to put the
 * caption under it.
 */
#include "features/stickers/sticker_tile.h"

#include <QMouseEvent>
#include <QPainter>

#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "features/stickers/sticker_image.h"
#include "kit/controls/buttons/glyph_button.h"

namespace {
constexpr Glyph kDelete{0xe872};
} // namespace

// ---- StickerTile

StickerTile::StickerTile(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker,
                         std::function<void()> onClick, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent), m_sticker(std::move(sticker)), m_onClick(std::move(onClick)),
      m_image(new StickerImage(std::move(images), std::move(serverBaseUrl), m_sticker, kImageSize, false, this))
{
    setObjectName(QStringLiteral("sticker_tile"));
    m_image->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_onClick)
        setCursor(Qt::PointingHandCursor);
    if (onDelete) {
        // Made after the picture, so it stacks above it where the two overlap.
        m_delete = new GlyphButton(QString(), kDelete, 18, ButtonVariant::text, this);
        m_delete->setObjectName(QStringLiteral("sticker_tile_delete"));
        m_delete->setToolTip(i18n::tr(QStringLiteral("delete")));
        m_delete->setForegroundRole([] { return AppColors::danger(); });
        connect(m_delete, &QPushButton::clicked, this, std::move(onDelete));
    }
}

QString StickerTile::caption() const
{
    return StickerImage::tooltipText(m_sticker);
}

void StickerTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onClick();
    QWidget::mouseReleaseEvent(event);
}

void StickerTile::resizeEvent(QResizeEvent *event)
{
    const QFontMetrics fm(font());
    // The height keeps room for one caption line and 16 px of margins, and qMax stops a very low
    // tile from giving a negative size. At 120 by 120 with a 16 px line the side is 88.
    const int side = qMax(0, qMin(kImageSize, qMin(width(), height() - fm.height() - 16)));
    m_image->setGeometry((width() - side) / 2, 8, side, side);
    if (m_delete) {
        const QSize hint = m_delete->sizeHint();
        // The button sits in the top corner where a line of text ends: right, or left in
        // right-to-left layouts.
        const int x = layoutDirection() == Qt::RightToLeft ? 2 : width() - hint.width() - 2;
        m_delete->setGeometry(x, 2, hint.width(), hint.height());
    }
    QWidget::resizeEvent(event);
}

void StickerTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(AppColors::cardBackground());
    p.drawRoundedRect(QRectF(rect()), 12, 12);
    const QFontMetrics fm(font());
    p.setPen(AppColors::onSurface70());
    const QString text = fm.elidedText(caption(), Qt::ElideRight, width() - 12);
    // With that 88 px picture, bottom() is 95, so the caption runs from 101 to 117.
    p.drawText(QRect(6, m_image->geometry().bottom() + 6, width() - 12, fm.height()), Qt::AlignHCenter, text);
}
