/*
 * Feeds KitText's colour role with either a fixed colour or the theme's secondary one.
 */
#include "kit/controls/settings/settings_count.h"

#include "core/theme/app_colors.h"

SettingsCount::SettingsCount(const QString &text, std::optional<QColor> color, QWidget *parent)
    : KitText(text, TextStyleSpec{kTextSize, 700}, {}, KitText::Mode::elide, parent)
{
    setColor(color);
}

void SettingsCount::setColor(std::optional<QColor> color)
{
    m_color = color;
    // The lambda holds its own copy, so changing m_color needs a new role.
    if (m_color)
        setColorRole([c = *m_color] { return c; });
    else
        setColorRole([] { return AppColors::textSecondary(); });
    update();
}
