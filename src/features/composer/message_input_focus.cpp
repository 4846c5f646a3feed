/*
 * Gives the field the keyboard focus once, when the composer opens, unless the user is already
 * typing in another text box of the same window.
 */
#include "features/composer/message_input.h"

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

#include "features/composer/composer_field.h"

void MessageInput::focusOnOpen()
{
    // The flag is set by the first call, even if the delayed attempt then gives up, so later calls
    // do nothing.
    if (std::exchange(m_focusedOnOpen, true))
        return;
    // After the view is laid out and shown: a field that is not visible yet takes no focus.
    QTimer::singleShot(0, this, [self = QPointer<MessageInput>(this)] {
        if (!self || !self->m_field || !self->m_field->isVisible() || !self->m_field->isEnabled())
            return;
        if (!self->window()->isActiveWindow())
            return;
        // Only text inputs in this window keep the focus; a focused button or list gives it up.
        const QWidget *holder = QApplication::focusWidget();
        const bool typingElsewhere =
            holder && holder != self->m_field && holder->window() == self->window() &&
            (qobject_cast<const QLineEdit *>(holder) || qobject_cast<const QTextEdit *>(holder) ||
             qobject_cast<const QPlainTextEdit *>(holder));
        if (!typingElsewhere)
            self->m_field->setFocus(Qt::OtherFocusReason);
    });
}
