/*
 * Turns voice states into colours and glyphs and paints the small badges built from them. The
 * lookups at the top read the theme each time they are called, so a repaint is enough to pick up
 * changed colours. The painting functions take a box and draw inside or around it, using those
 * lookups and the decisions made in voice_view, such as how many bars are lit or whether a badge
 * shows at all. Each one restores the painter, so they can be called in any order.
 */
#include "features/voice/voice_room_paint.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "core/theme/app_colors.h"
#include "core/voice_view/room_badges.h"

namespace voice_paint {

// The alpha is replaced, not multiplied, so a colour that was already translucent loses its old
// value. `a` runs from 0 to 1.
QColor alpha(const QColor &colour, double a)
{
    QColor c = colour;
    c.setAlphaF(float(a));
    return c;
}

QColor speakingGreen()
{
    return QColor(0xFF10B981);
}

QColor soundboardPurple()
{
    return AppColors::pick(QColor(0xFFA259FF), QColor(0xFF6D28D9));
}

QColor mutedGrey()
{
    return AppColors::pick(QColor(0xFF616161), QColor(0xFF8A8D93));
}

QColor watchBlue()
{
    return AppColors::pick(QColor(0xFF64B5F6), QColor(0xFF1D4ED8));
}

QColor mark(bool server)
{
    return server ? AppColors::pick(QColor(0xFFFFA726), QColor(0xFFC2410C)) : danger();
}

QColor danger()
{
    return AppColors::pick(QColor(0xFFF44336), QColor(0xFFD92D20));
}

QColor accent(voice_view::VoiceGlow glow)
{
    return glow == voice_view::VoiceGlow::soundboard ? soundboardPurple() : speakingGreen();
}

QColor ring(voice_view::RingColour ring)
{
    switch (ring) {
    case voice_view::RingColour::soundboard:
        return soundboardPurple();
    case voice_view::RingColour::muted:
        return mutedGrey();
    case voice_view::RingColour::speaking:
        return speakingGreen();
    // Leaves the switch for the shared return below, which also serves a value outside the list.
    case voice_view::RingColour::secondary:
        break;
    }
    return AppColors::textSecondary();
}

Glyph controlGlyph(voice_view::ControlIcon icon)
{
    using I = voice_view::ControlIcon;
    switch (icon) {
    case I::mic:
        return glyphs::mic;
    case I::micOff:
        return glyphs::micOff;
    case I::headset:
        return glyphs::headset;
    case I::headsetOff:
        return glyphs::headsetOff;
    case I::camera:
        return glyphs::videocam;
    case I::cameraOff:
        return kCameraOffGlyph;
    case I::share:
        return kShareGlyph;
    case I::stopShare:
        return kStopShareGlyph;
    case I::cameraSwitch:
        return kCameraSwitchGlyph;
    case I::tune:
        return kTuneGlyph;
    case I::window:
        return kWindowGlyph;
    }
    return glyphs::mic;
}

QColor controlFill(voice_view::ControlFill fill)
{
    switch (fill) {
    case voice_view::ControlFill::on:
        return AppColors::primary();
    case voice_view::ControlFill::userOff:
        return danger();
    case voice_view::ControlFill::imposed:
        return AppColors::warnFill();
    case voice_view::ControlFill::notPermitted:
        return AppColors::slab();
    case voice_view::ControlFill::normal:
        break;
    }
    return AppColors::cardBackground();
}

// Four outlines are stroked from the outside in, each fainter the further out it lies. With a blur
// of 8 and an opacity of 0.4 the outermost sits 4 out at alpha 0.025 and the innermost 1 out at
// 0.1, all with a pen 3 wide, so neighbours overlap and the steps blend.
void glow(QPainter &p, const QRectF &box, double radius, const QColor &colour, double opacity, double blur)
{
    p.save();
    p.setBrush(Qt::NoBrush);
    const int steps = 4;
    for (int i = steps; i >= 1; --i) {
        const double grow = blur * i / steps;
        p.setPen(QPen(alpha(colour, opacity * (1.0 - double(i - 1) / steps) / steps), blur / steps + 1));
        // The corner radius grows by as much as each side moves out, which keeps the corners
        // concentric with the box.
        p.drawRoundedRect(box.adjusted(-grow / 2, -grow / 2, grow / 2, grow / 2), radius + grow / 2, radius + grow / 2);
    }
    p.restore();
}

void qualityBadge(QPainter &p, const QRectF &box, voice::ConnectionQuality quality)
{
    const voice_view::QualityBars bars = voice_view::qualityBars(quality);
    if (!bars.drawn)
        return;
    QColor colour;
    switch (bars.colour) {
    case voice_view::QualityBars::Colour::green:
        colour = QColor(0xFF10B981);
        break;
    case voice_view::QualityBars::Colour::amber:
        colour = QColor(0xFFF59E0B);
        break;
    case voice_view::QualityBars::Colour::red:
        colour = QColor(0xFFEF4444);
        break;
    case voice_view::QualityBars::Colour::secondary:
        colour = AppColors::textSecondary();
        break;
    }
    // The fixed greens, ambers and reds pass through the theme here, once for all cases, before
    // the bars take their tints from the result.
    colour = AppColors::statusText(colour);
    // Bars are sized by the shorter side and placed from the box's top left corner, so an oblong
    // box does not stretch them.
    const double s = std::min(box.width(), box.height());
    p.save();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        // Bars from `lit` upward are still drawn, at a quarter alpha, so the badge keeps its shape
        // at every quality.
        p.setBrush(i < bars.lit ? colour : alpha(colour, 0.25));
        const double r = 0.3 * s / 5;
        p.drawRoundedRect(voice_view::qualityBar(i, s).translated(box.topLeft()), r, r);
    }
    if (bars.cross)
        glyph::paint(&p, box, kCloseGlyph, 0.7 * s, AppColors::textSecondaryHigh());
    p.restore();
}

void soundboardTag(QPainter &p, const QRectF &box, const QString &name, bool onVideo)
{
    p.save();
    const QColor purple = soundboardPurple();
    QFont f = p.font();
    // The font has to be on the painter before the name is measured, because fontMetrics() answers
    // for the painter's current font.
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    // The 26 is the room around the text: a margin of 6, the icon's 12, a gap of 2 and 6 at the
    // end. A name 40 wide in a box of 100 gives a text width of 44 and a pill of 70. The spare 4
    // keeps a name that fits from being elided by rounding.
    const double textWidth = std::min(box.width() - 26, double(p.fontMetrics().horizontalAdvance(name)) + 4);
    const QRectF pill(box.left(), box.top(), textWidth + 26, box.height());
    p.setPen(onVideo ? QPen(purple, 1) : Qt::NoPen);
    // Over video the pill is dark with a purple edge and white ink, to stay readable on whatever
    // picture lies beneath.
    p.setBrush(onVideo ? alpha(Qt::black, 0.7) : alpha(purple, 0.15));
    p.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
    const QColor ink = onVideo ? QColor(Qt::white) : AppColors::statusText(purple);
    glyph::paint(&p, QRectF(pill.left() + 6, pill.center().y() - 6, 12, 12), kMusicGlyph, 12, ink);
    p.setPen(ink);
    p.drawText(QRectF(pill.left() + 20, pill.top(), textWidth + 2, pill.height()), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(name, Qt::ElideRight, int(textWidth)));
    p.restore();
}

// Only the underline is changed on the painter's font, so the caller sets the text size
// beforehand. With `rightToLeft` the icon moves to the right edge and the text gives up its 16
// there instead of on the left.
void memberLine(QPainter &p, const QRectF &box, Glyph icon, const QString &text, const QColor &colour, bool underline,
                bool rightToLeft)
{
    p.save();
    QFont f = p.font();
    f.setUnderline(underline);
    p.setFont(f);
    const QRectF iconBox(rightToLeft ? box.right() - 12 : box.left(), box.center().y() - 6, 12, 12);
    glyph::paint(&p, iconBox, icon, 12, colour);
    p.setPen(colour);
    const QRectF textBox = box.adjusted(rightToLeft ? 0 : 16, 0, rightToLeft ? -16 : 0, 0);
    p.drawText(textBox, Qt::AlignVCenter | (rightToLeft ? Qt::AlignRight : Qt::AlignLeft),
               p.fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width())));
    p.restore();
}

void volumeBadge(QPainter &p, const QRectF &box, double volume, double iconSize)
{
    if (!voice_view::volumeBadgeShown(volume))
        return;
    p.save();
    const QColor orange(0xFFFFA726);
    glyph::paint(&p, QRectF(box.left(), box.center().y() - iconSize / 2, iconSize, iconSize),
                 voice_view::volumeBadgeSilent(volume) ? kSpeakerOffGlyph : kVolumeDownGlyph, iconSize, orange);
    QFont f = p.font();
    // The percentage scales with the icon: an icon of 14 gives 11.9, rounded to 12 pixels.
    f.setPixelSize(int(std::round(0.85 * iconSize)));
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(orange);
    p.drawText(QRectF(box.left() + iconSize + 2, box.top(), box.width() - iconSize - 2, box.height()),
               Qt::AlignVCenter | Qt::AlignLeft, QString::number(voice_view::volumePercent(volume)) + QLatin1Char('%'));
    p.restore();
}

void modeIcon(QPainter &p, const QRectF &box, voice_view::VoiceViewMode mode, double size, const QColor &colour)
{
    // A zero code means the mode has no icon font glyph, and the knight is drawn as text with the
    // painter's own font family.
    if (const char16_t code = voice_view::modeIcon(mode)) {
        glyph::paint(&p, box, Glyph{code}, size, colour);
        return;
    }
    p.save();
    QFont f = p.font();
    f.setPixelSize(int(size));
    p.setFont(f);
    p.setPen(colour);
    p.drawText(box, Qt::AlignCenter, QString(QChar(0x265E)));
    p.restore();
}

} // namespace voice_paint
