/*
 * Draws the channel list's placeholder and lays out the narrow window's two-line title. The
 * skeleton paints its background, header line and blocks itself, with the block positions computed
 * by a static function that needs no widget. A known server name is a child label over that
 * painting, and an unknown one becomes a painted bar. The title keeps its two labels for life and
 * changes only their text and whether the second one is hidden.
 */
#include "features/home/home_skeletons.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "kit/theme/app_theme.h"
#include "core/api/request_failure.h"
#include "core/base/clock.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"

namespace {
constexpr qreal kCorner = 4;      // px
constexpr int kHomeSkeletonsInset = 16;        // px from the panel's start edge
constexpr int kCategoryAbove = 8; // px above a category bar
constexpr QSizeF kCategoryBar(70, 10);
constexpr qreal kSquare = 16;     // px
constexpr qreal kSquareGap = 10;  // px
constexpr qreal kChannelBar = 12; // px high
constexpr QSizeF kNameBar(120, 14);
} // namespace

// ---- RestoringChannelSkeleton

RestoringChannelSkeleton::RestoringChannelSkeleton(std::optional<QString> serverName, QWidget *parent)
    : QWidget(parent), m_name(serverName && !serverName->isEmpty() ? serverName : std::nullopt)
{
    setObjectName(QStringLiteral("restoring_channel_skeleton"));
    // An empty name was already turned into none by the initializer, so here and in paintEvent a
    // set m_name means there is text to show.
    if (m_name) {
        auto *name = new KitText(
            *m_name, TextStyleSpec{15, 700}, [] { return AppColors::onSurface(); }, KitText::Mode::elide, this);
        name->setObjectName(QStringLiteral("restoring_server_name"));
        name->setGeometry(kHomeSkeletonsInset, 0, 200, kHeader);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(kHomeSkeletonsInset, 0, kHomeSkeletonsInset, 0);
        layout->addWidget(name);
        // The stretch takes up the space below, which keeps the name at the top.
        layout->addStretch(1);
        // Matches the header height that paintEvent uses, so the name stays above the divider.
        name->setFixedHeight(kHeader);
    }
}

QList<RestoringChannelSkeleton::Block> RestoringChannelSkeleton::rowBlocks(int width)
{
    Q_UNUSED(width);
    QList<Block> blocks;
    // y is the top of the current row and starts at 48 + 14 = 62. Row 0 adds 8 and puts its bar at
    // 70, so row 1 starts at 70 + 10 + 14 = 94, and row 4's bar lands at 192.
    qreal y = kHeader + kRowGap;
    for (int row = 0; row < kRows; ++row) {
        if (row == 0 || row == 4) {
            y += kCategoryAbove;
            blocks.append({QRectF(QPointF(kHomeSkeletonsInset, y), kCategoryBar), true});
            y += kCategoryBar.height();
        } else {
            blocks.append({QRectF(kHomeSkeletonsInset, y, kSquare, kSquare), false});
            // Varies the bar lengths in a fixed pattern of 60, 90 and 120 px: row 1 gets 90, row 2
            // gets 120 and row 3 gets 60.
            const qreal barWidth = 60 + 30 * (row % 3);
            // The bar is centred on its square: (16 - 12) / 2 puts it 2 px below the square's top.
            blocks.append(
                {QRectF(kHomeSkeletonsInset + kSquare + kSquareGap, y + (kSquare - kChannelBar) / 2, barWidth, kChannelBar), false});
            y += kSquare;
        }
        y += kRowGap;
    }
    return blocks;
}

void RestoringChannelSkeleton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), AppColors::panelBackground());
    // The divider is the header's last pixel row, y = 47.
    p.fillRect(QRect(0, kHeader - 1, width(), 1), AppColors::divider());
    // Without this each rounded block would also get an outline.
    p.setPen(Qt::NoPen);
    // Stands in for the name label, which exists only when m_name is set; it is centred at y = (48
    // - 14) / 2 = 17.
    if (!m_name) {
        p.setBrush(AppColors::onSurfaceAlpha(0.06));
        p.drawRoundedRect(QRectF(QPointF(kHomeSkeletonsInset, (kHeader - kNameBar.height()) / 2), kNameBar), kCorner, kCorner);
    }
    for (const Block &block : rowBlocks(width())) {
        p.setBrush(AppColors::onSurfaceAlpha(block.category ? 0.05 : 0.06));
        p.drawRoundedRect(block.rect, kCorner, kCorner);
    }
}

// ---- PhoneChannelTitle

PhoneChannelTitle::PhoneChannelTitle(const QString &title, const std::optional<QString> &subtitle, QWidget *parent)
    : QWidget(parent), m_title(new KitText(
                           {}, TextStyleSpec{16, 600}, [] { return AppColors::onSurface(); }, KitText::Mode::elide)),
      m_subtitle(new KitText(
          {}, TextStyleSpec{12, 400}, [] { return AppColors::textSecondary(); }, KitText::Mode::elide))
{
    setObjectName(QStringLiteral("phone_channel_title"));
    m_title->setObjectName(QStringLiteral("app_bar_channel_name"));
    m_subtitle->setObjectName(QStringLiteral("app_bar_channel_subtitle"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Equal stretches above and below centre the lines; a hidden subtitle takes no space, so a
    // lone title is centred too.
    column->addStretch(1);
    column->addWidget(m_title);
    column->addWidget(m_subtitle);
    column->addStretch(1);
    setLines(title, subtitle);
}

void PhoneChannelTitle::setLines(const QString &title, const std::optional<QString> &subtitle)
{
    m_title->setText(title);
    const bool twoLines = subtitle && !subtitle->isEmpty();
    m_subtitle->setText(twoLines ? *subtitle : QString());
    m_subtitle->setHidden(!twoLines);
}

KitText *PhoneChannelTitle::subtitleText() const
{
    // isHidden tells whether the label itself was hidden, so the answer is right even before the
    // window is shown, when isVisible would still be false.
    return m_subtitle->isHidden() ? nullptr : m_subtitle;
}

