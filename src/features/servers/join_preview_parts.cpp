/*
 * Paints two parts of a server's join card and repaints them as new values are set. The header
 * widget compares addresses in setServer, hands changed ones to fetch, and repaints whenever a
 * picture or an animation frame lands in m_icon or m_banner. The counts widget turns its numbers
 * into texts through partList, and placed arranges them both for measuring the height and for
 * painting, so the two agree. A part's index ties its text to its position.
 */
#include "features/servers/join_preview_parts.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

#include "core/context/app_context.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/models/server.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/text/text_cut.h"
#include "kit/desktop/animated_image_player.h"
#include "kit/theme/app_theme.h"

namespace servers_ui {
namespace {

constexpr qreal kCardRadius = 16; // the card around the header
constexpr qreal kTileRadius = 22;
constexpr qreal kImageRadius = 18;
constexpr int kDot = 8;
constexpr int kDotGap = 6;
constexpr int kPartGap = 16;
constexpr int kLineGap = 4;

// Measuring in placed and drawing in paintEvent both take their font from here; with different
// fonts the texts would not fit the places worked out for them.
TextStyleSpec countsStyle()
{
    return TextStyleSpec{13, 500};
}

// `image` cropped to fill `box`, its vertical focus at `alignY` (-1 top .. 1 bottom).
void drawCovering(QPainter &p, const QRectF &box, const QImage &image, double alignY)
{
    if (image.isNull() || box.isEmpty())
        return;
    // Expanding keeps the aspect ratio and covers the box on both sides: an 880x440 picture for a
    // 440x96 box becomes 440x220.
    const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const qreal x = box.left() + (box.width() - scaled.width()) / 2;
    // The height difference is zero or negative, so the picture moves up: for 220 in 96 it is
    // -124, which gives an offset of 0 at alignY -1, -62 at 0 and -124 at 1.
    const qreal y = box.top() + (box.height() - scaled.height()) * (alignY + 1) / 2;
    p.save();
    p.setClipRect(box);
    p.drawImage(QRectF(QPointF(x, y), scaled), image);
    p.restore();
}

} // namespace

JoinPreviewHeader::JoinPreviewHeader(AppContext &app, QWidget *parent) : QWidget(parent), m_app(&app)
{
    setObjectName(QStringLiteral("join-header"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void JoinPreviewHeader::setServer(const QString &name, const QString &iconUrl, const QString &bannerUrl,
                                  double bannerPosition)
{
    m_name = name;
    m_bannerPosition = bannerPosition;
    // The address is stored before the fetch because the callback compares against it. An
    // unchanged address starts nothing, which matters since the join screen calls setServer on
    // each rebuild, even for each letter typed into its code field.
    if (iconUrl != m_iconUrl) {
        m_iconUrl = iconUrl;
        m_icon = QImage();
        fetch(iconUrl, true);
    }
    if (bannerUrl != m_bannerUrl) {
        m_bannerUrl = bannerUrl;
        m_banner = QImage();
        fetch(bannerUrl, false);
    }
    update();
}

void JoinPreviewHeader::fetch(const QString &url, bool icon)
{
    QPointer<AnimatedImagePlayer> &player = icon ? m_iconPlayer : m_bannerPlayer;
    // The old animation stops first, or its next frame would overwrite the new picture. This also
    // runs for an empty address, before the early return.
    if (player) {
        player->stop();
        player->deleteLater();
    }
    if (url.isEmpty() || !m_app)
        return;
    QPointer<AppContext> app = m_app;
    app->ui().images().fetch(QUrl(url), this, [this, app, url, icon](const QImage &image) {
        if ((icon ? m_iconUrl : m_bannerUrl) != url)
            return; // another address was asked for meanwhile
        (icon ? m_icon : m_banner) = image;
        update();
        // The context may have gone between request and answer, so the pointer is tested again.
        // Without animation bytes the still image set above stays.
        const QByteArray bytes = app && !image.isNull() ? app->ui().images().animation(QUrl(url)) : QByteArray();
        if (bytes.isEmpty())
            return;
        // Frames no larger than what they cover, in device pixels.
        const qreal dpr = devicePixelRatioF();
        // A widget without a width yet counts as 1 wide. Sizes round up: at a ratio of 1.1 the 76
        // icon asks for 84 device pixels and the 96 banner for 106.
        const QSize box = icon ? QSize(kIconImage, kIconImage) : QSize(std::max(width(), 1), kBannerHeight);
        const QSize device(int(std::ceil(box.width() * dpr)), int(std::ceil(box.height() * dpr)));
        auto *player = new AnimatedImagePlayer(this);
        if (!player->setData(bytes, image.size().scaled(device, Qt::KeepAspectRatioByExpanding))) {
            player->deleteLater();
            return;
        }
        connect(player, &AnimatedImagePlayer::frameChanged, this, [this, icon](const QImage &frame) {
            if (frame.isNull())
                return;
            (icon ? m_icon : m_banner) = frame;
            update();
        });
        (icon ? m_iconPlayer : m_bannerPlayer) = player;
        // Started only after it is connected and stored, so no frame is missed and a later fetch
        // can stop it.
        player->start();
    });
}

void JoinPreviewHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF band(0, 0, width(), kBannerHeight);
    // The band follows the card's rounded top corners.
    QPainterPath top;
    // The rounded rectangle reaches 16 below the band, so only its upper corners cut into the wash
    // and the lower edge stays straight.
    top.addRoundedRect(QRectF(0.5, 0.5, width() - 1, kBannerHeight + kCardRadius), kCardRadius, kCardRadius);
    p.save();
    p.setClipPath(top);
    QLinearGradient wash(band.topLeft(), band.bottomRight());
    wash.setColorAt(0, colors::withAlpha(AppColors::primary(), 0.55));
    wash.setColorAt(1, colors::withAlpha(AppColors::secondary(), 0.35));
    p.fillRect(band, wash);
    drawCovering(p, band, m_banner, bannerAlignmentFor(m_bannerPosition).y);
    QLinearGradient shade(band.topLeft(), band.bottomLeft());
    shade.setColorAt(0.4, QColor(0, 0, 0, 0));
    shade.setColorAt(1, colors::withAlpha(AppColors::cardBackground(), 0.85));
    p.fillRect(band, shade);
    p.restore();

    // The tile spans 54 to 138: it covers the lowest 42 of the band and ends exactly at kHeight,
    // so these constants must change together.
    const QRectF tile((width() - kIconTile) / 2.0, kIconTop, kIconTile, kIconTile);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, kTileRadius, kTileRadius);
    p.fillPath(tilePath, AppColors::cardBackground());
    const qreal inset = (kIconTile - kIconImage) / 2.0;
    const QRectF imageBox = tile.adjusted(inset, inset, -inset, -inset);
    QPainterPath imagePath;
    imagePath.addRoundedRect(imageBox, kImageRadius, kImageRadius);
    p.save();
    p.setClipPath(imagePath);
    // A null m_icon also means a picture still on its way, so the initial shows until the image
    // arrives.
    if (!m_icon.isNull()) {
        drawCovering(p, imageBox, m_icon, 0);
    } else {
        QLinearGradient fill(imageBox.topLeft(), imageBox.bottomRight());
        fill.setColorAt(0, AppColors::primaryLight());
        fill.setColorAt(1, AppColors::primaryDark());
        p.fillRect(imageBox, fill);
        QFont font = TextStyleSpec{34, 700}.font();
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(imageBox, Qt::AlignCenter, text::initialOf(m_name.trimmed()).toUpper());
    }
    p.restore();
}

JoinCounts::JoinCounts(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("join-counts"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void JoinCounts::setCounts(qint64 members, std::optional<qint64> online)
{
    m_members = members;
    m_online = online;
    updateGeometry();
    update();
}

QList<JoinCounts::Part> JoinCounts::partList() const
{
    QList<Part> parts;
    // An unknown count, zero and a negative number all drop the online part. The members part is
    // always added, so the list is never empty.
    if (m_online && *m_online > 0)
        parts.append({i18n::trArgs(QStringLiteral("join_online_signal"), {{QStringLiteral("count"), QString::number(*m_online)}}),
                      true});
    parts.append(
        {i18n::trArgs(QStringLiteral("join_members_count"), {{QStringLiteral("count"), QString::number(m_members)}}), false});
    return parts;
}

QStringList JoinCounts::parts() const
{
    QStringList out;
    for (const Part &part : partList())
        out << part.text;
    return out;
}

// Fills lines in order, then centres each one. At width 240, parts of 120 and 90 need 120 + 16 +
// 90 = 226, share a line and start at x 7 and 143. Parts of 100 and 130 need 246, so the second
// wraps and they start at 70 and 55.
QList<QPoint> JoinCounts::placed(int width, int *height) const
{
    const QFontMetrics metrics(countsStyle().font());
    const int lineHeight = std::max(metrics.height(), kDot);
    QList<QList<int>> lines{{}};
    QList<int> lineWidths{0};
    const QList<Part> parts = partList();
    QList<int> widths;
    for (const Part &part : parts)
        widths << kDot + kDotGap + metrics.horizontalAdvance(part.text);
    for (int i = 0; i < parts.size(); ++i) {
        const int extra = lines.last().isEmpty() ? widths[i] : kPartGap + widths[i];
        // The test for an empty line lets a part wider than the widget stay on the line it opens;
        // otherwise a blank line would be left above it.
        if (!lines.last().isEmpty() && lineWidths.last() + extra > width) {
            lines.append(QList<int>());
            lineWidths.append(0);
        }
        // Worked out anew, because a line just opened has no gap before its first part.
        lineWidths.last() += lines.last().isEmpty() ? widths[i] : kPartGap + widths[i];
        lines.last().append(i);
    }
    QList<QPoint> out(parts.size());
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int l = 0; l < lines.size(); ++l) {
        int x = (width - lineWidths[l]) / 2;
        const int y = l * (lineHeight + kLineGap);
        for (int i : lines[l]) {
            // Right to left, the row is mirrored: in the one-line example x 7 becomes 240 - 7 -
            // 120 = 113 and 143 becomes 7.
            out[i] = QPoint(rtl ? width - x - widths[i] : x, y);
            x += widths[i] + kPartGap;
        }
    }
    if (height)
        *height = int(lines.size()) * lineHeight + (int(lines.size()) - 1) * kLineGap;
    return out;
}

QSize JoinCounts::sizeHint() const
{
    return {240, heightForWidth(240)};
}

int JoinCounts::heightForWidth(int width) const
{
    int height = 0;
    placed(width, &height);
    return height;
}

void JoinCounts::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = countsStyle().font();
    p.setFont(font);
    const QFontMetrics metrics(font);
    const int lineHeight = std::max(metrics.height(), kDot);
    const QList<Part> parts = partList();
    const QList<QPoint> at = placed(width(), nullptr);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < parts.size(); ++i) {
        const int textWidth = metrics.horizontalAdvance(parts[i].text);
        // The placed point is the left edge of the part in both directions, so right to left the
        // text starts there and the dot follows it.
        const int dotX = rtl ? at[i].x() + textWidth + kDotGap : at[i].x();
        const int textX = rtl ? at[i].x() : at[i].x() + kDot + kDotGap;
        p.setPen(Qt::NoPen);
        p.setBrush(parts[i].online ? AppColors::success() : AppColors::textTertiary());
        p.drawEllipse(QRectF(dotX, at[i].y() + (lineHeight - kDot) / 2.0, kDot, kDot));
        p.setPen(AppColors::textSecondary());
        p.drawText(QRect(textX, at[i].y(), textWidth + 1, lineHeight), Qt::AlignVCenter | Qt::AlignLeft, parts[i].text);
    }
}

void JoinCounts::changeEvent(QEvent *event)
{
    // The texts are translated on each call of partList, so a new language needs only a new
    // measure and a repaint.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace servers_ui
