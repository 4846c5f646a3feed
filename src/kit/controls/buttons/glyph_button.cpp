/*
 * Draws a push button in two steps: the application style paints the bevel, then the class paints
 * glyph and label over it as one centred group. contentSize() measures that group for both
 * sizeHint() and paintEvent(), so the room asked for and the room used come from the same sum. The
 * ink is looked up on every paint through foreground().
 */
#include "kit/controls/buttons/glyph_button.h"

#include <QFontMetricsF>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "kit/theme/vebrin_style.h"
#include "core/theme/app_colors.h"

namespace {
constexpr int kIconGap = 8; // px
} // namespace

GlyphButton::GlyphButton(const QString &label, Glyph icon, int iconSize, ButtonVariant variant, QWidget *parent)
    : QPushButton(label, parent), m_glyph(icon), m_glyphSize(iconSize), m_variant(variant)
{
    setButtonVariant(this, variant);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
}

// An empty function returns the button to the theme's colours, because foreground() tests the role
// before calling it.
void GlyphButton::setForegroundRole(ColorRole role)
{
    m_foreground = std::move(role);
    update();
}

QColor GlyphButton::foreground() const
{
    // The order matters: a disabled button stays dimmed even when a colour role is set.
    if (!isEnabled())
        return AppColors::onSurface38();
    if (m_foreground)
        return m_foreground();
    if (const AppTheme *theme = installedAppTheme()) {
        const AppTheme &t = *theme;
        switch (m_variant) {
        case ButtonVariant::elevated:
            return t.elevatedButton.foreground;
        case ButtonVariant::filled:
            return t.filledButton.foreground;
        case ButtonVariant::outlined:
            return t.outlinedButton.foreground;
        default:
            return t.textButton.foreground;
        }
    }
    return AppColors::primaryLight();
}

// Widths are rounded up so a fraction of a pixel isn't lost. A 50.2 px label with an 18 px glyph
// takes 51 + 18 + 8 = 77 px; without a label the gap goes too, leaving 18.
QSize GlyphButton::contentSize() const
{
    const QFontMetricsF fm(font());
    int w = qCeil(fm.horizontalAdvance(text()));
    if (!m_glyph.isNull())
        w += m_glyphSize + (text().isEmpty() ? 0 : kIconGap);
    return {w, qMax(qCeil(fm.height()), m_glyph.isNull() ? 0 : m_glyphSize)};
}

QSize GlyphButton::sizeHint() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    option.icon = {};
    return style()->sizeFromContents(QStyle::CT_PushButton, &option, contentSize(), this);
}

void GlyphButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    // Label and glyph are painted by hand below, so the style gets neither.
    option.text.clear();
    option.icon = {};
    p.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect face = rect();
    if (auto *vebrin = qobject_cast<VebrinStyle *>(style()))
        face = vebrin->buttonFaceRect(rect(), this);
    const QSize content = contentSize();
    const QColor ink = foreground();
    // A 77 px group in a 120 px face starts 21 px in.
    int x = face.left() + (face.width() - content.width()) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int textWidth = content.width() - (m_glyph.isNull() ? 0 : m_glyphSize + (text().isEmpty() ? 0 : kIconGap));
    if (!m_glyph.isNull()) {
        const int ix = rtl ? x + content.width() - m_glyphSize : x;
        // QRect::center() rounds down to whole pixels: a 41 px face from 0 gives 20, and the added
        // half brings it to 20.5.
        glyph::paint(&p, QRectF(ix, face.center().y() - m_glyphSize / 2.0 + 0.5, m_glyphSize, m_glyphSize), m_glyph,
                     m_glyphSize, ink);
        // Right to left, the glyph takes the right end and the text starts at x itself.
        if (!rtl)
            x += m_glyphSize + kIconGap;
    }
    if (!text().isEmpty()) {
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRect(x, face.top(), textWidth, face.height()), Qt::AlignCenter, text());
    }
}

void GlyphButton::setGlyph(Glyph icon)
{
    if (icon == m_glyph)
        return;
    m_glyph = icon;
    update();
}
