/*
 * Draws one custom emoji from two asynchronous sources: the resolver supplies the emoji record,
 * then the image store supplies its picture. Each resolver change runs through onResolverChanged,
 * which either forgets the picture or has loadPicture fetch it. m_pictureUrl ties the two
 * together: it names the picture wanted now, so a late answer for another URL is dropped.
 * paintEvent and sizeHint derive what they show from that state, with the label taking precedence
 * over a picture and a picture over the loading square.
 */
#include "features/emoji/custom_emoji_inline.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <algorithm>
#include <cmath>

#include "kit/theme/app_theme.h"
#include "core/api/api_config.h"
#include "core/context/app_context.h"
#include "core/context/session_context.h"
#include "core/home/open_community.h"
#include "core/services/emoji/custom_emoji_service.h"
#include "core/services/emoji/custom_emoji_resolver.h"
#include "core/theme/app_colors.h"

namespace {
constexpr qreal kCornerRatio = 0.18;
constexpr qreal kLoadingAlpha = 0.06;
constexpr qreal kLabelRatio = 0.55;
constexpr qreal kMinLabel = 10;
constexpr qreal kMaxLabel = 14;
} // namespace

CustomEmojiInline::CustomEmojiInline(SessionContext &session, const QString &emojiId, const QString &name,
                                     const std::optional<QString> &serverId, bool animated, qreal size, QWidget *parent)
    : QWidget(parent), m_session(&session), m_images(session.app().ui().imagesPtr()),
      m_resolver(new CustomEmojiResolver(session.customEmojis(), this)), m_name(name), m_animated(animated), m_size(size)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(m_resolver, &CustomEmojiResolver::changed, this, &CustomEmojiInline::onResolverChanged);
    m_resolver->setTarget(emojiId, serverId);
    // Called directly so that an emoji the resolver knows at once gets its picture without
    // depending on a signal.
    onResolverChanged();
}

void CustomEmojiInline::setEmoji(const QString &emojiId, const QString &name, const std::optional<QString> &serverId,
                                 bool animated)
{
    m_name = name;
    m_animated = animated;
    m_resolver->setTarget(emojiId, serverId);
    update();
}

void CustomEmojiInline::setEmojiSize(qreal size)
{
    // An unchanged size keeps the decoded picture; without this return each repeated call would
    // fetch again.
    if (qFuzzyCompare(size, m_size))
        return;
    m_size = size;
    // Clearing the URL also gets past the same-URL check in loadPicture. The old picture stays in
    // m_picture and is drawn at the new size until the new one arrives.
    m_pictureUrl.clear(); // decoded for the old size
    updateGeometry();
    loadPicture();
    update();
}

QString CustomEmojiInline::fallbackLabel() const
{
    return u':' + m_name + u':';
}

qreal CustomEmojiInline::fallbackPixelSize() const
{
    // A size of 20 gives 11; 16 gives 8.8, raised to 10; 52 gives 28.6, lowered to 14.
    return std::clamp(kLabelRatio * m_size, kMinLabel, kMaxLabel);
}

bool CustomEmojiInline::showsFallback() const
{
    const auto &emoji = m_resolver->emoji();
    return (!emoji && m_resolver->failed()) || (emoji && m_pictureFailed);
}

QSize CustomEmojiInline::sizeHint() const
{
    // Rounded up so a fractional size is not cut off: 20.5 asks for 21.
    const int edge = int(std::ceil(m_size));
    if (showsFallback()) {
        QFont f = font();
        f.setPixelSize(int(fallbackPixelSize()));
        // Only the label may make the widget wider than square, which is why a change between
        // picture and label needs updateGeometry.
        return {std::max(edge, QFontMetrics(f).horizontalAdvance(fallbackLabel()) + 2), edge};
    }
    return {edge, edge};
}

void CustomEmojiInline::onResolverChanged()
{
    if (!m_resolver->emoji()) {
        // All three are reset together: an empty URL makes a pending fetch answer for the old
        // emoji miss its URL check.
        m_picture = QImage();
        m_pictureUrl.clear();
        m_pictureFailed = false;
    } else {
        loadPicture();
    }
    updateGeometry();
    update();
}

void CustomEmojiInline::loadPicture()
{
    const auto &emoji = m_resolver->emoji();
    if (!emoji)
        return;
    const QString base = m_session ? home::openCommunityUrl(m_session->api()) : QString();
    const QString url = ApiConfig::resolveAttachmentUrl(emoji->url(), base);
    if (url == m_pictureUrl)
        return;
    // Recorded before the fetch, because the callback compares its own URL with this one.
    m_pictureUrl = url;
    m_pictureFailed = false;
    QPointer<CustomEmojiInline> self(this);
    m_images->fetch(QUrl(url), this, [self, url](const QImage &image) {
        // The widget may be gone or want another picture by now. This check must come before the
        // members are touched.
        if (!self || self->m_pictureUrl != url)
            return;
        if (image.isNull()) {
            self->m_pictureFailed = true;
        } else if (!self->m_animated && !self->m_resolver->emoji()->animated()) {
            // Static pictures are kept no larger than drawn, in device pixels.
            const qreal ratio = self->window() && self->window()->windowHandle()
                                    ? self->devicePixelRatioF()
                                    : 2.0;
            // A size of 20 at ratio 2 gives an edge of 40, so a 128 x 64 picture is stored as 40 x
            // 20. Smaller pictures are kept as they are.
            const int edge = int(std::lround(ratio * self->m_size));
            self->m_picture = image.width() > edge || image.height() > edge
                                  ? image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                  : image;
        } else {
            self->m_picture = image;
        }
        self->updateGeometry();
        self->update();
    });
}

void CustomEmojiInline::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The square sits at the left edge and is centred vertically: size 20 in a height of 30 starts
    // at y 5.
    const QRectF box(0, (height() - m_size) / 2, m_size, m_size);
    if (showsFallback()) {
        QFont f = font();
        f.setPixelSize(int(fallbackPixelSize()));
        p.setFont(f);
        p.setPen(AppColors::onSurface70());
        p.drawText(QRectF(0, (height() - m_size) / 2, width(), m_size), Qt::AlignCenter, fallbackLabel());
        return;
    }
    if (!m_picture.isNull()) {
        // Fits the picture into the square with its proportions kept, enlarging small ones too: 10
        // x 5 in a square of 20 is drawn 20 x 10.
        QSizeF fitted = m_picture.size().scaled(box.size().toSize(), Qt::KeepAspectRatio);
        const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                            fitted.height());
        p.drawImage(target, m_picture);
        return;
    }
    if (m_resolver->loading() || (m_resolver->emoji() && m_picture.isNull())) {
        QColor fill = AppColors::onSurface();
        fill.setAlphaF(kLoadingAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, kCornerRatio * m_size, kCornerRatio * m_size);
    }
}
