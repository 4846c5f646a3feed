/*
 * Shows one sticker picture, still or animated, or a placeholder with its name when the picture
 * cannot be had. The first paint queues the load, and the fetched image moves the state from
 * loading to shown or missing. Only the shown state paints here; for a missing picture a child
 * widget covers the area. The static paint and line-breaking functions take all they need as
 * arguments, so they work without a widget.
 */
#include "features/stickers/sticker_image.h"

#include <QPainter>
#include <QTextLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/desktop/animated_image_player.h"
#include "kit/theme/app_theme.h"
#include "kit/theme/decoration_painter.h"
#include "core/api/api_config.h"
#include "core/context/ui_services.h"
#include "core/theme/app_colors.h"

namespace {

constexpr Glyph kStickerNote{0xf1fc};
constexpr qreal kMissingRadius = 12; // px

QFont nameFont()
{
    return TextStyleSpec{qreal(StickerMissing::kNamePixels), 500}.font();
}

} // namespace

// ---- StickerMissing

StickerMissing::StickerMissing(QString name, int size, QWidget *parent)
    : QWidget(parent), m_name(std::move(name)), m_size(size)
{
    setAccessibleName(m_name);
}

void StickerMissing::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    update();
}

QStringList StickerMissing::nameLines() const
{
    // A widget without a width yet is measured as if it were as wide as its nominal size.
    return nameLinesFor(m_name, m_size, width() > 0 ? width() : m_size);
}

QStringList StickerMissing::nameLinesFor(const QString &name, int size, int width)
{
    QStringList lines;
    if (size < kNameFromSize || name.isEmpty())
        return lines;
    // Leaves 4 px free on each side of the centred text, and at least 1 px for a line in a very
    // narrow widget.
    const int w = qMax(1, width - 8);
    const QFontMetrics fm(nameFont());
    QTextLayout layout(name, nameFont());
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(w);
        // The last allowed line takes all the text that is left, not just its own share, so that
        // the ellipsis shows when the name goes on.
        if (lines.size() == kNameLines - 1) {
            lines << fm.elidedText(name.mid(line.textStart()), Qt::ElideRight, w);
            break;
        }
        // Trimmed because the space at a wrap belongs to the line and would push the centred text
        // aside.
        lines << name.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return lines;
}

void StickerMissing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintInto(p, rect(), m_name, m_size, m_opacity);
}

void StickerMissing::paintInto(QPainter &p, const QRectF &area, const QString &name, int size, qreal opacity)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the painter's opacity, so a caller that already draws faded keeps its own
    // fading; restore gives its settings back.
    p.setOpacity(p.opacity() * opacity);
    const QRectF box = area.adjusted(0.5, 0.5, -0.5, -0.5);
    decoration::paintBox(&p, box, kMissingRadius, AppColors::onSurfaceAlpha(0.05),
                         BorderSide{AppColors::onSurface10(), 1});
    const QStringList lines = nameLinesFor(name, size, int(area.width()));
    const QFontMetrics fm(nameFont());
    const int icon = size / 4;
    const int textHeight = lines.isEmpty() ? 0 : kNameGap + fm.height() * int(lines.size());
    // Centres the icon and the text below it as one block. At size 120 in a 120 px high area the
    // icon is 30 px, so without a name it starts at (120 - 30) / 2 = 45; with lines it moves up by
    // half their height.
    qreal y = area.top() + (area.height() - icon - textHeight) / 2.0;
    glyph::paint(&p, QRectF(area.left() + (area.width() - icon) / 2.0, y, icon, icon), kStickerNote, icon,
                 AppColors::onSurface38());
    y += icon + kNameGap;
    p.setFont(nameFont());
    p.setPen(AppColors::onSurface54());
    for (const QString &line : lines) {
        p.drawText(QRectF(area.left(), y, area.width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, line);
        y += fm.height();
    }
    p.restore();
}

// ---- StickerImage

StickerImage::StickerImage(std::shared_ptr<RemoteImages> images, QString serverBaseUrl, Sticker sticker, int size,
                           bool tooltip, QWidget *parent)
    : QWidget(parent), m_images(std::move(images)), m_serverBaseUrl(std::move(serverBaseUrl)),
      m_sticker(std::move(sticker)), m_size(size)
{
    setAccessibleName(m_sticker.name());
    if (tooltip)
        setToolTip(tooltipText(m_sticker));
    setMinimumSize(size, size);
}

QString StickerImage::tooltipText(const Sticker &sticker)
{
    return sticker.emoji().isEmpty() ? sticker.name() : sticker.emoji() + QLatin1Char(' ') + sticker.name();
}

void StickerImage::setOpacity(qreal opacity)
{
    m_opacity = opacity;
    // The placeholder paints itself, so it needs the value too; one created later gets it in
    // arrived.
    if (m_missing)
        m_missing->setOpacity(opacity);
    update();
}

void StickerImage::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void StickerImage::load()
{
    m_loadQueued = false;
    // Only an idle image loads, so a repeated call starts no second fetch.
    if (m_state != State::idle)
        return;
    setState(State::loading);
    const QUrl url(ApiConfig::resolveAttachmentUrl(m_sticker.url(), m_serverBaseUrl));
    m_images->fetch(url, this, [this, url](const QImage &image) {
        if (!image.isNull()) {
            // The player is set up before arrived announces the shown state, so listeners find it
            // in place. It starts only while the widget is visible; otherwise showEvent starts it.
            const QByteArray frames = m_images->animation(url);
            if (!frames.isEmpty()) {
                m_player = new AnimatedImagePlayer(this);
                connect(m_player, &AnimatedImagePlayer::frameChanged, this, [this] { update(); });
                if (m_player->setData(frames, QSize(m_size, m_size)) && isVisible())
                    m_player->start();
            }
        }
        arrived(image);
    });
}

void StickerImage::arrived(const QImage &image)
{
    if (image.isNull()) {
        m_missing = new StickerMissing(m_sticker.name(), m_size, this);
        m_missing->setOpacity(m_opacity);
        placeMissing();
        m_missing->show();
        setState(State::missing);
        return;
    }
    m_image = image;
    // The image is stored first, because stateChanged runs its direct listeners inside this call.
    setState(State::shown);
    update();
}

void StickerImage::placeMissing()
{
    if (!m_missing)
        return;
    // Keeps the placeholder square and centred: size 120 in a widget of 160 by 100 gives a side of
    // 100 at x 30, y 0.
    const int side = qMin(m_size, qMin(width(), height()));
    m_missing->setGeometry((width() - side) / 2, (height() - side) / 2, side, side);
}

void StickerImage::paintEvent(QPaintEvent *)
{
    if (m_state == State::idle && !m_loadQueued) {
        // The first paint asks for the picture, after the paint.
        m_loadQueued = true;
        // Queued because load changes the state and emits a signal, which should not happen in the
        // middle of a paint. The flag keeps further paints from queuing it again before it runs.
        QMetaObject::invokeMethod(this, &StickerImage::load, Qt::QueuedConnection);
    }
    if (m_state != State::shown)
        return;
    // The still picture fills in until the player has a frame of its own.
    const QImage frame = m_player && !m_player->currentFrame().isNull() ? m_player->currentFrame() : m_image;
    if (frame.isNull())
        return;
    QPainter p(this);
    paintFrame(p, rect(), frame, m_size, m_opacity);
}

void StickerImage::paintFrame(QPainter &p, const QRectF &box, const QImage &frame, int size, qreal opacity)
{
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(p.opacity() * opacity);
    // Fits the frame into the nominal size or the box, whichever is smaller, and enlarges small
    // frames too. With size 120 and a box of 160 by 100 the limit is 120 by 100, so a 512 by 256
    // frame becomes 120 by 60, drawn 20 px from the left and the top.
    const QSize fitted = frame.size().scaled(QSize(size, size).boundedTo(box.size().toSize()), Qt::KeepAspectRatio);
    const QRect target(QPoint(int(box.left()) + (int(box.width()) - fitted.width()) / 2,
                              int(box.top()) + (int(box.height()) - fitted.height()) / 2),
                       fitted);
    p.drawImage(target, frame);
    p.restore();
}

void StickerImage::resizeEvent(QResizeEvent *event)
{
    placeMissing();
    QWidget::resizeEvent(event);
}

void StickerImage::showEvent(QShowEvent *event)
{
    if (m_player)
        m_player->start();
    QWidget::showEvent(event);
}

void StickerImage::hideEvent(QHideEvent *event)
{
    // A hidden sticker needs no frames, so its animation stops until showEvent starts it again.
    if (m_player)
        m_player->stop();
    QWidget::hideEvent(event);
}
