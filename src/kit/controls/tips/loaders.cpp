/*
 * Paints the loading widgets and keeps the decoded previews they draw. Each spinning widget owns a
 * SpinnerAnimation, asks it to run through setWanted, and reads its phase when painting. A preview
 * is decoded in the ThumbHashBlur constructor through one process-wide cache, so painting only
 * scales a ready image. BlurredLoadingBox stacks its own tint, then the preview, then a front
 * layer, and depends on the order in which those children are created.
 */
#include "kit/controls/tips/loaders.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/buttons/kit_paint.h"
#include "kit/controls/buttons/kit_text.h"
#include "kit/controls/buttons/spinner_animation.h"
#include "core/cache/lru_cache.h"
#include "core/theme/app_colors.h"
#include "core/theme/color_math.h"
#include "core/utils/media/thumbhash.h"

namespace {
constexpr qreal kDiscAlpha = 0.35;

// A cache of a pure function (hash to picture): the same for every context.
LruCache<QString, QImage> &previewCache()
{
    // Built on first use and kept until the process exits, so it does not depend on static
    // initialisation order.
    static LruCache<QString, QImage> cache(ThumbHashBlur::kCacheSize);
    return cache;
}

} // namespace

// ---- CustomLoader

CustomLoader::CustomLoader(qreal size, std::optional<QColor> color, QWidget *parent)
    : QWidget(parent), m_size(size), m_color(color), m_spinner(new kit::SpinnerAnimation(this))
{
    // Rounded up so a fractional size is not clipped: 24.5 gives a 25 px widget with the spinner
    // painted in a 24.5 px square.
    setFixedSize(qCeil(size), qCeil(size));
    setAccessibleName(QStringLiteral("progress"));
    m_spinner->setWanted(true);
}

QColor CustomLoader::color() const
{
    // Looked up on each call rather than stored, so a loader without its own colour follows what
    // AppColors returns at the next paint.
    return m_color.value_or(AppColors::secondary());
}

bool CustomLoader::isSpinning() const
{
    return m_spinner->isRunning();
}

QSize CustomLoader::sizeHint() const
{
    return {qCeil(m_size), qCeil(m_size)};
}

void CustomLoader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    kit::paintSpinner(&p, QRectF(0, 0, m_size, m_size), kStroke, color(), m_spinner->phase());
}

// ---- LoadingOverlay

LoadingOverlay::LoadingOverlay(const QString &message, QWidget *parent)
    : QWidget(parent), m_loader(new CustomLoader(kLoaderSize)),
      m_message(new KitText(message, TextStyleSpec{14, 400}, [] { return AppColors::textSecondary(); }))
{
    // The loader and the message were created without a parent; adding them to this layout makes
    // the overlay their owner.
    auto *column = new QVBoxLayout(this);
    column->addStretch(1);
    column->addWidget(m_loader, 0, Qt::AlignHCenter);
    column->addSpacing(kGap);
    m_message->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_message);
    column->addStretch(1);
    setAccessibleName(message);
    // The overlay is not placed by its parent's layout, so it takes the parent's size now and
    // follows later resizes through the event filter.
    if (parent) {
        setGeometry(parent->rect());
        parent->installEventFilter(this);
    }
}

bool LoadingOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

// ---- ThumbHashBlur

QImage ThumbHashBlur::decode(const QString &thumbhash)
{
    if (thumbhash.isEmpty())
        return {};
    // A hit can be a null image, because failed decodes are cached as well.
    if (std::optional<QImage> cached = previewCache().get(thumbhash))
        return *cached;
    QImage image;
    if (const std::optional<ThumbHashImage> decoded = media::decodeThumbHash(thumbhash)) {
        // This QImage only borrows the decoded bytes, which are gone after this block; copy()
        // gives the result its own pixels. Rows are packed at 4 bytes per pixel, so a 32 px width
        // means a 128 byte stride.
        image = QImage(reinterpret_cast<const uchar *>(decoded->rgba.constData()), decoded->width, decoded->height,
                       decoded->width * 4, QImage::Format_RGBA8888)
                    .copy();
    }
    previewCache().put(thumbhash, image);
    return image;
}

int ThumbHashBlur::cachedCount()
{
    return int(previewCache().length());
}

void ThumbHashBlur::clearCacheForTesting()
{
    previewCache().clear();
}

ThumbHashBlur::ThumbHashBlur(const QString &thumbhash, QWidget *parent) : QWidget(parent), m_preview(decode(thumbhash))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ThumbHashBlur::paintEvent(QPaintEvent *)
{
    if (m_preview.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cover: the preview fills the box, cut evenly on the overflowing sides.
    const QSizeF scaled = QSizeF(m_preview.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    // The offset is negative on the overflowing axis. A 32x24 preview in a 100x100 box scales to
    // about 133x100, so x is about -16.7 and that much is cut on the left and right.
    const QRectF target((width() - scaled.width()) / 2.0, (height() - scaled.height()) / 2.0, scaled.width(),
                        scaled.height());
    p.drawImage(target, m_preview);
}

// ---- BlurredLoadingBox

class BlurredLoadingBox::Front : public QWidget
{
public:
    // A separate child because a widget's own painting lies beneath its children: drawn by the box
    // itself, the spinner would be covered by the preview.
    explicit Front(BlurredLoadingBox *owner) : QWidget(owner), m_owner(owner)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // This also holds back the play glyph, so a video box that is not loading shows neither.
        if (!m_owner->m_loading)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // 28 + 2 * 10 = 48 px across. In a 200x100 box the disc starts at (76, 26), and the inset
        // below puts the 28 px spinner at (86, 36).
        const qreal disc = kSpinnerSize + 2.0 * kDiscPadding;
        const QRectF discBox(width() / 2.0 - disc / 2.0, height() / 2.0 - disc / 2.0, disc, disc);
        p.setPen(Qt::NoPen);
        p.setBrush(colors::scaleAlpha(Qt::black, kDiscAlpha));
        p.drawEllipse(discBox);
        const QRectF spin = discBox.adjusted(kDiscPadding, kDiscPadding, -kDiscPadding, -kDiscPadding);
        kit::paintSpinner(&p, spin, kSpinnerStroke, Qt::white, m_owner->m_spinner->phase());
        if (m_owner->m_video)
            glyph::paint(&p, spin, glyphs::playArrow, kPlaySize, Qt::white);
    }

private:
    BlurredLoadingBox *m_owner;
};

BlurredLoadingBox::BlurredLoadingBox(qreal width, qreal height, const QString &thumbhash, bool loading, bool video,
                                     QWidget *parent)
    : QWidget(parent), m_loading(loading), m_video(video)
{
    // The size is fixed here, so the children take rect() once and need no resize handling.
    setFixedSize(qRound(width), qRound(height));
    if (!thumbhash.isEmpty()) {
        m_blur = new ThumbHashBlur(thumbhash, this);
        m_blur->setGeometry(rect());
    }
    // Created after the preview, since later siblings stack on top. The front reads m_spinner only
    // while painting, which happens after this constructor has set it.
    m_front = new Front(this);
    m_front->setGeometry(rect());
    m_spinner = new kit::SpinnerAnimation(this);
    m_spinner->setWanted(loading);
}

bool BlurredLoadingBox::isSpinning() const
{
    return m_spinner->isRunning();
}

void BlurredLoadingBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), AppColors::onSurfaceAlpha(kBaseAlpha));
}
