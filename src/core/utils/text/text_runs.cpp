#include "core/utils/text/text_runs.h"

#include "core/theme/app_colors.h"

namespace markup {

RunColor RunColor::argb(quint32 value)
{
    RunColor c;
    c.m_argb = value;
    return c;
}

RunColor RunColor::fromColor(const QColor &color)
{
    return argb(color.rgba());
}

RunColor RunColor::role(ColorRole role, float opacity)
{
    RunColor c;
    c.m_role = quint8(role);
    c.m_opacity = opacity;
    return c;
}

QColor RunColor::resolve() const
{
    if (m_role == kNoRole)
        return QColor::fromRgba(m_argb);
    QColor c;
    switch (ColorRole(m_role)) {
    case ColorRole::primary:
        c = AppColors::primary();
        break;
    case ColorRole::primaryLight:
        c = AppColors::primaryLight();
        break;
    case ColorRole::cardBackground:
        c = AppColors::cardBackground();
        break;
    case ColorRole::divider:
        c = AppColors::divider();
        break;
    case ColorRole::deepBackground:
        c = AppColors::deepBackground();
        break;
    case ColorRole::textSecondary:
        c = AppColors::textSecondary();
        break;
    }
    if (m_opacity != 1.0f)
        c.setAlphaF(c.alphaF() * m_opacity);
    return c;
}

TextStyle TextStyle::overlaidWith(const TextStyle &own) const
{
    TextStyle out = *this;
    const auto take = [](auto &into, const auto &from) {
        if (from)
            into = from;
    };
    take(out.weight, own.weight);
    take(out.italic, own.italic);
    take(out.decoration, own.decoration);
    take(out.decorationColor, own.decorationColor);
    take(out.color, own.color);
    take(out.background, own.background);
    take(out.fontSize, own.fontSize);
    if (!own.fontFamily.isEmpty())
        out.fontFamily = own.fontFamily;
    return out;
}

QString plainText(const Runs &runs)
{
    QString out;
    for (const Run &run : runs)
        if (const auto *t = std::get_if<TextRun>(&run))
            out += t->text;
    return out;
}

} // namespace markup
