/*
 * Lets the user choose a square part of a picture and turns it into a PNG. The frame holds a zoom
 * and a centre in picture pixels, and the crop computed from them serves both painting and the
 * final export, so what is shown is what is saved. Slider and wheel both end in the frame's
 * setZoom, which reports back to the slider. A GIF skips the framing and leaves with its original
 * bytes. The static entry opens the dialog, waits for it and collects the result before letting it
 * go.
 */
#include "features/server_settings/picture_placement_dialog.h"

#include <QBuffer>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include "core/bubbles/media_safety.h"
#include "core/l10n/translations.h"
#include "core/server_settings/square_placement.h"
#include "core/theme/app_colors.h"
#include "kit/controls/dialogs/dialog_wait.h"
#include "kit/controls/settings/settings_text.h"
#include "kit/theme/style_roles.h"

namespace placement = server_settings::square_placement;

namespace {
// Over the 1x to 4x range one slider step is 0.01 of zoom, so position 150 means 2.5x.
constexpr int kZoomSteps = 300; // 1x .. 4x
constexpr double kWheelStep = 0.1;

// Either sign is enough: the leading six bytes identify a GIF that came without a type, and the
// stated type counts even when the bytes do not match.
bool isGif(const QByteArray &bytes, const std::optional<QString> &mime)
{
    return bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a") || (mime && *mime == u"image/gif");
}
} // namespace

// The centre starts in the middle of the picture, for example at (400, 300) for 800 by 600.
SquareFrame::SquareFrame(QImage image, QWidget *parent) : QWidget(parent), m_image(std::move(image))
{
    setObjectName(QStringLiteral("placement_frame"));
    setFixedSize(kSide, kSide);
    setCursor(Qt::OpenHandCursor);
    m_centre = QPointF(m_image.width() / 2.0, m_image.height() / 2.0);
}

QRectF SquareFrame::crop() const
{
    return placement::cropFor(QSizeF(m_image.size()), m_zoom, m_centre);
}

// Clamps the wish and drops one that changes nothing, so zoomChanged is emitted only for a real
// change.
void SquareFrame::setZoom(double zoom)
{
    const double z = std::clamp(zoom, placement::kMinZoom, placement::kMaxZoom);
    if (qFuzzyCompare(z, m_zoom))
        return;
    m_zoom = z;
    // crop() already uses the new zoom here. Reading the centre back from it keeps m_centre equal
    // to the middle of the square on show, so the next drag starts from there.
    m_centre = crop().center();
    update();
    Q_EMIT zoomChanged(m_zoom);
}

void SquareFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(rect());
    p.fillRect(area, AppColors::cardBackground());
    if (!m_image.isNull())
        p.drawImage(area, m_image, crop());
    // Dim what a round icon leaves out, and ring the kept circle.
    QPainterPath outside;
    // The dimmed area is the full square minus the circle. The inset of 2 leaves a circle 276 wide
    // in the 280 frame, with room for the ring's 2 pixel pen inside the widget.
    outside.addRect(area);
    QPainterPath circle;
    circle.addEllipse(area.adjusted(2, 2, -2, -2));
    p.fillPath(outside.subtracted(circle), QColor(0, 0, 0, 110));
    p.setPen(QPen(QColor(255, 255, 255, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(area.adjusted(2, 2, -2, -2));
}

void SquareFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A set m_last is what marks a drag in progress; moves without it are ignored.
    m_last = event->position();
    setCursor(Qt::ClosedHandCursor);
}

void SquareFrame::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_last)
        return;
    // Hands over the movement since the previous event, because m_centre already contains the
    // earlier ones: pointer positions 100, 104 and 110 pass 4 and then 6. The frame's side goes
    // along so widget distances can be related to picture pixels.
    m_centre = placement::draggedCentre(QSizeF(m_image.size()), m_zoom, m_centre, event->position() - *m_last, kSide);
    m_last = event->position();
    update();
}

void SquareFrame::mouseReleaseEvent(QMouseEvent *)
{
    m_last.reset();
    setCursor(Qt::OpenHandCursor);
}

void SquareFrame::wheelEvent(QWheelEvent *event)
{
    // Qt reports 120 for one wheel notch, so a delta of -240 is two steps and takes 0.2 off the
    // zoom; setZoom handles the ends of the range.
    const int steps = event->angleDelta().y() / 120;
    if (steps != 0)
        setZoom(m_zoom + steps * kWheelStep);
}

PicturePlacementDialog::PicturePlacementDialog(QByteArray bytes, std::optional<QString> mimeType, QString fileName,
                                               QString title, QWidget *parent)
    : QDialog(parent), m_bytes(std::move(bytes)), m_mime(std::move(mimeType)), m_fileName(std::move(fileName))
{
    setWindowTitle(title);
    // Both facts are settled before any widget is built, since the branches below and the save
    // button depend on them.
    m_animation = isGif(m_bytes, m_mime);
    m_image = bubbles::decodeBounded(m_bytes).image;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->addWidget(new SettingsSectionTitle(title, nullptr, this));
    m_frame = new SquareFrame(m_image, this);
    column->addWidget(m_frame, 0, Qt::AlignHCenter);
    // Unreadable is tested first, so a GIF that cannot be decoded gets this hint and a disabled
    // save button instead of passing as an animation. A slider is made only in the last branch; in
    // the other two m_zoom stays null.
    if (!isReadable()) {
        m_frame->setEnabled(false);
        column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("picture_unreadable")), this));
    } else if (m_animation) {
        // An animation is kept as it is: no framing, the whole file goes up.
        m_frame->setEnabled(false);
        column->addWidget(new SettingsHint(i18n::tr(QStringLiteral("avatar_editor_animation_kept")), this));
    } else {
        m_zoom = new QSlider(Qt::Horizontal, this);
        m_zoom->setObjectName(QStringLiteral("placement_zoom"));
        m_zoom->setRange(0, kZoomSteps);
        m_zoom->setAccessibleName(i18n::tr(QStringLiteral("avatar_editor_zoom")));
        column->addWidget(m_zoom);
        connect(m_zoom, &QSlider::valueChanged, this, [this](int v) {
            m_frame->setZoom(placement::kMinZoom + (placement::kMaxZoom - placement::kMinZoom) * v / kZoomSteps);
        });
        connect(m_frame, &SquareFrame::zoomChanged, this, [this](double z) {
            // Blocking the slider's signal stops setValue from calling setZoom again with the
            // rounded position. Rounding rather than cutting off matters because 1.1x may compute
            // to slightly under 10, which a plain conversion would turn into 9.
            const QSignalBlocker block(m_zoom);
            m_zoom->setValue(int(std::lround((z - placement::kMinZoom) / (placement::kMaxZoom - placement::kMinZoom) *
                                             kZoomSteps)));
        });
    }
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(i18n::tr(QStringLiteral("cancel")), this);
    cancel->setObjectName(QStringLiteral("placement_cancel"));
    setButtonVariant(cancel, ButtonVariant::text);
    m_save = new QPushButton(i18n::tr(QStringLiteral("save")), this);
    m_save->setObjectName(QStringLiteral("placement_save"));
    setButtonVariant(m_save, ButtonVariant::filled);
    m_save->setEnabled(isReadable());
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &QDialog::accept);
}

PlacedPicture PicturePlacementDialog::result() const
{
    if (m_animation)
        return {m_bytes, m_mime.value_or(QStringLiteral("image/gif")), m_fileName};
    // The aligned rectangle is the crop widened to whole pixels and can lose its exact square
    // shape: 10.2 to 110.2 across becomes 101 pixels while 20 to 120 down stays 100. Ignoring the
    // aspect ratio brings it back to an exact square.
    const QImage square = m_image.copy(m_frame->crop().toAlignedRect())
                              .scaled(placement::kOutputSide, placement::kOutputSide, Qt::IgnoreAspectRatio,
                                      Qt::SmoothTransformation);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    square.save(&buffer, "PNG");
    // Only the last extension is replaced: me.small.jpg becomes me.small.png, and an empty name
    // becomes picture.png.
    const QString base = QFileInfo(m_fileName).completeBaseName();
    return {png, QStringLiteral("image/png"), (base.isEmpty() ? QStringLiteral("picture") : base) + QStringLiteral(".png")};
}

QCoro::Task<std::optional<PlacedPicture>> PicturePlacementDialog::place(QWidget *parent, QByteArray bytes,
                                                                        std::optional<QString> mimeType,
                                                                        QString fileName, QString title)
{
    QPointer<PicturePlacementDialog> dialog =
        new PicturePlacementDialog(std::move(bytes), std::move(mimeType), std::move(fileName), std::move(title), parent);
    auto waiting = dialogs::openAndWait(dialog.data());
    const int code = co_await std::move(waiting);
    // A dialog deleted during the wait counts as cancelled. Otherwise the result is read before
    // deleteLater, as it comes from the dialog's own members and frame.
    if (!dialog)
        co_return std::nullopt;
    std::optional<PlacedPicture> out;
    if (code == QDialog::Accepted && dialog->isReadable())
        out = dialog->result();
    dialog->deleteLater();
    co_return out;
}
