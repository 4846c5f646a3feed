/*
 * Runs one in-place text editor over a message's row and opens the edit history dialog. start()
 * creates the editor and place() does the sizing: it measures the editor at the row's text width,
 * has the painter reserve that height, remeasures the row and sets the geometry. The painter's
 * editing id and m_editor belong together, and close() resets both.
 */
#include "features/bubbles/row_editor.h"

#include <QPlainTextEdit>

#include "app/root/session_root.h"
#include "features/bubbles/bubble_editor.h"
#include "features/bubbles/bubble_list_host.h"
#include "features/bubbles/bubble_row_painter.h"
#include "features/chat/chat_list_model.h"
#include "features/chat/chat_list_view.h"

namespace bubbles {

RowEditor::RowEditor(RowParts parts, BubbleRowPainter &painter, std::function<void()> opened, QObject *parent)
    : QObject(parent), m_parts(parts), m_painter(painter), m_opened(std::move(opened))
{}

void RowEditor::start(const QString &messageId)
{
    const ChatMessage *m = m_parts.messageOf(messageId);
    if (!m || !m_parts.host.sendEdit)
        return;
    // The painter keeps a single editing id, so an editor that is already open has to go first.
    close();
    auto *editor = new BubbleEditor(messageId, m->content(), m_parts.host.sendEdit, m_parts.host.resolveShortcodes,
                                    m_parts.view.viewport());
    m_editor = editor;
    // An editor that was replaced lives on until its deferred deletion; the comparison keeps a
    // late signal from it from closing its successor.
    connect(editor, &BubbleEditor::closed, this, [this, editor] {
        if (m_editor == editor)
            close();
    });
    connect(editor, &BubbleEditor::heightChanged, this, [this] { place(); });
    if (m_opened)
        m_opened();
    place();
    editor->show();
    editor->field()->setFocus();
}

void RowEditor::place()
{
    if (!m_editor)
        return;
    const QString id = m_editor->messageId();
    const int row = m_parts.model.rowOfId(id);
    if (row < 0) {
        close();
        return;
    }
    const QRectF rowRect = m_parts.view.rowRect(id);
    const ChatRowContent &content = m_parts.model.content(row);
    const int bodyWidth = int(m_painter.place(content, int(rowRect.width())).layout->content.width());
    const double height = m_editor->heightForWidth(bodyWidth);
    // Remeasuring only on a new id or a different height lets place() run repeatedly without
    // laying the row out each time.
    if (m_painter.editingId() != id || m_painter.editorRect(content, int(rowRect.width())).height() != height) {
        m_painter.setEditing(id, height);
        m_parts.view.remeasure(id);
    }
    // The row's rectangle is asked for again because the remeasure above can have changed it.
    const QRectF at = m_painter.editorRect(content, int(m_parts.view.rowRect(id).width()));
    m_editor->setGeometry(at.translated(m_parts.view.rowRect(id).topLeft()).toRect());
}

void RowEditor::close()
{
    // Read before setEditing() clears it: the row still has to be remeasured to give up the
    // editor's space.
    const QString id = m_painter.editingId();
    // Deferred, since close() can be running inside a signal of this same editor.
    if (m_editor)
        m_editor->deleteLater();
    m_editor = nullptr;
    m_painter.setEditing({}, 0);
    if (!id.isEmpty())
        m_parts.view.remeasure(id);
    m_parts.view.viewport()->update();
}

void RowEditor::showHistory(const QString &messageId)
{
    const ChatMessage *m = m_parts.messageOf(messageId);
    if (!m)
        return;
    auto *dialog =
        new EditHistoryDialog(messageId, m->content(), m_parts.host.loadHistory, SessionRoot::hostFor(&m_parts.view));
    dialog->setModal(true);
    dialog->show();
}

} // namespace bubbles
