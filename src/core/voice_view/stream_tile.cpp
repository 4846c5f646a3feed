/*
 * Decides how a share's tile looks and reacts, and works out the geometry of the floating share
 * window. A Place holds only a corner and a width; the height follows as 9/16 of the width, and
 * the position is worked out anew from the area. During a drag windowBox takes the dragged point
 * instead, snapCorner then turns the release point into a corner, and record and restore carry the
 * Place through text.
 */
#include "core/voice_view/stream_tile.h"

#include <algorithm>

#include "core/base/json.h"
#include "core/voice_view/stream_watch.h"

namespace voice_view {

TileFace tileFace(bool own, bool watching)
{
    return own || watching ? TileFace::playing : TileFace::card;
}

TilePicture tilePicture(bool own, bool appPaused, bool hasTrack, bool backgrounded)
{
    // The pause of the own share comes first, so it shows even when there is no track or the app
    // is in the background.
    if (own && appPaused)
        return TilePicture::pausedOwn;
    if (!hasTrack || backgrounded)
        return TilePicture::placeholder;
    return TilePicture::video;
}

bool pausedTextShown(bool compact, QSizeF tile)
{
    return !compact && tile.width() >= 260 && tile.height() >= 170;
}

bool tileHoverBar(bool compact, bool own, bool hovering, bool touch)
{
    // A touch screen has no hovering pointer, so there the bar stays shown on large tiles of
    // others.
    return !compact && !own && (hovering || touch);
}

TileTap tileTap(bool touch, bool compact)
{
    return touch && !compact ? TileTap::open : TileTap::toggleFocus;
}

std::optional<QString> toggledFocus(bool focused, const QString &identity)
{
    return focused ? std::nullopt : std::optional<QString>(identity);
}

int tilePreviewFps(bool own)
{
    return own ? 10 : 0;
}

namespace stream_window {

namespace {

// Leaves 16 on both sides but never goes below kLeast: a stored 360 becomes 268 in an area 300
// wide and 220 in one 200 wide. The Place keeps its own width, so the window grows back with the
// area.
double shownWidth(const Place &place, QSizeF area)
{
    return std::min(place.width, std::max(kLeast, area.width() - 32));
}

} // namespace

QPointF restingTopLeft(const Place &place, QSizeF area)
{
    const double w = shownWidth(place, area);
    const double h = 9 * w / 16;
    // With the default Place in an area of 1000 by 600 the window is 360 by 202.5 and rests at
    // (624, 381.5).
    return {place.corner.x() != 0 ? area.width() - w - kMargin : kMargin,
            place.corner.y() != 0 ? area.height() - h - kMargin : kMargin};
}

QRectF windowBox(const Place &place, QSizeF area, const std::optional<QPointF> &drag)
{
    const double w = shownWidth(place, area);
    const double h = 9 * w / 16;
    const QPointF at = drag.value_or(restingTopLeft(place, area));
    // The inner max keeps the upper bound at 0 or more when the window is larger than the area;
    // std::clamp requires that it is not below the lower one.
    return {std::clamp(at.x(), 0.0, std::max(0.0, area.width() - w)),
            std::clamp(at.y(), 0.0, std::max(0.0, area.height() - h)), w, h};
}

QPointF snapCorner(QPointF topLeft, QSizeF window, QSizeF area)
{
    const QPointF centre = topLeft + QPointF(window.width() / 2, window.height() / 2);
    return {centre.x() >= area.width() / 2 ? 1.0 : 0.0, centre.y() >= area.height() / 2 ? 1.0 : 0.0};
}

double resized(const Place &place, double dx)
{
    // The handle is on the side away from the resting corner, so for a window on the right a dx of
    // -40 widens 360 to 400.
    const double w = place.corner.x() == 0 ? place.width + dx : place.width - dx;
    return std::clamp(w, kLeast, kMost);
}

QString record(const Place &place)
{
    return json::dumpText(Json{{"x", place.corner.x()}, {"y", place.corner.y()}, {"w", place.width}});
}

std::optional<Place> restore(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<Json> value = json::parse(text->toUtf8());
    if (!value || !value->is_object())
        return std::nullopt;
    Place place;
    // An absent key yields the default, while a value of another type yields nothing and rejects
    // the whole record. So {"w": 900} restores the default corner with the width cut to 720.
    const auto number = [&](const char *key, double fallback) -> std::optional<double> {
        const Json *v = json::member(*value, key);
        if (!v)
            return fallback;
        if (!v->is_number())
            return std::nullopt;
        return v->get<double>();
    };
    const auto x = number("x", 1.0);
    const auto y = number("y", 1.0);
    const auto w = number("w", kStartWidth);
    if (!x || !y || !w)
        return std::nullopt;
    place.corner = {*x, *y};
    place.width = std::clamp(*w, kLeast, kMost);
    return place;
}

bool streamsOnScreen(bool callViewShown, bool listModeOrNone)
{
    return callViewShown && listModeOrNone;
}

bool windowShown(const StreamWatch &watch, bool participantFound, bool streamsOnScreen)
{
    if (!watch.windowed() || !participantFound)
        return false;
    // A popped-out share keeps its window even while the tiles are on screen; any other share
    // gives way to its tile.
    return !(streamsOnScreen && !watch.poppedOut());
}

} // namespace stream_window

} // namespace voice_view
