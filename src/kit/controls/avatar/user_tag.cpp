/*
 * Turns a user's tag into ready-to-draw text, font and colour, and keeps no state between calls.
 */
#include "kit/controls/avatar/user_tag.h"

#include <algorithm>

#include "kit/theme/app_theme.h"
#include "core/theme/app_colors.h"

namespace UserTag {

std::optional<TagSpan> spanFor(const std::optional<QString> &tag, qreal baseFontSize)
{
    if (!tag || tag->isEmpty())
        return std::nullopt;
    TextStyleSpec style;
    // A base of 18 gives 12 px; 14 stops at 10 and 24 stops at 14.
    style.size = std::clamp(baseFontSize - 6, 10.0, 14.0);
    style.weight = 400;
    QFont font = style.font();
    font.setPixelSize(int(style.size));
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return TagSpan{QStringLiteral("#") + *tag, font, AppColors::textTertiary()};
}

} // namespace UserTag
