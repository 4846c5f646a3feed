/*
 * Draws a bot's picture, or a robot tile in its place, and keeps the widget's picture in step with
 * its URL. `setUrl` drops the old picture, repaints as a tile and starts a fetch; the reply stores
 * the image and asks for another repaint, which `paintEvent` hands to the shared
 * `bot_avatar::paint`.
 */
#include "kit/controls/avatar/bot_avatar.h"

#include <QPainter>
#include <QPainterPath>
#include <QUrl>

#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"
#include "kit/controls/buttons/glyph.h"

namespace {
constexpr Glyph kRobotGlyph{0xf06c};
} // namespace

void bot_avatar::paint(QPainter &p, const QRectF &box, const QImage &picture, qreal radius, bool accent,
                       const std::optional<Colors> &colors)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(box, radius, radius);
    p.setClipPath(clip, Qt::IntersectClip);
    if (!picture.isNull()) {
        // The scaled picture overhangs the box and the clip trims it: 200 × 100 in a box of 40
        // becomes 80 × 40, losing 20 px on each side.
        const QSizeF cover = QSizeF(picture.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center() - QPointF(cover.width() / 2, cover.height() / 2), cover), picture);
    } else {
        QColor fill = AppColors::primary();
        fill.setAlphaF(accent ? 0.16 : 0.08);
        p.fillRect(box, colors ? colors->background : fill);
        glyph::paint(&p, box, kRobotGlyph, int(box.height() * 0.52),
                     colors   ? colors->foreground
                     : accent ? AppColors::primary()
                              : AppColors::textSecondary());
    }
    p.restore();
}

BotAvatar::BotAvatar(RemoteImages &images, int size, qreal radius, bool accent, QWidget *parent)
    : QWidget(parent), m_images(images), m_size(size), m_radius(radius), m_accent(accent)
{
    setFixedSize(size, size);
}

void BotAvatar::setUrl(const QString &url)
{
    const QString trimmed = url.trimmed();
    if (trimmed == m_url)
        return;
    m_url = trimmed;
    m_picture = QImage();
    // Each change of URL takes a new number, even a change to an empty one, so a late reply for an
    // earlier URL is recognised below and dropped.
    const int generation = ++m_generation;
    update();
    if (m_url.isEmpty())
        return;
    QPointer<BotAvatar> self(this);
    m_images.fetch(QUrl(m_url), this, [self, generation](const QImage &image) {
        if (!self || generation != self->m_generation)
            return;
        self->m_picture = image;
        self->update();
    });
}

void BotAvatar::setColors(std::optional<bot_avatar::Colors> colors)
{
    m_colors = colors;
    update();
}

void BotAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    bot_avatar::paint(p, QRectF(rect()), m_picture, m_radius, m_accent, m_colors);
}
