#pragma once
// A dialog whose content is a stack of steps (pick a server, then a channel, then confirm). Esc
// and the window's close go back one step and close the dialog only from its first step.
//
//   auto *dialog = new DialogStack(window);
//   dialog->steps().push({"pick_server", [dialog] { return new PickServerStep(dialog); }});
//   dialog->open();
#include <QDialog>

#include "kit/navigation/navigator.h"

class DialogStack : public QDialog
{
    Q_OBJECT

public:
    explicit DialogStack(QWidget *parent = nullptr);

    Navigator &steps() { return *m_steps; }
    // The dialog that holds `widget`, or nullptr.
    static DialogStack *of(const QWidget *widget);

public Q_SLOTS:
    // One step back; closes (rejected) from the first step.
    void reject() override;

private:
    Navigator *m_steps;
};
