/*
 * Shows a role's icon in a fixed square, from an address that can change while an earlier picture
 * is still on its way. setIcon resolves the address, resets the state and asks the shared image
 * source. The answer sets either the picture or the broken state, and paintEvent draws whatever
 * state holds at that moment. If the image source also has animation data for the address, a child
 * player replaces the picture frame by frame, and the show and hide events start and stop it.
 */
#include "features/server_settings/role_icon_preview.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include <cmath>

#include "core/api/api_config.h"
#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"
#include "kit/desktop/animated_image_player.h"

namespace server_settings {

namespace {
constexpr Glyph kImageGlyph{0xe3f4};
constexpr Glyph kBrokenImageGlyph{0xe3ad};
constexpr qreal kPreviewCorner = 8;    // px
constexpr qreal kPreviewGlyphSize = 24; // px
} // namespace

RoleIconPreview::RoleIconPreview(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, QWidget *parent)
    : QWidget(parent), m_images(std::move(images)), m_serverBaseUrl(std::move(serverBaseUrl))
{
    setFixedSize(kSide, kSide);
}

RoleIconPreview::~RoleIconPreview() = default;

void RoleIconPreview::setIcon(const std::optional<QString> &url)
{
    const QString trimmed = url.value_or(QString()).trimmed();
    const QString resolved = trimmed.isEmpty() ? QString() : ApiConfig::resolveAttachmentUrl(trimmed, m_serverBaseUrl);
    // Setting the same address again keeps the picture and its animation, but after a failed load
    // it fetches once more.
    if (resolved == m_url && m_shows != Shows::broken)
        return;
    m_url = resolved;
    // Each change takes a new number and the callback keeps its own. If B is set while A is
    // loading, A's answer carries 1 against a current 2 and is dropped.
    const quint64 generation = ++m_generation;
    dropAnimation();
    m_picture = QImage();
    m_shows = m_url.isEmpty() ? Shows::nothing : Shows::loading;
    update();
    if (m_url.isEmpty())
        return;
    m_images->fetch(QUrl(m_url), this, [this, generation](const QImage &image) {
        if (generation != m_generation)
            return;
        if (image.isNull()) {
            m_shows = Shows::broken;
            update();
            return;
        }
        m_picture = image;
        m_shows = Shows::picture;
        update();
        const QByteArray frames = m_images->animation(QUrl(m_url));
        if (frames.isEmpty())
            return;
        auto *player = new AnimatedImagePlayer(this);
        const int side = int(std::ceil(kSide * devicePixelRatioF()));
        // Frames are sized in device pixels to cover the box: at a ratio of 1.5 side is 60, so a
        // 200x100 icon plays at 120x60.
        if (!player->setData(frames, image.size().scaled(side, side, Qt::KeepAspectRatioByExpanding)) ||
            !player->isAnimated()) {
            delete player;
            return;
        }
        m_player = player;
        connect(player, &AnimatedImagePlayer::frameChanged, this, [this](const QImage &frame) {
            if (!frame.isNull()) {
                m_picture = frame;
                update();
            }
        });
        // A hidden preview keeps its player stopped until showEvent starts it.
        if (isVisible())
            player->start();
    });
}

void RoleIconPreview::dropAnimation()
{
    if (m_player) {
        m_player->stop();
        m_player->deleteLater();
    }
    m_player = nullptr;
}

void RoleIconPreview::showEvent(QShowEvent *event)
{
    if (m_player)
        m_player->start();
    QWidget::showEvent(event);
}

void RoleIconPreview::hideEvent(QHideEvent *event)
{
    if (m_player)
        m_player->stop();
    QWidget::hideEvent(event);
}

void RoleIconPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(rect());
    QPainterPath rounded;
    rounded.addRoundedRect(box, kPreviewCorner, kPreviewCorner);
    if (m_shows == Shows::picture && !m_picture.isNull()) {
        // The picture covers the box, cut to its middle.
        const QSizeF covered = QSizeF(m_picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.setClipPath(rounded);
        p.drawImage(QRectF(box.center() - QPointF(covered.width() / 2, covered.height() / 2), covered), m_picture);
        return;
    }
    p.fillPath(rounded, AppColors::inputFill());
    glyph::paint(&p, box, m_shows == Shows::broken ? kBrokenImageGlyph : kImageGlyph, kPreviewGlyphSize,
                 AppColors::textSecondary());
}

} // namespace server_settings
