#pragma once
// A share tile's rules: which face it shows, whether its hover bar shows, what a tap does, how
// fast its preview may draw, and the floating window's place, drag, resize and stored record
// ("stream_window_v1": {"x": corner x, "y": corner y, "w": width}).
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <optional>

namespace voice_view {

class StreamWatch;

enum class TileFace { card, playing };
TileFace tileFace(bool own, bool watching);

// What a tile shows inside its border while playing.
enum class TilePicture { pausedOwn, placeholder, video };
TilePicture tilePicture(bool own, bool appPaused, bool hasTrack, bool backgrounded);
// The paused placeholder's text shows on a large tile at least 260 by 170.
bool pausedTextShown(bool compact, QSizeF tile);

bool tileHoverBar(bool compact, bool own, bool hovering, bool touch);

enum class TileTap { open, toggleFocus };
TileTap tileTap(bool touch, bool compact);
// The focus a toggle leaves: none when the tile was the focused one, else its identity.
std::optional<QString> toggledFocus(bool focused, const QString &identity);
// The preview's frame-rate cap: 10 for the own share, none (0) for others.
int tilePreviewFps(bool own);

// The five actions of the hover bar, in order.
enum class TileAction { mute, volume, popOut, fullScreen, stopWatching };

namespace stream_window {

inline const QString kPrefsKey = QStringLiteral("stream_window_v1");
inline constexpr double kLeast = 220;
inline constexpr double kMost = 720;
inline constexpr double kStartWidth = 360;
inline constexpr double kMargin = 16;

struct Place
{
    QPointF corner{1.0, 1.0}; // x 0: left, else right; y 0: top, else bottom
    double width = kStartWidth;
    bool operator==(const Place &) const = default;
};

// The window's box in an area of `area` size; `drag` replaces the resting position.
QRectF windowBox(const Place &place, QSizeF area, const std::optional<QPointF> &drag);
// The unclamped top-left of the window at rest.
QPointF restingTopLeft(const Place &place, QSizeF area);
// The corner a drag released with the window's top-left at `topLeft` snaps to.
QPointF snapCorner(QPointF topLeft, QSizeF window, QSizeF area);
// The width after a horizontal drag of the handle by `dx`, clamped to 220..720.
double resized(const Place &place, double dx);

QString record(const Place &place);
// A missing value keeps its default; a record that is not an object of numbers changes nothing.
std::optional<Place> restore(const std::optional<QString> &text);

// Whether the share shows in the room's tiles: the room is on screen in the list mode (or none).
bool streamsOnScreen(bool callViewShown, bool listModeOrNone);
// Whether the floating window shows for the watch's windowed share.
bool windowShown(const StreamWatch &watch, bool participantFound, bool streamsOnScreen);

} // namespace stream_window

} // namespace voice_view
