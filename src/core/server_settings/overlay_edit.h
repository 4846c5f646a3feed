#pragma once
// Placing a new member's name on a welcome image with a pointer: what a point over the image hits
// (one of the box's eight handles, the box, or nothing), the cursor that shows it, and the box a
// move or a resize gives. Positions are pixels of the image as displayed; the overlay keeps
// fractions, so one edit holds at every display size.
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "core/chat/welcome_layout.h"
#include "core/models/welcome_overlay.h"

namespace server_settings::overlay_edit {

inline constexpr double kMouseGrabPx = 14;
inline constexpr double kTouchGrabPx = 26; // any pointer that is not a mouse
inline constexpr double kMinBoxWidth = 0.1;
inline constexpr double kMinBoxHeight = 0.08;

enum class DragMode { none, move, resize };

struct Hit
{
    DragMode mode = DragMode::none;
    std::optional<welcome::BoxHandle> handle;
    friend bool operator==(const Hit &, const Hit &) = default;
};

// The grab radius of a handle: 14 px for a mouse, 26 px otherwise; inside the box at most its
// shorter side / 3, so the middle of a small box still moves it.
double grabRadius(bool mouse, const QRectF &boxPx, const QPointF &point);
// The nearest handle within the grab radius (the earlier in handle order on a tie), else the
// box when the point lies in it, else nothing.
Hit hitTest(const WelcomeOverlay &overlay, const QSizeF &imageSize, const QPointF &point, bool mouse);

enum class Cursor { resizeDiagonalDown, resizeDiagonalUp, resizeVertical, resizeHorizontal, move, cross };
// topLeft/bottomRight: down-right diagonal; topRight/bottomLeft: up-right diagonal; top/bottom:
// vertical; left/right: horizontal; the box: move; outside: cross-hair.
Cursor cursorFor(const Hit &hit);

// The start box (fractions) with the handle's edges moved by `offset` (fractions of the image),
// each edge kept inside the image and 0.1 wide / 0.08 high short of the opposite edge.
QRectF resized(const QRectF &start, welcome::BoxHandle handle, const QPointF &offset);

// One drag over the preview, from press to release.
class Drag
{
public:
    // Starts at `point`: a press that hits nothing first moves the box's centre there (kept in
    // the image) and goes on as a move. Returns the overlay to show.
    WelcomeOverlay begin(const WelcomeOverlay &overlay, const QSizeF &imageSize, const QPointF &point, bool mouse);
    // The pointer moved by `deltaPx` since the last update; the overlay to show. Without an
    // active drag or an image size it is `overlay` unchanged.
    WelcomeOverlay update(const WelcomeOverlay &overlay, const QPointF &deltaPx);
    void end();

    bool active() const { return m_mode != DragMode::none; }
    DragMode mode() const { return m_mode; }
    std::optional<welcome::BoxHandle> handle() const { return m_handle; }

private:
    DragMode m_mode = DragMode::none;
    std::optional<welcome::BoxHandle> m_handle;
    QSizeF m_size;
    QRectF m_start;
    QPointF m_offset;
};

// The overlay an editor starts from: the stored one normalised, or the default placement.
WelcomeOverlay editorStart(const std::optional<WelcomeOverlay> &stored);
// The overlay an editor hands back: always with a box, computed from the displayed image's
// size (1 by 1 when there is none) when it had no width or height.
WelcomeOverlay editorResult(const WelcomeOverlay &overlay, const std::optional<QSizeF> &imageSize);

} // namespace server_settings::overlay_edit
