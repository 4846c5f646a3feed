/*
 * Computes the strip's height, how far the picture can move behind it, and which part of the
 * picture is seen. overflow() yields the spare height that draggable() tests and dragged() uses to
 * turn pixels into a change of position. Positions are clamped to 0..1 throughout, and
 * sourceRect() turns one into a crop.
 */
#include "core/server_settings/banner_strip.h"

#include <algorithm>
#include <cmath>

#include "core/models/server.h"

namespace server_settings::banner_strip {

double heightFor(double width)
{
    // 400 px wide gives 100; 200 would give 50 and is raised to 96; 1000 would give 250 and is cut
    // to 160.
    return std::clamp(width / 4, kMinHeight, kMaxHeight);
}

double overflow(const QSizeF &picture, const QSizeF &strip)
{
    if (picture.width() <= 0 || picture.height() <= 0 || strip.width() <= 0)
        return 0;
    // A 1000x500 picture on a 400x100 strip is drawn 200 px high, so 100 px overflow.
    return std::max(0.0, strip.width() * picture.height() / picture.width() - strip.height());
}

bool draggable(bool enabled, double overflow)
{
    return enabled && overflow > kMinOverflow;
}

double dragged(double shown, double dy, double overflow)
{
    // Without overflow there is nothing to divide by, so the position is only clamped.
    if (overflow <= 0)
        return std::clamp(shown, 0.0, 1.0);
    // Dragging 20 px down with 100 px of overflow moves 0.5 to 0.3.
    return std::clamp(shown - dy / overflow, 0.0, 1.0);
}

double stepped(double position, double step)
{
    return std::clamp(position + step, 0.0, 1.0);
}

QString percentText(double position)
{
    return QString::number(std::lround(std::clamp(position, 0.0, 1.0) * 100)) + QLatin1Char('%');
}

QRectF sourceRect(const QSizeF &picture, const QSizeF &strip, double position)
{
    if (picture.isEmpty() || strip.isEmpty())
        return {};
    // The larger ratio makes the picture cover the strip both ways. For 1000x500 on 400x100 it is
    // 0.4, so the crop is 1000x250.
    const double scale = std::max(strip.width() / picture.width(), strip.height() / picture.height());
    const double w = strip.width() / scale;
    const double h = strip.height() / scale;
    const BannerAlignment align = bannerAlignmentFor(position);
    const double x = (picture.width() - w) * (align.x + 1) / 2;
    // (align + 1) / 2 maps -1 to the top edge and 1 to the bottom one; in the 1000x250 crop, 0
    // gives y = 125.
    const double y = (picture.height() - h) * (align.y + 1) / 2;
    return QRectF(x, y, w, h);
}

} // namespace server_settings::banner_strip
