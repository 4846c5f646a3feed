#pragma once
// The colour family of anything with a stable text id (a server, a bot): a hue derived from the
// id, a companion hue beside it, a two-colour banner gradient and a letter avatar's colours.
// Nothing is stored; the same id gives the same colours on every machine. Every hue stays out of
// the band from 25 up to 80 degrees (orange to yellow-green).
#include <QColor>
#include <QString>

#include <array>

namespace servers {

class ServerTint
{
public:
    // The hue of `text`: a djb2-style hash over its UTF-16 code units modulo 2^31, mapped to
    // 80..359 and 0..24 degrees.
    static double hueFor(const QString &text);
    static ServerTint of(const QString &text) { return ServerTint(hueFor(text)); }
    explicit ServerTint(double hue) : m_hue(hue) {}

    double hue() const { return m_hue; }
    // hue + 38, or hue - 38 when that would fall into the excluded band.
    double secondHue() const;
    // From the top start corner to the bottom end corner.
    std::array<QColor, 2> bannerColors() const;
    QColor avatarForeground() const;
    QColor avatarBackground() const;

    // An opaque colour of the HSL model, the hue reduced into 0..360 first, each channel rounded
    // half away from zero.
    static QColor hsl(double hue, double saturation, double lightness);

private:
    double m_hue;
};

} // namespace servers
