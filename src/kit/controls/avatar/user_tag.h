#pragma once
// The small "#tag" text shown after a user name.
#include <QColor>
#include <QFont>
#include <QString>

#include <optional>

struct TagSpan
{
    QString text;
    QFont font;
    QColor color;
};

namespace UserTag {

// Nothing for an absent or empty tag; otherwise "#" and the tag at clamp(baseFontSize − 6, 10, 14)
// px, normal weight, tabular figures, in the tertiary text colour.
std::optional<TagSpan> spanFor(const std::optional<QString> &tag, qreal baseFontSize = 18);

} // namespace UserTag
