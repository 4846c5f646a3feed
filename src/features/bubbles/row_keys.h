#pragma once
// The keyboard on the choices painted in the rows (a poll's options, the pet's would-you-rather
// options and guess numbers). While the list has the focus, Tab and Shift+Tab step through the
// choices of the rows on screen, top to bottom (past the last one the focus goes on to the next
// control), Space, Return or Enter choose the one stepped to, as a tap would, and Escape lets it
// go. The one stepped to carries a focus ring.
#include <QObject>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "core/bubbles/bubble_layout.h"
#include "features/bubbles/row_parts.h"

struct ChatMessage;

namespace bubbles {

class BubbleRowPainter;

class RowKeys : public QObject
{
    Q_OBJECT

public:
    using Tap = std::function<void(const ChatMessage &, const HitRegion &)>;

    RowKeys(RowParts parts, BubbleRowPainter &painter, Tap tap, QObject *parent);

    // Whether a painted region takes the keyboard.
    static bool takesKeys(HitKind kind);

    // The choice stepped to: its message and which of the row's choices it is.
    struct Focus
    {
        QString id;
        HitKind kind;
        int index = -1;
        QString key;
        bool operator==(const Focus &) const = default;
    };
    const std::optional<Focus> &focus() const { return m_focus; }
    // Steps to the next (or previous) choice on screen; false when there is none that way.
    bool step(bool forward);
    // Chooses the choice stepped to; false without one (or when its row has gone).
    bool choose();
    void clear();
    // The message took a new id in place.
    void rename(const QString &from, const QString &to);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Stop
    {
        Focus focus;
        HitRegion hit;
        QRectF rect; // viewport coordinates
    };
    QList<Stop> stops();
    void show(const std::optional<Stop> &stop);

    RowParts m_parts;
    BubbleRowPainter &m_painter;
    Tap m_tap;
    std::optional<Focus> m_focus;
};

} // namespace bubbles
