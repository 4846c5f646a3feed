/*
 * Paints a video renderer's current frame, scaled, mirrored and rotated to suit the view. The
 * renderer's signals only schedule a repaint; paintEvent() then reads the frame and its rotation
 * afresh and takes the place to draw from contentRect(). Whether anything is drawn at all is
 * settled once, in the constructor.
 */
#include "kit/controls/video/rtc_video_view.h"

#include <QPainter>

#include <algorithm>

#include "core/media/plugin/video_renderer.h"

RTCVideoView::RTCVideoView(std::shared_ptr<media::RTCVideoRenderer> renderer, RTCVideoViewObjectFit objectFit,
                           bool mirror, Qt::TransformationMode filterQuality, QWidget *parent)
    : QWidget(parent), m_renderer(std::move(renderer)), m_objectFit(objectFit), m_mirror(mirror),
      m_filterQuality(filterQuality), m_showsTexture(m_renderer && m_renderer->renderVideo())
{
    // A null renderer is allowed: the view stays empty and there is nothing to connect.
    if (!m_renderer)
        return;
    // A new value resizes the content; the choice between texture and empty box stays.
    connect(m_renderer.get(), &media::RTCVideoRenderer::valueChanged, this, qOverload<>(&QWidget::update));
    connect(m_renderer.get(), &media::RTCVideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
}

RTCVideoView::~RTCVideoView() = default;

QRectF RTCVideoView::contentRect() const
{
    const double w = width();
    const double h = height();
    if (w <= 0 || h <= 0)
        return {};
    const double aspect = m_renderer ? m_renderer->value().aspectRatio() : 1.0;
    // The content is first sized to the view's height, then scaled. In a 320 × 320 view an aspect
    // of 2 gives 640 × 320, with sx 0.5 and sy 1: "contain" ends at 320 × 160 with its top at 80,
    // "cover" at 640 × 320 with its left at -160.
    const double contentW = aspect * h;
    const double contentH = h;
    const double sx = w / contentW;
    const double sy = h / contentH;
    const double scale = m_objectFit == RTCVideoViewObjectFit::contain ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size(contentW * scale, contentH * scale);
    return QRectF(QPointF((w - size.width()) / 2, (h - size.height()) / 2), size);
}

void RTCVideoView::paintEvent(QPaintEvent *)
{
    if (!m_showsTexture || !m_renderer || m_renderer->frame().isNull())
        return;
    QPainter p(this);
    p.setClipRect(rect());
    p.setRenderHint(QPainter::SmoothPixmapTransform, m_filterQuality == Qt::SmoothTransformation);
    const QRectF target = contentRect();
    // With the origin at the centre, mirroring and rotation leave the content centred.
    p.translate(target.center());
    // Set before the rotation, so it acts on the rotated picture and flips the view's left and
    // right at any angle.
    if (m_mirror)
        p.scale(-1, 1);
    const int rotation = m_renderer->value().rotation;
    const bool quarter = rotation == 90 || rotation == 270;
    if (rotation != 0)
        p.rotate(rotation);
    // A quarter turn swaps the sides: to fill a 90 × 160 target, the frame is drawn 160 × 90 and
    // then turned.
    const QSizeF drawn = quarter ? target.size().transposed() : target.size();
    p.drawImage(QRectF(QPointF(-drawn.width() / 2, -drawn.height() / 2), drawn), m_renderer->frame());
}
