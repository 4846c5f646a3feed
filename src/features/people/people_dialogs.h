#pragma once
// The questions and dialogs the people screens open: a yes/no question (cancel first, the
// confirming action second, filled with the danger colour when it destroys something), and the
// report of a listed person.
#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;
class SessionContext;
class Person;

namespace people_ui {

// Asks over `context`'s session window; true only for the confirming button (closing counts as no).
QCoro::Task<bool> askConfirm(QWidget *context, QString title, QString body, QString confirmLabel, bool danger);

// The report dialog for a person of the directory: a "user" report from the people directory.
void openPersonReport(QWidget *context, SessionContext &session, const Person &person);

} // namespace people_ui
