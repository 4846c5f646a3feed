#pragma once
// Small dialogs and cards shown inside the window they were opened from, over a dimmed barrier,
// instead of as windows of their own (no title bar, no maximise button, never off the window's
// edge). The barrier covers the window's overlay host (the session's root when it is in that
// window, else the window itself), so the dialog goes with the account; a press on the barrier or
// Escape rejects the dialog, and the barrier goes when the dialog hides or is deleted. The dialog
// keeps its own API: open(), accept(), reject(), finished(), dialogs::openAndWait.
#include <QPoint>

#include <optional>

class QDialog;
class QMenu;
class QSize;
class QWidget;

namespace overlay {

// The widget an in-window dialog opened from `context` is laid over; null for a null context.
QWidget *inWindowHost(QWidget *context);

// Turns `dialog` into a child of a barrier over `context`'s window, at most the window's size less
// a margin: centred, or with its corner at the global point `near` (a right click's) moved back
// inside. It also goes when the object that held it before is deleted. Opened from a widget that
// is not on show, the dialog stays a window of its own. Call before opening it; returns `dialog`.
QDialog *inWindow(QDialog *dialog, QWidget *context, std::optional<QPoint> near = std::nullopt);

// Whether `dialog` is shown that way.
bool isInWindow(const QDialog *dialog);

// Where a menu of `menuSize` opened under `anchor` goes (global): below the anchor, from its
// leading edge, moved back inside the anchor's window where it would run past an edge, and above
// the anchor when there is no room below.
QPoint menuPlaceInside(QWidget *anchor, const QSize &menuSize);

// Pops `menu` up under `anchor` at menuPlaceInside.
void popupInside(QMenu *menu, QWidget *anchor);

} // namespace overlay
