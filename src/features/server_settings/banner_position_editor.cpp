/*
 * Paints the banner strip and turns drags, Up/Down keys and accessibility steps into position
 * signals. A press opens a drag in m_drag, moves update it and report through positionChanging,
 * and the release closes it and reports through positionChosen. m_position changes only in
 * setPosition, so the owner must pass a chosen position back or the strip shows the old one again.
 * Whatever changes the image, the width, the editable flag or the drag also runs refreshLook,
 * which keeps cursor, focus and accessible text in step with canDrag.
 */
#include "features/server_settings/banner_position_editor.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "core/l10n/translations.h"
#include "core/server_settings/banner_strip.h"
#include "core/theme/app_colors.h"

namespace strip = server_settings::banner_strip;

namespace {
constexpr qreal kHintMargin = 8;
constexpr qreal kHintFontPx = 11;
constexpr qreal kRingSide = 28;
} // namespace

BannerPositionEditor::BannerPositionEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("banner_position_drag"));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(i18n::tr(QStringLiteral("banner_position_label")));
    accessibility::installAdjustableAccessibility();
    refreshLook();
}

QString BannerPositionEditor::adjustableValueText() const
{
    return strip::percentText(shownPosition());
}

QString BannerPositionEditor::adjustableSteppedText(int direction) const
{
    return strip::percentText(strip::stepped(shownPosition(), direction * strip::kStep));
}

void BannerPositionEditor::adjustableStep(int direction)
{
    nudge(direction * strip::kStep);
}

void BannerPositionEditor::setImage(const QImage &image)
{
    if (image.isNull())
        return;
    m_image = image;
    m_failed = false;
    refreshLook();
    update();
}

void BannerPositionEditor::setImageFailed()
{
    m_image = QImage();
    m_failed = true;
    // cancelDrag returns early when no drag runs, so the refreshLook after it is still needed to
    // drop the drag cursor and focus that belonged to the old picture.
    cancelDrag();
    refreshLook();
    update();
}

void BannerPositionEditor::clearImage()
{
    m_image = QImage();
    m_failed = false;
    cancelDrag();
    refreshLook();
    update();
}

void BannerPositionEditor::setPosition(double position)
{
    // Out-of-range input is pulled to the nearest end, so 1.3 is stored as 1.0. A running drag is
    // left alone and stays on screen until it ends.
    m_position = std::clamp(position, 0.0, 1.0);
    refreshLook();
    update();
}

void BannerPositionEditor::setEditable(bool editable)
{
    m_editable = editable;
    // canDrag reads m_editable, so the flag has to be stored before this test.
    if (!canDrag())
        cancelDrag();
    refreshLook();
    update();
}

void BannerPositionEditor::setBusy(bool busy)
{
    m_busy = busy;
    update();
}

void BannerPositionEditor::setRadius(qreal radius)
{
    m_radius = radius;
    update();
}

// Uses the height the strip should have for its width, not its current height, so the answer does
// not depend on whether the layout has already applied that height.
double BannerPositionEditor::overflow() const
{
    return strip::overflow(QSizeF(m_image.size()), QSizeF(width(), heightForWidth(width())));
}

bool BannerPositionEditor::canDrag() const
{
    return strip::draggable(m_editable, overflow());
}

// Steps from m_position without storing the result: a second step moves on from the first only if
// the owner has called setPosition in between.
void BannerPositionEditor::nudge(double step)
{
    if (!canDrag())
        return;
    const double next = strip::stepped(m_position, step);
    Q_EMIT positionChanging(next);
    Q_EMIT positionChosen(next);
}

void BannerPositionEditor::cancelDrag()
{
    if (!m_drag)
        return;
    m_drag.reset();
    refreshLook();
    update();
}

int BannerPositionEditor::heightForWidth(int width) const
{
    return int(std::lround(strip::heightFor(width)));
}

QSize BannerPositionEditor::sizeHint() const
{
    return {480, heightForWidth(480)};
}

QSize BannerPositionEditor::minimumSizeHint() const
{
    return {120, int(strip::kMinHeight)};
}

void BannerPositionEditor::refreshLook()
{
    const bool draggable = canDrag();
    setFocusPolicy(draggable ? Qt::StrongFocus : Qt::NoFocus);
    if (!draggable)
        unsetCursor();
    else
        setCursor(m_drag ? Qt::ClosedHandCursor : Qt::SizeVerCursor);
    setAccessibleDescription(draggable ? strip::percentText(shownPosition()) : QString());
    if (draggable)
        accessibility::announceAdjustableValue(this, shownPosition());
}

void BannerPositionEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new width changes overflow, so the picture can become draggable or stop being so without
    // any setter being called.
    refreshLook();
}

void BannerPositionEditor::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !canDrag()) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The drag starts at the stored position, so pressing moves nothing. A press and release
    // without a move reports the unchanged position through positionChosen alone.
    m_drag = m_position;
    m_lastY = event->position().y();
    refreshLook();
    update();
}

void BannerPositionEditor::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag)
        return;
    const double y = event->position().y();
    // Each move adds only the distance since the last one: a pointer at y 100, then 106, then 103
    // gives steps of 6 and -3.
    m_drag = strip::dragged(*m_drag, y - m_lastY, overflow());
    m_lastY = y;
    refreshLook();
    update();
    Q_EMIT positionChanging(*m_drag);
}

void BannerPositionEditor::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag || event->button() != Qt::LeftButton)
        return;
    // The value is copied out before the reset, and the signal comes last, so a slot that calls
    // setPosition finds the drag already over.
    const double final = *m_drag;
    m_drag.reset();
    refreshLook();
    update();
    Q_EMIT positionChosen(final);
}

void BannerPositionEditor::keyPressEvent(QKeyEvent *event)
{
    // Escape is taken only during a drag; otherwise it goes on to QWidget, which lets a parent
    // such as a dialog handle it.
    if (event->key() == Qt::Key_Escape && m_drag) {
        cancelDrag();
        return;
    }
    // Up shows more of the picture's top, as dragging down does.
    if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
        nudge(event->key() == Qt::Key_Up ? -strip::kStep : strip::kStep);
        return;
    }
    QWidget::keyPressEvent(event);
}

void BannerPositionEditor::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(0, 0, width(), height());
    QPainterPath clip;
    clip.addRoundedRect(area, m_radius, m_radius);
    p.setClipPath(clip);
    if (m_failed) {
        p.fillRect(area, AppColors::cardBackground());
    } else if (m_image.isNull()) {
        QLinearGradient fill(area.topLeft(), area.topRight());
        fill.setColorAt(0, AppColors::primaryDark());
        fill.setColorAt(1, AppColors::primary());
        p.fillRect(area, fill);
    } else {
        const QRectF source = strip::sourceRect(QSizeF(m_image.size()), area.size(), shownPosition());
        p.drawImage(area, m_image, source);
    }
    if (canDrag()) {
        QFont font = p.font();
        font.setPixelSize(int(kHintFontPx));
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        const QString hint = QStringLiteral("\u2195  ") + i18n::tr(QStringLiteral("banner_drag_hint"));
        const QFontMetricsF metrics(font);
        const QSizeF pill(metrics.horizontalAdvance(hint) + 20, metrics.height() + 8);
        const QRectF box(area.right() - kHintMargin - pill.width(), kHintMargin, pill.width(), pill.height());
        p.setOpacity(m_drag ? 0.5 : 1.0);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 140));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, hint);
        p.setOpacity(1);
    }
    if (m_busy) {
        const QRectF ring(area.center().x() - kRingSide / 2, area.center().y() - kRingSide / 2, kRingSide, kRingSide);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // This arc starts at twelve and runs 270 degrees clockwise, ending at nine.
        p.drawArc(ring, 90 * 16, -270 * 16);
    }
}
