/*
 * Turns Enter into the submitted signal and runs the length check on textChanged, so that typed,
 * pasted and set text all end up within the limit.
 */
#include "features/chat/plain_composer.h"

#include <QKeyEvent>
#include <QTextCursor>

#include "app/theme/app_theme.h"

PlainComposer::PlainComposer(QWidget *parent) : QPlainTextEdit(parent)
{
    setObjectName(QStringLiteral("chat-composer"));
    setFont(TextStyleSpec{14, 400}.font());
    setTabChangesFocus(true);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QPlainTextEdit::textChanged, this, &PlainComposer::enforceLimit);
}

QSize PlainComposer::sizeHint() const
{
    return {320, 44};
}

void PlainComposer::setText(const QString &text)
{
    setPlainText(text);
    moveCursor(QTextCursor::End);
}

void PlainComposer::enforceLimit()
{
    const QString text = toPlainText();
    // The UTF-16 size is never below the code point count, so short text skips the conversion.
    // 2001 emoji of two units each have size 4002 but pass the second test.
    if (text.size() <= kMaxCodePoints || text.toUcs4().size() <= kMaxCodePoints)
        return;
    // Cut at the limit in code points, never inside a surrogate pair.
    const QList<uint> ucs4 = text.toUcs4().mid(0, kMaxCodePoints);
    const QString cut = QString::fromUcs4(reinterpret_cast<const char32_t *>(ucs4.constData()), ucs4.size());
    // setPlainText would emit textChanged and enter this method again.
    QSignalBlocker block(this);
    setPlainText(cut);
    moveCursor(QTextCursor::End);
}

void PlainComposer::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Keypad Enter counts too. An empty text is emitted as well, and the text stays in the editor.
    if (enter && !(event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT submitted(toPlainText());
        return;
    }
    if (enter) {
        insertPlainText(QStringLiteral("\n"));
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}
