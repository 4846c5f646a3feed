#pragma once
// What the message list hands the thing that draws one row, and the small interface that thing
// implements: its height at a width, painting, and hit testing into its selectable texts. The
// list never looks inside a row; a richer bubble replaces the plain one behind this interface.
#include <QColor>
#include <QMarginsF>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

#include "core/chat/chat_selection.h"

class QPainter;

struct ChatRowContent
{
    enum class Separator { none, date, unread };

    QString id;
    quint64 revision = 0; // changes whenever anything drawn below changes
    QString author;       // the author line's name; the line shows only with `header`
    QString time;
    QString body;
    bool header = true;
    bool spaceAbove = false;
    bool pending = false;
    bool failed = false;
    bool canRetry = false;
    bool deleted = false;
    bool edited = false;
    bool system = false; // system, welcome and hat-tip rows take no part in a selection
    bool highlighted = false;
    double highlightLevel = 1; // how far the highlight has faded in (the list animates it; not in the revision)
    QColor authorColor;        // invalid: the theme's text colour
    Separator separator = Separator::none;
    QString separatorText;

    // The author line as it is selected and copied: the name and the time joined by a blank.
    QString authorLine() const { return header ? author + QLatin1Char(' ') + time : QString(); }
};

// What lies under a point of a row.
struct ChatRowHit
{
    enum class Kind { none, text, retry };
    Kind kind = Kind::none;
    chat_selection::Part part = chat_selection::Part::body;
    int offset = 0;
};

// The selected character ranges of a row's parts while it is painted.
struct ChatRowSelection
{
    std::optional<std::pair<int, int>> author;
    std::optional<std::pair<int, int>> body;
};

class ChatRowPainter
{
public:
    virtual ~ChatRowPainter() = default;
    // What the row's look depends on at a given width: its content's revision and whatever the
    // painter adds to it (a loaded poll, an open editor, names it looks up). The list measures and
    // repaints a row when this moves on, and leaves it alone while it stays.
    virtual quint64 revision(const ChatRowContent &row) { return row.revision; }
    virtual double heightFor(const ChatRowContent &row, int width) = 0;
    // How far beyond its rectangle the row draws at a width (a hat over an avatar near its edge):
    // repainting the row alone repaints that much around it too.
    virtual QMarginsF overhang(const ChatRowContent &, int) { return {}; }
    // Paints `row` into `rect` (its full width and height as heightFor gave).
    virtual void paint(QPainter &painter, const ChatRowContent &row, const QRectF &rect,
                       const ChatRowSelection &selection) = 0;
    // `point` is relative to the row's top-left corner. Outside the texts the nearest text
    // position of the line at that height is given when `nearest` is set (for dragging).
    virtual ChatRowHit hitTest(const ChatRowContent &row, int width, QPointF point, bool nearest) = 0;
    // Where the caret before character `offset` of `part` sits (the middle of its line), relative
    // to the row's top-left corner; none when the row has no such text.
    virtual std::optional<QPointF> pointOf(const ChatRowContent &row, int width, chat_selection::Part part,
                                           int offset) = 0;
    // Forgets cached layouts (the theme or the font changed).
    virtual void invalidate() = 0;
    // The row's texts as they are selected and copied: the author line and the body it draws. A
    // row that stands in for its message (a blocked author's, collapsed) gives what it shows.
    virtual chat_selection::RowTexts texts(const ChatRowContent &row) const
    {
        if (row.system)
            return {};
        return {row.authorLine(), row.body};
    }
};
