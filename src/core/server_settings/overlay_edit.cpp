/*
 * Turns pointer input over a displayed image into a changed overlay box. Hit testing works in
 * pixels, while resizing and dragging work in fractions of the image. Drag::begin() runs the hit
 * test and stores the mode, handle, image size and starting box; each update() then adds to one
 * running offset and applies it to that stored box. Without a begin() that found a usable size,
 * update() changes nothing.
 */
#include "core/server_settings/overlay_edit.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace server_settings::overlay_edit {

using welcome::BoxHandle;

double grabRadius(bool mouse, const QRectF &boxPx, const QPointF &point)
{
    double r = mouse ? kMouseGrabPx : kTouchGrabPx;
    // For a touch inside a 60 by 30 box the radius is min(26, 30 / 3) = 10, which leaves room
    // between the handles to grab the box itself.
    if (boxPx.contains(point))
        r = std::min(r, std::min(boxPx.width(), boxPx.height()) / 3);
    return r;
}

Hit hitTest(const WelcomeOverlay &overlay, const QSizeF &imageSize, const QPointF &point, bool mouse)
{
    const QRectF box = welcome::boxRect(overlay, imageSize);
    const double r = grabRadius(mouse, box, point);
    std::optional<BoxHandle> best;
    double bestDistance = 0;
    // Handles are tried before the box because their grab circles overlap it. The strict
    // comparison keeps the earlier handle when two are equally near.
    for (BoxHandle h : welcome::kBoxHandles) {
        const double d = QLineF(point, welcome::handleCenter(box, h)).length();
        if (d <= r && (!best || d < bestDistance)) {
            best = h;
            bestDistance = d;
        }
    }
    if (best)
        return {DragMode::resize, best};
    if (box.contains(point))
        return {DragMode::move, std::nullopt};
    return {};
}

Cursor cursorFor(const Hit &hit)
{
    if (hit.handle) {
        switch (*hit.handle) {
        case BoxHandle::topLeft:
        case BoxHandle::bottomRight:
            return Cursor::resizeDiagonalDown;
        case BoxHandle::topRight:
        case BoxHandle::bottomLeft:
            return Cursor::resizeDiagonalUp;
        case BoxHandle::top:
        case BoxHandle::bottom:
            return Cursor::resizeVertical;
        case BoxHandle::left:
        case BoxHandle::right:
            return Cursor::resizeHorizontal;
        }
    }
    return hit.mode == DragMode::move ? Cursor::move : Cursor::cross;
}

// A corner handle moves two edges, a side handle one, and the opposite edges stay put. With left
// 0.2 and right 0.5, moving the right edge by -0.4 asks for 0.1 and gets 0.3, the least width away
// from the left.
QRectF resized(const QRectF &start, BoxHandle handle, const QPointF &offset)
{
    double l = start.left(), t = start.top(), r = start.right(), b = start.bottom();
    const bool left = handle == BoxHandle::left || handle == BoxHandle::topLeft || handle == BoxHandle::bottomLeft;
    const bool right = handle == BoxHandle::right || handle == BoxHandle::topRight || handle == BoxHandle::bottomRight;
    const bool top = handle == BoxHandle::top || handle == BoxHandle::topLeft || handle == BoxHandle::topRight;
    const bool bottom = handle == BoxHandle::bottom || handle == BoxHandle::bottomLeft || handle == BoxHandle::bottomRight;
    // std::clamp needs lo <= hi; a box already at its least size keeps the edge where it is.
    const auto clampEdge = [](double v, double lo, double hi) { return lo > hi ? lo : std::clamp(v, lo, hi); };
    if (left)
        l = clampEdge(l + offset.x(), 0, r - kMinBoxWidth);
    if (right)
        r = clampEdge(r + offset.x(), l + kMinBoxWidth, 1);
    if (top)
        t = clampEdge(t + offset.y(), 0, b - kMinBoxHeight);
    if (bottom)
        b = clampEdge(b + offset.y(), t + kMinBoxHeight, 1);
    return QRectF(QPointF(l, t), QPointF(r, b));
}

WelcomeOverlay Drag::begin(const WelcomeOverlay &overlay, const QSizeF &imageSize, const QPointF &point, bool mouse)
{
    // The old drag is cleared before the size check, so an early return leaves no drag active.
    m_mode = DragMode::none;
    m_handle.reset();
    if (imageSize.width() <= 0 || imageSize.height() <= 0)
        return overlay;
    WelcomeOverlay shown = overlay;
    Hit hit = hitTest(overlay, imageSize, point, mouse);
    if (hit.mode == DragMode::none) {
        // On a 400 by 200 image a press at (100, 50) becomes (0.25, 0.25), and the box is shifted
        // so that its centre lands there.
        const QRectF box = overlay.boxFor(imageSize);
        const QPointF to(point.x() / imageSize.width(), point.y() / imageSize.height());
        shown = overlay.withBox(box.translated(to - box.center()));
        hit = {DragMode::move, std::nullopt};
    }
    m_mode = hit.mode;
    m_handle = hit.handle;
    m_size = imageSize;
    // Read back from the overlay that is shown, so the drag starts from the box after the jump,
    // not before it.
    m_start = shown.boxFor(imageSize);
    m_offset = {};
    return shown;
}

WelcomeOverlay Drag::update(const WelcomeOverlay &overlay, const QPointF &deltaPx)
{
    if (m_mode == DragMode::none || m_size.width() <= 0 || m_size.height() <= 0)
        return overlay;
    // Movement adds up unclamped and is applied to the starting box each time. A pointer that runs
    // past a limit must therefore come back the same distance before the box follows again.
    m_offset += QPointF(deltaPx.x() / m_size.width(), deltaPx.y() / m_size.height());
    if (m_mode == DragMode::move)
        return overlay.withBox(m_start.translated(m_offset));
    // The handle holds a value here, since hitTest() sets the resize mode only together with one.
    return overlay.withBox(resized(m_start, *m_handle, m_offset));
}

void Drag::end()
{
    m_mode = DragMode::none;
    m_handle.reset();
}

WelcomeOverlay editorStart(const std::optional<WelcomeOverlay> &stored)
{
    return stored ? stored->copyWith({}) : WelcomeOverlay::editorDefault();
}

WelcomeOverlay editorResult(const WelcomeOverlay &overlay, const std::optional<QSizeF> &imageSize)
{
    // Both measures must be set for the overlay to pass through unchanged; one alone still leads
    // to a computed box.
    if (overlay.width() && overlay.height())
        return overlay;
    const QSizeF size = imageSize && imageSize->width() > 0 && imageSize->height() > 0 ? *imageSize : QSizeF(1, 1);
    return overlay.withBox(overlay.boxFor(size));
}

} // namespace server_settings::overlay_edit
