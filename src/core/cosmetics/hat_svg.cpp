/*
 * Assembles a hat's SVG documents by joining strings: an opening tag with its view box, shared
 * definitions, then the art layers with their colour slots filled. Tones come from knitTones,
 * which shifts the lightness of two colours through ramp, and fillHatSlots puts them into the art.
 * The head circle used for clipping and for the preview's face comes from seatHead, so it is in
 * the same units as the art.
 */
#include "core/cosmetics/hat_svg.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

#include "core/cosmetics/hat_geometry.h"
#include "core/services/cosmetics/cosmetics_catalog.h"

namespace cosmetics {
namespace {

const QString kOpen = QStringLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="%1">)");
const QString kClose = QStringLiteral("</svg>");

// Shortest decimal form, with ".0" for whole numbers.
QString shortNum(double value)
{
    // 12 becomes "12.0" and 12.5 stays as it is; a number in exponent form is left alone, since a
    // suffix after the exponent would make it invalid.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

QString headCircle(const Hat &hat)
{
    const HeadCircle head = seatHead(hat.seat);
    return QStringLiteral(R"(cx="%1" cy="%2" r="%3")").arg(svgNum(head.cx), svgNum(head.cy), svgNum(head.r));
}

QString emptyHead(const Hat &hat)
{
    // The last raw string uses the delimiter svg because its text contains a closing parenthesis
    // followed by a quote, which would end a plain raw string too early.
    return QStringLiteral(R"(<defs><radialGradient id="cloakFace" cx="0.42" cy="0.38" r="0.7">)"
                          R"(<stop offset="0" stop-color="#2a3138"/><stop offset="1" stop-color="#0e1114"/>)"
                          R"(</radialGradient></defs><circle )") +
           headCircle(hat) + QStringLiteral(R"svg( fill="url(#cloakFace)"/>)svg");
}

// Shifts a colour's lightness while keeping its hue and saturation. The base is clamped before the
// offset is added, so very dark or very light colours still give distinct tones: black starts at
// 0.45, which makes k1 0.56 and r1 0.19.
QString ramp(const QColor &colour, double offset)
{
    const QColor hsl = colour.toHsl();
    const double base = std::clamp(double(hsl.lightnessF()), 0.45, 0.63);
    const double lightness = std::clamp(base + offset, 0.08, 0.92);
    const QColor rgb = QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), lightness).toRgb();
    auto channel = [](float v) { return int(std::lround(std::clamp(double(v), 0.0, 1.0) * 255)); };
    // Each channel is padded to two hex digits, so 10 becomes "0a" and the colour keeps its six
    // digits.
    return QStringLiteral("#%1%2%3")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'));
}

} // namespace

QString svgNum(double value)
{
    return QString::number(value, 'f', 3);
}

QHash<QString, QString> knitTones(const QColor &primary, const QColor &secondary)
{
    return {
        {QStringLiteral("k1"), ramp(primary, 0.11)},    {QStringLiteral("k2"), ramp(primary, 0)},
        {QStringLiteral("k3"), ramp(primary, -0.13)},   {QStringLiteral("r1"), ramp(primary, -0.26)},
        {QStringLiteral("c1"), ramp(secondary, 0.05)},  {QStringLiteral("c2"), ramp(secondary, -0.07)},
        {QStringLiteral("c3"), ramp(secondary, -0.19)}, {QStringLiteral("r2"), ramp(secondary, -0.31)},
    };
}

// Copies the body in one pass, replacing slots as they are found, so inserted text is not scanned
// again. In "a{k1}b" the match covers positions 1 to 5, "a" is copied first and copying resumes at
// "b".
QString fillHatSlots(const Hat &hat, const QString &body, const QColor &primary, const QColor &secondary)
{
    if (!hat.tinted)
        return body;
    static const QRegularExpression slot(QStringLiteral(R"(\{(\w+)\})"));
    const QHash<QString, QString> tones = knitTones(primary, secondary);
    QString out;
    out.reserve(body.size());
    qsizetype at = 0;
    for (auto it = slot.globalMatch(body); it.hasNext();) {
        const auto m = it.next();
        out += QStringView(body).mid(at, m.capturedStart() - at);
        const auto tone = tones.constFind(m.captured(1));
        // A word in braces that names no tone is written back unchanged, braces included.
        out += tone == tones.constEnd() ? m.captured(0) : *tone;
        at = m.capturedEnd();
    }
    // Copies what follows the last slot, or the whole body when there was none.
    out += QStringView(body).mid(at);
    return out;
}

QString hatHeadClip(const Hat &hat)
{
    return QStringLiteral(R"(<defs><clipPath id="head"><circle )") + headCircle(hat) +
           QStringLiteral(R"(/></clipPath><linearGradient id="hatShade" x1="0" y1="0" x2="0" y2="1">)"
                          R"(<stop offset="0" stop-color="#000000" stop-opacity="0.5"/>)"
                          R"(<stop offset="0.5" stop-color="#000000" stop-opacity="0.38"/>)"
                          R"(<stop offset="1" stop-color="#000000" stop-opacity="0"/></linearGradient></defs>)");
}

QString hatSvg(const Hat &hat, const QColor &primary, const QColor &secondary)
{
    // arg() is applied to the opening tag alone, before joining, so a percent sign in the art is
    // not taken for a placeholder.
    return kOpen.arg(QStringLiteral("-10 -25 120 120")) + hatHeadClip(hat) +
           fillHatSlots(hat, hat.front, primary, secondary) + kClose;
}

std::optional<QString> hatBackSvg(const Hat &hat, const QColor &primary, const QColor &secondary)
{
    if (!hat.back)
        return std::nullopt;
    // The back layer gets no head clip or shade definitions, so its art cannot refer to "head" or
    // "hatShade" within this document.
    return kOpen.arg(QStringLiteral("-10 -25 120 120")) + fillHatSlots(hat, *hat.back, primary, secondary) + kClose;
}

QString hatPreviewSvg(const Hat &hat, const QColor &primary, const QColor &secondary)
{
    // The crop is a square, so its size serves as both width and height.
    const QString box =
        QStringList{shortNum(hat.crop.x), shortNum(hat.crop.y), shortNum(hat.crop.size), shortNum(hat.crop.size)}.join(
            u' ');
    // SVG paints in document order: the back layer first, the empty head over it and the front
    // layer on top.
    return kOpen.arg(box) + hatHeadClip(hat) +
           (hat.back ? fillHatSlots(hat, *hat.back, primary, secondary) : QString()) + emptyHead(hat) +
           fillHatSlots(hat, hat.front, primary, secondary) + kClose;
}

} // namespace cosmetics
