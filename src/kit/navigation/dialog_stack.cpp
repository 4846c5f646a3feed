/*
 * Fills a dialog with a Navigator and sends each reject to it first; QDialog's own reject runs
 * only when no step was popped.
 */
#include "kit/navigation/dialog_stack.h"

#include <QVBoxLayout>

DialogStack::DialogStack(QWidget *parent) : QDialog(parent), m_steps(new Navigator(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_steps);
}

DialogStack *DialogStack::of(const QWidget *widget)
{
    // Starts at the parent, so a DialogStack is never its own answer.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *dialog = qobject_cast<DialogStack *>(w))
            return dialog;
    return nullptr;
}

void DialogStack::reject()
{
    if (m_steps->pop())
        return;
    QDialog::reject();
}
