#pragma once
// The in-place editor of a bubble list: a child of the viewport over the row's text while it is
// open (the painter leaves room for it in the row), following the row as the list moves; and the
// edit history of a message.
#include <QObject>
#include <QPointer>

#include <functional>

#include "features/bubbles/row_parts.h"

namespace bubbles {

class BubbleEditor;
class BubbleRowPainter;

class RowEditor : public QObject
{
    Q_OBJECT

public:
    // `opened` runs as an editor opens (the list hides its action bar).
    RowEditor(RowParts parts, BubbleRowPainter &painter, std::function<void()> opened, QObject *parent);

    BubbleEditor *editor() const { return m_editor; }
    void start(const QString &messageId);
    // Moves the editor over its row again (closing it once the row is gone).
    void place();
    void close();
    void showHistory(const QString &messageId);

private:
    RowParts m_parts;
    BubbleRowPainter &m_painter;
    std::function<void()> m_opened;
    QPointer<BubbleEditor> m_editor;
};

} // namespace bubbles
