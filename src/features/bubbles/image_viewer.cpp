/*
 * Shows one picture over a host widget and lets the user zoom, pan, copy and save it. Both openers
 * build the viewer and lead to setImage, and the image together with the failure flag decides
 * whether paintEvent draws a waiting arc, an error glyph or the picture. Pointer, wheel and pinch
 * handlers change the shared zoom state and ask for a repaint; imageRect turns that state into
 * widget coordinates, for painting and for telling whether a click missed the picture. Copying
 * from an address and saving wait without blocking, so flags keep a second request out and guarded
 * pointers notice a viewer that has gone.
 */
#include "features/bubbles/image_viewer.h"

#include <QGestureEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QSaveFile>
#include <QToolButton>

#include "kit/controls/buttons/glyph.h"
#include "kit/controls/toasts/toast_messenger.h"
#include "kit/controls/dialogs/overlay_host.h"
#include "core/base/async.h"
#include "core/bubbles/media_safety.h"
#include "core/bubbles/sheet_rules.h"
#include "core/context/ui_services.h"
#include "core/l10n/translations.h"
#include "core/theme/app_colors.h"
#include "core/utils/media/download_native.h"
#include "features/bubbles/action_sheet.h"

namespace bubbles {
namespace {

constexpr int kBarrierAlpha = 222; // of 255: 87 %
constexpr int kButtonSize = 40;    // px
constexpr int kImageViewerButtonGap = 8;      // px
constexpr int kEdgeInset = 16;     // px
constexpr int kErrorIcon = 48;     // px
constexpr auto kNoteDuration = std::chrono::seconds(1);
constexpr Glyph kCopyGlyph{0xe14d};
constexpr Glyph kSaveGlyph{0xf090};
constexpr Glyph kImageViewerCloseGlyph{0xe5cd};
constexpr Glyph kErrorGlyph{0xe000};

// The tooltip doubles as the accessible name, so a caller that passes an empty one has to set the
// name itself, as the constructor does for the close button. A radius of half the side, 20 px of
// 40, makes the button a circle.
QToolButton *roundButton(Glyph glyph, int iconPx, const QString &tooltip, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setFixedSize(kButtonSize, kButtonSize);
    button->setFont(glyph::iconFont(iconPx));
    button->setText(QString(QChar(glyph.code)));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        QStringLiteral("QToolButton{background:rgba(0,0,0,138);color:white;border-radius:%1px;}").arg(kButtonSize / 2));
    return button;
}

} // namespace

ImageViewer::ImageViewer(QWidget *host)
    : QWidget(host), m_copy(roundButton(kCopyGlyph, 20, i18n::tr(QStringLiteral("copy_image")), this)),
      m_save(roundButton(kSaveGlyph, 20, i18n::tr(QStringLiteral("download_image")), this)),
      m_close(roundButton(kImageViewerCloseGlyph, 26, QString(), this))
{
    setObjectName(QStringLiteral("image-viewer"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    m_close->setAccessibleName(i18n::tr(QStringLiteral("close")));
    connect(m_copy, &QToolButton::clicked, this, &ImageViewer::copy);
    connect(m_save, &QToolButton::clicked, this, &ImageViewer::save);
    connect(m_close, &QToolButton::clicked, this, &QWidget::close);
    grabGesture(Qt::PinchGesture);
    // The viewer is a child with its own geometry and no layout, so it follows the host's size
    // through this filter.
    host->installEventFilter(this);
    setGeometry(host->rect());
    placeButtons();
}

ImageViewer *ImageViewer::openUrl(QWidget *context, const QUrl &url, std::shared_ptr<RemoteImages> images)
{
    auto *viewer = new ImageViewer(overlay::hostFor(context));
    viewer->m_url = url;
    viewer->m_images = std::move(images);
    viewer->m_fileName = safeSaveName(url.fileName(), QStringLiteral("image"));
    // The answer may come after the viewer is deleted; the guarded pointer is then null and the
    // image is dropped.
    QPointer<ImageViewer> guard(viewer);
    viewer->m_images->fetch(url, viewer, [guard](const QImage &image) {
        if (guard)
            guard->setImage(image);
    });
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

ImageViewer *ImageViewer::openBytes(QWidget *context, const QByteArray &bytes, const QString &fileName)
{
    auto *viewer = new ImageViewer(overlay::hostFor(context));
    viewer->m_bytes = bytes;
    viewer->m_fileName = safeSaveName(fileName, QStringLiteral("image"));
    viewer->setImage(decodeBounded(bytes).image);
    viewer->show();
    viewer->raise();
    viewer->setFocus();
    return viewer;
}

// A null image here means the fetch or the decoding failed. Before the first call the image is
// null too, but m_failed is still false, and paintEvent reads that as waiting.
void ImageViewer::setImage(const QImage &image)
{
    m_image = image;
    m_failed = image.isNull();
    update();
}

// Places the buttons from the right edge inwards, so it has to run again after each width change.
// At a width of 800 the close button is at x = 744, save at 696 and copy at 648.
void ImageViewer::placeButtons()
{
    int x = width() - kEdgeInset - kButtonSize;
    for (QToolButton *button : {m_close, m_save, m_copy}) {
        button->move(x, kEdgeInset);
        x -= kButtonSize + kImageViewerButtonGap;
    }
}

// The picture at scale 1, as large as fits with its proportions kept, and centred. A 1600x800
// image in an 800x600 viewer gives 800x400 at (0, 100). The rectangle is empty while there is no
// image.
QRectF ImageViewer::fittedRect() const
{
    if (m_image.isNull())
        return {};
    const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

// Scales about the widget's top-left corner and then adds the pan, so the margins of the fitted
// rectangle grow as well. The fitted 800x400 at (0, 100) with scale 2.5 and no pan becomes
// 2000x1000 at (0, 250).
QRectF ImageViewer::imageRect() const
{
    const QRectF fitted = fittedRect();
    return QRectF(fitted.topLeft() * m_zoom.scale + m_zoom.pan, fitted.size() * m_zoom.scale);
}

void ImageViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, kBarrierAlpha));
    // Tested before the null check below, because a failed picture is null as well and would
    // otherwise look as if it were still loading.
    if (m_failed) {
        glyph::paint(
            &p, QRectF(rect().center() - QPointF(kErrorIcon / 2.0, kErrorIcon / 2.0), QSizeF(kErrorIcon, kErrorIcon)),
            kErrorGlyph, kErrorIcon, AppColors::danger());
        return;
    }
    if (m_image.isNull()) {
        p.setPen(QPen(AppColors::primary(), 3));
        // Qt counts arc angles in sixteenths of a degree, so this is three quarters of a circle,
        // 40 px across.
        p.drawArc(QRectF(rect().center() - QPointF(20, 20), QSizeF(40, 40)), 0, 270 * 16);
        return;
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(imageRect(), m_image);
}

void ImageViewer::mousePressEvent(QMouseEvent *event)
{
    m_dragFrom = event->position();
    m_dragging = event->button() == Qt::LeftButton;
    m_moved = false;
}

void ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    // The step since the last event, not since the press: m_dragFrom moves along below, so each
    // step is added to the pan once.
    const QPointF delta = event->position() - m_dragFrom;
    if (delta.manhattanLength() > 2)
        m_moved = true;
    m_zoom.panBy(delta);
    m_dragFrom = event->position();
    update();
}

void ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    // The second press of a double click goes to mouseDoubleClickEvent, which leaves m_dragging
    // false, so the release after it does not count as a click here.
    const bool click = m_dragging && !m_moved;
    m_dragging = false;
    // A click outside the picture closes the viewer.
    if (click && !imageRect().contains(event->position()))
        close();
}

void ImageViewer::mouseDoubleClickEvent(QMouseEvent *)
{
    m_zoom.doubleTap();
    update();
}

void ImageViewer::wheelEvent(QWheelEvent *event)
{
    // Pixels scrolled towards the user zoom out, as a touchpad's or a wheel's notches.
    const double pixels = event->pixelDelta().isNull() ? event->angleDelta().y() : event->pixelDelta().y();
    m_zoom.wheel(-pixels, event->position());
    update();
}

void ImageViewer::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ImageViewer::eventFilter(QObject *watched, QEvent *event)
{
    // Only reacts to the resize and lets the event through, so the host still handles it itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeButtons();
    }
    return QWidget::eventFilter(watched, event);
}

bool ImageViewer::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture) {
        auto *gesture = static_cast<QGestureEvent *>(event);
        if (auto *pinch = static_cast<QPinchGesture *>(gesture->gesture(Qt::PinchGesture))) {
            // The gesture's centre is in global coordinates, while the zoom works in the viewer's
            // own, as with the wheel position.
            m_zoom.pinch(pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint().toPoint()));
            update();
            return true;
        }
    }
    return QWidget::event(event);
}

// Clears the flag first, which ends the copy for good: an answer that comes later finds m_copying
// false and is ignored.
void ImageViewer::copyEnded(CopyOutcome outcome)
{
    m_copying = false;
    const QString key = copyOutcomeKey(outcome, true);
    if (ToastMessenger *messenger = ToastMessenger::install(window()))
        messenger->show(Toast{i18n::tr(key), kNoteDuration});
    emit copyFinished(key);
}

void ImageViewer::copy()
{
    if (m_copying)
        return;
    // A viewer opened from bytes has its answer at once: the bytes are decoded again and the copy
    // ends within this call. Empty bytes without an address take this path too.
    if (!m_bytes.isEmpty() || m_url.isEmpty()) {
        copyEnded(writeClipboardImage(decodeBounded(m_bytes).image));
        return;
    }
    if (!m_images)
        return;
    // Set before the fetch, since the callback drops its image unless the flag is up; an answer
    // given during the call would otherwise be lost.
    m_copying = true;
    QPointer<ImageViewer> guard(this);
    m_images->fetch(m_url, this, [guard](const QImage &image) {
        // A copy the closing viewer cancelled writes nothing.
        if (guard && guard->m_copying)
            guard->copyEnded(writeClipboardImage(image));
    });
}

void ImageViewer::closeEvent(QCloseEvent *event)
{
    // The viewer is deleted only after the close, so an answer can still find it alive. Ending the
    // copy here lowers the flag that the callback checks.
    if (m_copying)
        copyEnded(CopyOutcome::cancelled);
    QWidget::closeEvent(event);
}

void ImageViewer::save()
{
    if (m_saving)
        return;
    m_saving = true;
    async::detach(this, saveAsked(), "saving a picture");
}

QCoro::Task<> ImageViewer::saveAsked()
{
    // The viewer can be destroyed while the dialog is open, so no member may be touched after the
    // wait until this pointer has been checked.
    QPointer<ImageViewer> self(this);
    auto asking = media::askSaveLocation(m_fileName);
    const std::optional<QString> path = co_await std::move(asking);
    if (!self)
        co_return; // closed, or gone with its session, while the dialog was open
    // Lowered before the path is looked at, so that a cancelled dialog leaves the button usable.
    m_saving = false;
    if (!path)
        co_return;
    // Bytes in memory are written as they are, keeping their encoding. A picture from an address
    // exists here only as decoded pixels and is encoded anew below, in the format that the path's
    // suffix names.
    const QByteArray bytes = m_bytes;
    if (!bytes.isEmpty()) {
        // QSaveFile writes to a temporary file and replaces the target on commit, so a failed or
        // short write leaves an existing file as it was.
        QSaveFile file(*path);
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size())
            file.commit();
        co_return;
    }
    if (!m_image.isNull())
        m_image.save(*path);
}

} // namespace bubbles
