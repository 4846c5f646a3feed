#pragma once
// A text selection across the messages of a list, kept as two end points in message terms (the
// message's index, the part of its row and a character offset), so it survives scrolling, paging
// and height changes. The copy reads like a transcript: each message with selected text on its
// own line, its author line ("name time") and body joined by line breaks, nothing else of the row.
#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace chat_selection {

// The selectable parts of a row, top to bottom.
enum class Part { author = 0, body = 1 };

struct Point
{
    int index = 0; // in the message list, oldest first (top to bottom on screen)
    Part part = Part::body;
    int offset = 0; // character offset in the part's text
    friend bool operator==(const Point &, const Point &) = default;
    friend bool operator<(const Point &a, const Point &b)
    {
        if (a.index != b.index)
            return a.index < b.index;
        if (a.part != b.part)
            return a.part < b.part;
        return a.offset < b.offset;
    }
};

// The selectable texts of one row; an empty author line when the row draws none.
struct RowTexts
{
    QString author;
    QString body;
};

// The selected character range [first, second) of `part` (whose text is `length` long) of message
// `index`, for a selection from `from` to `to` (in either order); none when nothing of it is selected.
std::optional<std::pair<int, int>> rangeIn(Point from, Point to, int index, Part part, int length);

// The transcript of the selection from `from` to `to`; empty when it covers no text.
QString transcript(Point from, Point to, const std::function<RowTexts(int index)> &textsOf);

} // namespace chat_selection
