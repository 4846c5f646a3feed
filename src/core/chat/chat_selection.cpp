/*
 * rangeIn cuts a selection down to one part of one row, and transcript walks the rows between the
 * end points and joins what rangeIn leaves of each. Both order the end points first, so a
 * selection made upwards gives the same result.
 */
#include "core/chat/chat_selection.h"

#include <QStringList>

#include <algorithm>

namespace chat_selection {

std::optional<std::pair<int, int>> rangeIn(Point from, Point to, int index, Part part, int length)
{
    if (to < from)
        std::swap(from, to);
    const Point partStart{index, part, 0};
    const Point partEnd{index, part, length};
    if (partEnd < from || to < partStart)
        return std::nullopt;
    // From body offset 3 of message 2 to body offset 5 of message 4, message 2 gives 3 to its end,
    // message 3 its whole body and message 4 the range 0 to 5.
    const int first = from < partStart ? 0 : std::clamp(from.offset, 0, length);
    const int second = partEnd < to ? length : std::clamp(to.offset, 0, length);
    if (first >= second)
        return std::nullopt;
    return std::pair{first, second};
}

QString transcript(Point from, Point to, const std::function<RowTexts(int index)> &textsOf)
{
    if (to < from)
        std::swap(from, to);
    QString out;
    for (int index = from.index; index <= to.index; ++index) {
        const RowTexts texts = textsOf(index);
        QStringList parts;
        for (const Part part : {Part::author, Part::body}) {
            const QString &text = part == Part::author ? texts.author : texts.body;
            if (const auto range = rangeIn(from, to, index, part, int(text.size())))
                parts.append(text.mid(range->first, range->second - range->first));
        }
        if (!parts.isEmpty())
            out += QLatin1Char('\n') + parts.join(QLatin1Char('\n'));
    }
    // Drops the break put before the first message, along with any breaks the selected text itself
    // begins with.
    qsizetype lead = 0;
    while (lead < out.size() && out.at(lead) == QLatin1Char('\n'))
        ++lead;
    return out.mid(lead);
}

} // namespace chat_selection
